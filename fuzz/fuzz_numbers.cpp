// The text-to-number rules: Text_To_Int, the version reading of the update check.
#include "FuzzCommon.h"
#include "state/UComon.h"
#include "comm/ParGenFile.h"
#include "lang/VersionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const int a = Text_To_Int(text, -7);
    const int b = Text_To_Int(text, 11);
    FUZZ_CHECK(a == b || (a == -7 && b == 11)); // the fallback is the only thing that may differ

    const int v = Conv_Version(text);
    // Four characters read as a decimal whole number: a sign may take the first place.
    FUZZ_CHECK(v >= -999 && v <= 9999);
    (void)Reply_Names_Newer(text, SW_Version);
    return 0;
}

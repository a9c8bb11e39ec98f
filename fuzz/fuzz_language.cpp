// Language-file loader over raw bytes in every encoding the loader knows.
#include "FuzzCommon.h"
#include "lang/ULanguage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Default_Language();
    QList<TLang_Skip> skipped;
    Load_Language_Bytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                        &skipped);
    FUZZ_CHECK(Lang_Strings.size() == Lang_Count);
    for (const TLang_Skip &s : skipped)
        FUZZ_CHECK(s.Line >= 1 && !s.Reason.isEmpty());
    return 0;
}

// Velmora.xml reader: any bytes give a settings record, never a crash.
#include "FuzzCommon.h"
#include "state/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const QString path = Fuzz_Scratch_File("rk-fuzz-velmora.xml");
    Fuzz_Write(path, data, size);
    const TSettings s = Read_Settings(path);
    FUZZ_CHECK(s.Enable_Internet <= 1 && s.Enable_Update <= 1);
    return 0;
}

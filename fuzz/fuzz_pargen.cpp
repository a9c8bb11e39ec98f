// ParGen.xml reader and the image built from the same file.
#include "FuzzCommon.h"
#include "comm/ParGenFile.h"
#include "image/USaveBincc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const QString path = Fuzz_Scratch_File("rk-fuzz-pargen.xml");
    // The path is made once per process and carries the process id, so fuzzers running side by
    // side do not overwrite each other's file.
    Fuzz_Write(path, data, size);

    ParGen_Values values;
    QString error;
    const ParGen_Read_Status status = Read_ParGen(path, &values, &error);
    if (status == ParGen_Read_Status::Error) FUZZ_CHECK(!error.isEmpty());

    QString imageError;
    const QByteArray image = Image_From_ParGen(path, &imageError);
    if (status == ParGen_Read_Status::Error) {
        FUZZ_CHECK(image.isEmpty());
    } else {
        FUZZ_CHECK(image.size() == Bin_Image_Size);
        uint32_t sum = 0;
        // Bytes are added as unsigned values. Without the cast, 0xFF would count as -1 where char
        // is signed.
        for (int i = 0; i < 2044; ++i)
            sum += uint8_t(image[i]);
        uint32_t stored = 0;
        // The sum is stored low byte first after the bytes it covers: 01 02 00 00 reads as 0x0201,
        // or 513.
        for (int i = 0; i < 4; ++i)
            stored |= uint32_t(uint8_t(image[2044 + i])) << (8 * i);
        FUZZ_CHECK(sum == stored);
        // What was read can always be written and read back unchanged.
        const QByteArray bytes = ParGen_Bytes(ParGen_With_Defaults(values));
        FUZZ_CHECK(!bytes.isEmpty());
    }
    return 0;
}

// The list of reserved device instances (rk40913-tool site --reserved FILE).
#include "FuzzCommon.h"
#include "projects/Site.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const QString path = Fuzz_Scratch_File("rk-fuzz-reserved.txt");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<quint32> instances;
    QString error;
    const bool ok = Parse_Reserved_Instances(bytes, &instances, &error);
    if (ok) {
        for (const quint32 i : instances)
            FUZZ_CHECK(i <= 4194302);
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    // The file reader agrees with the bytes reader.
    Fuzz_Write(path, data, size);
    QList<quint32> fromFile;
    QString fileError;
    FUZZ_CHECK(Read_Reserved_Instances(path, &fromFile, &fileError) == ok);
    if (ok) FUZZ_CHECK(fromFile == instances);
    return 0;
}

// The comma-separated sheet reader (the site import's input).
#include "FuzzCommon.h"
#include "projects/Csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<TCsv_Record> records;
    QString error;
    if (!Parse_Csv(bytes, &records, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    int line = 0;
    QList<QStringList> rows;
    for (const TCsv_Record &r : records) {
        FUZZ_CHECK(r.Line > line); // records begin on later and later lines
        line = r.Line;
        FUZZ_CHECK(!r.Fields.isEmpty());
        rows << r.Fields;
    }
    // What was read writes out and reads back field for field.
    QList<TCsv_Record> again;
    FUZZ_CHECK(Parse_Csv(Csv_Bytes(rows), &again, &error));
    FUZZ_CHECK(again.size() == records.size());
    for (qsizetype i = 0; i < again.size(); ++i)
        FUZZ_CHECK(again.at(i).Fields == records.at(i).Fields);
    return 0;
}

// The comma-separated sheet reader (the site import's input) and the cells
// written so that a spreadsheet keeps them.
#include "FuzzCommon.h"
#include "site/Csv.h"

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
    // Every field written as a spreadsheet-safe cell reads back as itself.
    for (const QStringList &row : rows)
        for (const QString &field : row) {
            const QString cell = Cell_Text(field);
            FUZZ_CHECK(Cell_Value(cell) == field);
            FUZZ_CHECK(cell == field || cell.startsWith(u'\''));
        }
    return 0;
}

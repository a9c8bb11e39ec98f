// Comma-separated sheets as RFC 4180 has them: fields separated by commas,
// records ended by CR LF, a field in double quotes when it holds a comma, a
// double quote (doubled inside) or a line break. Text is UTF-8.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One field as it is written: quoted only when it has to be.
QString Csv_Field(const QString &value);
// The rows as a UTF-8 sheet without a byte-order mark, each record ended by CR LF.
QByteArray Csv_Bytes(const QList<QStringList> &rows);

struct TCsv_Record {
    int Line = 0; // line of the file on which the record begins (1-based)
    QStringList Fields;
};

// Reads a sheet. Records may end in CR LF, LF or CR; a UTF-8 byte-order mark at
// the start is skipped. A quoted field keeps its commas, doubled quotes (as one)
// and line breaks exactly. A blank line gives a record of one empty field. False
// with *error (and its line) when the bytes are not UTF-8, a quoted field is not
// closed, a quote stands inside an unquoted field or something follows a closing
// quote other than a comma or a line end.
bool Parse_Csv(const QByteArray &bytes, QList<TCsv_Record> *records, QString *error);

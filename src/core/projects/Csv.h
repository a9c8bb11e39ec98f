// Comma-separated sheets as RFC 4180 has them: fields separated by commas (or
// by semicolons, a spreadsheet's default where the comma is the decimal mark),
// records ended by CR LF, a field in double quotes when it holds the separator,
// a double quote (doubled inside) or a line break, or when it begins with a
// byte-order mark. Text is UTF-8.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One field as it is written: quoted only when it has to be.
QString Csv_Field(const QString &value, QChar separator = u',');
// The rows as a UTF-8 sheet without a byte-order mark, each record ended by CR LF.
QByteArray Csv_Bytes(const QList<QStringList> &rows, QChar separator = u',');

// A text cell that a spreadsheet would run as a formula (it begins with "=",
// "+", "-", "@", a tab or a carriage return) gets a leading "'", which the
// spreadsheet shows as text; so does one that begins with "'" itself, so that
// Cell_Value gives every text back exactly. Numbers ("-5", "+1", "2.5") stay.
QString Cell_Text(const QString &value);
// The value of a cell written by Cell_Text: one leading "'" taken off.
QString Cell_Value(const QString &cell);

// The separator of a sheet, found from its header line (the first line that is
// not blank): ';' when it holds semicolons and no comma outside quotes, else ','.
QChar Csv_Separator(const QByteArray &bytes);

struct TCsv_Record {
    int Line = 0; // line of the file on which the record begins (1-based)
    QStringList Fields;
};

// Reads a sheet. Records may end in CR LF, LF or CR; a UTF-8 byte-order mark at
// the start is skipped. A quoted field keeps its commas, doubled quotes (as one)
// and line breaks exactly. A blank line gives a record of one empty field. False
// with *error (and its line) when the bytes are not UTF-8, a quoted field is not
// closed, a quote stands inside an unquoted field or something follows a closing
// quote other than the separator or a line end.
bool Parse_Csv(const QByteArray &bytes, QList<TCsv_Record> *records, QString *error,
               QChar separator = u',');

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

#include <climits>
#include <functional>

// One field as it is written: quoted only when it has to be.
QString Csv_Field(const QString &value, QChar separator = u',');
// The rows as a UTF-8 sheet without a byte-order mark, each record ended by CR LF.
QByteArray Csv_Bytes(const QList<QStringList> &rows, QChar separator = u',');

// A text cell written so that a spreadsheet keeps it as it is: a cell that it
// would run as a formula (it begins with "=", "+", "-", "@", a tab or a
// carriage return), read as a number, date, time, fraction, percentage,
// scientific number or truth value ("0815", "1E10", "12:30", "1/2", "50%",
// "true"), or whose blanks at its ends it would drop, gets a leading "'",
// which the spreadsheet keeps as the cell's first character; so does one that
// begins with "'" itself, so that Cell_Value gives every text back exactly.
// Whole numbers that a spreadsheet writes back unchanged ("-5", "10019") stay.
QString Cell_Text(const QString &value);
// The value of a cell written by Cell_Text: one leading "'" taken off.
QString Cell_Value(const QString &cell);
// Whether a spreadsheet reads the text as a number, date, time, fraction,
// percentage or truth value instead of text (in English or the languages the
// configurator ships).
bool Spreadsheet_Reads_As_Value(const QString &text);
// Whether `to` may be `from` as a spreadsheet rewrote it: `from` is text a
// spreadsheet reads as a value and writes back otherwise ("0815" -> "815",
// "1E10" -> "1.00E+10", "12:30" -> "12:30:00 PM", "1/2" -> "46024"), and `to`
// is such a value's text (the same number, or any number, date or time for a
// date, time or fraction).
bool Spreadsheet_Could_Make(const QString &from, const QString &to);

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
// The same a record at a time, handed to `each` as soon as it is read (false
// from it stops the reading, and the result is false, *error left to `each`),
// so that a caller keeps only what it needs; a record of more than `maxFields`
// fields is an error.
bool Parse_Csv_Each(const QByteArray &bytes, const std::function<bool(TCsv_Record &&)> &each,
                    QString *error, QChar separator = u',', int maxFields = INT_MAX);

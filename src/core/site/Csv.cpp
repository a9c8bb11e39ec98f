// RFC 4180 sheets written and read, and the guards that keep a spreadsheet from
// turning a text cell into a number, a date or a formula.
#include "site/Csv.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

QString Csv_Field(const QString &value, QChar separator) {
    // A field that begins with a byte-order mark is quoted too: at the start of
    // a sheet the reader would take the mark for the file's own and drop it.
    const bool quote = value.contains(separator) || value.contains(QLatin1Char('"')) ||
                       value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')) ||
                       value.startsWith(QChar(0xFEFF));
    if (!quote) return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray Csv_Bytes(const QList<QStringList> &rows, QChar separator) {
    QString text;
    for (const QStringList &row : rows) {
        QStringList fields;
        for (const QString &field : row)
            fields << Csv_Field(field, separator);
        text += fields.join(separator) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

namespace {

// A whole number as a spreadsheet writes it back: an optional minus, no
// leading zero and at most 15 digits (a spreadsheet keeps 15).
bool Is_Whole_Number(const QString &text) {
    const qsizetype first = text.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = text.size() - first;
    if (digits < 1 || digits > 15) return false;
    for (qsizetype i = first; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return false;
    // "0" stays; "-0" and "007" come back as "0" and "7".
    return text[first] != u'0' || (digits == 1 && first == 0);
}

// A number as a spreadsheet shows one ("815", "1.00E+10", "-2.5", "50.00%").
std::optional<double> Plain_Number(const QString &text) {
    QString t = text.trimmed();
    double scale = 1;
    if (t.endsWith(u'%')) {
        t.chop(1);
        t = t.trimmed();
        scale = 0.01;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok) return std::nullopt;
    return value * scale;
}

} // namespace

bool Spreadsheet_Reads_As_Value(const QString &text) {
    QString t = text.trimmed().toLower();
    // Truth values, as the spreadsheet's language names them.
    static const QStringList truth = {
        QStringLiteral("true"),   QStringLiteral("false"), QStringLiteral("wahr"),
        QStringLiteral("falsch"), QStringLiteral("vrai"),  QStringLiteral("faux"),
        QStringLiteral("vero"),   QStringLiteral("falso"), QStringLiteral("verdadero")};
    if (truth.contains(t)) return true;
    // Dates, times and numbers have digits; a month name alone stays text.
    if (!std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    // Month names and the time of day's marks stand for the digits of a date
    // or a time ("5 Jan", "Jan-5", "12:30 PM").
    static const QStringList months = {
        QStringLiteral("january"),  QStringLiteral("february"),  QStringLiteral("march"),
        QStringLiteral("april"),    QStringLiteral("june"),      QStringLiteral("july"),
        QStringLiteral("august"),   QStringLiteral("september"), QStringLiteral("october"),
        QStringLiteral("november"), QStringLiteral("december"),  QStringLiteral("sept"),
        QStringLiteral("jan"),      QStringLiteral("feb"),       QStringLiteral("mar"),
        QStringLiteral("apr"),      QStringLiteral("may"),       QStringLiteral("jun"),
        QStringLiteral("jul"),      QStringLiteral("aug"),       QStringLiteral("sep"),
        QStringLiteral("oct"),      QStringLiteral("nov"),       QStringLiteral("dec")};
    for (const QString &month : months)
        t.replace(month, QStringLiteral("1"));
    t.replace(QStringLiteral("am"), QString()).replace(QStringLiteral("pm"), QString());
    // What is left is digits and the marks of numbers, dates and times.
    static const QString marks = QStringLiteral(" .,:/-+%()$'e\u20ac\u00a3\u00a5");
    for (const QChar c : t)
        if ((c < u'0' || c > u'9') && !marks.contains(c)) return false;
    return true;
}

bool Spreadsheet_Could_Make(const QString &from, const QString &to) {
    if (from == to || Is_Whole_Number(from) || !Spreadsheet_Reads_As_Value(from)) return false;
    const std::optional<double> a = Plain_Number(from);
    const std::optional<double> b = Plain_Number(to);
    if (a && b) return qFuzzyCompare(1 + *a, 1 + *b);
    // A date, time or fraction comes back as a date, a time or its serial number.
    return !a && Spreadsheet_Reads_As_Value(to);
}

QString Cell_Text(const QString &value) {
    if (value.isEmpty() || Is_Whole_Number(value)) return value;
    switch (value.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
    case u'\'':
        return QLatin1Char('\'') + value;
    default:
        break;
    }
    if (value.trimmed() != value || Spreadsheet_Reads_As_Value(value))
        return QLatin1Char('\'') + value;
    return value;
}

QString Cell_Value(const QString &cell) {
    return cell.startsWith(QLatin1Char('\'')) ? cell.mid(1) : cell;
}

QChar Csv_Separator(const QByteArray &bytes) {
    bool quoted = false;
    bool semicolon = false;
    bool started = false;
    for (const char c : bytes) {
        if (!started && (c == '\r' || c == '\n')) continue; // blank lines before the header
        started = true;
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ',') return u',';
        if (c == ';') semicolon = true;
        if (c == '\r' || c == '\n') break;
    }
    return semicolon ? u';' : u',';
}

namespace {

// Offset of the first byte that does not belong to well-formed UTF-8 (overlong
// forms, surrogates and values above U+10FFFF included), or -1.
qsizetype First_Invalid_Utf8(const QByteArray &data) {
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        const quint8 b = quint8(data.at(i));
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length;
        quint32 min;
        quint32 cp;
        if ((b & 0xE0) == 0xC0) {
            length = 2, min = 0x80, cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, min = 0x800, cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, cp = b & 0x07;
        } else {
            return i;
        }
        if (i + length > n) return i;
        for (int k = 1; k < length; ++k) {
            const quint8 c = quint8(data.at(i + k));
            if ((c & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += length;
    }
    return -1;
}

} // namespace

bool Parse_Csv_Each(const QByteArray &bytes, const std::function<bool(TCsv_Record &&)> &each,
                    QString *error, QChar separator, int maxFields) {
    auto fail = [error](int line, const QString &why) {
        if (error) *error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return false;
    };
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    if (const qsizetype bad = First_Invalid_Utf8(data); bad >= 0)
        return fail(int(data.left(bad).count('\n')) + 1,
                    QStringLiteral("the sheet is not UTF-8 text"));
    // The sheet's own mark is gone; one more at the start is the first field's
    // text and is kept as it is.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(data);

    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    // A line end at i: CR LF, LF or CR; its length, or 0.
    auto lineEnd = [&text, n](qsizetype at) -> int {
        if (at >= n) return 0;
        if (text[at] == u'\r') return at + 1 < n && text[at + 1] == u'\n' ? 2 : 1;
        return text[at] == u'\n' ? 1 : 0;
    };
    while (i < n) {
        TCsv_Record record;
        record.Line = line;
        for (;;) { // one field per turn
            QString field;
            if (i < n && text[i] == u'"') {
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n) return fail(opened, QStringLiteral("a quoted field is not closed"));
                    const QChar c = text[i];
                    if (c == u'"') {
                        if (i + 1 < n && text[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // Line breaks inside quotes are kept as they are; count them.
                    if (c == u'\n' || (c == u'\r' && !(i + 1 < n && text[i + 1] == u'\n'))) ++line;
                    field += c;
                    ++i;
                }
                if (i < n && text[i] != separator && lineEnd(i) == 0)
                    return fail(line, QStringLiteral("text follows a closing quote"));
            } else {
                while (i < n && text[i] != separator && lineEnd(i) == 0) {
                    if (text[i] == u'"')
                        return fail(line, QStringLiteral("a quote inside a field that does not "
                                                         "begin with one"));
                    field += text[i];
                    ++i;
                }
            }
            record.Fields << field;
            if (record.Fields.size() > maxFields)
                return fail(record.Line,
                            QStringLiteral("the record has more than %1 fields").arg(maxFields));
            if (i < n && text[i] == separator) {
                ++i;
                continue;
            }
            i += lineEnd(i);
            ++line;
            break;
        }
        if (!each(std::move(record))) return false;
    }
    return true;
}

bool Parse_Csv(const QByteArray &bytes, QList<TCsv_Record> *records, QString *error,
               QChar separator) {
    QList<TCsv_Record> result;
    if (!Parse_Csv_Each(
            bytes,
            [&result](TCsv_Record &&record) {
                result << std::move(record);
                return true;
            },
            error, separator))
        return false;
    if (records) *records = std::move(result);
    return true;
}

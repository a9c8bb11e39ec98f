#include "projects/Csv.h"

#include <QStringDecoder>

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

// A decimal number as a spreadsheet reads one: optional sign, digits, and an
// optional fraction.
bool Is_Number(const QString &text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    const qsizetype digits = i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    if (i == digits) return false;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype fraction = ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        if (i == fraction) return false;
    }
    return i == text.size();
}

} // namespace

QString Cell_Text(const QString &value) {
    if (value.isEmpty() || Is_Number(value)) return value;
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
        return value;
    }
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

bool Parse_Csv(const QByteArray &bytes, QList<TCsv_Record> *records, QString *error,
               QChar separator) {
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

    QList<TCsv_Record> result;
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
            if (i < n && text[i] == separator) {
                ++i;
                continue;
            }
            i += lineEnd(i);
            ++line;
            break;
        }
        result << record;
    }
    if (records) *records = result;
    return true;
}

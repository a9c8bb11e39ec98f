// Application-tagged values: each kind's writer beside its reader, and the
// character sets a text may come in.
#include "bacnet/Values.h"

#include <QList>
#include <QStringDecoder>

#include <cstring>

namespace Bacnet {

namespace {

// A code page's name as the system's converters know it.
QString Decode_With(const QList<QByteArray> &names, const QByteArray &bytes, bool *decoded) {
    // The order of the names matters: the first converter that exists and reads the bytes without
    // an error gives the text. When none does, *decoded is left as it was, so the caller has to
    // clear it before the call.
    for (const QByteArray &name : names) {
        QStringDecoder decoder(name.constData());
        if (!decoder.isValid()) continue;
        const QString text = decoder(bytes);
        if (decoder.hasError()) continue;
        *decoded = true;
        return text;
    }
    return {};
}

} // namespace

QByteArray Encode_Value_Unsigned(quint32 value) {
    QByteArray b;
    Put_App_Unsigned(b, Tag_Unsigned, value);
    return b;
}

QByteArray Encode_Value_Enumerated(quint32 value) {
    QByteArray b;
    Put_App_Unsigned(b, Tag_Enumerated, value);
    return b;
}

// The bits go out most significant octet first whatever the host's byte order, because they are
// shifted out of an integer: 1.0 is 0x3F800000 and is written as 3F 80 00 00. The copy by memcpy
// reads the float's bits without an aliasing cast.
QByteArray Encode_Value_Real(float value) {
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray b;
    Put_Tag(b, Tag_Real, false, 4);
    for (int i = 3; i >= 0; --i)
        b.append(char((bits >> (8 * i)) & 0xFF));
    return b;
}

QByteArray Encode_Value_Octets(const QByteArray &octets) {
    QByteArray b;
    Put_Tag(b, Tag_Octet_String, false, int(octets.size()));
    return b + octets;
}

QByteArray Encode_Value_Text(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray b;
    // The length counts the character set octet as well as the text: "AB" is written with length 3
    // and content 00 41 42.
    Put_Tag(b, Tag_Char_String, false, int(utf8.size()) + 1);
    b.append(char(0));
    return b + utf8;
}

QByteArray Encode_Value_Object(const TObject_Id &object) {
    QByteArray b;
    // The mask keeps the type within its 10 bits, the width Decode_Value reads back.
    Put_Object_Id(b, false, Tag_Object_Id, object.Type & 0x3FF, object.Instance);
    return b;
}

// On failure *out may be partly filled, and on success only the fields of the kind read are set. A
// caller therefore looks at Type first, and passes a fresh TValue if the other fields are to hold
// their defaults.
bool Decode_Value(TReader &r, TValue *out, QString *problem) {
    TTag value;
    if (!Read_Tag(r, &value) || value.Context) {
        *problem = QStringLiteral("ReadProperty-ACK with a malformed value");
        return false;
    }
    // A boolean carries its value in the tag's length field.
    const QByteArray content = r.Bytes(value.Number == Tag_Boolean ? 0 : value.Length);
    if (!r.Ok()) {
        *problem = QStringLiteral("ReadProperty-ACK value past the end");
        return false;
    }
    TValue &v = *out;
    v.Tag = value.Number;
    const auto wrongLength = [problem](const char *what) {
        *problem = QStringLiteral("%1 of a wrong length").arg(QLatin1String(what));
        return false;
    };
    switch (value.Number) {
    case Tag_Null:
        if (!content.isEmpty()) return wrongLength("null");
        v.Type = TValue::Kind::Null;
        break;
    case Tag_Boolean:
        // Here the length is the value, 0 or 1, and no content octets were taken. Reading one
        // would swallow the start of whatever follows the boolean.
        if (value.Length > 1) return wrongLength("boolean");
        v.Type = TValue::Kind::Boolean;
        v.Number = quint32(value.Length);
        break;
    case Tag_Char_String:
        if (!Decode_Character_String(content, &v.Text, &v.Text_Decoded, &v.Character_Set)) {
            *problem = QStringLiteral("character string of a wrong length");
            return false;
        }
        v.Type = TValue::Kind::Text;
        break;
    case Tag_Unsigned:
    case Tag_Enumerated: {
        if (content.size() < 1 || content.size() > 4) {
            *problem = QStringLiteral("number of a wrong length");
            return false;
        }
        TReader n(content);
        v.Number = n.U_N(int(content.size()));
        v.Type = value.Number == Tag_Unsigned ? TValue::Kind::Unsigned : TValue::Kind::Enumerated;
        break;
    }
    case Tag_Signed: {
        if (content.size() < 1 || content.size() > 4) return wrongLength("signed number");
        TReader n(content);
        const quint32 raw = n.U_N(int(content.size()));
        const int shift = 32 - 8 * int(content.size());
        // The value is moved to the top of 32 bits, then shifted back with its sign. One octet FF
        // gives shift 24, 0xFF000000 and then -1; two octets FF 38 give shift 16 and -200. The
        // length check above keeps the shift between 0 and 24.
        v.Signed = qint32(raw << shift) >> shift;
        v.Type = TValue::Kind::Signed;
        break;
    }
    case Tag_Real: {
        if (content.size() != 4) return wrongLength("REAL");
        TReader n(content);
        const quint32 bits = n.U_N(4);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        v.Real = f;
        v.Type = TValue::Kind::Real;
        break;
    }
    case Tag_Double: {
        if (content.size() != 8) return wrongLength("Double");
        TReader n(content);
        const quint64 bits = (quint64(n.U_N(4)) << 32) | n.U_N(4);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        v.Real = d;
        v.Type = TValue::Kind::Real;
        break;
    }
    case Tag_Octet_String:
        v.Octets = content;
        v.Type = TValue::Kind::Octets;
        break;
    case Tag_Object_Id: {
        if (content.size() != 4) return wrongLength("object identifier");
        TReader n(content);
        const quint32 id = n.U_N(4);
        // The top 10 bits are the type and the low 22 the instance: 0x02000005 is type 8, instance
        // 5.
        v.Object = {id >> 22, id & 0x3FFFFF};
        v.Type = TValue::Kind::Object;
        break;
    }
    // A tag not read here is still a success: its content has been taken from the reader, and Tag
    // keeps its number for the caller.
    default:
        v.Type = TValue::Kind::Other;
        break;
    }
    return true;
}

// Malformed content and text without a decoder are told apart: the first returns false and leaves
// *text alone, the second returns true with a placeholder text and *decoded false.
bool Decode_Character_String(const QByteArray &content, QString *text, bool *decoded,
                             quint8 *characterSet) {
    if (content.isEmpty()) return false;
    const quint8 set = quint8(content.at(0));
    QByteArray body = content.mid(1);
    *characterSet = set;
    *decoded = false;
    QString result;
    switch (set) {
    case 0: // UTF-8 (ANSI X3.4 is its subset)
        result = QString::fromUtf8(body);
        *decoded = true;
        break;
    case 1: { // IBM/Microsoft DBCS: a code page number, then the text in it
        if (body.size() < 2) return false;
        // The page number comes high octet first: 03 A4 is 932, which is then looked for as
        // "windows-932", "cp932" and "ibm-932".
        const int page = (quint8(body.at(0)) << 8) | quint8(body.at(1));
        body = body.mid(2);
        const QByteArray n = QByteArray::number(page);
        result = Decode_With({"windows-" + n, "cp" + n, "ibm-" + n}, body, decoded);
        break;
    }
    case 2: { // JIS X 0208: two octets a character; EUC-JP is the same with the top bits set
        if (body.size() % 2) return false;
        QByteArray euc = body;
        bool inRange = true;
        for (char &c : euc) {
            // Each octet is checked before its top bit is set, since afterwards one outside 21 to
            // 7E could pass for another character. 30 21 becomes B0 A1; a single octet out of
            // range leaves the whole text undecoded.
            inRange = inRange && quint8(c) >= 0x21 && quint8(c) <= 0x7E;
            c = char(quint8(c) | 0x80);
        }
        if (inRange) result = Decode_With({"EUC-JP"}, euc, decoded);
        break;
    }
    case 3: { // ISO 10646 UCS-4, big-endian
        if (body.size() % 4) return false;
        bool valid = true;
        for (int i = 0; i + 3 < body.size(); i += 4) {
            const char32_t c = (char32_t(quint8(body.at(i))) << 24) |
                               (char32_t(quint8(body.at(i + 1))) << 16) |
                               (char32_t(quint8(body.at(i + 2))) << 8) | quint8(body.at(i + 3));
            // Surrogates and numbers above 0x10FFFF are no characters. Once one is met, valid
            // stays false for the rest of the loop, and the part already gathered gives way to the
            // placeholder.
            valid = valid && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
            if (valid) result += QString::fromUcs4(&c, 1);
        }
        *decoded = valid;
        break;
    }
    case 4: { // UCS-2, big-endian
        if (body.size() % 2) return false;
        // Each pair of octets becomes one UTF-16 unit of the QString without a check, so a
        // surrogate pair passes through as it came.
        for (int i = 0; i + 1 < body.size(); i += 2)
            result.append(QChar(char16_t((quint8(body.at(i)) << 8) | quint8(body.at(i + 1)))));
        *decoded = true;
        break;
    }
    case 5: // ISO 8859-1
        result = QString::fromLatin1(body);
        *decoded = true;
        break;
    // An unknown set is no error: *decoded is still false, so set 9 gives "(text in character set
    // 9)" and the function returns true.
    default:
        break;
    }
    *text = *decoded ? result : QStringLiteral("(text in character set %1)").arg(set);
    return true;
}

QString Value_Kind_Text(TValue::Kind kind) {
    switch (kind) {
    case TValue::Kind::None:
        return QStringLiteral("no value");
    case TValue::Kind::Null:
        return QStringLiteral("null");
    case TValue::Kind::Boolean:
        return QStringLiteral("boolean");
    case TValue::Kind::Unsigned:
        return QStringLiteral("unsigned");
    case TValue::Kind::Signed:
        return QStringLiteral("signed");
    case TValue::Kind::Real:
        return QStringLiteral("real");
    case TValue::Kind::Octets:
        return QStringLiteral("octet string");
    case TValue::Kind::Text:
        return QStringLiteral("character string");
    case TValue::Kind::Enumerated:
        return QStringLiteral("enumerated");
    case TValue::Kind::Object:
        return QStringLiteral("object identifier");
    case TValue::Kind::Other:
        break;
    }
    return QStringLiteral("another type");
}

} // namespace Bacnet

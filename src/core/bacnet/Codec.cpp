/*
 * Turns BACnet/IP requests and replies into datagrams, and received datagrams back into a
 * TMessage. An encoder starts with the NPDU header, appends the APDU or network message through
 * the Put_ helpers, and calls Frame last because the BVLC length covers the finished bytes. In the
 * other direction Decode checks the BVLC and NPDU headers, handles network messages itself and
 * passes the rest to Decode_Apdu, which picks a decoder by PDU type. The layers share one TReader,
 * whose failure is sticky, so a run of reads can be checked once at its end. Bad input yields a
 * message of kind Invalid with the reason in Problem, while well-formed traffic with no decoder
 * here becomes kind Other.
 */
#include "bacnet/Codec.h"

#include <QHash>
#include <QStringDecoder>

#include <cstring>

namespace Bacnet {

namespace {

// The first two octets of a datagram: the type, then the function, which tells how the frame was
// sent and whether an original address precedes the NPDU.
constexpr quint8 Bvlc_Type = 0x81;
constexpr quint8 Bvlc_Original_Unicast = 0x0A;
constexpr quint8 Bvlc_Original_Broadcast = 0x0B;
constexpr quint8 Bvlc_Forwarded = 0x04;
constexpr quint8 Npdu_Version = 0x01;
// The control octet of the NPDU is a set of flags. This one says that a network message follows
// the header instead of an APDU; the next three announce a destination, a source and an expected
// reply.
constexpr quint8 Npdu_Network_Message = 0x80;
constexpr quint8 Npdu_Dnet = 0x20;
constexpr quint8 Npdu_Snet = 0x08;
constexpr quint8 Npdu_Expecting_Reply = 0x04;
constexpr quint8 Net_Who_Is_Router = 0x00;
constexpr quint8 Net_I_Am_Router = 0x01;

// PDU types occupy the high nibble of the first APDU octet; the low nibble is left for flags, such
// as 0x08 for a segmented ComplexACK.
constexpr quint8 Pdu_Confirmed = 0x00;
constexpr quint8 Pdu_Unconfirmed = 0x10;
constexpr quint8 Pdu_Complex_Ack = 0x30;
constexpr quint8 Pdu_Error = 0x50;
constexpr quint8 Pdu_Reject = 0x60;
constexpr quint8 Pdu_Abort = 0x70;
constexpr quint8 Service_I_Am = 0x00;
constexpr quint8 Service_Who_Is = 0x08;
constexpr quint8 Service_Read_Property = 0x0C;
constexpr quint32 Object_Device = Object_Type_Device;
// Application tag numbers. The same numbers mean something else in a context tag, where they only
// give the position of a parameter in its service.
constexpr quint8 Tag_Null = 0, Tag_Boolean = 1, Tag_Unsigned = 2, Tag_Signed = 3, Tag_Real = 4,
                 Tag_Double = 5, Tag_Octet_String = 6, Tag_Char_String = 7, Tag_Enumerated = 9,
                 Tag_Object_Id = 12;

// ---- Writing -------------------------------------------------------------------

void Put_U16(QByteArray &b, quint16 v) {
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}

// An unsigned value in the fewest bytes (1 to 4), big-endian.
QByteArray Unsigned_Bytes(quint32 v) {
    QByteArray b;
    // Zero still takes one byte, since a number with no content octets is refused by
    // Read_Unsigned. 300 gives n = 2 and the bytes 01 2C.
    int n = v > 0xFFFFFF ? 4 : v > 0xFFFF ? 3 : v > 0xFF ? 2 : 1;
    for (int i = n - 1; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// Writes a tag header: number in the high nibble, class in bit 3, length in the low three bits.
// Context tag 1 with two bytes of content is 0x1A. The number must stay below 15, because 15 in
// the nibble tells Read_Tag that the number follows in another octet.
void Put_Tag(QByteArray &b, quint8 tag, bool context, int length) {
    const quint8 cls = context ? 0x08 : 0x00;
    if (length <= 4) {
        b.append(char((tag << 4) | cls | length));
    } else if (length <= 253) {
        // A 5 in the length bits means the length follows. Application tag 7 with six bytes of
        // content is 75 06.
        b.append(char((tag << 4) | cls | 5));
        b.append(char(length));
    } else {
        b.append(char((tag << 4) | cls | 5));
        // 254 is an escape announcing a 16-bit length, which is why the one-octet form stops at
        // 253. A length of 300 is written as FE 01 2C after the tag octet.
        b.append(char(254));
        Put_U16(b, quint16(length));
    }
}

// The bytes are built first because the tag must state their count. The value 300 under context
// tag 0 becomes 0A 01 2C.
void Put_Context_Unsigned(QByteArray &b, quint8 tag, quint32 v) {
    const QByteArray bytes = Unsigned_Bytes(v);
    Put_Tag(b, tag, true, int(bytes.size()));
    b += bytes;
}

// The application-class twin of Put_Context_Unsigned; the tag decides whether the reader sees an
// unsigned or an enumerated value.
void Put_App_Unsigned(QByteArray &b, quint8 tag, quint32 v) {
    const QByteArray bytes = Unsigned_Bytes(v);
    Put_Tag(b, tag, false, int(bytes.size()));
    b += bytes;
}

// Packs type and instance into one 32-bit word, 10 bits above 22. Type 8 with instance 1234 gives
// 0x020004D2. An instance wider than 22 bits is cut by the mask so that it cannot spill into the
// type.
void Put_Object_Id(QByteArray &b, bool context, quint8 tag, quint32 type, quint32 instance) {
    Put_Tag(b, tag, context, 4);
    const quint32 v = (type << 22) | (instance & 0x3FFFFF);
    for (int i = 3; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// The BVLC header (Original-Unicast-NPDU) before an NPDU.
QByteArray Frame(const QByteArray &npdu) {
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(Bvlc_Original_Unicast));
    // The length counts the four header bytes too. A Who-Is without limits or route has a
    // four-byte NPDU, so the whole frame is 81 0A 00 08 01 00 10 08. Decode compares this field
    // with the datagram size.
    Put_U16(b, quint16(npdu.size() + 4));
    return b + npdu;
}

// Starts every NPDU built here. The control flags must already match what the caller appends,
// because the reader finds the address fields by these flags alone.
QByteArray Npdu(quint8 control) {
    QByteArray b;
    b.append(char(Npdu_Version));
    b.append(char(control));
    return b;
}

// ---- Reading -------------------------------------------------------------------

// A cursor over the datagram that refuses to read past its end.
class TReader {
public:
    // The reader keeps a reference to the array and not a copy, so the array must outlive it.
    explicit TReader(const QByteArray &data, int start = 0) : Data(data), Pos(start) {}
    bool Ok() const { return Good; }
    // A failed reader reports nothing left, which makes every later read fail as well. At_End is
    // therefore also true after a failure and proves a complete parse only together with Ok or a
    // successful Read_ call.
    int Left() const { return Good ? int(Data.size()) - Pos : 0; }
    bool At_End() const { return Left() == 0; }
    quint8 U8() {
        // The comma operator records the failure and then returns 0, so a caller gets a harmless
        // number and has to look at Ok to tell it from a real zero.
        if (Left() < 1) return Fail(), 0;
        return quint8(Data.at(Pos++));
    }
    quint16 U16() {
        // The high octet is read in a statement of its own, because C++ does not fix the order in
        // which the two operands of | are evaluated.
        const quint8 hi = U8();
        return quint16((hi << 8) | U8());
    }
    // Reads a big-endian number of 1 to 4 octets. Any other count, or too few bytes left, fails
    // the reader without moving the position.
    quint32 U_N(int n) {
        if (n < 1 || n > 4 || Left() < n) return Fail(), 0;
        quint32 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(Data.at(Pos++));
        return v;
    }
    QByteArray Bytes(int n) {
        // The length often comes straight from the datagram, so it is compared with what is left
        // before anything is copied. Zero is valid and gives an empty array.
        if (n < 0 || Left() < n) return Fail(), QByteArray();
        const QByteArray b = Data.mid(Pos, n);
        Pos += n;
        return b;
    }
    void Skip(int n) { Bytes(n); }
    quint8 Peek() const { return Left() >= 1 ? quint8(Data.at(Pos)) : 0; }
    void Fail() { Good = false; }

private:
    const QByteArray &Data;
    int Pos;
    bool Good = true;
};

struct TTag {
    quint8 Number = 0;
    bool Context = false;
    bool Opening = false, Closing = false;
    int Length = 0; // of the content; for an application boolean the value itself
};

// Reads one tag header and leaves the reader at the first content octet. It does not check that
// the content is present; the read that follows does.
bool Read_Tag(TReader &r, TTag *tag) {
    const quint8 first = r.U8();
    tag->Number = first >> 4;
    tag->Context = first & 0x08;
    // A number nibble of 15 means that the real tag number is in the next octet. It comes before
    // any extended length, so it has to be read first.
    if (tag->Number == 0x0F) tag->Number = r.U8();
    const quint8 lvt = first & 0x07;
    // Length codes 6 and 7 mark the opening and closing of a constructed value. They exist only
    // for context tags, so an application tag using them is refused below.
    tag->Opening = tag->Context && lvt == 6;
    tag->Closing = tag->Context && lvt == 7;
    if (!tag->Context && lvt >= 6) return false;
    if (lvt < 5) {
        tag->Length = lvt;
    } else if (lvt == 5) {
        // The first extension octet is the length itself up to 253; 254 and 255 announce a 16-bit
        // or 32-bit length. The 32-bit form is capped at the largest int, so that it cannot turn
        // negative in Length.
        const quint8 ext = r.U8();
        if (ext == 254)
            tag->Length = r.U16();
        else if (ext == 255)
            tag->Length = int(qMin<quint32>(r.U_N(4), 0x7FFFFFFF));
        else
            tag->Length = ext;
    } else {
        tag->Length = 0;
    }
    return r.Ok();
}

// An unsigned or enumerated value of 1 to 4 bytes with the tag expected.
bool Read_Unsigned(TReader &r, quint8 number, bool context, quint32 *value) {
    TTag tag;
    // Number and class must both match, since context tag 2 and application tag 2 are different
    // things. The length test keeps U_N within its range of 1 to 4.
    if (!Read_Tag(r, &tag) || tag.Number != number || tag.Context != context || tag.Opening ||
        tag.Closing || tag.Length < 1 || tag.Length > 4)
        return false;
    *value = r.U_N(tag.Length);
    return r.Ok();
}

bool Read_Object_Id(TReader &r, quint8 number, bool context, quint32 *type, quint32 *instance) {
    TTag tag;
    // Opening and closing tags need no test of their own here: Read_Tag gives them length 0, which
    // fails the comparison with 4.
    if (!Read_Tag(r, &tag) || tag.Number != number || tag.Context != context || tag.Length != 4)
        return false;
    // The reverse of Put_Object_Id: 0x020004D2 splits into type 8 and instance 1234.
    const quint32 v = r.U_N(4);
    *type = v >> 22;
    *instance = v & 0x3FFFFF;
    return r.Ok();
}

// Starts from a fresh message, so nothing already decoded, such as the source address, survives
// into an invalid result.
TMessage Invalid(const QString &why) {
    TMessage m;
    m.Type = TMessage::Kind::Invalid;
    m.Problem = why;
    return m;
}

// Reads four application-tagged values in a fixed order: device identifier, largest APDU,
// segmentation, vendor. The || chain stops at the first failure, and At_End refuses trailing
// bytes. The order must stay the same as in Encode_I_Am.
TMessage Decode_I_Am(TReader &r, TMessage m) {
    quint32 objType = 0, seg = 0;
    if (!Read_Object_Id(r, Tag_Object_Id, false, &objType, &m.Instance) ||
        !Read_Unsigned(r, Tag_Unsigned, false, &m.Max_Apdu) ||
        !Read_Unsigned(r, Tag_Enumerated, false, &seg) ||
        !Read_Unsigned(r, Tag_Unsigned, false, &m.Vendor_Id) || !r.At_End())
        return Invalid(QStringLiteral("malformed I-Am"));
    if (objType != Object_Device) return Invalid(QStringLiteral("I-Am of a non-device object"));
    // Tested while still 32 bits wide. After the narrowing below, 256 would look like 0.
    if (seg > 3) return Invalid(QStringLiteral("I-Am with an unknown segmentation"));
    m.Segmentation = quint8(seg);
    m.Type = TMessage::Kind::I_Am;
    return m;
}

TMessage Decode_Unconfirmed(TReader &r, quint8, TMessage m) {
    const quint8 service = r.U8();
    if (!r.Ok()) return Invalid(QStringLiteral("APDU cut short"));
    // Other unconfirmed services, Who-Is among them, are valid traffic and so are not reported as
    // Invalid.
    if (service != Service_I_Am) {
        m.Type = TMessage::Kind::Other;
        return m;
    }
    return Decode_I_Am(r, m);
}

// The value of a ReadProperty-ACK: one application-tagged value.
bool Decode_Value(TReader &r, TMessage *m, QString *problem) {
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
    TValue &v = m->Value;
    // The tag number is kept even for types without a case below, so a caller can still tell which
    // one arrived.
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
        // The value sits in the length bits and no content octets follow: 0x11 is true, 0x10 is
        // false, and anything above 1 is refused.
        if (value.Length > 1) return wrongLength("boolean");
        v.Type = TValue::Kind::Boolean;
        v.Number = quint32(value.Length);
        break;
    case Tag_Char_String:
        // The call fails only on a wrong length. Text in a character set that cannot be converted
        // still succeeds, with a placeholder as text and Text_Decoded false.
        if (!Decode_Character_String(content, &m->Value_Text, &m->Text_Decoded,
                                     &m->Character_Set)) {
            *problem = QStringLiteral("character string of a wrong length");
            return false;
        }
        m->Value_Is_Text = true;
        v.Type = TValue::Kind::Text;
        // The text is held twice, in the message's own fields and in its Value, and both must be
        // filled alike.
        v.Text = m->Value_Text;
        v.Text_Decoded = m->Text_Decoded;
        v.Character_Set = m->Character_Set;
        break;
    case Tag_Unsigned:
    case Tag_Enumerated: {
        if (content.size() < 1 || content.size() > 4) {
            *problem = QStringLiteral("number of a wrong length");
            return false;
        }
        TReader n(content);
        // Stored in Value_Number as well as in Value.Number, as with text.
        m->Value_Number = n.U_N(int(content.size()));
        v.Type = value.Number == Tag_Unsigned ? TValue::Kind::Unsigned : TValue::Kind::Enumerated;
        v.Number = m->Value_Number;
        break;
    }
    case Tag_Signed: {
        if (content.size() < 1 || content.size() > 4) return wrongLength("signed number");
        TReader n(content);
        const quint32 raw = n.U_N(int(content.size()));
        // Moves the sign bit of a short number up to bit 31, so that the arithmetic shift back
        // fills the upper bits with it. For FF 38, raw is 65336 and shift is 16, and the result is
        // -200.
        const int shift = 32 - 8 * int(content.size());
        v.Signed = qint32(raw << shift) >> shift;
        v.Type = TValue::Kind::Signed;
        break;
    }
    case Tag_Real: {
        if (content.size() != 4) return wrongLength("REAL");
        TReader n(content);
        const quint32 bits = n.U_N(4);
        float f = 0;
        // Copies the bit pattern of the IEEE 754 number. A cast would convert the integer's value,
        // and reading it through a pointer of another type is undefined in C++.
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
        v.Object = {id >> 22, id & 0x3FFFFF};
        v.Type = TValue::Kind::Object;
        break;
    }
    // Types without a case are no error. Their content has already been consumed, so the reader
    // stands at the closing tag as it does for the others.
    default:
        v.Type = TValue::Kind::Other;
        break;
    }
    return true;
}

// Decodes a ReadProperty reply: object under context tag 0, property under 1, an optional array
// index under 2, and the value between an opening and a closing tag 3. Replies to other services
// become Other, with the invoke id kept.
TMessage Decode_Complex_Ack(TReader &r, quint8 first, TMessage m) {
    if (first & 0x08) {
        // The first segment of a reply the client cannot take: it answers with
        // an Abort, so only the invoke id matters here.
        m.Invoke_Id = r.U8();
        if (!r.Ok()) return Invalid(QStringLiteral("segmented ComplexACK cut short"));
        m.Type = TMessage::Kind::Segmented_Ack;
        return m;
    }
    m.Invoke_Id = r.U8();
    const quint8 service = r.U8();
    if (!r.Ok()) return Invalid(QStringLiteral("ComplexACK cut short"));
    if (service != Service_Read_Property) {
        m.Type = TMessage::Kind::Other;
        return m;
    }
    if (!Read_Object_Id(r, 0, true, &m.Object.Type, &m.Object.Instance) ||
        !Read_Unsigned(r, 1, true, &m.Property_Id))
        return Invalid(QStringLiteral("malformed ReadProperty-ACK"));
    // Instance is filled here as it is for an I-Am, so both kinds carry the number in the same
    // field.
    m.Instance = m.Object.Instance;
    TTag tag;
    if (!Read_Tag(r, &tag)) return Invalid(QStringLiteral("ReadProperty-ACK cut short"));
    // The array index is optional, so this tag is either the index or already the opening tag of
    // the value. Only after an index is another tag read, and the test below then covers both
    // paths.
    if (tag.Context && tag.Number == 2 && !tag.Opening && !tag.Closing) {
        if (tag.Length < 1 || tag.Length > 4)
            return Invalid(
                QStringLiteral("ReadProperty-ACK with an array index of a wrong length"));
        m.Array_Index = r.U_N(tag.Length);
        if (!Read_Tag(r, &tag)) return Invalid(QStringLiteral("ReadProperty-ACK cut short"));
    }
    if (!(tag.Context && tag.Opening && tag.Number == 3))
        return Invalid(QStringLiteral("ReadProperty-ACK without its value"));
    QString problem;
    if (!Decode_Value(r, &m, &problem)) return Invalid(problem);
    TTag close;
    // The closing tag must come right after one value and end the datagram. A reply holding
    // several values between the tags is therefore reported as not closed.
    if (!Read_Tag(r, &close) || !(close.Context && close.Closing && close.Number == 3) ||
        !r.At_End())
        return Invalid(QStringLiteral("ReadProperty-ACK not closed"));
    m.Type = TMessage::Kind::Read_Property_Ack;
    return m;
}

// The error class and code are both enumerated values, in that order. The numbers are kept raw and
// become words only in Refusal_Text.
TMessage Decode_Error(TReader &r, quint8, TMessage m) {
    m.Invoke_Id = r.U8();
    m.Service = r.U8();
    if (!r.Ok() || !Read_Unsigned(r, Tag_Enumerated, false, &m.Error_Class) ||
        !Read_Unsigned(r, Tag_Enumerated, false, &m.Error_Code) || !r.At_End())
        return Invalid(QStringLiteral("malformed Error"));
    m.Type = TMessage::Kind::Error;
    return m;
}

// Both PDUs have the same layout, an invoke id and a reason. The mask drops the low nibble, where
// an Abort carries its server flag, so 0x70 and 0x71 both give Abort.
TMessage Decode_Reject_Or_Abort(TReader &r, quint8 first, TMessage m) {
    m.Invoke_Id = r.U8();
    m.Reason = r.U8();
    if (!r.Ok() || !r.At_End()) return Invalid(QStringLiteral("malformed Reject or Abort"));
    m.Type = (first & 0xF0) == Pdu_Reject ? TMessage::Kind::Reject : TMessage::Kind::Abort;
    return m;
}

// Requests, SimpleACK and segment ACKs: nothing the client waits for.
TMessage Decode_Other(TReader &, quint8, TMessage m) {
    m.Type = TMessage::Kind::Other;
    return m;
}

// One reader per PDU type (the high nibble of the APDU's first octet).
TMessage Decode_Apdu(TReader &r, TMessage m) {
    using TDecoder = TMessage (*)(TReader &, quint8, TMessage);
    // The index is the PDU type, so the order of the entries is part of the protocol: 0x30 >> 4 is
    // 3, which selects Decode_Complex_Ack. All decoders share one signature to fit the table, even
    // where they ignore the first octet.
    static constexpr TDecoder decoders[8] = {
        Decode_Other, Decode_Unconfirmed, Decode_Other,           Decode_Complex_Ack,
        Decode_Other, Decode_Error,       Decode_Reject_Or_Abort, Decode_Reject_Or_Abort};
    const quint8 first = r.U8();
    if (!r.Ok()) return Invalid(QStringLiteral("no APDU"));
    const int type = first >> 4;
    // Guards the table, which has eight entries while a nibble reaches 15.
    if (type >= 8) return Invalid(QStringLiteral("unknown APDU type"));
    return decoders[type](r, first, m);
}

// DNET/DADR or SNET/SADR.
void Put_Route(QByteArray &b, const TRoute &route) {
    Put_U16(b, route.Network);
    // The address length takes a single octet, and the reader uses it to find the end of the
    // address.
    b.append(char(route.Mac.size()));
    b += route.Mac;
}

// The NPDU header of an application message to `to`.
QByteArray Npdu_To(quint8 control, const TRoute &to) {
    // The flag and the address fields depend on the same Routed test; if they disagreed, a
    // receiver would take address bytes for the APDU.
    QByteArray b = Npdu(control | (to.Routed() ? Npdu_Dnet : 0));
    if (to.Routed()) {
        Put_Route(b, to);
        b.append(char(0xFF)); // hop count
    }
    return b;
}

// Used for replies that appear to come from behind a router. No hop count is written, since that
// field belongs to a destination.
QByteArray Npdu_From(quint8 control, const TRoute &from) {
    QByteArray b = Npdu(control | (from.Routed() ? Npdu_Snet : 0));
    if (from.Routed()) Put_Route(b, from);
    return b;
}

// A code page's name as the system's converters know it.
QString Decode_With(const QList<QByteArray> &names, const QByteArray &bytes, bool *decoded) {
    for (const QByteArray &name : names) {
        QStringDecoder decoder(name.constData());
        // An unknown converter name or a conversion error only moves on to the next name. If none
        // works, decoded keeps the value the caller gave it, so the caller must clear it
        // beforehand.
        if (!decoder.isValid()) continue;
        const QString text = decoder(bytes);
        if (decoder.hasError()) continue;
        *decoded = true;
        return text;
    }
    return {};
}

} // namespace

bool Decode_Character_String(const QByteArray &content, QString *text, bool *decoded,
                             quint8 *characterSet) {
    // The first octet names the character set, so even an empty string has one byte of content.
    // False is returned only for wrong lengths; text is then left untouched.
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
        // The casts to quint8 matter where char is signed, as octets from 0x80 would otherwise
        // turn negative. The octets 03 A4 give page 932, tried as windows-932, cp932 and ibm-932.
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
            // Checked before the top bit is set, because afterwards an octet that was already
            // above 0x7E could pass for a valid one. The pair 24 22 becomes A4 A2.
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
            // Refuses values beyond Unicode and the surrogate range, which stands for no
            // character. One bad value spoils the whole string: valid never returns to true, and
            // the part converted so far is dropped.
            valid = valid && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
            if (valid) result += QString::fromUcs4(&c, 1);
        }
        *decoded = valid;
        break;
    }
    case 4: { // UCS-2, big-endian
        if (body.size() % 2) return false;
        for (int i = 0; i + 1 < body.size(); i += 2)
            result.append(QChar(char16_t((quint8(body.at(i)) << 8) | quint8(body.at(i + 1)))));
        *decoded = true;
        break;
    }
    case 5: // ISO 8859-1
        result = QString::fromLatin1(body);
        *decoded = true;
        break;
    // An unknown set leaves decoded false, so the caller gets a placeholder naming the set number
    // instead of garbled text.
    default:
        break;
    }
    *text = *decoded ? result : QStringLiteral("(text in character set %1)").arg(set);
    return true;
}

QByteArray Encode_Who_Is(std::optional<quint32> low, std::optional<quint32> high,
                         const TRoute &to) {
    QByteArray b = Npdu_To(0x00, to);
    b.append(char(Pdu_Unconfirmed));
    b.append(char(Service_Who_Is));
    // The range goes out only whole: both limits or neither.
    if (low && high) {
        // Limits above the largest instance are lowered to it. The two values are not put in
        // order, so the caller has to pass the lower one first.
        Put_Context_Unsigned(b, 0, qMin(*low, Max_Instance));
        Put_Context_Unsigned(b, 1, qMin(*high, Max_Instance));
    }
    return Frame(b);
}

// Shorthand for a property of the device object itself, read without an array index.
QByteArray Encode_Read_Property(quint8 invokeId, quint32 instance, Property property,
                                const TRoute &to) {
    return Encode_Read_Property(invokeId, {Object_Device, instance}, property, {}, to);
}

QByteArray Encode_Read_Property(quint8 invokeId, const TObject_Id &object, Property property,
                                std::optional<quint32> arrayIndex, const TRoute &to) {
    // The flag tells routers and the receiver that an answer is awaited, which holds for a
    // confirmed request.
    QByteArray b = Npdu_To(Npdu_Expecting_Reply, to);
    b.append(char(Pdu_Confirmed));
    b.append(char(0x05)); // segments not accepted, up to 1476 bytes
    // The reply repeats this number, which is how a caller matches an answer, an Error, a Reject
    // or an Abort to its request.
    b.append(char(invokeId));
    b.append(char(Service_Read_Property));
    // Context tags 0, 1 and 2 are the same positions that Decode_Complex_Ack reads from the reply.
    // Type 8, instance 1234 and property 77 give 0C 02 00 04 D2 19 4D. The mask keeps the type
    // within its 10 bits.
    Put_Object_Id(b, true, 0, object.Type & 0x3FF, object.Instance);
    Put_Context_Unsigned(b, 1, quint32(property));
    if (arrayIndex) Put_Context_Unsigned(b, 2, *arrayIndex);
    return Frame(b);
}

// No network number follows the message type, which asks routers for all the networks they reach.
// The complete frame is 81 0A 00 07 01 80 00.
QByteArray Encode_Who_Is_Router_To_Network() {
    QByteArray b = Npdu(Npdu_Network_Message);
    b.append(char(Net_Who_Is_Router));
    return Frame(b);
}

// Ends a transaction. The invoke id has to be that of the reply being refused, for example the one
// Decode stores with a Segmented_Ack.
QByteArray Encode_Abort(quint8 invokeId, quint8 reason, const TRoute &to) {
    QByteArray b = Npdu_To(0x00, to);
    b.append(char(Pdu_Abort)); // sent by the client: the server bit is clear
    b.append(char(invokeId));
    b.append(char(reason));
    return Frame(b);
}

QByteArray Encode_I_Am(quint32 instance, quint32 maxApdu, quint8 segmentation, quint16 vendorId,
                       const TRoute &from) {
    QByteArray b = Npdu_From(0x00, from);
    b.append(char(Pdu_Unconfirmed));
    b.append(char(Service_I_Am));
    // The four values must keep this order, as they are told apart by position as well as by tag.
    // A largest APDU of 1476 is written as 22 05 C4. A segmentation above 3 would be refused by
    // Decode_I_Am.
    Put_Object_Id(b, false, Tag_Object_Id, Object_Device, instance);
    Put_App_Unsigned(b, Tag_Unsigned, maxApdu);
    Put_App_Unsigned(b, Tag_Enumerated, segmentation);
    Put_App_Unsigned(b, Tag_Unsigned, vendorId);
    return Frame(b);
}

QByteArray Encode_I_Am_Router_To_Network(const QList<quint16> &networks) {
    QByteArray b = Npdu(Npdu_Network_Message);
    b.append(char(Net_I_Am_Router));
    // The numbers follow each other without a count, so the reader takes pairs of octets to the
    // end. An empty list gives a message that Decode refuses.
    for (quint16 n : networks)
        Put_U16(b, n);
    return Frame(b);
}

QByteArray Encode_Read_Property_Ack_String(quint8 invokeId, quint32 instance, Property property,
                                           const QString &text, const TRoute &from) {
    return Encode_Read_Property_Ack(invokeId, {Object_Device, instance}, property, {},
                                    Encode_Value_Text(text), from);
}

// The value must already be encoded with its application tag, as the Encode_Value_ functions
// return it; it is copied in unchanged. Decode accepts exactly one such value.
QByteArray Encode_Read_Property_Ack(quint8 invokeId, const TObject_Id &object, Property property,
                                    std::optional<quint32> arrayIndex, const QByteArray &value,
                                    const TRoute &from) {
    QByteArray b = Npdu_From(0x00, from);
    b.append(char(Pdu_Complex_Ack));
    b.append(char(invokeId));
    b.append(char(Service_Read_Property));
    Put_Object_Id(b, true, 0, object.Type & 0x3FF, object.Instance);
    Put_Context_Unsigned(b, 1, quint32(property));
    if (arrayIndex) Put_Context_Unsigned(b, 2, *arrayIndex);
    // Opening tag 3, and below the closing one: number 3 in the high nibble, the context bit, then
    // length code 6 or 7.
    b.append(char(0x3E));
    b += value;
    b.append(char(0x3F));
    return Frame(b);
}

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

QByteArray Encode_Value_Real(float value) {
    quint32 bits = 0;
    // Takes the bit pattern of the float, which the loop then writes high octet first. 1.0 is
    // 0x3F800000 and becomes 44 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray b;
    Put_Tag(b, Tag_Real, false, 4);
    for (int i = 3; i >= 0; --i)
        b.append(char((bits >> (8 * i)) & 0xFF));
    return b;
}

QByteArray Encode_Value_Octets(const QByteArray &octets) {
    QByteArray b;
    // An empty array is valid and gives the tag octet 0x60 alone.
    Put_Tag(b, Tag_Octet_String, false, int(octets.size()));
    return b + octets;
}

QByteArray Encode_Value_Text(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray b;
    // The extra byte is the character set octet, 0 for UTF-8. "AB" becomes 73 00 41 42, and empty
    // text still has one byte of content.
    Put_Tag(b, Tag_Char_String, false, int(utf8.size()) + 1);
    b.append(char(0));
    return b + utf8;
}

QByteArray Encode_Value_Object(const TObject_Id &object) {
    QByteArray b;
    Put_Object_Id(b, false, Tag_Object_Id, object.Type & 0x3FF, object.Instance);
    return b;
}

// Rewraps a complete frame as a Forwarded-NPDU carrying the first sender's address and port. The
// frame must start with a four-byte BVLC header, because exactly that much is cut off.
QByteArray Encode_Forwarded(const QByteArray &frame, quint32 originalAddress,
                            quint16 originalPort) {
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(Bvlc_Forwarded));
    // The old header of 4 bytes gives way to one of 10: the usual 4, then 4 for the address and 2
    // for the port. A frame of 12 bytes becomes 18.
    Put_U16(b, quint16(frame.size() - 4 + 10));
    // The address is taken as a number with its first octet highest, so 0x01020304 is written as
    // 01 02 03 04, the form Decode reads back.
    Put_U16(b, quint16(originalAddress >> 16));
    Put_U16(b, quint16(originalAddress & 0xFFFF));
    Put_U16(b, originalPort);
    return b + frame.mid(4);
}

TMessage Decode(const QByteArray &datagram) {
    if (datagram.size() > Max_Datagram) return Invalid(QStringLiteral("datagram too long"));
    TReader r(datagram);
    const quint8 type = r.U8();
    const quint8 function = r.U8();
    const quint16 length = r.U16();
    if (!r.Ok()) return Invalid(QStringLiteral("shorter than a BVLC header"));
    if (type != Bvlc_Type) return Invalid(QStringLiteral("not BACnet/IP"));
    // Must match exactly: a datagram cut short and one with extra bytes are both refused.
    if (length != datagram.size()) return Invalid(QStringLiteral("BVLC length does not match"));
    TMessage m;
    if (function == Bvlc_Forwarded) {
        // Annex J: the B/IP address of the station that sent it first.
        m.Forwarded = true;
        m.Original_Address = r.U_N(4);
        m.Original_Port = r.U16();
        if (!r.Ok()) return Invalid(QStringLiteral("Forwarded-NPDU cut short"));
    } else if (function != Bvlc_Original_Unicast && function != Bvlc_Original_Broadcast) {
        // Other BVLC functions do not have an NPDU at this place, so decoding stops before their
        // bytes are taken for one.
        m.Type = TMessage::Kind::Other;
        return m;
    }
    const quint8 version = r.U8();
    const quint8 control = r.U8();
    if (!r.Ok()) return Invalid(QStringLiteral("NPDU cut short"));
    if (version != Npdu_Version) return Invalid(QStringLiteral("unknown NPDU version"));
    if (control & 0x50) return Invalid(QStringLiteral("reserved NPDU bits set"));
    const bool hasDnet = control & Npdu_Dnet;
    const bool hasSnet = control & Npdu_Snet;
    // The fields have a fixed order: destination, source, hop count. The destination is stepped
    // over without being stored, as it is needed only to reach what follows.
    if (hasDnet) {
        r.U16();
        r.Skip(r.U8());
    }
    if (hasSnet) {
        m.Source.Network = r.U16();
        const quint8 slen = r.U8();
        // Ok is tested first so that a truncated header is reported below as running past the end.
        // Its reads return 0, which would otherwise look like an invalid network.
        if (r.Ok() && (m.Source.Network == 0 || m.Source.Network == 0xFFFF || slen == 0 ||
                       slen > Max_Mac_Length))
            return Invalid(QStringLiteral("source network or address not valid"));
        m.Source.Mac = r.Bytes(slen);
        m.From_Remote_Network = true;
    }
    // The hop count belongs to the destination but stands after the source address, so it cannot
    // be read together with the destination above.
    if (hasDnet) r.U8(); // hop count
    if (!r.Ok()) return Invalid(QStringLiteral("NPDU addresses past the end"));

    if (control & Npdu_Network_Message) {
        const quint8 message = r.U8();
        if (!r.Ok()) return Invalid(QStringLiteral("network message cut short"));
        if (message >= 0x80) r.U16(); // vendor id of a proprietary message
        if (!r.Ok()) return Invalid(QStringLiteral("proprietary network message cut short"));
        if (message != Net_I_Am_Router) {
            m.Type = TMessage::Kind::Other;
            return m;
        }
        // An empty list is refused along with an odd one. With an even, non-zero count, each U16
        // in the loop finds its two octets and the loop ends exactly at the end of the data.
        if (r.Left() == 0 || r.Left() % 2)
            return Invalid(QStringLiteral("I-Am-Router-To-Network of an odd length"));
        while (!r.At_End())
            m.Networks.append(r.U16());
        m.Type = TMessage::Kind::I_Am_Router;
        return m;
    }
    return Decode_Apdu(r, m);
}

// Puts a refusal into words for the kinds Error, Reject, Abort and Segmented_Ack; other kinds give
// an empty string. Numbers without a name are shown as they are: class 2 with code 32 reads "error
// property/unknown-property", class 9 with code 99 reads "error 9/99".
QString Refusal_Text(const TMessage &m) {
    static const char *const classes[] = {"device",   "object",   "property", "resources",
                                          "security", "services", "vt",       "communication"};
    // A hash because the named codes are sparse. The three arrays are indexed directly by number,
    // so their order matters, and their sizes must agree with the bounds 8, 10 and 12 used below.
    static const QHash<quint32, const char *> codes{{2, "configuration-in-progress"},
                                                    {3, "device-busy"},
                                                    {5, "dynamic-creation-not-supported"},
                                                    {9, "invalid-data-type"},
                                                    {25, "operational-problem"},
                                                    {27, "read-access-denied"},
                                                    {29, "service-request-denied"},
                                                    {30, "timeout"},
                                                    {31, "unknown-object"},
                                                    {32, "unknown-property"},
                                                    {42, "invalid-array-index"},
                                                    {50, "unsupported-object-type"}};
    static const char *const rejects[] = {"other",
                                          "buffer-overflow",
                                          "inconsistent-parameters",
                                          "invalid-parameter-data-type",
                                          "invalid-tag",
                                          "missing-required-parameter",
                                          "parameter-out-of-range",
                                          "too-many-arguments",
                                          "undefined-enumeration",
                                          "unrecognized-service"};
    static const char *const aborts[] = {"other",
                                         "buffer-overflow",
                                         "invalid-apdu-in-this-state",
                                         "preempted-by-higher-priority-task",
                                         "segmentation-not-supported",
                                         "security-error",
                                         "insufficient-security",
                                         "window-size-out-of-range",
                                         "application-exceeded-reply-time",
                                         "out-of-resources",
                                         "tsm-timeout",
                                         "apdu-too-long"};
    switch (m.Type) {
    case TMessage::Kind::Error: {
        const QString cls = m.Error_Class < 8 ? QLatin1String(classes[m.Error_Class])
                                              : QString::number(m.Error_Class);
        const char *code = codes.value(m.Error_Code, nullptr);
        return QStringLiteral("error %1/%2")
            .arg(cls, code ? QLatin1String(code) : QString::number(m.Error_Code));
    }
    case TMessage::Kind::Reject:
        return m.Reason < 10 ? QStringLiteral("reject %1 (%2)")
                                   .arg(m.Reason)
                                   .arg(QLatin1String(rejects[m.Reason]))
                             : QStringLiteral("reject %1").arg(m.Reason);
    case TMessage::Kind::Abort:
        return m.Reason < 12 ? QStringLiteral("abort %1 (%2)")
                                   .arg(m.Reason)
                                   .arg(QLatin1String(aborts[m.Reason]))
                             : QStringLiteral("abort %1").arg(m.Reason);
    case TMessage::Kind::Segmented_Ack:
        return QStringLiteral("segmented reply, aborted (segmentation-not-supported)");
    default:
        return {};
    }
}

// The switch has no default, so compilers that check enum switches can point out a kind added
// later. Other, or a value outside the enum, reaches the last return.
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

// Decode_I_Am lets only 0 to 3 through; a number from elsewhere is shown as digits.
QString Segmentation_Text(quint8 segmentation) {
    switch (segmentation) {
    case 0:
        return QStringLiteral("segmented-both");
    case 1:
        return QStringLiteral("segmented-transmit");
    case 2:
        return QStringLiteral("segmented-receive");
    case 3:
        return QStringLiteral("no-segmentation");
    }
    return QString::number(segmentation);
}

} // namespace Bacnet

// ReadProperty and ReadProperty-ACK, each writer beside its reader.
#include "bacnet/Read_Property.h"

#include "bacnet/Apdu.h"
#include "bacnet/Bvll.h"

namespace Bacnet {

namespace {

// Returns false so a reader can record the reason and give up in one statement. `problem` is
// written without a null check, so it must point to a string.
bool Fail(QString *problem, const char *why) {
    *problem = QLatin1String(why);
    return false;
}

} // namespace

QByteArray Encode_Read_Property(quint8 invokeId, quint32 instance, Property property,
                                const TRoute &to) {
    return Encode_Read_Property(invokeId, {Object_Type_Device, instance}, property, {}, to);
}

// The frame is built from the inside out: network header, request, then the BVLL wrapper, which
// goes on last because its header carries the length of the whole frame.
QByteArray Encode_Read_Property(quint8 invokeId, const TObject_Id &object, Property property,
                                std::optional<quint32> arrayIndex, const TRoute &to) {
    QByteArray b = Encode_Npdu_To(true, to);
    Put_Confirmed_Request(b, invokeId, Service_Read_Property);
    // The mask keeps the type within the 10 bits an object identifier has for it; the instance
    // takes the other 22.
    Put_Object_Id(b, true, 0, object.Type & 0x3FF, object.Instance);
    Put_Context_Unsigned(b, 1, quint32(property));
    // Tests for presence, not for zero: index 0 asks for the array's length and must still be
    // sent.
    if (arrayIndex) Put_Context_Unsigned(b, 2, *arrayIndex);
    return Encode_Original_Unicast(b);
}

QByteArray Encode_Read_Property_Ack(quint8 invokeId, const TObject_Id &object, Property property,
                                    std::optional<quint32> arrayIndex, const QByteArray &value,
                                    const TRoute &from) {
    QByteArray b = Encode_Npdu_From(from);
    // The PDU type sits in the high nibble; the low nibble stays zero, which marks the reply as
    // unsegmented.
    b.append(char(quint8(Pdu::Complex_Ack) << 4));
    b.append(char(invokeId));
    b.append(char(Service_Read_Property));
    Put_Object_Id(b, true, 0, object.Type & 0x3FF, object.Instance);
    Put_Context_Unsigned(b, 1, quint32(property));
    if (arrayIndex) Put_Context_Unsigned(b, 2, *arrayIndex);
    Put_Opening(b, 3);
    b += value;
    Put_Closing(b, 3);
    return Encode_Original_Unicast(b);
}

QByteArray Encode_Read_Property_Ack_String(quint8 invokeId, quint32 instance, Property property,
                                           const QString &text, const TRoute &from) {
    return Encode_Read_Property_Ack(invokeId, {Object_Type_Device, instance}, property, {},
                                    Encode_Value_Text(text), from);
}

// Parameters are read strictly in order and stored as they are read, so after a failure `ack` may
// be partly filled.
bool Decode_Read_Property_Ack(TReader &r, TRead_Property_Ack *ack, QString *problem) {
    if (!Read_Object_Id(r, 0, true, &ack->Object.Type, &ack->Object.Instance) ||
        !Read_Unsigned(r, 1, true, &ack->Property_Id))
        return Fail(problem, "malformed ReadProperty-ACK");
    TTag tag;
    if (!Read_Tag(r, &tag)) return Fail(problem, "ReadProperty-ACK cut short");
    // The index is optional. Without it, the tag just read is already the opening tag 3 checked
    // below, so no further tag is read.
    if (tag.Context && tag.Number == 2 && !tag.Opening && !tag.Closing) {
        // One to four bytes fit the quint32; a length of 0 or 5 is refused before anything is
        // read.
        if (tag.Length < 1 || tag.Length > 4)
            return Fail(problem, "ReadProperty-ACK with an array index of a wrong length");
        ack->Array_Index = r.U_N(tag.Length);
        if (!Read_Tag(r, &tag)) return Fail(problem, "ReadProperty-ACK cut short");
    }
    if (!(tag.Context && tag.Opening && tag.Number == 3))
        return Fail(problem, "ReadProperty-ACK without its value");
    if (!Decode_Value(r, &ack->Value, problem)) return false;
    TTag close;
    // Bytes left after closing tag 3 fail the whole reply, even though the value was decoded.
    if (!Read_Tag(r, &close) || !(close.Context && close.Closing && close.Number == 3) ||
        !r.At_End())
        return Fail(problem, "ReadProperty-ACK not closed");
    return true;
}

} // namespace Bacnet

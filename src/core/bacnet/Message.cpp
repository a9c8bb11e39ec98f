// One datagram read layer by layer: BVLL, NPDU, then the network layer message
// or the APDU, each PDU type by the reader in its row.
#include "bacnet/Message.h"

namespace Bacnet {

namespace {

// Takes one datagram apart layer by layer and returns a TMessage whose Type says which part is
// filled. Decode reads the link header, then the NPDU header, and passes the same reader on to
// Decode_Network_Layer or Decode_Apdu, so each step must leave it exactly at what follows. The
// message travels by value from step to step and gathers what was read. A step that fails returns
// Invalid instead, a new message holding only the problem, so nothing half read gets out.
// Refusal_Text later puts the refusals into words.
TMessage Invalid(const QString &why) {
    TMessage m;
    m.Type = TMessage::Kind::Invalid;
    m.Problem = why;
    return m;
}

TMessage Decode_Unconfirmed(TReader &r, quint8, TMessage m) {
    const quint8 service = r.U8();
    if (!r.Ok()) return Invalid(QStringLiteral("APDU cut short"));
    // Another service is still well-formed: it becomes Other with its content unread, not Invalid.
    if (service != Service_I_Am) {
        m.Type = TMessage::Kind::Other;
        return m;
    }
    QString problem;
    if (!Decode_I_Am(r, &m.I_Am, &problem)) return Invalid(problem);
    m.Type = TMessage::Kind::I_Am;
    return m;
}

TMessage Decode_Complex_Ack(TReader &r, quint8 first, TMessage m) {
    // Bit 0x08 marks a segmented reply, which has further octets before the service, so it must be
    // tested before the service is read.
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
    QString problem;
    if (!Decode_Read_Property_Ack(r, &m.Ack, &problem)) return Invalid(problem);
    m.Type = TMessage::Kind::Read_Property_Ack;
    return m;
}

TMessage Decode_Error(TReader &r, quint8, TMessage m) {
    QString problem;
    // This is the four-argument overload, not a call of the function to itself.
    if (!Decode_Error(r, &m.Invoke_Id, &m.Refusal, &problem)) return Invalid(problem);
    m.Type = TMessage::Kind::Error;
    return m;
}

TMessage Decode_Reject_Or_Abort(TReader &r, quint8 first, TMessage m) {
    QString problem;
    if (!Decode_Reject_Or_Abort(r, &m.Invoke_Id, &m.Refusal, &problem)) return Invalid(problem);
    // One reader serves both types, so the high nibble is looked at again: 0x60 gives 6, a Reject,
    // and 0x71 gives 7, an Abort.
    m.Type = Pdu(first >> 4) == Pdu::Reject ? TMessage::Kind::Reject : TMessage::Kind::Abort;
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
    // The index is the PDU type, so the order of the table is fixed: 0x30 >> 4 is 3,
    // Decode_Complex_Ack. Types 8 to 15 have no entry and must be refused before the lookup.
    static constexpr TDecoder decoders[8] = {
        Decode_Other, Decode_Unconfirmed, Decode_Other,           Decode_Complex_Ack,
        Decode_Other, Decode_Error,       Decode_Reject_Or_Abort, Decode_Reject_Or_Abort};
    const quint8 first = r.U8();
    if (!r.Ok()) return Invalid(QStringLiteral("no APDU"));
    const int type = first >> 4;
    if (type >= 8) return Invalid(QStringLiteral("unknown APDU type"));
    return decoders[type](r, first, m);
}

TMessage Decode_Network_Layer(TReader &r, TMessage m) {
    QString problem;
    if (!Decode_Network_Message(r, &m.Network_Layer, &problem)) return Invalid(problem);
    m.Networks = m.Network_Layer.Networks;
    switch (Network_Message(m.Network_Layer.Type)) {
    case Network_Message::I_Am_Router_To_Network:
        m.Type = TMessage::Kind::I_Am_Router;
        break;
    case Network_Message::Initialize_Routing_Table_Ack:
        m.Type = TMessage::Kind::Routing_Table;
        break;
    case Network_Message::Reject_Message_To_Network:
        m.Type = TMessage::Kind::Reject_To_Network;
        break;
    default:
        m.Type = TMessage::Kind::Other;
        break;
    }
    return m;
}

} // namespace

TMessage Decode(const QByteArray &datagram) {
    if (datagram.size() > Max_Datagram) return Invalid(QStringLiteral("datagram too long"));
    TReader r(datagram);
    TMessage m;
    QString problem;
    if (!Decode_Bvll(r, datagram, &m.Link, &problem)) return Invalid(problem);
    // These three answers end at the link layer: what they say is already in Link, and they must
    // return before an NPDU is looked for.
    if (m.Link.Function == quint8(Bvlc::Result) ||
        m.Link.Function == quint8(Bvlc::Read_Broadcast_Distribution_Table_Ack) ||
        m.Link.Function == quint8(Bvlc::Read_Foreign_Device_Table_Ack)) {
        m.Type = m.Link.Function == quint8(Bvlc::Result) ? TMessage::Kind::Bvlc_Result
                 : m.Link.Function == quint8(Bvlc::Read_Broadcast_Distribution_Table_Ack)
                     ? TMessage::Kind::Read_Bdt_Ack
                     : TMessage::Kind::Read_Fdt_Ack;
        return m;
    }
    if (!m.Link.Carries_Npdu()) {
        m.Type = TMessage::Kind::Other;
        return m;
    }
    if (!Decode_Npdu(r, &m.Network, &problem)) return Invalid(problem);
    if (m.Network.Network_Layer) return Decode_Network_Layer(r, m);
    return Decode_Apdu(r, m);
}

// Empty for a message that refuses nothing. A segmented reply counts as a refusal although the
// device did answer, since the client cannot take it.
QString Refusal_Text(const TMessage &m) {
    switch (m.Type) {
    case TMessage::Kind::Error:
        return Error_Text(m.Refusal);
    case TMessage::Kind::Reject:
        return Reject_Text(m.Refusal);
    case TMessage::Kind::Abort:
        return Abort_Text(m.Refusal);
    case TMessage::Kind::Segmented_Ack:
        return QStringLiteral("segmented reply, aborted (segmentation-not-supported)");
    default:
        return {};
    }
}

} // namespace Bacnet

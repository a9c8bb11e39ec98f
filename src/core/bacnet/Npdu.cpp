// The network layer: the NPDU header and the network layer's messages, each
// writer beside its reader.
#include "bacnet/Npdu.h"

#include "bacnet/Bvll.h"

namespace Bacnet {

namespace {

// Writes and reads the network layer. Each writer starts with Npdu, which puts down the version
// and the control octet whose bits say what follows. The message writers add a type and its fields
// and wrap the whole as a link frame, while the two header writers return the header alone. On the
// way in, Decode_Npdu runs first and leaves the reader at an APDU or at the message type with
// which Decode_Network_Message begins.
constexpr quint8 Npdu_Version = 0x01;
constexpr quint8 Npdu_Network_Message = 0x80;
constexpr quint8 Npdu_Dnet = 0x20;
constexpr quint8 Npdu_Snet = 0x08;
constexpr quint8 Npdu_Expecting_Reply = 0x04;
constexpr quint8 Npdu_Reserved = 0x50;

QByteArray Npdu(quint8 control) {
    QByteArray b;
    b.append(char(Npdu_Version));
    b.append(char(control));
    return b;
}

// DNET/DADR or SNET/SADR.
void Put_Route(QByteArray &b, const TRoute &route) {
    // An empty MAC is written as length 0, a broadcast on that network. Network 2001 with the
    // one-octet MAC 5 takes four octets: two for the network, then 01 and 05.
    Put_U16(b, route.Network);
    b.append(char(route.Mac.size()));
    b += route.Mac;
}

// Returns false so that a reader can report and leave in one statement. It writes through problem
// unchecked, so the readers must not be given null.
bool Fail(QString *problem, const char *why) {
    *problem = QLatin1String(why);
    return false;
}

} // namespace

QByteArray Encode_Npdu_To(bool expectingReply, const TRoute &to) {
    QByteArray b =
        Npdu((expectingReply ? Npdu_Expecting_Reply : 0) | (to.Routed() ? Npdu_Dnet : 0));
    if (to.Routed()) {
        Put_Route(b, to);
        // The hop count exists only along with a DNET; 255 is the highest it can start from.
        b.append(char(0xFF)); // hop count
    }
    return b;
}

QByteArray Encode_Npdu_From(const TRoute &from) {
    QByteArray b = Npdu(from.Routed() ? Npdu_Snet : 0);
    if (from.Routed()) Put_Route(b, from);
    return b;
}

bool Decode_Npdu(TReader &r, TNpdu *npdu, QString *problem) {
    const quint8 version = r.U8();
    const quint8 control = r.U8();
    if (!r.Ok()) return Fail(problem, "NPDU cut short");
    if (version != Npdu_Version) return Fail(problem, "unknown NPDU version");
    if (control & Npdu_Reserved) return Fail(problem, "reserved NPDU bits set");
    npdu->Network_Layer = control & Npdu_Network_Message;
    npdu->Expecting_Reply = control & Npdu_Expecting_Reply;
    const bool hasDnet = control & Npdu_Dnet;
    const bool hasSnet = control & Npdu_Snet;
    if (hasDnet) {
        npdu->Destination.Network = r.U16();
        npdu->Destination.Mac = r.Bytes(r.U8());
    }
    if (hasSnet) {
        npdu->Source.Network = r.U16();
        const quint8 slen = r.U8();
        // A source must be one station: network 0 means no routing, 0xFFFF all networks, and an
        // empty MAC a broadcast. Ok is tested first so that a header cut short is reported as such
        // below, not judged by what a failed read returned.
        if (r.Ok() && (npdu->Source.Network == 0 || npdu->Source.Network == 0xFFFF || slen == 0 ||
                       slen > Max_Mac_Length))
            return Fail(problem, "source network or address not valid");
        npdu->Source.Mac = r.Bytes(slen);
    }
    // On the wire the hop count follows both addresses, so it can only be taken after the source.
    // Left unread, it would be mistaken for the first octet of what follows.
    if (hasDnet) r.U8(); // hop count
    if (!r.Ok()) return Fail(problem, "NPDU addresses past the end");
    return true;
}

QByteArray Encode_Who_Is_Router_To_Network() {
    QByteArray b = Npdu(Npdu_Network_Message);
    b.append(char(Network_Message::Who_Is_Router_To_Network));
    return Encode_Original_Unicast(b);
}

QByteArray Encode_I_Am_Router_To_Network(const QList<quint16> &networks) {
    QByteArray b = Npdu(Npdu_Network_Message);
    b.append(char(Network_Message::I_Am_Router_To_Network));
    for (quint16 n : networks)
        Put_U16(b, n);
    return Encode_Original_Unicast(b);
}

QByteArray Encode_Initialize_Routing_Table_Query() {
    QByteArray b = Npdu(Npdu_Network_Message);
    b.append(char(Network_Message::Initialize_Routing_Table));
    b.append(char(0)); // no entries: read only
    return Encode_Original_Unicast(b);
}

QByteArray Encode_Initialize_Routing_Table_Ack(const QList<quint16> &networks) {
    QByteArray b = Npdu(Npdu_Network_Message);
    b.append(char(Network_Message::Initialize_Routing_Table_Ack));
    b.append(char(networks.size()));
    for (int i = 0; i < networks.size(); ++i) {
        Put_U16(b, networks.at(i));
        b.append(char(i + 1)); // port id
        b.append(char(0));     // no port info
    }
    return Encode_Original_Unicast(b);
}

QByteArray Encode_Reject_Message_To_Network(quint8 reason, quint16 network) {
    QByteArray b = Npdu(Npdu_Network_Message);
    b.append(char(Network_Message::Reject_Message_To_Network));
    b.append(char(reason));
    Put_U16(b, network);
    return Encode_Original_Unicast(b);
}

QString Reject_Reason_Text(quint8 reason) {
    static const char *const reasons[] = {
        "other error",        "the router cannot reach the network",
        "the router is busy", "unknown network layer message",
        "message too long",   "security error",
        "addressing error",
    };
    // The table has seven entries, so 7 and above must take the other branch: 9 gives "reason 9".
    return reason < 7 ? QLatin1String(reasons[reason]) : QStringLiteral("reason %1").arg(reason);
}

bool Decode_Network_Message(TReader &r, TNetwork_Message *out, QString *problem) {
    const quint8 message = r.U8();
    if (!r.Ok()) return Fail(problem, "network message cut short");
    if (message >= 0x80) r.U16(); // vendor id of a proprietary message
    if (!r.Ok()) return Fail(problem, "proprietary network message cut short");
    out->Type = message;
    switch (Network_Message(message)) {
    case Network_Message::I_Am_Router_To_Network:
        // Each network takes two octets, so an even length makes the loop below end exactly at the
        // last octet. A message that names no network is refused too.
        if (r.Left() == 0 || r.Left() % 2)
            return Fail(problem, "I-Am-Router-To-Network of an odd length");
        while (!r.At_End())
            out->Networks.append(r.U16());
        return true;
    case Network_Message::Reject_Message_To_Network:
        out->Reject_Reason = r.U8();
        out->Reject_Network = r.U16();
        if (!r.Ok()) return Fail(problem, "Reject-Message-To-Network cut short");
        return true;
    case Network_Message::Initialize_Routing_Table_Ack: {
        const int count = r.U8();
        // The count comes from the message, so the loop also stops at the first failed read. A
        // count of 0 is accepted and leaves the list empty.
        for (int i = 0; i < count && r.Ok(); ++i) {
            out->Networks.append(r.U16());
            r.U8();         // port id
            r.Skip(r.U8()); // port info
        }
        if (!r.Ok()) return Fail(problem, "Initialize-Routing-Table-Ack cut short");
        return true;
    }
    // Other types, proprietary ones included, are accepted with only their Type set, and
    // Decode_Network_Layer makes them Other.
    default:
        return true;
    }
}

} // namespace Bacnet

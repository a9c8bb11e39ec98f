// The network layer: the NPDU header with its routing information (DNET/DADR,
// SNET/SADR), and the network layer's own messages, each writer beside its reader.
#pragma once

#include "bacnet/Tags.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Bacnet {

inline constexpr int Max_Mac_Length = 7; // the longest MAC of any BACnet data link

// A station on another BACnet network, reached through a router on this one:
// DNET/DADR of a request, SNET/SADR of a reply. Network 0 is this network (no
// routing information); an empty MAC with a network is a broadcast on it.
struct TRoute {
    quint16 Network = 0;
    QByteArray Mac;
    bool Routed() const { return Network != 0; }
    bool operator==(const TRoute &other) const = default;
};

// Network layer messages (the NPDU's message type).
enum class Network_Message : quint8 {
    Who_Is_Router_To_Network = 0x00,
    I_Am_Router_To_Network = 0x01,
    Reject_Message_To_Network = 0x03,
    Initialize_Routing_Table = 0x06,
    Initialize_Routing_Table_Ack = 0x07,
};

// A network layer message as read.
struct TNetwork_Message {
    quint8 Type = 0;
    // I-Am-Router-To-Network: the networks reached; Initialize-Routing-Table-Ack:
    // the DNET of each entry of the routing table.
    QList<quint16> Networks;
    quint8 Reject_Reason = 0; // Reject-Message-To-Network
    quint16 Reject_Network = 0;
};
// "the router cannot reach the network" ... for the reasons of a
// Reject-Message-To-Network (0 to 6), else "reason N".
QString Reject_Reason_Text(quint8 reason);

// The NPDU header as read.
struct TNpdu {
    TRoute Destination; // DNET/DADR
    TRoute Source;      // SNET/SADR
    bool Expecting_Reply = false;
    bool Network_Layer = false; // a network layer message, not an APDU, follows
};

// The header of an APDU to `to` (DNET/DADR and a hop count when routed), or
// from `from` (SNET/SADR), as a device sends it.
QByteArray Encode_Npdu_To(bool expectingReply, const TRoute &to);
QByteArray Encode_Npdu_From(const TRoute &from);

// Reads the NPDU header, leaving `r` at what follows. False with *problem when
// it is malformed.
bool Decode_Npdu(TReader &r, TNpdu *npdu, QString *problem);

// ---- Network layer messages, as whole frames (Original-Unicast-NPDU)

// Who-Is-Router-To-Network without a network number: every network the router reaches.
QByteArray Encode_Who_Is_Router_To_Network();
QByteArray Encode_I_Am_Router_To_Network(const QList<quint16> &networks);
// Initialize-Routing-Table with no entries: a query that changes nothing, which
// a router answers with its whole routing table, by unicast.
QByteArray Encode_Initialize_Routing_Table_Query();
// Its answer, each network on a port of its own (the tests use it).
QByteArray Encode_Initialize_Routing_Table_Ack(const QList<quint16> &networks);
QByteArray Encode_Reject_Message_To_Network(quint8 reason, quint16 network);

// Reads a network layer message after its NPDU header. False with *problem
// when it is malformed.
bool Decode_Network_Message(TReader &r, TNetwork_Message *message, QString *problem);

} // namespace Bacnet

// The BACnet Virtual Link Layer of BACnet/IP (Annex J): the 4-octet header
// before every NPDU and the BVLL's own messages. One table of functions below;
// a new message gets its code there and its writer beside its reader here.
#pragma once

#include "bacnet/Tags.h"

#include <QByteArray>
#include <QString>

namespace Bacnet {

inline constexpr quint16 Default_Port = 47808; // 0xBAC0
inline constexpr int Max_Datagram = 1500;      // a longer datagram is dropped unread
inline constexpr quint8 Bvlc_Type = 0x81;      // BACnet/IP

// BVLC functions.
enum class Bvlc : quint8 {
    Result = 0x00,
    Forwarded_Npdu = 0x04,
    Original_Unicast_Npdu = 0x0A,
    Original_Broadcast_Npdu = 0x0B,
};

// The BVLL header of one datagram as read.
struct TBvll {
    quint8 Function = 0;
    // Forwarded-NPDU: the B/IP address that sent the message first (Annex J),
    // which is its sender for every purpose.
    bool Forwarded = false;
    quint32 Original_Address = 0;
    quint16 Original_Port = 0;
    // Whether an NPDU follows (Original-Unicast, Original-Broadcast, Forwarded).
    bool Carries_Npdu() const;
};

// An NPDU in an Original-Unicast-NPDU.
QByteArray Encode_Original_Unicast(const QByteArray &npdu);
// An Original-Unicast or -Broadcast frame as a BBMD passes it on: Forwarded-NPDU
// naming its original B/IP source.
QByteArray Encode_Forwarded(const QByteArray &frame, quint32 originalAddress, quint16 originalPort);

// Reads the BVLL header of `datagram` with `r` (at its start), leaving `r` at
// the NPDU. False with *problem when it is no well-formed BACnet/IP header.
bool Decode_Bvll(TReader &r, const QByteArray &datagram, TBvll *bvll, QString *problem);

} // namespace Bacnet

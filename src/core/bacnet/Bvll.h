// The BACnet Virtual Link Layer of BACnet/IP (Annex J): the 4-octet header
// before every NPDU and the BVLL's own messages. One table of functions below;
// a new message gets its code there and its writer beside its reader here.
#pragma once

#include "bacnet/Tags.h"
#include "base/BdtEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Bacnet {

inline constexpr quint16 Default_Port = 47808; // 0xBAC0
inline constexpr int Max_Datagram = 1500;      // a longer datagram is dropped unread
inline constexpr quint8 Bvlc_Type = 0x81;      // BACnet/IP

// BVLC functions.
enum class Bvlc : quint8 {
    Result = 0x00,
    Read_Broadcast_Distribution_Table = 0x02,
    Read_Broadcast_Distribution_Table_Ack = 0x03,
    Forwarded_Npdu = 0x04,
    Register_Foreign_Device = 0x05,
    Read_Foreign_Device_Table = 0x06,
    Read_Foreign_Device_Table_Ack = 0x07,
    Delete_Foreign_Device_Table_Entry = 0x08,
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
    quint16 Result_Code = 0; // of a BVLC-Result
    QList<TBdt_Entry> Bdt;   // of a Read-Broadcast-Distribution-Table-Ack
    QList<TFdt_Entry> Fdt;   // of a Read-Foreign-Device-Table-Ack
    // Whether an NPDU follows (Original-Unicast, Original-Broadcast, Forwarded).
    bool Carries_Npdu() const;
};

// An NPDU in an Original-Unicast-NPDU.
QByteArray Encode_Original_Unicast(const QByteArray &npdu);
// An Original-Unicast or -Broadcast frame as a BBMD passes it on: Forwarded-NPDU
// naming its original B/IP source.
QByteArray Encode_Forwarded(const QByteArray &frame, quint32 originalAddress, quint16 originalPort);

// BVLC-Result codes.
inline constexpr quint16 Bvlc_Result_Success = 0x0000;
inline constexpr quint16 Bvlc_Result_Read_Bdt_Nak = 0x0020;
inline constexpr quint16 Bvlc_Result_Register_Nak = 0x0030;
inline constexpr quint16 Bvlc_Result_Read_Fdt_Nak = 0x0040;
inline constexpr quint16 Bvlc_Result_Delete_Nak = 0x0050;
// "successful completion", "Register-Foreign-Device NAK", ... else the code in hex.
QString Bvlc_Result_Text(quint16 code);

// Registers the sender as a foreign device with a BBMD for `ttlSeconds` (Annex
// J: the BBMD keeps the entry 30 s longer), so that it forwards broadcasts to it.
QByteArray Encode_Register_Foreign_Device(quint16 ttlSeconds);
// Removes the foreign device entry of address:port from a BBMD's table.
QByteArray Encode_Delete_Foreign_Device_Table_Entry(quint32 address, quint16 port);
// A BVLC-Result (the tests use it).
QByteArray Encode_Bvlc_Result(quint16 code);
// Read-Broadcast-Distribution-Table and Read-Foreign-Device-Table (J.2.2,
// J.2.7): a header alone, sent to a BBMD.
QByteArray Encode_Read_Bdt();
QByteArray Encode_Read_Fdt();
// Their replies, as a BBMD sends them (the tests use them).
QByteArray Encode_Read_Bdt_Ack(const QList<TBdt_Entry> &entries);
QByteArray Encode_Read_Fdt_Ack(const QList<TFdt_Entry> &entries);

// Reads the BVLL header of `datagram` with `r` (at its start), leaving `r` at
// the NPDU; a BVLC-Result and the two table replies are read whole. False with
// *problem when it is no well-formed BACnet/IP header or such a reply.
bool Decode_Bvll(TReader &r, const QByteArray &datagram, TBvll *bvll, QString *problem);

} // namespace Bacnet

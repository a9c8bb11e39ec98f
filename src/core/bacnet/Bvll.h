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
    Write_Broadcast_Distribution_Table = 0x01,
    Read_Broadcast_Distribution_Table = 0x02,
    Read_Broadcast_Distribution_Table_Ack = 0x03,
    Forwarded_Npdu = 0x04,
    Register_Foreign_Device = 0x05,
    Read_Foreign_Device_Table = 0x06,
    Read_Foreign_Device_Table_Ack = 0x07,
    Delete_Foreign_Device_Table_Entry = 0x08,
    Distribute_Broadcast_To_Network = 0x09,
    Original_Unicast_Npdu = 0x0A,
    Original_Broadcast_Npdu = 0x0B,
};

// The result codes of a BVLC-Result (J.2.1.1): success, or the NAK of one request.
enum class Bvlc_Result_Code : quint16 {
    Successful_Completion = 0x0000,
    Write_Broadcast_Distribution_Table_Nak = 0x0010,
    Read_Broadcast_Distribution_Table_Nak = 0x0020,
    Register_Foreign_Device_Nak = 0x0030,
    Read_Foreign_Device_Table_Nak = 0x0040,
    Delete_Foreign_Device_Table_Entry_Nak = 0x0050,
    Distribute_Broadcast_To_Network_Nak = 0x0060,
};
// "Read-Broadcast-Distribution-Table-NAK (0x0020)"; an unknown code as "result 0x0070".
QString Bvlc_Result_Text(quint16 code);

// An entry of a Foreign Device Table (J.2.8.1): a device registered with the
// BBMD, the time-to-live it registered with and the seconds left before the
// BBMD drops it (the time-to-live plus a grace of 30 s, counted down).
struct TFdt_Entry {
    quint32 Address = 0;
    quint16 Port = 47808;
    quint16 Time_To_Live = 0;
    quint16 Remaining = 0;
    bool operator==(const TFdt_Entry &o) const = default;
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
    // The BVLL's own replies the client reads (Decode_Bvll_Reply):
    quint16 Result_Code = 0; // BVLC-Result
    QList<TBdt_Entry> Bdt;   // Read-Broadcast-Distribution-Table-Ack
    QList<TFdt_Entry> Fdt;   // Read-Foreign-Device-Table-Ack
};

// An NPDU in an Original-Unicast-NPDU.
QByteArray Encode_Original_Unicast(const QByteArray &npdu);
// An Original-Unicast or -Broadcast frame as a BBMD passes it on: Forwarded-NPDU
// naming its original B/IP source.
QByteArray Encode_Forwarded(const QByteArray &frame, quint32 originalAddress, quint16 originalPort);

// Read-Broadcast-Distribution-Table and Read-Foreign-Device-Table: a header
// alone, sent to a BBMD.
QByteArray Encode_Read_Bdt();
QByteArray Encode_Read_Fdt();
// The replies, as a BBMD sends them (the tests' responder uses them).
QByteArray Encode_Read_Bdt_Ack(const QList<TBdt_Entry> &entries);
QByteArray Encode_Read_Fdt_Ack(const QList<TFdt_Entry> &entries);
QByteArray Encode_Bvlc_Result(quint16 code);

// Reads the BVLL header of `datagram` with `r` (at its start), leaving `r` at
// the NPDU. False with *problem when it is no well-formed BACnet/IP header.
bool Decode_Bvll(TReader &r, const QByteArray &datagram, TBvll *bvll, QString *problem);
// Whether the header read is one of the replies Decode_Bvll_Reply reads.
bool Is_Bvll_Reply(const TBvll &bvll);
// Reads the rest of a BVLC-Result, Read-Broadcast-Distribution-Table-Ack or
// Read-Foreign-Device-Table-Ack into *bvll, `r` just after its header. False
// with *problem when its length is none the message can have.
bool Decode_Bvll_Reply(TReader &r, TBvll *bvll, QString *problem);

} // namespace Bacnet

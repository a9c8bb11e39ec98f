// The BACnet Virtual Link Layer of BACnet/IP: its header and messages, each
// writer beside its reader.
#include "bacnet/Bvll.h"

namespace Bacnet {

// Builds and reads the messages that wrap BACnet/IP traffic. Each begins with a type octet, a
// function octet and a 16-bit length that counts the whole message, these four octets included.
// Decode_Bvll checks that header and then reads the body of the functions it knows, leaving the
// reader at the first octet it did not consume. After it succeeds, Carries_Npdu tells whether an
// NPDU starts at that point.
bool TBvll::Carries_Npdu() const {
    return Function == quint8(Bvlc::Original_Unicast_Npdu) ||
           Function == quint8(Bvlc::Original_Broadcast_Npdu) ||
           Function == quint8(Bvlc::Forwarded_Npdu);
}

QByteArray Encode_Original_Unicast(const QByteArray &npdu) {
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(Bvlc::Original_Unicast_Npdu));
    // The 4 is this header itself: an NPDU of 20 octets gives a length of 24. The field has 16
    // bits, so the NPDU may have at most 65531 octets.
    Put_U16(b, quint16(npdu.size() + 4));
    return b + npdu;
}

// Takes a complete frame, not a bare NPDU: its four header octets are dropped and replaced by ten,
// the header plus the address and port of the first sender. The frame must therefore have at least
// 4 octets.
QByteArray Encode_Forwarded(const QByteArray &frame, quint32 originalAddress,
                            quint16 originalPort) {
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(Bvlc::Forwarded_Npdu));
    // A frame of 24 octets holds an NPDU of 20 and becomes a message of 30.
    Put_U16(b, quint16(frame.size() - 4 + 10));
    Put_U16(b, quint16(originalAddress >> 16));
    Put_U16(b, quint16(originalAddress & 0xFFFF));
    Put_U16(b, originalPort);
    return b + frame.mid(4);
}

QString Bvlc_Result_Text(quint16 code) {
    switch (code) {
    case 0x0000:
        return QStringLiteral("successful completion");
    case 0x0010:
        return QStringLiteral("Write-Broadcast-Distribution-Table NAK");
    case 0x0020:
        return QStringLiteral("Read-Broadcast-Distribution-Table NAK");
    case 0x0030:
        return QStringLiteral("Register-Foreign-Device NAK");
    case 0x0040:
        return QStringLiteral("Read-Foreign-Device-Table NAK");
    case 0x0050:
        return QStringLiteral("Delete-Foreign-Device-Table-Entry NAK");
    case 0x0060:
        return QStringLiteral("Distribute-Broadcast-To-Network NAK");
    }
    // A code without a name is shown as four hex digits, padded with zeros: 0x70 gives "result
    // 0x0070".
    return QStringLiteral("result 0x%1").arg(code, 4, 16, QLatin1Char('0'));
}

QByteArray Encode_Register_Foreign_Device(quint16 ttlSeconds) {
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(Bvlc::Register_Foreign_Device));
    // Four octets of header and two of time-to-live.
    Put_U16(b, 6);
    Put_U16(b, ttlSeconds);
    return b;
}

// The length of 10 is the header plus the six octets of address and port, which name the entry to
// delete.
QByteArray Encode_Delete_Foreign_Device_Table_Entry(quint32 address, quint16 port) {
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(Bvlc::Delete_Foreign_Device_Table_Entry));
    Put_U16(b, 10);
    Put_U16(b, quint16(address >> 16));
    Put_U16(b, quint16(address & 0xFFFF));
    Put_U16(b, port);
    return b;
}

QByteArray Encode_Bvlc_Result(quint16 code) {
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(Bvlc::Result));
    Put_U16(b, 6);
    Put_U16(b, code);
    return b;
}

namespace {

// A BVLL message of `function` with `payload` after its header.
QByteArray Bvll_Message(Bvlc function, const QByteArray &payload = {}) {
    // Without a payload the message is the bare header, with a length of 4.
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(function));
    Put_U16(b, quint16(payload.size() + 4));
    return b + payload;
}

void Put_Address(QByteArray &b, quint32 address, quint16 port) {
    Put_U16(b, quint16(address >> 16));
    Put_U16(b, quint16(address & 0xFFFF));
    Put_U16(b, port);
}

// Both tables' entries are 10 octets: a B/IP address (6) and a mask, or a
// time-to-live and the time remaining (2 + 2).
constexpr int Table_Entry_Octets = 10;

// Needs bvll->Function set and the reader just after the header, as Decode_Bvll leaves them. The
// function alone decides how the last four octets of an entry are read, since both kinds have the
// same size.
bool Decode_Table(TReader &r, TBvll *bvll, QString *problem) {
    const bool fdt = bvll->Function == quint8(Bvlc::Read_Foreign_Device_Table_Ack);
    // Checked before reading, so that no entry is cut off in the middle: 25 octets are refused, 30
    // give three entries. No octets at all pass and give an empty table.
    if (r.Left() % Table_Entry_Octets != 0) {
        *problem = QStringLiteral("%1 holds %2 octets, no whole number of 10-octet entries")
                       .arg(fdt ? QStringLiteral("Read-Foreign-Device-Table-Ack")
                                : QStringLiteral("Read-Broadcast-Distribution-Table-Ack"))
                       .arg(r.Left());
        return false;
    }
    while (!r.At_End()) {
        const quint32 address = r.U_N(4);
        const quint16 port = r.U16();
        if (fdt) {
            TFdt_Entry e{address, port, 0, 0};
            e.Time_To_Live = r.U16();
            e.Remaining = r.U16();
            bvll->Fdt << e;
        } else {
            bvll->Bdt << TBdt_Entry{address, port, r.U_N(4)};
        }
    }
    return r.Ok();
}

} // namespace

QByteArray Encode_Read_Bdt() {
    return Bvll_Message(Bvlc::Read_Broadcast_Distribution_Table);
}

QByteArray Encode_Read_Fdt() {
    return Bvll_Message(Bvlc::Read_Foreign_Device_Table);
}

// The counterpart of the BDT branch in Decode_Table: address, port, then the mask with its high
// half first. No entries give a valid message of 4 octets.
QByteArray Encode_Read_Bdt_Ack(const QList<TBdt_Entry> &entries) {
    QByteArray payload;
    for (const TBdt_Entry &e : entries) {
        Put_Address(payload, e.Address, e.Port);
        Put_U16(payload, quint16(e.Mask >> 16));
        Put_U16(payload, quint16(e.Mask & 0xFFFF));
    }
    return Bvll_Message(Bvlc::Read_Broadcast_Distribution_Table_Ack, payload);
}

// The time-to-live goes before the time remaining. Both are 16-bit numbers, so swapping them would
// go unnoticed when read back.
QByteArray Encode_Read_Fdt_Ack(const QList<TFdt_Entry> &entries) {
    QByteArray payload;
    for (const TFdt_Entry &e : entries) {
        Put_Address(payload, e.Address, e.Port);
        Put_U16(payload, e.Time_To_Live);
        Put_U16(payload, e.Remaining);
    }
    return Bvll_Message(Bvlc::Read_Foreign_Device_Table_Ack, payload);
}

// The reader must stand at the start of the same datagram, which is passed along only for its
// size. Fields of *bvll are set as they are read, so they count only when this returns true.
bool Decode_Bvll(TReader &r, const QByteArray &datagram, TBvll *bvll, QString *problem) {
    const quint8 type = r.U8();
    bvll->Function = r.U8();
    const quint16 length = r.U16();
    // Tested before the type, so that a datagram that is too short is reported as such and not as
    // foreign traffic.
    if (!r.Ok()) {
        *problem = QStringLiteral("shorter than a BVLC header");
        return false;
    }
    if (type != Bvlc_Type) {
        *problem = QStringLiteral("not BACnet/IP");
        return false;
    }
    // The length must match exactly: a datagram that was cut short and one with octets added at
    // the end are both refused.
    if (length != datagram.size()) {
        *problem = QStringLiteral("BVLC length does not match");
        return false;
    }
    if (bvll->Function == quint8(Bvlc::Forwarded_Npdu)) {
        // Annex J: the B/IP address of the station that sent it first.
        bvll->Forwarded = true;
        bvll->Original_Address = r.U_N(4);
        bvll->Original_Port = r.U16();
        // Only the address and port are checked here. The NPDU follows them, so octets left over
        // are expected, unlike in a Result.
        if (!r.Ok()) {
            *problem = QStringLiteral("Forwarded-NPDU cut short");
            return false;
        }
    } else if (bvll->Function == quint8(Bvlc::Result)) {
        bvll->Result_Code = r.U16();
        if (!r.Ok() || !r.At_End()) {
            *problem = QStringLiteral("malformed BVLC-Result");
            return false;
        }
    } else if (bvll->Function == quint8(Bvlc::Read_Broadcast_Distribution_Table_Ack) ||
               bvll->Function == quint8(Bvlc::Read_Foreign_Device_Table_Ack)) {
        return Decode_Table(r, bvll, problem);
    }
    // Other functions are accepted on their header alone, with the body still unread; it is up to
    // the caller to look at Function.
    return true;
}

} // namespace Bacnet

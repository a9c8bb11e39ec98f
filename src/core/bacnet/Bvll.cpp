// The BACnet Virtual Link Layer of BACnet/IP: its header and messages, each
// writer beside its reader.
#include "bacnet/Bvll.h"

#include <iterator>

namespace Bacnet {

bool TBvll::Carries_Npdu() const {
    return Function == quint8(Bvlc::Original_Unicast_Npdu) ||
           Function == quint8(Bvlc::Original_Broadcast_Npdu) ||
           Function == quint8(Bvlc::Forwarded_Npdu);
}

QString Bvlc_Result_Text(quint16 code) {
    static const char *const names[] = {"Successful-Completion",
                                        "Write-Broadcast-Distribution-Table-NAK",
                                        "Read-Broadcast-Distribution-Table-NAK",
                                        "Register-Foreign-Device-NAK",
                                        "Read-Foreign-Device-Table-NAK",
                                        "Delete-Foreign-Device-Table-Entry-NAK",
                                        "Distribute-Broadcast-To-Network-NAK"};
    const QString hex = QStringLiteral("0x%1").arg(code, 4, 16, QLatin1Char('0'));
    if (code % 0x10 == 0 && code / 0x10 < std::size(names))
        return QStringLiteral("%1 (%2)").arg(QLatin1String(names[code / 0x10]), hex);
    return QStringLiteral("result %1").arg(hex);
}

namespace {

// A BVLL message of `function` with `payload` after its header.
QByteArray Bvll_Message(Bvlc function, const QByteArray &payload = {}) {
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

} // namespace

QByteArray Encode_Read_Bdt() {
    return Bvll_Message(Bvlc::Read_Broadcast_Distribution_Table);
}

QByteArray Encode_Read_Fdt() {
    return Bvll_Message(Bvlc::Read_Foreign_Device_Table);
}

QByteArray Encode_Read_Bdt_Ack(const QList<TBdt_Entry> &entries) {
    QByteArray payload;
    for (const TBdt_Entry &e : entries) {
        Put_Address(payload, e.Address, e.Port);
        Put_U16(payload, quint16(e.Mask >> 16));
        Put_U16(payload, quint16(e.Mask & 0xFFFF));
    }
    return Bvll_Message(Bvlc::Read_Broadcast_Distribution_Table_Ack, payload);
}

QByteArray Encode_Read_Fdt_Ack(const QList<TFdt_Entry> &entries) {
    QByteArray payload;
    for (const TFdt_Entry &e : entries) {
        Put_Address(payload, e.Address, e.Port);
        Put_U16(payload, e.Time_To_Live);
        Put_U16(payload, e.Remaining);
    }
    return Bvll_Message(Bvlc::Read_Foreign_Device_Table_Ack, payload);
}

QByteArray Encode_Bvlc_Result(quint16 code) {
    QByteArray payload;
    Put_U16(payload, code);
    return Bvll_Message(Bvlc::Result, payload);
}

QByteArray Encode_Original_Unicast(const QByteArray &npdu) {
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(Bvlc::Original_Unicast_Npdu));
    Put_U16(b, quint16(npdu.size() + 4));
    return b + npdu;
}

QByteArray Encode_Forwarded(const QByteArray &frame, quint32 originalAddress,
                            quint16 originalPort) {
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(Bvlc::Forwarded_Npdu));
    Put_U16(b, quint16(frame.size() - 4 + 10));
    Put_U16(b, quint16(originalAddress >> 16));
    Put_U16(b, quint16(originalAddress & 0xFFFF));
    Put_U16(b, originalPort);
    return b + frame.mid(4);
}

bool Decode_Bvll(TReader &r, const QByteArray &datagram, TBvll *bvll, QString *problem) {
    const quint8 type = r.U8();
    bvll->Function = r.U8();
    const quint16 length = r.U16();
    if (!r.Ok()) {
        *problem = QStringLiteral("shorter than a BVLC header");
        return false;
    }
    if (type != Bvlc_Type) {
        *problem = QStringLiteral("not BACnet/IP");
        return false;
    }
    if (length != datagram.size()) {
        *problem = QStringLiteral("BVLC length does not match");
        return false;
    }
    if (bvll->Function == quint8(Bvlc::Forwarded_Npdu)) {
        // Annex J: the B/IP address of the station that sent it first.
        bvll->Forwarded = true;
        bvll->Original_Address = r.U_N(4);
        bvll->Original_Port = r.U16();
        if (!r.Ok()) {
            *problem = QStringLiteral("Forwarded-NPDU cut short");
            return false;
        }
    }
    return true;
}

} // namespace Bacnet

namespace Bacnet {

bool Is_Bvll_Reply(const TBvll &bvll) {
    return bvll.Function == quint8(Bvlc::Result) ||
           bvll.Function == quint8(Bvlc::Read_Broadcast_Distribution_Table_Ack) ||
           bvll.Function == quint8(Bvlc::Read_Foreign_Device_Table_Ack);
}

bool Decode_Bvll_Reply(TReader &r, TBvll *bvll, QString *problem) {
    // Both tables' entries are 10 octets: a B/IP address (6) and a mask, or a
    // time-to-live and the time remaining (2 + 2).
    constexpr int entrySize = 10;
    if (bvll->Function == quint8(Bvlc::Result)) {
        bvll->Result_Code = r.U16();
        if (!r.Ok() || !r.At_End()) {
            *problem = QStringLiteral("BVLC-Result is not 2 octets long");
            return false;
        }
        return true;
    }
    if (r.Left() % entrySize != 0) {
        *problem = QStringLiteral("%1 holds %2 octets, no whole number of 10-octet entries")
                       .arg(bvll->Function == quint8(Bvlc::Read_Foreign_Device_Table_Ack)
                                ? QStringLiteral("Read-Foreign-Device-Table-Ack")
                                : QStringLiteral("Read-Broadcast-Distribution-Table-Ack"))
                       .arg(r.Left());
        return false;
    }
    while (!r.At_End()) {
        const quint32 address = r.U_N(4);
        const quint16 port = r.U16();
        if (bvll->Function == quint8(Bvlc::Read_Foreign_Device_Table_Ack)) {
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

} // namespace Bacnet

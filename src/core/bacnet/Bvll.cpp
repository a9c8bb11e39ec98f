// The BACnet Virtual Link Layer of BACnet/IP: its header and messages, each
// writer beside its reader.
#include "bacnet/Bvll.h"

namespace Bacnet {

bool TBvll::Carries_Npdu() const {
    return Function == quint8(Bvlc::Original_Unicast_Npdu) ||
           Function == quint8(Bvlc::Original_Broadcast_Npdu) ||
           Function == quint8(Bvlc::Forwarded_Npdu);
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
    return QStringLiteral("result 0x%1").arg(code, 4, 16, QLatin1Char('0'));
}

QByteArray Encode_Register_Foreign_Device(quint16 ttlSeconds) {
    QByteArray b;
    b.append(char(Bvlc_Type));
    b.append(char(Bvlc::Register_Foreign_Device));
    Put_U16(b, 6);
    Put_U16(b, ttlSeconds);
    return b;
}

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
    } else if (bvll->Function == quint8(Bvlc::Result)) {
        bvll->Result_Code = r.U16();
        if (!r.Ok() || !r.At_End()) {
            *problem = QStringLiteral("malformed BVLC-Result");
            return false;
        }
    }
    return true;
}

} // namespace Bacnet

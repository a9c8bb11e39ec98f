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

// Who-Is and I-Am, each writer beside its reader.
#include "bacnet/Who_Is.h"

#include "bacnet/Apdu.h"
#include "bacnet/Bvll.h"
#include "bacnet/Values.h"

namespace Bacnet {

// Appends the service choice and any range to the network header, and wraps the finished bytes for
// B/IP last.
QByteArray Encode_Who_Is(std::optional<quint32> low, std::optional<quint32> high,
                         const TRoute &to) {
    QByteArray b = Encode_Npdu_To(false, to);
    Put_Unconfirmed_Request(b, Service_Who_Is);
    // The range goes out only whole: both limits or neither.
    if (low && high) {
        // Limits above Max_Instance are lowered to it, not refused: 5000000 goes out as 4194303.
        Put_Context_Unsigned(b, 0, qMin(*low, Max_Instance));
        Put_Context_Unsigned(b, 1, qMin(*high, Max_Instance));
    }
    return Encode_Original_Unicast(b);
}

// The four values must keep the order and tags Decode_I_Am reads: object identifier, unsigned,
// enumerated, unsigned.
QByteArray Encode_I_Am(quint32 instance, quint32 maxApdu, quint8 segmentation, quint16 vendorId,
                       const TRoute &from) {
    QByteArray b = Encode_Npdu_From(from);
    Put_Unconfirmed_Request(b, Service_I_Am);
    Put_Object_Id(b, false, Tag_Object_Id, Object_Type_Device, instance);
    Put_App_Unsigned(b, Tag_Unsigned, maxApdu);
    Put_App_Unsigned(b, Tag_Enumerated, segmentation);
    Put_App_Unsigned(b, Tag_Unsigned, vendorId);
    return Encode_Original_Unicast(b);
}

// Fields are filled as they are read, so after false *iAm may hold part of a message; use it only
// on true.
bool Decode_I_Am(TReader &r, TI_Am *iAm, QString *problem) {
    quint32 objType = 0, seg = 0;
    // The || chain stops at the first value that fails to read, and octets left after the fourth
    // make the message malformed too.
    if (!Read_Object_Id(r, Tag_Object_Id, false, &objType, &iAm->Instance) ||
        !Read_Unsigned(r, Tag_Unsigned, false, &iAm->Max_Apdu) ||
        !Read_Unsigned(r, Tag_Enumerated, false, &seg) ||
        !Read_Unsigned(r, Tag_Unsigned, false, &iAm->Vendor_Id) || !r.At_End()) {
        *problem = QStringLiteral("malformed I-Am");
        return false;
    }
    if (objType != Object_Type_Device) {
        *problem = QStringLiteral("I-Am of a non-device object");
        return false;
    }
    // Checked at full width before the cast to quint8, which would turn 256 into 0 and pass it as
    // segmented-both.
    if (seg > 3) {
        *problem = QStringLiteral("I-Am with an unknown segmentation");
        return false;
    }
    iAm->Segmentation = quint8(seg);
    return true;
}

QString Segmentation_Text(quint8 segmentation) {
    switch (segmentation) {
    case 0:
        return QStringLiteral("segmented-both");
    case 1:
        return QStringLiteral("segmented-transmit");
    case 2:
        return QStringLiteral("segmented-receive");
    case 3:
        return QStringLiteral("no-segmentation");
    }
    // Reached only by values Decode_I_Am refuses: 7 gives "7".
    return QString::number(segmentation);
}

} // namespace Bacnet

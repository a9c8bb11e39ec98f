// Who-Is and its answer I-Am (device discovery), each writer beside its reader.
#pragma once

#include "bacnet/Npdu.h"
#include "bacnet/Tags.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace Bacnet {

// Who-Is, optionally limited to instances low..high (both 0..4194303), to this
// network or routed to `to`.
QByteArray Encode_Who_Is(std::optional<quint32> low = {}, std::optional<quint32> high = {},
                         const TRoute &to = {});

// What an I-Am says.
struct TI_Am {
    quint32 Instance = 0;
    quint32 Max_Apdu = 0;
    quint8 Segmentation = 0;
    quint32 Vendor_Id = 0;
};
// The I-Am a device sends (the tests and the fuzz corpus use it).
QByteArray Encode_I_Am(quint32 instance, quint32 maxApdu, quint8 segmentation, quint16 vendorId,
                       const TRoute &from = {});
// The service's parameters after its service choice octet.
bool Decode_I_Am(TReader &r, TI_Am *iAm, QString *problem);

// "segmented-both" ... "no-segmentation" for Segmentation 0..3, else the number.
QString Segmentation_Text(quint8 segmentation);

} // namespace Bacnet

// ReadProperty and its ReadProperty-ACK, each writer beside its reader.
#pragma once

#include "bacnet/Npdu.h"
#include "bacnet/Values.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace Bacnet {

// ReadProperty of one property of the device object `instance`, expecting a reply.
QByteArray Encode_Read_Property(quint8 invokeId, quint32 instance, Property property,
                                const TRoute &to = {});
// ReadProperty of one property of any object; of one element of an array when
// arrayIndex is given (0: the array's length).
QByteArray Encode_Read_Property(quint8 invokeId, const TObject_Id &object, Property property,
                                std::optional<quint32> arrayIndex, const TRoute &to = {});

// What a ReadProperty-ACK says.
struct TRead_Property_Ack {
    TObject_Id Object;
    quint32 Property_Id = 0;
    std::optional<quint32> Array_Index; // when it names one
    TValue Value;
};
// The replies, as a device sends them (the tests and the fuzz corpus use them):
// `value` application-tagged as the Encode_Value_* functions make it.
QByteArray Encode_Read_Property_Ack(quint8 invokeId, const TObject_Id &object, Property property,
                                    std::optional<quint32> arrayIndex, const QByteArray &value,
                                    const TRoute &from = {});
QByteArray Encode_Read_Property_Ack_String(quint8 invokeId, quint32 instance, Property property,
                                           const QString &text, const TRoute &from = {});
// The service's parameters after the ComplexACK's invoke id and service choice.
bool Decode_Read_Property_Ack(TReader &r, TRead_Property_Ack *ack, QString *problem);

} // namespace Bacnet

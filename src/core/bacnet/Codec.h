// The few BACnet/IP messages the configurator speaks: frames it sends, built
// whole, and a strict reader of the replies that checks every length before it
// reads a byte.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace Bacnet {

inline constexpr quint16 Default_Port = 47808; // 0xBAC0
inline constexpr int Max_Datagram = 1500;      // a longer datagram is dropped unread
inline constexpr quint32 Max_Instance = 4194303;

// Property identifiers the configurator reads from the device object.
enum class Property : quint32 {
    Firmware_Revision = 44,
    Model_Name = 70,
    Object_Name = 77,
    Vendor_Name = 121,
    Application_Software_Version = 12,
};

// Who-Is, optionally limited to instances low..high (both 0..4194303).
QByteArray Encode_Who_Is(std::optional<quint32> low = {}, std::optional<quint32> high = {});
// ReadProperty of one property of the device object `instance`, expecting a reply.
QByteArray Encode_Read_Property(quint8 invokeId, quint32 instance, Property property);
// Who-Is-Router-To-Network without a network number: every network the router reaches.
QByteArray Encode_Who_Is_Router_To_Network();
// The replies, as a device sends them (the tests and the fuzz corpus use them).
QByteArray Encode_I_Am(quint32 instance, quint32 maxApdu, quint8 segmentation, quint16 vendorId);
QByteArray Encode_I_Am_Router_To_Network(const QList<quint16> &networks);
QByteArray Encode_Read_Property_Ack_String(quint8 invokeId, quint32 instance, Property property,
                                           const QString &text);

// One datagram as read.
struct TMessage {
    enum class Kind {
        Invalid,          // not a well-formed BACnet/IP message: Problem says why
        Other,            // well-formed, but nothing the client waits for
        I_Am,             // Instance, Max_Apdu, Segmentation, Vendor_Id
        Read_Property_Ack, // Invoke_Id, Instance, Property_Id, Value_Text / Value_Number
        Error,            // Invoke_Id, Service, Error_Class, Error_Code
        Reject,           // Invoke_Id, Reason
        Abort,            // Invoke_Id, Reason
        I_Am_Router,      // Networks
    };
    Kind Type = Kind::Invalid;
    QString Problem;
    bool From_Remote_Network = false; // the NPDU names a source network (SNET)
    quint8 Invoke_Id = 0;
    quint32 Instance = 0;
    quint32 Max_Apdu = 0;
    quint8 Segmentation = 0;
    quint32 Vendor_Id = 0;
    quint32 Property_Id = 0;
    bool Value_Is_Text = false;
    QString Value_Text;
    quint32 Value_Number = 0;
    quint8 Service = 0;
    quint32 Error_Class = 0, Error_Code = 0;
    quint8 Reason = 0;
    QList<quint16> Networks;
};

// Reads one datagram. Never reads past its end; anything malformed is Invalid.
TMessage Decode(const QByteArray &datagram);

// "segmented-both" ... "no-segmentation" for Segmentation 0..3, else the number.
QString Segmentation_Text(quint8 segmentation);

} // namespace Bacnet

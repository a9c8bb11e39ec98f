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
inline constexpr int Max_Mac_Length = 7; // the longest MAC of any BACnet data link

// Property identifiers the configurator reads: of the device object, and of
// its Network Port objects.
enum class Property : quint32 {
    Firmware_Revision = 44,
    Model_Name = 70,
    Object_Name = 77,
    Vendor_Name = 121,
    Application_Software_Version = 12,
    Max_Info_Frames = 63,
    Max_Master = 64,
    Object_List = 76,
    Ip_Address = 400,
    Ip_Default_Gateway = 401,
    Ip_Subnet_Mask = 411,
    Udp_Port = 412, // BACnet_IP_UDP_Port
    Link_Speed = 420,
    Mac_Address = 423,
    Network_Number = 425,
    Network_Type = 427,
};

// Object types the configurator asks about.
inline constexpr quint32 Object_Type_Device = 8;
inline constexpr quint32 Object_Type_Network_Port = 56;
// Network_Type of a Network Port object.
inline constexpr quint32 Network_Type_Mstp = 2;
inline constexpr quint32 Network_Type_Ipv4 = 5;

// An object of a device: its type and instance.
struct TObject_Id {
    quint32 Type = 0;     // 0 to 1023
    quint32 Instance = 0; // 0 to 4194303
    bool operator==(const TObject_Id &other) const = default;
};

// One application-tagged value of a reply.
struct TValue {
    enum class Kind {
        None, // no value read
        Null,
        Boolean,    // Number 0 or 1
        Unsigned,   // Number
        Signed,     // Signed
        Real,       // Real (a REAL or a Double)
        Octets,     // Octets
        Text,       // Text (decoded: see Text_Decoded)
        Enumerated, // Number
        Object,     // Object
        Other,      // a type the configurator does not read: Tag says which
    };
    Kind Type = Kind::None;
    quint8 Tag = 0;
    quint32 Number = 0;
    qint32 Signed = 0;
    double Real = 0;
    QByteArray Octets;
    QString Text;
    bool Text_Decoded = false;
    quint8 Character_Set = 0;
    TObject_Id Object;
};
// The application tag of a value in words: "unsigned", "real", "octet string".
QString Value_Kind_Text(TValue::Kind kind);

// A station on another BACnet network, reached through a router on this one:
// DNET/DADR of a request, SNET/SADR of a reply. Network 0 is this network (no
// routing information); an empty MAC with a network is a broadcast on it.
struct TRoute {
    quint16 Network = 0;
    QByteArray Mac;
    bool Routed() const { return Network != 0; }
    bool operator==(const TRoute &other) const = default;
};

// Abort reasons the client sends.
inline constexpr quint8 Abort_Segmentation_Not_Supported = 4;

// Who-Is, optionally limited to instances low..high (both 0..4194303), to this
// network or routed to `to`.
QByteArray Encode_Who_Is(std::optional<quint32> low = {}, std::optional<quint32> high = {},
                         const TRoute &to = {});
// ReadProperty of one property of the device object `instance`, expecting a reply.
QByteArray Encode_Read_Property(quint8 invokeId, quint32 instance, Property property,
                                const TRoute &to = {});
// ReadProperty of one property of any object; of one element of an array when
// arrayIndex is given (0: the array's length).
QByteArray Encode_Read_Property(quint8 invokeId, const TObject_Id &object, Property property,
                                std::optional<quint32> arrayIndex, const TRoute &to = {});
// Who-Is-Router-To-Network without a network number: every network the router reaches.
QByteArray Encode_Who_Is_Router_To_Network();
// Abort of the transaction `invokeId`, sent by the client.
QByteArray Encode_Abort(quint8 invokeId, quint8 reason, const TRoute &to = {});
// The replies, as a device sends them (the tests and the fuzz corpus use them).
QByteArray Encode_I_Am(quint32 instance, quint32 maxApdu, quint8 segmentation, quint16 vendorId,
                       const TRoute &from = {});
QByteArray Encode_I_Am_Router_To_Network(const QList<quint16> &networks);
QByteArray Encode_Read_Property_Ack_String(quint8 invokeId, quint32 instance, Property property,
                                           const QString &text, const TRoute &from = {});
// A ReadProperty-ACK carrying `value`, application-tagged values as the
// Encode_Value_* functions make them.
QByteArray Encode_Read_Property_Ack(quint8 invokeId, const TObject_Id &object, Property property,
                                    std::optional<quint32> arrayIndex, const QByteArray &value,
                                    const TRoute &from = {});
QByteArray Encode_Value_Unsigned(quint32 value);
QByteArray Encode_Value_Enumerated(quint32 value);
QByteArray Encode_Value_Real(float value);
QByteArray Encode_Value_Octets(const QByteArray &octets);
QByteArray Encode_Value_Text(const QString &text); // UTF-8
QByteArray Encode_Value_Object(const TObject_Id &object);
// An Original-Unicast or -Broadcast frame as a BBMD passes it on: Forwarded-NPDU
// naming its original B/IP source.
QByteArray Encode_Forwarded(const QByteArray &frame, quint32 originalAddress, quint16 originalPort);

// One datagram as read.
struct TMessage {
    enum class Kind {
        Invalid,           // not a well-formed BACnet/IP message: Problem says why
        Other,             // well-formed, but nothing the client waits for
        I_Am,              // Instance, Max_Apdu, Segmentation, Vendor_Id
        Read_Property_Ack, // Invoke_Id, Object, Instance, Property_Id, Array_Index, Value;
                           // a text also in Value_Text, a number in Value_Number
        Segmented_Ack,     // Invoke_Id: a ComplexACK in segments, which the client refuses
        Error,             // Invoke_Id, Service, Error_Class, Error_Code
        Reject,            // Invoke_Id, Reason
        Abort,             // Invoke_Id, Reason
        I_Am_Router,       // Networks
    };
    Kind Type = Kind::Invalid;
    QString Problem;
    // Forwarded-NPDU: the B/IP address that sent the message first (Annex J),
    // which is its sender for every purpose.
    bool Forwarded = false;
    quint32 Original_Address = 0;
    quint16 Original_Port = 0;
    TRoute Source;                    // SNET/SADR: the station on another network
    bool From_Remote_Network = false; // Source.Routed()
    quint8 Invoke_Id = 0;
    quint32 Instance = 0;
    quint32 Max_Apdu = 0;
    quint8 Segmentation = 0;
    quint32 Vendor_Id = 0;
    quint32 Property_Id = 0;
    TObject_Id Object;                  // of a ReadProperty-ACK; Instance is its instance
    std::optional<quint32> Array_Index; // of a ReadProperty-ACK, when it names one
    TValue Value;                       // the value of a ReadProperty-ACK
    bool Value_Is_Text = false;
    QString Value_Text; // "(text in character set N)" when no decoder exists for it
    bool Text_Decoded = false;
    quint8 Character_Set = 0;
    quint32 Value_Number = 0;
    quint8 Service = 0;
    quint32 Error_Class = 0, Error_Code = 0;
    quint8 Reason = 0;
    QList<quint16> Networks;
};

// Reads one datagram. Never reads past its end; anything malformed is Invalid.
TMessage Decode(const QByteArray &datagram);

// The text of a CharacterString's content (its character set octet first):
// every character set of the standard that has a decoder here, else "(text in
// character set N)" with *decoded false. False when the content is malformed
// (empty, or a length the character set cannot have).
bool Decode_Character_String(const QByteArray &content, QString *text, bool *decoded,
                             quint8 *characterSet);

// "segmented-both" ... "no-segmentation" for Segmentation 0..3, else the number.
QString Segmentation_Text(quint8 segmentation);
// The reason of a refusal in words: "error property/unknown-property",
// "reject 9 (unrecognized-service)", "abort 4 (segmentation-not-supported)".
QString Refusal_Text(const TMessage &message);

} // namespace Bacnet

// Application-tagged values: the objects and properties the configurator reads,
// a value as a device gives it, and each kind's writer beside its reader.
#pragma once

#include "bacnet/Tags.h"

#include <QByteArray>
#include <QString>

namespace Bacnet {

inline constexpr quint32 Max_Instance = 4194303;

// Property identifiers the configurator reads: of the device object, and of
// its Network Port objects.
enum class Property : quint32 {
    Firmware_Revision = 44,
    Model_Name = 70,
    Object_Name = 77,
    Vendor_Name = 121,
    Application_Software_Version = 12,
    Serial_Number = 372,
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
    Network_Number_Quality = 426,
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
    QString Text; // "(text in character set N)" when no decoder exists for it
    bool Text_Decoded = false;
    quint8 Character_Set = 0;
    TObject_Id Object;
};
// The application tag of a value in words: "unsigned", "real", "octet string".
QString Value_Kind_Text(TValue::Kind kind);

QByteArray Encode_Value_Unsigned(quint32 value);
QByteArray Encode_Value_Enumerated(quint32 value);
QByteArray Encode_Value_Real(float value);
QByteArray Encode_Value_Octets(const QByteArray &octets);
QByteArray Encode_Value_Text(const QString &text); // UTF-8
QByteArray Encode_Value_Object(const TObject_Id &object);
// One application-tagged value of any of the kinds above (and the others,
// Kind::Other). False with *problem when it is malformed.
bool Decode_Value(TReader &r, TValue *value, QString *problem);

// The text of a CharacterString's content (its character set octet first):
// every character set of the standard that has a decoder here, else "(text in
// character set N)" with *decoded false. False when the content is malformed
// (empty, or a length the character set cannot have).
bool Decode_Character_String(const QByteArray &content, QString *text, bool *decoded,
                             quint8 *characterSet);

} // namespace Bacnet

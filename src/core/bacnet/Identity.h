// What a device told about itself when asked who it is: its I-Am, the text
// properties of its device object and the networks it routes to, each with
// what became of asking it.
#pragma once

#include "bacnet/Bvll.h"
#include "bacnet/Npdu.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace Bacnet {

// What became of one thing asked of a device.
enum class Read_State {
    Not_Asked,
    Read,         // the device answered with it
    Refused,      // Error, Reject or Abort: Reason says which
    Not_Answered, // no reply after every try
    Not_Heard,    // its answer is broadcast where this client cannot hear it: Reason says why
};

struct TOutcome {
    Read_State State = Read_State::Not_Asked;
    QString Reason; // of a refusal; for a text in a character set without a decoder, which set
};

// The things an identity holds besides the I-Am, in their fixed order.
enum class Field {
    Device_Name,
    Vendor_Name,
    Model_Name,
    Firmware_Revision,
    Application_Software_Version,
    Networks,
};
inline constexpr int Field_Count = 6;
// "device_name" ... "networks": the field's name in the tool's output.
const char *Field_Key(Field field);
// "read", "refused", "not answered", "not heard" (and "not asked").
const char *State_Text(Read_State state);

// What a device told about itself. The configuration history and the tool
// serialise it; a property the device refused or never answered stays empty,
// and Outcomes says which.
struct TIdentity {
    QString Address; // dotted IPv4: the device's own, or its router's
    quint16 Port = Default_Port;
    TRoute Route; // the device's network and MAC behind the router at Address
    quint32 Device_Instance = 0;
    std::optional<QString> Device_Name;
    quint32 Vendor_Id = 0;
    std::optional<QString> Vendor_Name;
    std::optional<QString> Model_Name;
    std::optional<QString> Firmware_Revision;
    std::optional<QString> Application_Software_Version;
    quint32 Max_Apdu = 0;
    quint8 Segmentation = 3;
    QList<quint16> Networks; // from I-Am-Router-To-Network, in the order given
    // Networks came from the routing table (Initialize-Routing-Table-Ack), which
    // also names the network the router is asked on.
    bool Networks_From_Table = false;
    // False for a router that answers only in its network layer: no I-Am, no
    // properties; Networks says what it routes to.
    bool Has_Device_Object = true;
    std::array<TOutcome, Field_Count> Outcomes;
    qint64 Elapsed_Ms = 0;

    const TOutcome &Outcome(Field f) const { return Outcomes[size_t(f)]; }
    // Everything asked was read (a refusal is an answer, but not the value).
    bool Complete() const;
};

// How much to ask.
enum class Identify_Depth {
    I_Am, // Who-Is only: the I-Am's instance, vendor, Max APDU and segmentation
    Name, // Who-Is and Object_Name only (the update dialog's short question)
    Full  // the five properties and the routed networks
};

// "2001, 2002", or "none": networks as the texts of the client and the plan give them.
QString Networks_Text(const QList<quint16> &networks);

// What a record of the update keeps of a device that answered: where it
// answered, its instance and vendor, and each text property it gave.
QJsonObject Identity_Record(const TIdentity &identity);

} // namespace Bacnet

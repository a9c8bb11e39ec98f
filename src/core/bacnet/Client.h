// A small BACnet/IP client that asks devices who they are: Who-Is, ReadProperty
// of their device object and Who-Is-Router-To-Network, to many devices at once
// and to devices behind routers. Every packet it sends is unicast to an address
// the caller gave; nothing is ever broadcast. Replies sent by broadcast are
// heard on the BACnet port, which it shares with any other BACnet program here.
#pragma once

#include "bacnet/Codec.h"
#include "base/Ipv4.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace Bacnet {

// What became of one thing asked of a device.
enum class Read_State {
    Not_Asked,
    Read,         // the device answered with it
    Refused,      // Error, Reject or Abort: Reason says which
    Not_Answered, // no reply after every try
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
// "read", "refused", "not answered" (and "not asked").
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

// Where a device is asked: its B/IP address and port, and its network and MAC
// when it stands behind the router at that address.
struct TTarget {
    quint32 Address = 0; // IPv4, host order
    quint16 Port = Default_Port;
    TRoute Route;
};

// Each request's time-out and how often it is sent again unanswered. A reply to
// an earlier try still counts while a later one waits.
struct TTiming {
    int Timeout_Ms = 500;
    int Retries = 2;
    int Total_Ms() const { return Timeout_Ms * (Retries + 1); }
};

// A survey's limits, the same for every caller: how many addresses one survey
// asks at most, how many devices are asked at once, and the time-out of a
// request routed to MS/TP (slower than one on the IP side).
inline constexpr int Survey_Max_Addresses = 1024;
inline constexpr int Survey_Parallel_Devices = 32;
inline constexpr int Routed_Timeout_Ms = 2000;

// One property of an object of a device (one element of an array when Index is
// given; 0 is the array's length), and what became of it: read with its Value,
// refused (Outcome.Reason says how), or not answered.
struct TProperty_Read {
    TObject_Id Object;
    Property Id = Property::Object_Name;
    std::optional<quint32> Index;
    TOutcome Outcome;
    TValue Value;
};

// How far a survey has got: addresses whose Who-Is is settled, of how many, and
// devices that answered so far.
using Progress_Function = std::function<void(int settled, int total, int answered)>;

class TClient {
public:
    // Opens a UDP socket on the BACnet port `localPort` when nobody here uses it
    // (shared from then on: a BACnet program started meanwhile can bind it too).
    // When another program holds it, requests leave from an ephemeral port and the
    // broadcasts that reach this machine on `localPort` are heard beside that
    // program, on sockets that share the port and take nothing sent to it alone.
    explicit TClient(quint16 localPort = Default_Port);
    ~TClient();
    TClient(const TClient &) = delete;
    TClient &operator=(const TClient &) = delete;

    bool Is_Open() const;
    QString Open_Error() const;
    bool Bound_To_Bacnet_Port() const;
    quint16 Local_Port() const;
    // Whether replies sent by broadcast to the BACnet port reach this client;
    // when not, Broadcast_Problem says why.
    bool Hears_Broadcasts() const;
    QString Broadcast_Problem() const;

    // Called about every 10 ms while a reply is awaited (the windows repaint).
    void Set_Pump(std::function<void()> pump);
    void Set_Timing(const TTiming &timing);
    TTiming Timing() const;
    // How many devices are asked at once.
    void Set_Parallel(int devices);
    // Asked about every 10 ms while a reply is awaited: true drops every request
    // still open, and the call returns with what it has (unanswered).
    void Set_Cancel(std::function<bool()> cancelled);

    // Asks the device at address:port within budgetMs: the time-out of each
    // request is a sixth of it (at least 150 ms), each request sent at most
    // twice. False with *error when it never answers Who-Is (or the address is no
    // unicast IPv4 address); the identity then holds nothing.
    bool Identify(const QString &address, quint16 port, int budgetMs, Identify_Depth depth,
                  TIdentity *identity, QString *error);
    // The same with the client's own timing, for a device at `target` (behind a
    // router when target.Route names its network and MAC).
    bool Identify(const TTarget &target, Identify_Depth depth, TIdentity *identity, QString *error);

    // Reads each of *reads from the device at `target` (through a router when
    // target.Route names its network and MAC), up to 64 at once, each with the
    // client's timing; a segmented reply is aborted and counts as refused. False
    // with *error when there is no socket or `target` is no unicast address.
    bool Read_Properties(const TTarget &target, QList<TProperty_Read> *reads, QString *error);

    // A unicast Who-Is to each address on `port`, paced, each with the client's
    // timing; every device that answers is identified to `depth`, many at once.
    // The identities in address order.
    QList<TIdentity> Survey(const QList<quint32> &addresses, quint16 port, Identify_Depth depth,
                            const Progress_Function &progress = {});

    // The networks the router at address:port reaches (empty when it does not
    // answer Who-Is-Router-To-Network); *answered says whether it did.
    QList<quint16> Router_Networks(quint32 address, quint16 port, bool *answered);

    // A Who-Is routed through the router at address:port to each network, and
    // every device that answers from it identified to `depth`. By network, then MAC.
    QList<TIdentity> Survey_Behind(quint32 address, quint16 port, const QList<quint16> &networks,
                                   Identify_Depth depth, const Progress_Function &progress = {});

    class TEngine;

private:
    std::unique_ptr<TEngine> Engine;
};

// A dotted IPv4 address that may be asked: not 0.0.0.0, not a multicast or the
// limited broadcast address. False with *error otherwise.
bool Parse_Unicast_Address(const QString &text, quint32 *address, QString *error);
// The same, optionally followed by ":PORT" (1 to 65535), which then sets *port.
bool Parse_Address_Port(const QString &text, quint32 *address, quint16 *port, QString *error);
// "7" for a one-octet MAC (MS/TP), else hex octets joined by ":".
QString Mac_Text(const QByteArray &mac);
// A MAC as Mac_Text writes it: a number 0 to 255 or 1 to 7 hex octets with ":".
bool Parse_Mac(const QString &text, QByteArray *mac, QString *error);
// The base's dotted text (base/Ipv4.h), also as Bacnet::Dotted_Address.
using ::Dotted_Address;

// What a record of the update keeps of a device that answered: where it
// answered, its instance and vendor, and each text property it gave.
QJsonObject Identity_Record(const TIdentity &identity);

// A survey range: "A.B.C.D-E.F.G.H" or a CIDR block "A.B.C.D/N", at most
// maxCount addresses, in order. A CIDR block of more than two addresses leaves out
// its network and broadcast addresses. False with *error otherwise.
bool Parse_Range(const QString &text, int maxCount, QList<quint32> *addresses, QString *error);

} // namespace Bacnet

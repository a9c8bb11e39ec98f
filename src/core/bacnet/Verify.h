// A router checked against its configuration after an update: wait until it
// answers again at the address the configuration gives it (it restarts after a
// new configuration), then ask its identity, the networks it routes to and its
// Network Port objects, and set every value against the plan.
//
// Everything here gives keys and values only; a window turns them into its own
// texts.
#pragma once

#include "bacnet/Client.h"
#include "comm/ParGenFile.h"
#include "history/Verification.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace Bacnet {

// The values compared, in the order a result lists them.
enum class Verify_Item {
    Device_Instance,
    Device_Name,
    Mstp_Network, // the planned MS/TP network among the networks the router reaches
    Ip_Address,
    Subnet_Mask,
    Default_Gateway,
    Udp_Port,
    Ip_Network,
    Mstp_Mac,
    Baud,
    Max_Master,
    Max_Info_Frames,
};
inline constexpr int Verify_Item_Count = 12;
// "device_instance", "device_name", "mstp_network", "ip_address", "subnet_mask",
// "default_gateway", "udp_port", "ip_network", "mstp_mac", "baud", "max_master",
// "max_info_frames".
const char *Verify_Key(Verify_Item item);
// The item of a key; nullopt for none.
std::optional<Verify_Item> Verify_Item_Of(const QString &key);

// What a configuration plans for its router, as the image built from its
// settings carries it (absent settings take the image builder's defaults).
struct TVerify_Plan {
    quint32 Address = 0; // IPv4, host order
    quint16 Port = Default_Port;
    quint32 Subnet_Mask = 0;
    quint32 Default_Gateway = 0xFFFFFFFF; // as the image holds it
    bool Gateway_In_Use = false;          // without one the image holds 255.255.255.255
    quint32 Device_Instance = 0;
    QString Device_Name; // as the image keeps it (15 characters at most)
    quint16 Ip_Network = 0;
    quint16 Mstp_Network = 0;
    quint8 Mstp_Mac = 0;
    quint32 Baud = 0; // bit/s
    quint8 Max_Master = 0;
    quint8 Max_Info_Frames = 0;

    // The planned value of an item as the tool prints it: "192.168.0.17",
    // "38400", "Router 1".
    QString Text(Verify_Item item) const;
    QString Address_Text() const; // dotted
};
TVerify_Plan Verify_Plan_From_Values(const ParGen_Values &values);
// Whether a dotted gateway means no gateway: 255.255.255.255 as an image without
// one holds it, or 0.0.0.0 as a port without one may say it.
bool Is_No_Gateway(const QString &dotted);

// How a verification ended.
enum class Verify_Outcome {
    As_Planned,   // every value read and the same as planned
    Different,    // at least one value read differs (the instance included)
    Incomplete,   // nothing read differs, but not everything could be read
    Not_Back,     // no answer at the address asked within the wait
    Not_Possible, // it could not be asked at all (no socket, bad input, stopped): Why
};
// "as-planned", "different", "incomplete", "not-back", "not-possible".
const char *Verify_Outcome_Key(Verify_Outcome outcome);

// One value compared.
struct TVerify_Value {
    Verify_Item Item = Verify_Item::Device_Instance;
    QString Planned; // as the tool prints it
    QString Device;  // as the device gave it; MS/TP networks: the router's list joined by ","
    bool Same = false;
    QString Key() const { return QLatin1String(Verify_Key(Item)); }
};

// One value that could not be compared, and why: "not answered", "refused
// (error property/unknown-property)", "no Network Port object", "no MS/TP port",
// "the device has no such property".
struct TVerify_Unread {
    Verify_Item Item = Verify_Item::Device_Instance;
    QString Why;
    QString Key() const { return QLatin1String(Verify_Key(Item)); }
};

// A Network Port object as read (each value absent when it could not be read).
struct TVerify_Port {
    quint32 Instance = 0;
    std::optional<quint32> Network_Type; // 5 IPv4, 2 MS/TP, ...
    std::optional<quint32> Network_Number;
    std::optional<quint32>
        Network_Number_Quality; // 0 unknown, 1 learned, 2 learned-configured, 3 configured
    std::optional<QByteArray> Mac_Address;
    std::optional<QByteArray> Ip_Address, Subnet_Mask, Default_Gateway; // 4 octets each
    std::optional<quint32> Udp_Port;
    std::optional<double> Link_Speed;
    std::optional<quint32> Max_Master, Max_Info_Frames;
    QMap<quint32, QString> Unread; // property identifier: why it could not be read
};

// Everything the router said.
struct TVerify_Answers {
    TIdentity Identity; // Who-Is, Object_Name and the router question
    // The Device object's Object_List was read through: Ports holds every
    // Network Port object in it (none: the device has none). When it was not,
    // Ports_Why says why ("not answered", "refused (...)").
    bool Ports_Listed = false;
    QString Ports_Why;
    QList<TVerify_Port> Ports;
    // Max_Master and Max_Info_Frames of the Device object, asked only of a device
    // without Network Port objects; nullopt when it has none or did not answer.
    std::optional<quint32> Device_Max_Master, Device_Max_Info_Frames;
    QString Device_Max_Master_Why, Device_Max_Info_Frames_Why;
    // The Device object's Serial_Number, where it has one (nullopt: none, or
    // not answered), and the box's Ethernet MAC from the PC's neighbour table
    // for the address asked (empty: not in it, as for a router behind an IP
    // router or on loopback).
    std::optional<QString> Serial_Number;
    QString Ethernet_Mac;
};

struct TVerify_Result {
    Verify_Outcome Outcome = Verify_Outcome::Not_Possible;
    QString Address; // dotted, the address asked
    quint16 Port = Default_Port;
    QString Planned_Address;                // dotted
    std::optional<QString> Flashed_Address; // the address the update went to, when given
    // Whether the flashed address still answers when it is not the one asked
    // (nullopt: not asked, the same address or none given).
    std::optional<bool> Old_Address_Answers;
    QList<TVerify_Value> Values;    // in item order
    QList<TVerify_Unread> Not_Read; // in item order
    bool Answered = false;          // the router answered at the address asked
    TVerify_Answers Answers;        // what it said, when it answered
    double Seconds = 0;             // the whole verification, from start to end
    int Wait_Seconds = 0;           // the wait allowed for the router to come back
    double Waited = 0;              // how long it took to answer (or the wait, not back)
    bool Cancelled = false;         // stopped by the caller (Not_Possible)
    QString Why;                    // Not_Possible and Not_Back: in English, for logs and the tool

    // The values that differ, in item order.
    QList<TVerify_Value> Differences() const;
};

// How long a router is given to come back after an update, unless told otherwise.
inline constexpr int Verify_Default_Wait_Seconds = 120;
// The wait for a router that answers already (a survey heard it, or it was
// not just flashed): no time to come back, but the time its reads take, at
// least 10 s (the whole verification is bounded by it).
inline int Answering_Wait_Seconds(const TTiming &timing) {
    return qMax(10, (timing.Total_Ms() + 999) / 1000);
}

// Where and how long to ask.
struct TVerify_Options {
    // The address and port asked; nullopt: the planned ones.
    std::optional<quint32> Address;
    std::optional<quint16> Port;
    // The address the image was flashed at, when known: when it is not the one
    // asked, whether it still answers is noted.
    std::optional<quint32> Flashed_Address;
    // The bound of the whole run (at least 1): for the router to come back, and
    // what it has not answered by then is not read (the result is incomplete).
    int Wait_Seconds = Verify_Default_Wait_Seconds;
    // Each Who-Is while waiting, and each read afterwards: time-out and tries.
    TTiming Timing;
    quint16 Local_Port = Default_Port; // used when Verify_Router opens its own client
};

// What a verification tells while it runs. Every call comes on the thread that
// runs it, about every 10 ms while it waits for a reply.
enum class Verify_Stage { Waiting, Asking };
struct TVerify_Hooks {
    // The seconds since the verification began and what it does.
    std::function<void(double seconds, Verify_Stage stage)> Progress;
    // True stops it as soon as it can (the result is Not_Possible, Cancelled):
    // asked about every 10 ms on the thread that runs the verification, so a
    // window's Cancel sets a flag (an atomic) this reads.
    std::function<bool()> Cancelled;
    // Called between waits (a window handles its events here when the
    // verification runs on its thread).
    std::function<void()> Pump;
};

// Verifies the router of `plan` with `client`: the run sets the client's timing
// (restored afterwards), its pump and its cancel (cleared afterwards; pass a pump
// of your own in hooks.Pump). A thread of its own may run it with a client of
// its own.
TVerify_Result Verify_Router(TClient &client, const TVerify_Plan &plan,
                             const TVerify_Options &options, const TVerify_Hooks &hooks = {});
// The same with a client opened on options.Local_Port for the run.
TVerify_Result Verify_Router(const TVerify_Plan &plan, const TVerify_Options &options,
                             const TVerify_Hooks &hooks = {});

// The comparison of what an answering router said, the part of Verify_Router
// that needs no network.
// Sets result->Values, Not_Read and Outcome from result->Answers.
void Compare_Verification(const TVerify_Plan &plan, TVerify_Result *result);

// The history's update-verified record of a verification (history/Verification.h).
THistory_Verification Verification_Of(const TVerify_Result &result);
// Its fields as the record holds them (Verification_Fields).
QJsonObject Verify_Record(const TVerify_Result &result);
// Appends it to `projectFolder`'s history (history/History.h).
bool Record_Update_Verified(const QString &projectFolder, const TVerify_Result &result);

// The address the configuration's last update went to, from its history;
// nullopt when none is recorded or it cannot be read.
std::optional<quint32> Last_Flashed_Address(const QString &projectFolder);

} // namespace Bacnet

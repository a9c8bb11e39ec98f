// What the client asks of a device and what becomes of it, shared by the
// client's face and its transactions: where a device is asked, how long each
// request waits, one property to read, how far a survey has got, the sends the
// system refused and the devices heard unasked.
#pragma once

#include "bacnet/Identity.h"
#include "bacnet/Npdu.h"
#include "bacnet/Values.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace Bacnet {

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

// A survey's limits, the same for every caller: how many addresses one range
// holds at most (a /16), how many devices are read at once (the sends are paced
// by what the socket takes, so this only bounds the memory of the requests in
// flight), and the time-out of a request routed to MS/TP (slower than one on
// the IP side).
inline constexpr int Survey_Max_Range = 65536;
inline constexpr int Survey_Parallel_Devices = 1024;
inline constexpr int Routed_Timeout_Ms = 2000;

// Sends to one address and port the system refused (how many, and the last
// reason), or that found no room in the socket's buffer for seconds.
struct TSend_Failure {
    quint32 Address = 0;
    quint16 Port = 0;
    int Count = 0;
    QString Reason;
};

// A device heard that no request here asked about: an I-Am broadcast for
// another client, forwarded by a BBMD this client is not registered with, or
// routed from a network not asked.
struct TSeen_Device {
    quint32 Address = 0; // as it came: its own, its router's, or the claimed original source
    quint16 Port = 0;
    TRoute Route;
    quint32 Instance = 0;
    QString How; // "broadcast", "unicast", "forwarded"
    bool operator==(const TSeen_Device &other) const = default;
};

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

// What a BBMD gave of its two tables (Annex J): each read with its entries,
// refused with the BVLC-Result NAK in its Reason (a device that is no BBMD
// answers so), or not answered.
struct TBbmd_Tables {
    TOutcome Bdt_Outcome;
    QList<TBdt_Entry> Bdt; // in the order the BBMD gave them
    TOutcome Fdt_Outcome;
    QList<TFdt_Entry> Fdt;
};

// How far a survey has got: addresses whose Who-Is is settled, of how many, and
// devices that answered so far.
using Progress_Function = std::function<void(int settled, int total, int answered)>;

} // namespace Bacnet

// A small BACnet/IP client that asks devices who they are: Who-Is, ReadProperty
// of their device object and Who-Is-Router-To-Network, to many devices at once
// and to devices behind routers. Every packet it sends is unicast to an address
// the caller gave; nothing is ever broadcast. Replies sent by broadcast are
// heard on the BACnet port, which it shares with any other BACnet program here.
#pragma once

#include "bacnet/Address.h"
#include "bacnet/Identity.h"
#include "bacnet/Message.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace Bacnet {

class TTransactions;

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

private:
    std::unique_ptr<TTransactions> Engine;
};

} // namespace Bacnet

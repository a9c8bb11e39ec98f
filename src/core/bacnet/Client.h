// A small BACnet/IP client that asks devices who they are: Who-Is, ReadProperty
// of their device object and the router question (Who-Is-Router-To-Network and
// the routing table read-only), to many devices at once and to devices behind
// routers. Every packet it sends is unicast to an address the caller gave;
// nothing is ever broadcast. Replies sent by broadcast are heard on the BACnet
// port, which it shares with any other BACnet program here, and those of other
// subnets through a BBMD it registers with as a foreign device. An answer is
// credited only to the station asked (see Transactions.cpp).
#pragma once

#include "bacnet/Address.h"
#include "bacnet/Identity.h"
#include "bacnet/Message.h"
#include "bacnet/Target.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace Bacnet {

class TTransactions;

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
    // The broadcast addresses listened on beside another program holding the
    // port (none when the client holds the port itself), and the interfaces
    // whose subnet broadcasts are not heard, each with why.
    QList<quint32> Broadcast_Listeners() const;
    QStringList Broadcast_Notes() const;
    // Whether a broadcast answer of the device at `address` reaches this client:
    // it lies on a subnet here and broadcasts are heard, or a BBMD forwards them.
    bool Hears_Broadcasts_Of(quint32 address) const;

    // Registers with the BBMD at address:port as a foreign device (Annex J) for
    // the client's life, renewed before it lapses, so that broadcasts of other
    // subnets are heard. False with *error when the BBMD refuses or is silent.
    bool Register_With_Bbmd(quint32 address, quint16 port, QString *error);
    // Deletes the registration (Delete-Foreign-Device-Table-Entry); a BBMD that
    // refuses it lets it lapse after its time to live. The destructor does it too.
    // Empty when the entry was deleted, else what became of it.
    QString Unregister_From_Bbmd();
    bool Registered_With_Bbmd() const;

    // The sends refused so far, by address; their total; those to one address
    // and port (Count 0 when none).
    QList<TSend_Failure> Send_Failures() const;
    int Refused_Sends() const;
    TSend_Failure Send_Failure_To(quint32 address, quint16 port) const;
    // The devices heard so far that no request asked about.
    QList<TSeen_Device> Others_Seen() const;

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
    // router when target.Route names its network and MAC; the router is asked
    // what it routes to beside, so that a network it does not reach is said at
    // once). Full depth also finds a router without a Device object: true with
    // identity->Has_Device_Object false and the networks it routes to.
    bool Identify(const TTarget &target, Identify_Depth depth, TIdentity *identity, QString *error);

    // Reads each of *reads from the device at `target` (through a router when
    // target.Route names its network and MAC), up to 64 at once, each with the
    // client's timing; a segmented reply is aborted and counts as refused. False
    // with *error when there is no socket or `target` is no unicast address.
    bool Read_Properties(const TTarget &target, QList<TProperty_Read> *reads, QString *error);

    // Read-Broadcast-Distribution-Table and Read-Foreign-Device-Table to the
    // BBMD at address:port, both at once, each with the client's timing. False
    // with *error when there is no socket or `address` is no unicast address.
    bool Read_Bbmd_Tables(quint32 address, quint16 port, TBbmd_Tables *tables, QString *error);

    // A unicast Who-Is to each address on `port`, paced, each with the client's
    // timing; every device that answers is identified to `depth`, many at once.
    // The identities in address order.
    QList<TIdentity> Survey(const QList<quint32> &addresses, quint16 port, Identify_Depth depth,
                            const Progress_Function &progress = {});
    // The same for targets of their own ports; at Full depth the router question
    // goes with each Who-Is, so routers without a Device object are found too.
    QList<TIdentity> Survey(const QList<TTarget> &targets, Identify_Depth depth,
                            const Progress_Function &progress = {});

    // The networks the router at address:port reaches (empty when it does not
    // answer Who-Is-Router-To-Network); *answered says whether it did.
    QList<quint16> Router_Networks(quint32 address, quint16 port, bool *answered);

    // A Who-Is routed through the router at address:port to each network, and
    // every device that answers from it identified to `depth`. By network, then MAC.
    // Two devices answering from one MAC both come back. At most `mstp`
    // stations a network with one-octet MACs, `other` on other links, are taken
    // (Set_Station_Cap); Capped_Networks names where the survey stopped taking more.
    QList<TIdentity> Survey_Behind(quint32 address, quint16 port, const QList<quint16> &networks,
                                   Identify_Depth depth, const Progress_Function &progress = {});
    void Set_Station_Cap(int mstp, int other);
    QList<quint16> Capped_Networks() const;

private:
    std::unique_ptr<TTransactions> Engine;
    QList<quint16> Last_Capped;
};

} // namespace Bacnet

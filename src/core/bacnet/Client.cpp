// The BACnet/IP client's face: who a device is, its properties, a survey of
// addresses and of the networks behind a router, each run by the transactions.
#include "bacnet/Client.h"

#include "bacnet/Transactions.h"

#include <tuple>

namespace Bacnet {

namespace {

// Upper bound that Set_Parallel clamps to; it limits devices asked at once, not requests.
constexpr int Max_Parallel_Devices = 4096; // invoke ids are unique per device
constexpr quint16 Foreign_Device_Ttl = 60; // seconds; renewed at half of it

// Whether `address` can be asked through `socket`; false with *error saying why not.
bool Can_Ask(const TSocket &socket, quint32 address, QString *error) {
    // The address is checked before the socket, so a bad address is reported as such even when no
    // socket is open. *error is written only when the answer is false.
    if (!Is_Unicast(address)) {
        *error = QStringLiteral("%1 is not a unicast address").arg(Dotted_Address(address));
        return false;
    }
    if (!socket.Is_Open()) {
        *error = QStringLiteral("no UDP socket: %1").arg(socket.Error_Text);
        return false;
    }
    return true;
}

// Names a target for error texts. A routed target is named by its network and MAC, with Address
// and Port given as those of the router in between.
QString Where_Text(const TTarget &target) {
    return target.Route.Routed()
               ? QStringLiteral("network %1 MAC %2 through %3 port %4")
                     .arg(target.Route.Network)
                     .arg(Mac_Text(target.Route.Mac), Dotted_Address(target.Address))
                     .arg(target.Port)
               : QStringLiteral("%1 port %2").arg(Dotted_Address(target.Address)).arg(target.Port);
}

} // namespace

TClient::TClient(quint16 localPort) : Engine(std::make_unique<TTransactions>(localPort)) {}

// Deleting the registration sends a request and waits for the reply, so destruction can block for
// a moment. Engine is still alive here, because members are destroyed only after this body has
// run.
TClient::~TClient() {
    if (Engine->Bbmd.Registered) Unregister_From_Bbmd();
}

QList<quint32> TClient::Broadcast_Listeners() const {
    return Engine->Socket.Listening_On;
}
QStringList TClient::Broadcast_Notes() const {
    return Engine->Socket.Broadcast_Notes;
}
bool TClient::Hears_Broadcasts_Of(quint32 address) const {
    return Engine->Hears_Broadcasts_Of(address);
}
bool TClient::Registered_With_Bbmd() const {
    return Engine->Bbmd.Registered;
}
QList<TSend_Failure> TClient::Send_Failures() const {
    return Engine->Send_Failures.values();
}
// Sums the counts over all destinations. Identify compares this total before and after its run to
// tell a send that failed from a device that stayed silent.
int TClient::Refused_Sends() const {
    int n = 0;
    for (const TSend_Failure &f : std::as_const(Engine->Send_Failures))
        n += f.Count;
    return n;
}
TSend_Failure TClient::Send_Failure_To(quint32 address, quint16 port) const {
    // The key holds the address above the low 16 bits and the port in them: 0x0A000001 with port
    // 47808 gives 0x0A000001BAC0. The cast to 64 bits comes before the shift, which would
    // otherwise push the upper half of the address out.
    return Engine->Send_Failures.value((quint64(address) << 16) | port,
                                       TSend_Failure{address, port, 0, {}});
}
QList<TSeen_Device> TClient::Others_Seen() const {
    return Engine->Seen;
}
// Each cap is at least 1, so zero or a negative number still lets one station through.
void TClient::Set_Station_Cap(int mstp, int other) {
    Engine->Max_Stations_Mstp = qMax(1, mstp);
    Engine->Max_Stations_Other = qMax(1, other);
}
QList<quint16> TClient::Capped_Networks() const {
    return Last_Capped;
}

// Sends one request and waits for its result. Engine->Bbmd is written only on success, so silence
// or a refusal leaves the previous registration state as it was.
bool TClient::Register_With_Bbmd(quint32 address, quint16 port, QString *error) {
    if (!Can_Ask(Engine->Socket, address, error)) return false;
    Engine->Clear();
    const int index =
        Engine->Add_Bvlc_Request(address, port, Encode_Register_Foreign_Device(Foreign_Device_Ttl));
    Engine->Run({});
    // Taken by value because the Clear below comes before the result is examined.
    const TTransactions::TRequest r = Engine->Requests.at(index);
    Engine->Clear();
    if (!r.Answered) {
        *error = QStringLiteral("the BBMD at %1 port %2 did not answer Register-Foreign-Device")
                     .arg(Dotted_Address(address))
                     .arg(port);
        return false;
    }
    if (r.Result_Code != Bvlc_Result_Success) {
        *error = QStringLiteral("the BBMD at %1 port %2 refused the registration (%3)")
                     .arg(Dotted_Address(address))
                     .arg(port)
                     .arg(Bvlc_Result_Text(r.Result_Code));
        return false;
    }
    // The last value is the time of renewal in milliseconds: 60 s times 500 is 30000 ms from now,
    // half the time to live.
    Engine->Bbmd = {address, port, true, Foreign_Device_Ttl, Now_Ms() + Foreign_Device_Ttl * 500};
    return true;
}

QString TClient::Unregister_From_Bbmd() {
    TTransactions::TBbmd &bbmd = Engine->Bbmd;
    if (!bbmd.Registered) return QStringLiteral("not registered");
    // Cleared before anything is sent, so whatever the outcome, a second call or the destructor
    // finds nothing to delete and does not wait again.
    bbmd.Registered = false;
    // The entry names this client as the BBMD sees it: the address packets to it
    // leave from, and the port they leave from.
    quint32 own = 0;
    // Without its own address the client cannot name the entry, so nothing is sent. The text
    // counts the 30 s a BBMD adds to the time to live: 60 + 30 gives 90 s.
    if (!Engine->Socket.Local_Address_Toward(bbmd.Address, bbmd.Port, &own))
        return QStringLiteral("left to lapse after %1 s").arg(bbmd.Ttl + 30);
    Engine->Clear();
    const TTiming saved = Engine->Timing;
    // A silent BBMD must not hold up shutdown: a time-out of at most 1000 ms and one repeat, even
    // if the client's own timing is more patient. The saved timing is put back right after the
    // run.
    Engine->Timing = {qMin(saved.Timeout_Ms, 1000), 1};
    const int index = Engine->Add_Bvlc_Request(
        bbmd.Address, bbmd.Port,
        Encode_Delete_Foreign_Device_Table_Entry(own, Engine->Socket.Port_In_Use));
    Engine->Run({});
    Engine->Timing = saved;
    const TTransactions::TRequest r = Engine->Requests.at(index);
    Engine->Clear();
    // Both conditions count: a result code means something only when a reply came.
    if (r.Answered && r.Result_Code == Bvlc_Result_Success) return {};
    return QStringLiteral("%1; the entry lapses after %2 s")
        .arg(r.Answered ? Bvlc_Result_Text(r.Result_Code) : QStringLiteral("no answer"))
        .arg(bbmd.Ttl + 30);
}

bool TClient::Is_Open() const {
    return Engine->Socket.Is_Open();
}
QString TClient::Open_Error() const {
    return Engine->Socket.Error_Text;
}
bool TClient::Bound_To_Bacnet_Port() const {
    return Engine->Socket.Bound_Wanted_Port;
}
quint16 TClient::Local_Port() const {
    return Engine->Socket.Port_In_Use;
}
// Either way of hearing is enough: holding the wanted port itself, or at least one listener beside
// the program that holds it.
bool TClient::Hears_Broadcasts() const {
    return Engine->Socket.Bound_Wanted_Port || !Engine->Socket.Listeners.isEmpty();
}
QString TClient::Broadcast_Problem() const {
    return Engine->Socket.Broadcast_Problem;
}
void TClient::Set_Pump(std::function<void()> pump) {
    Engine->Pump = std::move(pump);
}
void TClient::Set_Timing(const TTiming &timing) {
    Engine->Timing = timing;
}
TTiming TClient::Timing() const {
    return Engine->Timing;
}
// Clamped to 1 through 4096: 0 becomes 1, and 10000 becomes 4096.
void TClient::Set_Parallel(int devices) {
    Engine->Parallel = qBound(1, devices, Max_Parallel_Devices);
}
void TClient::Set_Cancel(std::function<bool()> cancelled) {
    Engine->Cancelled = std::move(cancelled);
}

// True means only that the reads were run; whether each one succeeded stands in its own Outcome.
// The engine works on the caller's list through the pointer, so a pump or cancel callback must not
// change or destroy that list meanwhile.
bool TClient::Read_Properties(const TTarget &target, QList<TProperty_Read> *reads, QString *error) {
    if (!Can_Ask(Engine->Socket, target.Address, error)) return false;
    // A list used before must not show old values for reads that now go unanswered. This follows
    // the Can_Ask check, so a call that returns false leaves the list untouched.
    for (TProperty_Read &read : *reads) {
        read.Outcome = {};
        read.Value = {};
    }
    Engine->Clear();
    Engine->Batch = reads;
    Engine->Batch_Target = target;
    Engine->Run({});
    Engine->Clear();
    return true;
}

// As with Read_Properties, true says the two reads were run, not that the BBMD answered them.
// *tables is emptied first and must outlive the run.
bool TClient::Read_Bbmd_Tables(quint32 address, quint16 port, TBbmd_Tables *tables,
                               QString *error) {
    if (!Can_Ask(Engine->Socket, address, error)) return false;
    *tables = {};
    Engine->Clear();
    Engine->Tables = tables;
    Engine->Add_Table_Reads(address, port);
    Engine->Run({});
    Engine->Clear();
    return true;
}

bool TClient::Identify(const QString &address, quint16 port, int budgetMs, Identify_Depth depth,
                       TIdentity *identity, QString *error) {
    *identity = TIdentity();
    quint32 a = 0;
    if (!Parse_Unicast_Address(address, &a, error)) return false;
    // The Who-Is and the reads each take at most two tries, as before the reads
    // went out together.
    const TTiming saved = Engine->Timing;
    // A budget of 3000 ms gives 500 ms a try; one of 600 ms would give 100 and is raised to 150.
    // The 1 allows one repeat. The client's own timing returns after the call, whether or not the
    // device answered.
    Engine->Timing = {qMax(150, budgetMs / 6), 1};
    const bool answered = Identify(TTarget{a, port, {}}, depth, identity, error);
    Engine->Timing = saved;
    return answered;
}

bool TClient::Identify(const TTarget &target, Identify_Depth depth, TIdentity *identity,
                       QString *error) {
    *identity = TIdentity();
    if (!Can_Ask(Engine->Socket, target.Address, error)) return false;
    const qint64 start = Now_Ms();
    Engine->Clear();
    // Taken before the run, so that sends refused in earlier calls are not blamed for this
    // device's silence.
    const int refusedBefore = Refused_Sends();
    const int job = Engine->Add_Job(target, depth, true, true);
    // Through a router: what it routes to, asked beside.
    const int router =
        target.Route.Routed() ? Engine->Add_Router_Question({target.Address, target.Port, {}}) : -1;
    // The two jobs refer to each other by index in Engine->Jobs. A target that is not routed has
    // no companion, and router stays -1.
    if (router >= 0) {
        Engine->Jobs[router].Routed_Job = job;
        Engine->Jobs[job].Companion = router;
    }
    Engine->Run({});
    // A reference into the engine's jobs: the error text and the identity must be taken from it
    // before Clear.
    const TTransactions::TJob &j = Engine->Jobs.at(job);
    // The most telling cause wins: a refusal noted on the job, then a send that failed, each
    // replacing the general text. The router's own outcome is only added to it, and nothing is
    // added when the router did answer with its networks.
    if (!j.Answered) {
        *error = QStringLiteral("no BACnet answer from %1 within %2 ms")
                     .arg(Where_Text(target))
                     .arg(Now_Ms() - start);
        if (!j.Refusal.isEmpty()) {
            *error =
                QStringLiteral("no BACnet answer from %1: %2").arg(Where_Text(target), j.Refusal);
        } else if (Refused_Sends() > refusedBefore) {
            // For a routed target this looks up the router's address, since that is where the
            // packets are sent.
            const TSend_Failure f = Send_Failure_To(target.Address, target.Port);
            *error = QStringLiteral("the request to %1 could not be sent: %2")
                         .arg(Where_Text(target), f.Reason);
        } else if (router >= 0) {
            const TIdentity &r = Engine->Jobs.at(router).Id;
            const TOutcome &routes = r.Outcome(Field::Networks);
            if (routes.State == Read_State::Not_Answered)
                *error += QStringLiteral("; %1 did not answer the router question either (no "
                                         "router, or its answer is broadcast on another subnet: "
                                         "try --bbmd)")
                              .arg(Dotted_Address(target.Address));
            else if (routes.State == Read_State::Refused)
                *error +=
                    QStringLiteral("; %1 %2").arg(Dotted_Address(target.Address), routes.Reason);
        }
        Engine->Clear();
        return false;
    }
    *identity = j.Id;
    Engine->Clear();
    return true;
}

QList<TIdentity> TClient::Survey(const QList<quint32> &addresses, quint16 port,
                                 Identify_Depth depth, const Progress_Function &progress) {
    QList<TTarget> targets;
    for (quint32 a : addresses)
        targets.append({a, port, {}});
    return Survey(targets, depth, progress);
}

// Targets that are not unicast are skipped without a message, and silent ones are left out, so the
// result can be shorter than the input and cannot be matched to it by position.
QList<TIdentity> TClient::Survey(const QList<TTarget> &targets, Identify_Depth depth,
                                 const Progress_Function &progress) {
    QList<TIdentity> found;
    if (!Engine->Socket.Is_Open()) return found;
    Engine->Clear();
    for (const TTarget &t : targets)
        if (Is_Unicast(t.Address)) Engine->Add_Job(t, depth, true, true);
    Engine->Run(progress);
    for (const TTransactions::TJob &j : std::as_const(Engine->Jobs))
        if (j.Answered) found.append(j.Id);
    Engine->Clear();
    return found;
}

// *answered separates a router that stayed silent from one whose list is empty.
QList<quint16> TClient::Router_Networks(quint32 address, quint16 port, bool *answered) {
    *answered = false;
    if (!Engine->Socket.Is_Open() || !Is_Unicast(address)) return {};
    Engine->Clear();
    const int job = Engine->Add_Router_Question({address, port, {}});
    Engine->Run({});
    const TIdentity &id = Engine->Jobs.at(job).Id;
    *answered = id.Outcome(Field::Networks).State == Read_State::Read;
    // Copied before Clear, because id refers into the jobs.
    const QList<quint16> networks = id.Networks;
    Engine->Clear();
    return networks;
}

QList<TIdentity> TClient::Survey_Behind(quint32 address, quint16 port,
                                        const QList<quint16> &networks, Identify_Depth depth,
                                        const Progress_Function &progress) {
    QList<TIdentity> found;
    if (!Engine->Socket.Is_Open() || !Is_Unicast(address)) return found;
    Engine->Clear();
    for (quint16 n : networks)
        Engine->Add_Network_Who_Is(address, port, n, depth);
    Engine->Run(progress);
    // Only jobs for a single station count. A job with a network but no MAC stands for the whole
    // network and identifies no device.
    for (const TTransactions::TJob &j : std::as_const(Engine->Jobs))
        if (j.Answered && j.Target.Route.Routed() && !j.Target.Route.Mac.isEmpty())
            found.append(j.Id);
    // MACs compare octet by octet, so on one network 03 comes before 0A. The instance breaks the
    // tie when two devices answer from one MAC, which keeps their order the same from run to run.
    std::sort(found.begin(), found.end(), [](const TIdentity &x, const TIdentity &y) {
        return std::tie(x.Route.Network, x.Route.Mac, x.Device_Instance) <
               std::tie(y.Route.Network, y.Route.Mac, y.Device_Instance);
    });
    // Kept in the client so that Capped_Networks can still be asked after the engine is cleared
    // for other work.
    Last_Capped = Engine->Capped_Networks;
    Engine->Clear();
    return found;
}

} // namespace Bacnet

// The BACnet/IP client's face: who a device is, its properties, a survey of
// addresses and of the networks behind a router, each run by the transactions.
#include "bacnet/Client.h"

#include "bacnet/Transactions.h"

#include <tuple>

namespace Bacnet {

namespace {

constexpr int Max_Parallel_Devices = 48; // 5 reads each: invoke ids stay unique

} // namespace

TClient::TClient(quint16 localPort) : Engine(std::make_unique<TTransactions>(localPort)) {}

TClient::~TClient() = default;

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
void TClient::Set_Parallel(int devices) {
    Engine->Parallel = qBound(1, devices, Max_Parallel_Devices);
}
void TClient::Set_Cancel(std::function<bool()> cancelled) {
    Engine->Cancelled = std::move(cancelled);
}

bool TClient::Read_Properties(const TTarget &target, QList<TProperty_Read> *reads, QString *error) {
    if (!Is_Unicast(target.Address)) {
        *error = QStringLiteral("%1 is not a unicast address").arg(Dotted_Address(target.Address));
        return false;
    }
    if (!Engine->Socket.Is_Open()) {
        *error = QStringLiteral("no UDP socket: %1").arg(Engine->Socket.Error_Text);
        return false;
    }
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

bool TClient::Identify(const QString &address, quint16 port, int budgetMs, Identify_Depth depth,
                       TIdentity *identity, QString *error) {
    *identity = TIdentity();
    quint32 a = 0;
    if (!Parse_Unicast_Address(address, &a, error)) return false;
    // The Who-Is and the reads each take at most two tries, as before the reads
    // went out together.
    const TTiming saved = Engine->Timing;
    Engine->Timing = {qMax(150, budgetMs / 6), 1};
    const bool answered = Identify(TTarget{a, port, {}}, depth, identity, error);
    Engine->Timing = saved;
    return answered;
}

bool TClient::Identify(const TTarget &target, Identify_Depth depth, TIdentity *identity,
                       QString *error) {
    *identity = TIdentity();
    if (!Is_Unicast(target.Address)) {
        *error = QStringLiteral("%1 is not a unicast address").arg(Dotted_Address(target.Address));
        return false;
    }
    if (!Engine->Socket.Is_Open()) {
        *error = QStringLiteral("no UDP socket: %1").arg(Engine->Socket.Error_Text);
        return false;
    }
    const qint64 start = Now_Ms();
    Engine->Clear();
    const int job = Engine->Add_Job(target, depth, true);
    Engine->Run({});
    const TTransactions::TJob &j = Engine->Jobs.at(job);
    if (!j.Answered) {
        const QString where =
            target.Route.Routed()
                ? QStringLiteral("network %1 MAC %2 through %3 port %4")
                      .arg(target.Route.Network)
                      .arg(Mac_Text(target.Route.Mac), Dotted_Address(target.Address))
                      .arg(target.Port)
                : QStringLiteral("%1 port %2").arg(Dotted_Address(target.Address)).arg(target.Port);
        *error = QStringLiteral("no BACnet answer from %1 within %2 ms")
                     .arg(where)
                     .arg(Now_Ms() - start);
        Engine->Clear();
        return false;
    }
    *identity = j.Id;
    identity->Elapsed_Ms = Now_Ms() - start;
    Engine->Clear();
    return true;
}

QList<TIdentity> TClient::Survey(const QList<quint32> &addresses, quint16 port,
                                 Identify_Depth depth, const Progress_Function &progress) {
    QList<TIdentity> found;
    if (!Engine->Socket.Is_Open()) return found;
    Engine->Clear();
    for (quint32 a : addresses)
        if (Is_Unicast(a)) Engine->Add_Job({a, port, {}}, depth, true);
    Engine->Run(progress);
    for (const TTransactions::TJob &j : std::as_const(Engine->Jobs))
        if (j.Answered) found.append(j.Id);
    Engine->Clear();
    return found;
}

QList<quint16> TClient::Router_Networks(quint32 address, quint16 port, bool *answered) {
    *answered = false;
    if (!Engine->Socket.Is_Open() || !Is_Unicast(address)) return {};
    Engine->Clear();
    const int job = Engine->Add_Router_Question({address, port, {}});
    Engine->Run({});
    const TIdentity &id = Engine->Jobs.at(job).Id;
    *answered = id.Outcome(Field::Networks).State == Read_State::Read;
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
    for (const TTransactions::TJob &j : std::as_const(Engine->Jobs))
        if (j.Answered && j.Target.Route.Routed() && !j.Target.Route.Mac.isEmpty())
            found.append(j.Id);
    std::sort(found.begin(), found.end(), [](const TIdentity &x, const TIdentity &y) {
        return std::tie(x.Route.Network, x.Route.Mac) < std::tie(y.Route.Network, y.Route.Mac);
    });
    Engine->Clear();
    return found;
}

} // namespace Bacnet

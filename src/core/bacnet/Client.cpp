/*
 * Identifies BACnet/IP devices and reads their properties over UDP, on the caller's thread. A
 * request method of TClient clears the engine, queues jobs or a batch of reads, stays in
 * TEngine::Run until nothing is open, then takes the results and clears again. Run sends what is
 * due, waits in poll, passes datagrams through Drain to Handle, and lets Expire repeat or give up
 * a request. Jobs, Requests and the lookup tables refer to each other by list index, so no entry
 * is removed before Clear. The free functions ahead of the engine turn text into addresses and
 * back.
 */
#include "bacnet/Client.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace Bacnet {

namespace {

// Reads the steady clock, so a change of the system time can neither shorten nor stretch a
// deadline. Only differences between two values mean anything.
qint64 Now_Ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool Parse_Dotted(const QString &text, quint32 *address) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    quint32 v = 0;
    for (const QString &p : parts) {
        // The limit of three digits keeps toInt from overflowing. Leading zeros are read as
        // decimal, so "010" is 10.
        if (p.isEmpty() || p.size() > 3) return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        const int n = p.toInt();
        if (n > 255) return false;
        v = (v << 8) | quint32(n);
    }
    *address = v;
    return true;
}

bool Is_Unicast(quint32 a) {
    return a != 0 && a != 0xFFFFFFFF && (a >> 28) != 0xE;
}

} // namespace

const char *Field_Key(Field field) {
    // Indexed by the value of Field, so a new or moved field needs its key at the same position.
    static const char *const keys[Field_Count] = {"device_name",
                                                  "vendor_name",
                                                  "model_name",
                                                  "firmware_revision",
                                                  "application_software_version",
                                                  "networks"};
    return keys[int(field)];
}

const char *State_Text(Read_State state) {
    switch (state) {
    case Read_State::Read:
        return "read";
    case Read_State::Refused:
        return "refused";
    case Read_State::Not_Answered:
        return "not answered";
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case Read_State::Not_Asked:
        break;
    }
    return "not asked";
}

// A field that was never asked does not count against completeness, so a Name-depth identity can
// be complete. A field that was read but carries a reason, such as text in a character set that
// was not decoded, does count.
bool TIdentity::Complete() const {
    for (const TOutcome &o : Outcomes)
        if (o.State == Read_State::Refused || o.State == Read_State::Not_Answered ||
            !o.Reason.isEmpty())
            return false;
    return true;
}

// One octet is printed as a decimal number, longer addresses as hex octets: 0x1F gives "31", while
// C0 A8 01 0A BA C0 gives "c0:a8:01:0a:ba:c0". Parse_Mac reads both forms back.
QString Mac_Text(const QByteArray &mac) {
    if (mac.size() == 1) return QString::number(quint8(mac.at(0)));
    return QString::fromLatin1(mac.toHex(':'));
}

// Tries the decimal form first, so "10" is the single octet 10 and not 0x10. A lone hex octet such
// as "1f" is refused, as is "300", since the hex form needs at least two parts.
bool Parse_Mac(const QString &text, QByteArray *mac, QString *error) {
    const QString t = text.trimmed();
    bool ok = false;
    const uint n = t.toUInt(&ok, 10);
    if (ok && n <= 255) {
        *mac = QByteArray(1, char(n));
        return true;
    }
    const QStringList parts = t.split(QLatin1Char(':'));
    QByteArray bytes;
    for (const QString &p : parts) {
        const uint b = p.toUInt(&ok, 16);
        // Stopping at a bad part leaves fewer bytes than parts, and the size comparison below
        // turns that into the error.
        if (!ok || p.size() > 2 || b > 255) break;
        bytes.append(char(b));
    }
    if (parts.size() < 2 || bytes.size() != parts.size() || bytes.size() > Max_Mac_Length) {
        *error = QStringLiteral("\"%1\" is no MAC address (a number from 0 to 255, or 2 to 7 hex "
                                "octets joined by \":\")")
                     .arg(text);
        return false;
    }
    *mac = bytes;
    return true;
}

// Optional texts are left out when they were not read, so a missing key differs from an empty
// string. Network and MAC appear only for a device behind a router.
QJsonObject Identity_Record(const TIdentity &id) {
    QJsonObject record{{QStringLiteral("address"), id.Address},
                       {QStringLiteral("port"), int(id.Port)},
                       {QStringLiteral("device_instance"), qint64(id.Device_Instance)},
                       {QStringLiteral("vendor_id"), qint64(id.Vendor_Id)}};
    if (id.Route.Routed()) {
        record.insert(QStringLiteral("network"), int(id.Route.Network));
        record.insert(QStringLiteral("mac"), Mac_Text(id.Route.Mac));
    }
    const auto text = [&record](const char *name, const std::optional<QString> &value) {
        if (value) record.insert(QLatin1String(name), *value);
    };
    text("device_name", id.Device_Name);
    text("vendor_name", id.Vendor_Name);
    text("model_name", id.Model_Name);
    text("firmware_revision", id.Firmware_Revision);
    text("application_software_version", id.Application_Software_Version);
    return record;
}

// Reports bad syntax and a non-unicast address with different messages; *address keeps its old
// value in both cases.
bool Parse_Unicast_Address(const QString &text, quint32 *address, QString *error) {
    quint32 a = 0;
    if (!Parse_Dotted(text, &a)) {
        *error = QStringLiteral("\"%1\" is not a dotted IPv4 address").arg(text);
        return false;
    }
    if (!Is_Unicast(a)) {
        *error = QStringLiteral("%1 is not a unicast address").arg(Dotted_Address(a));
        return false;
    }
    *address = a;
    return true;
}

// Without a colon *port is left alone, so the caller's preset port stands. With one, the port is
// checked first and both results are written only when both halves are good.
bool Parse_Address_Port(const QString &text, quint32 *address, quint16 *port, QString *error) {
    const QString t = text.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (colon < 0) return Parse_Unicast_Address(t, address, error);
    bool ok = false;
    const uint n = t.mid(colon + 1).toUInt(&ok);
    if (!ok || n < 1 || n > 65535) {
        *error =
            QStringLiteral("\"%1\": the port after \":\" is a number from 1 to 65535").arg(text);
        return false;
    }
    if (!Parse_Unicast_Address(t.left(colon), address, error)) return false;
    *port = quint16(n);
    return true;
}

// Accepts a CIDR block or two addresses joined by "-", both ends included. A syntax or size error
// leaves *addresses as it was; a range with no unicast address leaves it empty.
bool Parse_Range(const QString &text, int maxCount, QList<quint32> *addresses, QString *error) {
    quint32 first = 0, last = 0;
    const QString t = text.trimmed();
    if (t.contains(QLatin1Char('/'))) {
        quint32 base = 0;
        bool ok = false;
        const int bits = t.section(QLatin1Char('/'), 1).toInt(&ok);
        if (!Parse_Dotted(t.section(QLatin1Char('/'), 0, 0), &base) || !ok || bits < 0 ||
            bits > 32) {
            *error = QStringLiteral("\"%1\" is not a CIDR block (A.B.C.D/N)").arg(text);
            return false;
        }
        // Needs 64 bits, because a /0 block holds 2^32 addresses. The limit is compared before the
        // two end addresses are dropped, so a /24 needs a maxCount of 256 although 254 are asked.
        const quint64 size = quint64(1) << (32 - bits);
        if (size > quint64(maxCount)) {
            *error = QStringLiteral("%1 holds %2 addresses; at most %3 are surveyed")
                         .arg(text)
                         .arg(size)
                         .arg(maxCount);
            return false;
        }
        const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
        first = base & mask;
        last = first + quint32(size - 1);
        // The block's own network and broadcast addresses are not asked.
        if (size > 2) {
            ++first;
            --last;
        }
    } else {
        const QStringList ends = t.split(QLatin1Char('-'));
        if (ends.size() != 2 || !Parse_Dotted(ends.at(0), &first) ||
            !Parse_Dotted(ends.at(1), &last)) {
            *error =
                QStringLiteral("\"%1\" is not a range (A.B.C.D-E.F.G.H or A.B.C.D/N)").arg(text);
            return false;
        }
        // Must come before the count below, whose unsigned subtraction would wrap for a reversed
        // range.
        if (last < first) {
            *error = QStringLiteral("%1: the range ends before it begins").arg(text);
            return false;
        }
        if (quint64(last) - first + 1 > quint64(maxCount)) {
            *error = QStringLiteral("%1 holds %2 addresses; at most %3 are surveyed")
                         .arg(text)
                         .arg(quint64(last) - first + 1)
                         .arg(maxCount);
            return false;
        }
    }
    addresses->clear();
    for (quint64 a = first; a <= last; ++a)
        if (Is_Unicast(quint32(a))) addresses->append(quint32(a));
    if (addresses->isEmpty()) {
        *error = QStringLiteral("%1 holds no unicast address").arg(text);
        return false;
    }
    return true;
}

// ---- The engine: sockets, requests in flight, replies matched ---------------------

namespace {

constexpr int Max_Parallel_Devices = 48; // 5 reads each: invoke ids stay unique
constexpr int Who_Is_Interval_Us = 2000; // a survey's Who-Is: 500 a second at most
// Lower bound of the wait Finish_If_Done grants a router question once the reads are in, for
// devices that reply within a few milliseconds.
constexpr int Router_Grace_Min_Ms = 20;
constexpr int Max_Reads_In_Flight = 64; // of Read_Properties: invoke ids stay unique

quint64 Key(quint32 address, quint16 port) {
    return (quint64(address) << 16) | port;
}

// A socket on `address`:`port` that shares the port with other programs.
int Open_Shared(quint32 address, quint16 port, QString *error) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return -1;
    }
    // Has to be set before the bind, because it decides whether this bind may join a port already
    // in use. The other socket must have the option too.
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        ::close(s);
        return -1;
    }
    return s;
}

// The broadcast addresses a reply may come to: the limited one and each
// interface's own.
QList<quint32> Broadcast_Addresses() {
    QList<quint32> list{0xFFFFFFFF};
    ifaddrs *all = nullptr;
    if (::getifaddrs(&all) != 0) return list;
    for (ifaddrs *i = all; i; i = i->ifa_next) {
        // ifa_addr can be null for an interface without an address, so it is tested before its
        // family.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
            !i->ifa_broadaddr)
            continue;
        const quint32 b =
            ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_broadaddr)->sin_addr.s_addr);
        // Two interfaces in one subnet report the same broadcast address; listing it once avoids a
        // second listener that would hear the same datagrams.
        if (b && !list.contains(b)) list.append(b);
    }
    ::freeifaddrs(all);
    return list;
}

// The order is shared with three other places: the first five entries of Outcomes, the fields
// array in Handle, and Start_Reading, which at Name depth asks only the first entry.
const Property Identity_Properties[] = {Property::Object_Name, Property::Vendor_Name,
                                        Property::Model_Name, Property::Firmware_Revision,
                                        Property::Application_Software_Version};

} // namespace

// Holds the sockets for the life of the client and the jobs and requests of one call at a time. A
// job is one device or question to settle; a request is one frame awaiting its reply, with its own
// tries and deadline. Several requests may belong to one job, and the job ends when the last of
// them closes.
class TClient::TEngine {
public:
    explicit TEngine(quint16 localPort);
    ~TEngine();

    // Stays in Requests after it closes, with Open false, so that the indexes held by the tables
    // and by jobs remain valid until Clear.
    struct TRequest {
        enum class Kind { Who_Is, Read, Router, Who_Is_Network, Read_Any } Type = Kind::Who_Is;
        int Job = -1;        // none for Read_Any
        int Field_Index = 0; // of a read; of Read_Any: the index in Batch
        quint8 Invoke = 0;
        QByteArray Frame;
        TTarget To;
        quint16 Network = 0; // of Who_Is_Network
        // Tries made so far, the first included; Expire compares it with Timing.Retries.
        int Sent = 0;
        qint64 First_Sent = 0;
        qint64 Deadline = 0;
        bool Open = false;
        bool Heard = false; // Who_Is_Network: some device answered
    };
    // A surveyed device moves from Waiting through Who_Is and Ready to Reading and Done. One that
    // gives no I-Am goes from Who_Is straight to Done with Answered still false.
    struct TJob {
        TTarget Target;
        Identify_Depth Depth = Identify_Depth::Full;
        TIdentity Id;
        enum class Stage { Waiting, Who_Is, Ready, Reading, Done } Step = Stage::Waiting;
        bool Answered = false;
        // When the first question went out, in Now_Ms time; 0 means not started, which Run tests
        // before it starts the reads.
        qint64 Started = 0;
        qint64 Slowest_Reply = 0;
        // Any reply to a read counts, a refusal too: it shows the device is talking, which lets
        // silence to the router question be taken as an answer.
        bool Any_Read_Answer = false;
        int Open_Reads = 0;
        // Index in Requests, or -1 when no router question was asked.
        int Router_Request = -1;
    };

    // Runs until every job is done.
    void Run(const Progress_Function &progress);
    int Add_Job(const TTarget &target, Identify_Depth depth, bool needsWhoIs);
    void Add_Network_Who_Is(quint32 address, quint16 port, quint16 network, Identify_Depth depth);
    // A job that asks only the router question.
    int Add_Router_Question(const TTarget &target);
    // Sends the batch's next reads while fewer than Max_Reads_In_Flight are open.
    void Send_Batch(qint64 now);
    void Clear();

    int Socket = -1;
    // Used only for receiving; every frame leaves through Socket, so unicast replies come back to
    // its port.
    QList<int> Listeners;
    bool Bound_Wanted_Port = false;
    quint16 Port_In_Use = 0;
    QString Error_Text;
    QString Broadcast_Problem;
    // Called once in each turn of Run. It must not start another request on the same client, which
    // would clear the jobs that Run is working on.
    std::function<void()> Pump;
    std::function<bool()> Cancelled;
    TTiming Timing;
    int Parallel = 32;
    quint8 Invoke = 0;

    QList<TJob> Jobs;
    QList<TRequest> Requests;
    QHash<quint64, QList<int>> Who_Is_By_Address; // requests awaiting an I-Am
    QHash<quint64, QList<int>> Router_By_Address; // requests awaiting I-Am-Router
    // The invoke id alone is the key, for all devices together, so an id must be unique among all
    // open reads and not just within one device.
    QHash<quint8, int> Read_By_Invoke;
    QSet<QByteArray> Heard_Behind;          // "network:mac" of devices found behind a router
    QList<int> Waiting;                     // jobs whose Who-Is is still to go out
    QList<int> Ready;                       // jobs answered, waiting for a reading slot
    QList<TProperty_Read> *Batch = nullptr; // of Read_Properties
    int Batch_Next = 0;                     // its first read not sent yet
    TTarget Batch_Target;
    // Jobs that hold one of the Parallel slots, including those that carry a network Who-Is or a
    // lone router question.
    int Reading = 0;
    int Settled = 0, Answered_Count = 0, Who_Is_Total = 0;
    bool Progress_Due = false;

private:
    bool Send(const TTarget &to, const QByteArray &frame);
    int Open_Request(TRequest request);
    void Send_Try(int index, qint64 now);
    void Close_Request(int index);
    void Start_Reading(int job, qint64 now);
    void Finish_If_Done(int job, qint64 now);
    void Who_Is_Answered(int job, const TMessage &m, const TRoute &route, qint64 now);
    void Read_Answered(int index, const TMessage &m);
    void Handle(const QByteArray &datagram, quint32 from, quint16 fromPort, qint64 now);
    void Expire(int index, qint64 now);
    void Drain(int socket, qint64 now);
    quint8 Next_Invoke();
};

// Leaves Socket at -1 and a message in Error_Text when no socket can be had. Otherwise it ends
// with one sending socket, on the wanted port or on one the system picks, and in the second case
// with listeners for broadcasts.
TClient::TEngine::TEngine(quint16 localPort) {
    Invoke = quint8(Now_Ms() & 0xFF);
    Socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Socket < 0) {
        Error_Text = QString::fromLocal8Bit(strerror(errno));
        return;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    // Free here: the BACnet port itself, shared from now on so that a BACnet
    // program started meanwhile can bind it too.
    if (localPort != 0 && ::bind(Socket, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0) {
        // Set after the bind on purpose: with the option already on, the bind could succeed beside
        // another program that shares the port, and unicast replies might then go to that program.
        const int one = 1;
        ::setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        Bound_Wanted_Port = true;
    } else {
        // Port 0 lets the system choose a free port. Devices answer a unicast request to the port
        // it came from, so those replies still arrive here.
        local.sin_port = 0;
        if (::bind(Socket, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            Error_Text = QString::fromLocal8Bit(strerror(errno));
            ::close(Socket);
            Socket = -1;
            return;
        }
        // Another program holds the port. Broadcasts reach every socket bound
        // to the address they are sent to, so sockets on the broadcast addresses
        // hear them beside it; a unicast to the port is never theirs and stays
        // with that program.
        QString why = QStringLiteral("no BACnet port given");
        if (localPort != 0) {
            for (quint32 b : Broadcast_Addresses()) {
                // A failure overwrites the previous reason; the text is used only when no listener
                // could be opened at all.
                const int s = Open_Shared(b, localPort, &why);
                if (s >= 0) Listeners.append(s);
            }
        }
        if (Listeners.isEmpty())
            Broadcast_Problem =
                localPort == 0 ? why
                               : QStringLiteral("UDP port %1 is held here by another program that "
                                                "does not share it (%2)")
                                     .arg(localPort)
                                     .arg(why);
    }
    // Asks the system for the port really bound, which is not known beforehand when port 0 was
    // requested.
    socklen_t len = sizeof local;
    if (::getsockname(Socket, reinterpret_cast<sockaddr *>(&local), &len) == 0)
        Port_In_Use = ntohs(local.sin_port);
}

TClient::TEngine::~TEngine() {
    if (Socket >= 0) ::close(Socket);
    for (int s : Listeners)
        ::close(s);
}

// Resets the state of one call but keeps sockets, timing and callbacks. Batch points to the
// caller's list and must not outlive the call. Invoke runs on, so a late reply to an earlier call
// is unlikely to meet a new request with the same id.
void TClient::TEngine::Clear() {
    Jobs.clear();
    Requests.clear();
    Who_Is_By_Address.clear();
    Router_By_Address.clear();
    Read_By_Invoke.clear();
    Heard_Behind.clear();
    Waiting.clear();
    Ready.clear();
    Batch = nullptr;
    Batch_Next = 0;
    Reading = Settled = Answered_Count = Who_Is_Total = 0;
}

// Counts upward, wraps from 255 to 0 and skips ids still in flight. The last return would hand out
// an id in use; the limits prevent that, with 48 devices of 5 reads making 240 and a batch holding
// at most 64.
quint8 TClient::TEngine::Next_Invoke() {
    for (int i = 0; i < 256; ++i) {
        const quint8 id = Invoke++;
        if (!Read_By_Invoke.contains(id)) return id;
    }
    return Invoke++;
}

// Returns false when there is no socket, the address is not unicast or the system did not take the
// whole frame.
bool TClient::TEngine::Send(const TTarget &to, const QByteArray &frame) {
    if (Socket < 0 || !Is_Unicast(to.Address)) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(to.Address);
    address.sin_port = htons(to.Port);
    // SO_BROADCAST is never set, so the system refuses a subnet broadcast address.
    return ::sendto(Socket, frame.constData(), size_t(frame.size()), 0,
                    reinterpret_cast<sockaddr *>(&address), sizeof address) == frame.size();
}

// Returns an index rather than a reference, because a later append may move the list. With
// needsWhoIs false the job counts as answered from the start and goes straight to Ready.
int TClient::TEngine::Add_Job(const TTarget &target, Identify_Depth depth, bool needsWhoIs) {
    TJob job;
    job.Target = target;
    job.Depth = depth;
    job.Id.Address = Dotted_Address(target.Address);
    job.Id.Port = target.Port;
    job.Id.Route = target.Route;
    Jobs.append(job);
    const int index = int(Jobs.size()) - 1;
    if (needsWhoIs) {
        Waiting.append(index);
        ++Who_Is_Total;
    } else {
        Jobs[index].Answered = true;
        Jobs[index].Step = TJob::Stage::Ready;
        Ready.append(index);
    }
    return index;
}

// Sends its frame at once, before Run starts. The empty MAC addresses every station on that
// network. The carrier job counts in Reading until Expire closes the request, since any number of
// devices may answer and no single I-Am ends it.
void TClient::TEngine::Add_Network_Who_Is(quint32 address, quint16 port, quint16 network,
                                          Identify_Depth depth) {
    TRequest r;
    r.Type = TRequest::Kind::Who_Is_Network;
    r.To = {address, port, {network, {}}};
    r.Network = network;
    r.Frame = Encode_Who_Is({}, {}, r.To.Route);
    // The depth of the devices it finds travels in a job of its own.
    r.Job = Add_Job({address, port, {network, {}}}, depth, false);
    // Add_Job queued the carrier for reading, but it stands for a network and has no device to
    // read.
    Ready.removeAll(r.Job);
    Jobs[r.Job].Step = TJob::Stage::Reading; // done when the request is
    ++Reading;
    Send_Try(Open_Request(r), Now_Ms());
}

// Takes the job out of Ready so that no property reads follow. It ends through Finish_If_Done when
// the router answers, or through Expire.
int TClient::TEngine::Add_Router_Question(const TTarget &target) {
    const int job = Add_Job(target, Identify_Depth::Full, false);
    Ready.removeAll(job);
    TJob &j = Jobs[job];
    j.Step = TJob::Stage::Reading;
    j.Started = Now_Ms();
    ++Reading;
    TRequest r;
    r.Type = TRequest::Kind::Router;
    r.Job = job;
    r.To = target;
    r.Frame = Encode_Who_Is_Router_To_Network();
    j.Router_Request = Open_Request(r);
    Send_Try(j.Router_Request, j.Started);
    return job;
}

// Enters the request in the table where Handle will look for its reply: Who-Is and router
// questions by endpoint, reads by invoke id. It must come before Send_Try, which works on the
// stored request.
int TClient::TEngine::Open_Request(TRequest request) {
    request.Open = true;
    Requests.append(request);
    const int index = int(Requests.size()) - 1;
    const TRequest &r = Requests.at(index);
    const quint64 key = Key(r.To.Address, r.To.Port);
    switch (r.Type) {
    case TRequest::Kind::Who_Is:
    case TRequest::Kind::Who_Is_Network:
        Who_Is_By_Address[key].append(index);
        break;
    case TRequest::Kind::Router:
        Router_By_Address[key].append(index);
        break;
    case TRequest::Kind::Read:
    case TRequest::Kind::Read_Any:
        Read_By_Invoke.insert(r.Invoke, index);
        break;
    }
    return index;
}

// Closing twice is harmless, as the first test returns; without it Open_Reads would be lowered
// twice and the job could end early. After this no reply can find the request.
void TClient::TEngine::Close_Request(int index) {
    TRequest &r = Requests[index];
    if (!r.Open) return;
    r.Open = false;
    const quint64 key = Key(r.To.Address, r.To.Port);
    if (r.Type == TRequest::Kind::Read || r.Type == TRequest::Kind::Read_Any) {
        Read_By_Invoke.remove(r.Invoke);
        if (r.Type == TRequest::Kind::Read) --Jobs[r.Job].Open_Reads;
    } else {
        QHash<quint64, QList<int>> &map =
            r.Type == TRequest::Kind::Router ? Router_By_Address : Who_Is_By_Address;
        auto it = map.find(key);
        if (it != map.end()) {
            it->removeAll(index);
            if (it->isEmpty()) map.erase(it);
        }
    }
}

// The result of Send is not used: a frame the system refuses simply meets its deadline and is
// repeated or given up like one that got no answer.
void TClient::TEngine::Send_Try(int index, qint64 now) {
    TRequest &r = Requests[index];
    // Kept from the first try, because a reply does not tell which try it belongs to. A reply time
    // measured from here may be too long but never too short.
    if (r.Sent == 0) r.First_Sent = now;
    ++r.Sent;
    r.Deadline = now + Timing.Timeout_Ms;
    Send(r.To, r.Frame);
}

// Takes a slot and sends all questions of the chosen depth together. The job must have its
// Device_Instance by now, since the reads name the device object.
void TClient::TEngine::Start_Reading(int job, qint64 now) {
    TJob &j = Jobs[job];
    j.Step = TJob::Stage::Reading;
    ++Reading;
    // The router question goes with the reads, ahead of them: a router answers it
    // in its network layer, before its application has read a property. A device
    // behind a router is no router of this network.
    if (j.Depth == Identify_Depth::Full && !j.Target.Route.Routed()) {
        TRequest r;
        r.Type = TRequest::Kind::Router;
        r.Job = job;
        r.To = {j.Target.Address, j.Target.Port, {}};
        r.Frame = Encode_Who_Is_Router_To_Network();
        j.Router_Request = Open_Request(r);
        Send_Try(j.Router_Request, now);
    }
    // Five reads at Full depth, the object name alone at Name depth, none otherwise.
    const int count = j.Depth == Identify_Depth::Full ? 5 : j.Depth == Identify_Depth::Name ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        TRequest r;
        r.Type = TRequest::Kind::Read;
        r.Job = job;
        r.Field_Index = i;
        r.Invoke = Next_Invoke();
        r.To = j.Target;
        r.Frame = Encode_Read_Property(r.Invoke, j.Id.Device_Instance, Identity_Properties[i],
                                       j.Target.Route);
        ++j.Open_Reads;
        Send_Try(Open_Request(r), now);
    }
    Finish_If_Done(job, now); // Who-Is only: nothing more to ask
}

// Run calls this every turn, so each reply or expiry that frees an id makes room for the next read
// of the batch.
void TClient::TEngine::Send_Batch(qint64 now) {
    if (!Batch) return;
    while (Batch_Next < Batch->size() && Read_By_Invoke.size() < Max_Reads_In_Flight) {
        const TProperty_Read &read = Batch->at(Batch_Next);
        TRequest r;
        r.Type = TRequest::Kind::Read_Any;
        r.Field_Index = Batch_Next++;
        r.Invoke = Next_Invoke();
        r.To = Batch_Target;
        r.Frame = Encode_Read_Property(r.Invoke, read.Object, read.Id, read.Index, r.To.Route);
        Send_Try(Open_Request(r), now);
    }
}

// Writes straight into the caller's list. An acknowledgement about something else returns with the
// request still open, so it can still be answered or tried again.
void TClient::TEngine::Read_Answered(int index, const TMessage &m) {
    TRequest &r = Requests[index];
    TProperty_Read &read = (*Batch)[r.Field_Index];
    if (m.Type == TMessage::Kind::Read_Property_Ack) {
        // The reply must be about what was asked; an index it leaves out is the one asked.
        if (!(m.Object == read.Object) || m.Property_Id != quint32(read.Id) ||
            (m.Array_Index && m.Array_Index != read.Index))
            return;
        read.Value = m.Value;
        read.Outcome = {Read_State::Read, {}};
    } else {
        // The device has begun a reply in several segments; the abort tells it to stop, and the
        // read ends as refused.
        if (m.Type == TMessage::Kind::Segmented_Ack)
            Send(r.To, Encode_Abort(m.Invoke_Id, Abort_Segmentation_Not_Supported, r.To.Route));
        read.Outcome = {Read_State::Refused, Refusal_Text(m)};
    }
    Close_Request(index);
}

// Ends a job that has neither open reads nor an open router question, and does nothing in other
// stages. It must be called after Close_Request, because it goes by Open_Reads and the Open flag.
void TClient::TEngine::Finish_If_Done(int job, qint64 now) {
    TJob &j = Jobs[job];
    if (j.Step != TJob::Stage::Reading) return;
    const bool routerOpen = j.Router_Request >= 0 && Requests.at(j.Router_Request).Open;
    if (j.Open_Reads == 0 && routerOpen && j.Any_Read_Answer) {
        // A router answers its question as fast as the reads: once they are in,
        // a device that has not answered it within twice its slowest reply
        // routes to no network.
        TRequest &r = Requests[j.Router_Request];
        // With a slowest reply of 35 ms the router gets 70 ms more, with 4 ms it gets the minimum
        // of 20 ms. qMin keeps a deadline that would come sooner anyway.
        r.Deadline = qMin(r.Deadline, now + qMax<qint64>(Router_Grace_Min_Ms, 2 * j.Slowest_Reply));
        r.Sent = Timing.Retries + 1; // no try after this one
        return;
    }
    if (j.Open_Reads > 0 || routerOpen) return;
    j.Step = TJob::Stage::Done;
    j.Id.Elapsed_Ms = now - j.Started;
    --Reading;
}

// Copies the I-Am into the job and queues it for reading. The route is replaced by the one the
// device answered from, so the reads go there. Started stays at the Who-Is, so Elapsed_Ms covers
// the whole exchange.
void TClient::TEngine::Who_Is_Answered(int job, const TMessage &m, const TRoute &route,
                                       qint64 now) {
    TJob &j = Jobs[job];
    j.Answered = true;
    j.Target.Route = route;
    j.Id.Route = route;
    j.Id.Device_Instance = m.Instance;
    j.Id.Vendor_Id = m.Vendor_Id;
    j.Id.Max_Apdu = m.Max_Apdu;
    j.Id.Segmentation = m.Segmentation;
    j.Slowest_Reply = now - j.Started;
    j.Step = TJob::Stage::Ready;
    Ready.append(job);
    ++Settled;
    ++Answered_Count;
    Progress_Due = true;
}

// Matches one datagram to an open request. Messages that match none, such as a repeated I-Am or a
// reply after the last deadline, are dropped without effect.
void TClient::TEngine::Handle(const QByteArray &datagram, quint32 from, quint16 fromPort,
                              qint64 now) {
    const TMessage m = Decode(datagram);
    if (m.Type == TMessage::Kind::Invalid || m.Type == TMessage::Kind::Other) return;
    // Annex J: a forwarded message comes from its original source, whoever
    // passed it on.
    const quint32 sender = m.Forwarded ? m.Original_Address : from;
    const quint16 senderPort = m.Forwarded ? m.Original_Port : fromPort;
    const quint64 key = Key(sender, senderPort);

    switch (m.Type) {
    case TMessage::Kind::I_Am: {
        // A copy of the list, because Close_Request removes entries from the table while this loop
        // runs.
        const QList<int> waiting = Who_Is_By_Address.value(key);
        for (int index : waiting) {
            TRequest &r = Requests[index];
            if (r.Type == TRequest::Kind::Who_Is_Network) {
                if (m.Source.Network != r.Network) continue;
                const QByteArray station =
                    QByteArray::number(r.Network) + ':' + m.Source.Mac.toHex();
                // A repeated Who-Is makes the same station answer again; network and MAC together
                // identify it, so it becomes a job only once.
                if (Heard_Behind.contains(station)) return;
                Heard_Behind.insert(station);
                r.Heard = true;
                const int job =
                    Add_Job({sender, senderPort, m.Source}, Jobs.at(r.Job).Depth, false);
                // The device was not asked on its own, so its time begins with its I-Am.
                Jobs[job].Started = now;
                // Add_Job has queued it already and Who_Is_Answered queues it again; without this
                // line it would be read twice.
                Ready.removeAll(job);
                Who_Is_Answered(job, m, m.Source, now);
                --Settled; // not one of the addresses of a survey
                return;
            }
            // A device asked through a router answers from its network and MAC;
            // one asked directly may still answer from a network of its own (a
            // gateway's virtual network), and is then read there.
            if (r.To.Route.Routed() && !(m.Source == r.To.Route)) continue;
            // Closed first, so a second I-Am from the same endpoint no longer finds this request.
            Close_Request(index);
            Who_Is_Answered(r.Job, m, m.Source, now);
            return;
        }
        return;
    }
    case TMessage::Kind::I_Am_Router: {
        // An answer relayed from another network does not describe the router that was asked.
        if (m.Source.Routed()) return;
        const QList<int> waiting = Router_By_Address.value(key);
        for (int index : waiting) {
            TRequest &r = Requests[index];
            TJob &j = Jobs[r.Job];
            j.Id.Networks = m.Networks;
            j.Id.Outcomes[size_t(Field::Networks)] = {Read_State::Read, {}};
            Close_Request(index);
            Finish_If_Done(r.Job, now);
        }
        return;
    }
    case TMessage::Kind::Read_Property_Ack:
    case TMessage::Kind::Segmented_Ack:
    case TMessage::Kind::Error:
    case TMessage::Kind::Reject:
    case TMessage::Kind::Abort: {
        const auto found = Read_By_Invoke.constFind(m.Invoke_Id);
        if (found == Read_By_Invoke.constEnd()) return;
        const int index = *found;
        TRequest &r = Requests[index];
        // The id alone is not proof, as it is reused after wrapping. Address, port and route must
        // also be those of the device that was asked.
        if (r.To.Address != sender || r.To.Port != senderPort || !(r.To.Route == m.Source)) return;
        if (r.Type == TRequest::Kind::Read_Any) return Read_Answered(index, m);
        TJob &j = Jobs[r.Job];
        const Property wanted = Identity_Properties[r.Field_Index];
        // Only an acknowledgement names the object and property, so only it can be checked against
        // the question; errors, rejects and aborts are matched by id and sender.
        if (m.Type == TMessage::Kind::Read_Property_Ack &&
            (m.Instance != j.Id.Device_Instance || m.Property_Id != quint32(wanted)))
            return;
        if (m.Type == TMessage::Kind::Segmented_Ack)
            Send(r.To, Encode_Abort(m.Invoke_Id, Abort_Segmentation_Not_Supported, r.To.Route));
        TOutcome &outcome = j.Id.Outcomes[size_t(r.Field_Index)];
        // In the order of Identity_Properties, so that Field_Index picks both the question and the
        // place for its answer.
        std::optional<QString> *fields[] = {&j.Id.Device_Name, &j.Id.Vendor_Name, &j.Id.Model_Name,
                                            &j.Id.Firmware_Revision,
                                            &j.Id.Application_Software_Version};
        if (m.Type != TMessage::Kind::Read_Property_Ack) {
            outcome = {Read_State::Refused, Refusal_Text(m)};
        } else if (!m.Value_Is_Text) {
            outcome = {Read_State::Refused, QStringLiteral("the value is no character string")};
        } else {
            *fields[r.Field_Index] = m.Value_Text;
            // A text in a character set that was not decoded is still stored, but the reason
            // beside it makes Complete return false.
            outcome = {Read_State::Read,
                       m.Text_Decoded
                           ? QString()
                           : QStringLiteral("text in character set %1").arg(m.Character_Set)};
        }
        j.Any_Read_Answer = true;
        j.Slowest_Reply = qMax(j.Slowest_Reply, now - r.First_Sent);
        // Closing lowers Open_Reads, which Finish_If_Done tests next; in the other order the last
        // read would never end the job.
        Close_Request(index);
        Finish_If_Done(r.Job, now);
        return;
    }
    default:
        return;
    }
}

// Retries counts the tries after the first: with Retries 1, Sent is 1 at the first deadline and
// the frame goes out again; at the second it is 2 and the request is given up. A repeat uses the
// same invoke id, so a late answer to the first try still matches.
void TClient::TEngine::Expire(int index, qint64 now) {
    TRequest &r = Requests[index];
    // A network Who-Is that some device has answered is not repeated, but it stays open until its
    // current deadline for the others.
    if (r.Type == TRequest::Kind::Who_Is_Network ? (r.Sent <= Timing.Retries && !r.Heard)
                                                 : r.Sent <= Timing.Retries) {
        Send_Try(index, now);
        return;
    }
    Close_Request(index);
    // A batch read has Job -1, so it must leave before Jobs is indexed.
    if (r.Type == TRequest::Kind::Read_Any) {
        (*Batch)[r.Field_Index].Outcome = {Read_State::Not_Answered, {}};
        return;
    }
    TJob &j = Jobs[r.Job];
    switch (r.Type) {
    // This job never took a reading slot, so Reading is not lowered here.
    case TRequest::Kind::Who_Is:
        j.Step = TJob::Stage::Done;
        j.Id.Elapsed_Ms = now - j.Started;
        ++Settled;
        Progress_Due = true;
        return;
    // Only the carrier job ends; the devices it found have jobs of their own and go on.
    case TRequest::Kind::Who_Is_Network:
        j.Step = TJob::Stage::Done;
        --Reading;
        return;
    case TRequest::Kind::Router:
        // After the reads were answered, no answer within the grace is the
        // answer of a device that is no router.
        j.Id.Outcomes[size_t(Field::Networks)] = {
            j.Any_Read_Answer ? Read_State::Read : Read_State::Not_Answered, {}};
        Finish_If_Done(r.Job, now);
        return;
    case TRequest::Kind::Read:
        j.Id.Outcomes[size_t(r.Field_Index)] = {Read_State::Not_Answered, {}};
        Finish_If_Done(r.Job, now);
        return;
    case TRequest::Kind::Read_Any:
        return;
    }
}

// Reads until the non-blocking socket has nothing left. The same now is used for all datagrams of
// one call.
void TClient::TEngine::Drain(int socket, qint64 now) {
    char buffer[Max_Datagram + 1];
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        // MSG_TRUNC returns the datagram's real length, so an oversized one is seen
        // as such and dropped.
        const ssize_t n = ::recvfrom(socket, buffer, sizeof buffer, MSG_TRUNC,
                                     reinterpret_cast<sockaddr *>(&peer), &len);
        if (n < 0) {
            // An ICMP port unreachable from an earlier send: keep listening.
            if (errno == ECONNREFUSED || errno == EINTR) continue;
            return;
        }
        // With MSG_TRUNC n can exceed the buffer, so this test must come before n is used as a
        // length.
        if (n > Max_Datagram || peer.sin_family != AF_INET) continue;
        Handle(QByteArray(buffer, int(n)), ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port), now);
    }
}

// Each turn sends what is due, expires old tries and then waits for replies. It needs jobs or a
// batch set up beforehand and returns at once when there is nothing to do.
void TClient::TEngine::Run(const Progress_Function &progress) {
    qint64 nextWhoIs = Now_Ms() * 1000;
    for (;;) {
        qint64 now = Now_Ms();
        // Cancelling keeps what has been read so far. Questions without a reply keep the outcome
        // they had, and the loop ends without waiting for them.
        if (Cancelled && Cancelled()) {
            for (int i = 0; i < Requests.size(); ++i)
                Close_Request(i);
            Waiting.clear();
            Ready.clear();
            if (Batch) Batch_Next = int(Batch->size());
            break;
        }
        Send_Batch(now);
        // Who-Is to the next addresses, paced.
        while (!Waiting.isEmpty() && now * 1000 >= nextWhoIs) {
            const int job = Waiting.takeFirst();
            TJob &j = Jobs[job];
            j.Step = TJob::Stage::Who_Is;
            j.Started = now;
            TRequest r;
            r.Type = TRequest::Kind::Who_Is;
            r.Job = job;
            r.To = j.Target;
            r.Frame = Encode_Who_Is({}, {}, j.Target.Route);
            Send_Try(Open_Request(r), now);
            // Every send moves the time on by at least 2 ms, which holds the average rate. After a
            // delay the schedule is pulled up to 2 ms before now, so a turn that comes 50 ms late
            // sends three and not 25.
            nextWhoIs = qMax(nextWhoIs + Who_Is_Interval_Us, now * 1000 - Who_Is_Interval_Us);
        }
        // Devices that answered, as many at once as allowed.
        while (!Ready.isEmpty() && Reading < Parallel) {
            const int job = Ready.takeFirst();
            // Jobs that needed no Who-Is have no start time yet.
            if (Jobs.at(job).Started == 0) Jobs[job].Started = now;
            Start_Reading(job, now);
        }
        if (Progress_Due && progress) progress(Settled, Who_Is_Total, Answered_Count);
        Progress_Due = false;

        // Expired tries.
        qint64 wake = now + 10;
        bool open = false;
        for (int i = 0; i < Requests.size(); ++i) {
            if (!Requests.at(i).Open) continue;
            if (Requests.at(i).Deadline <= now) Expire(i, now);
            // Asked again because Expire may have closed the request or given it a new deadline.
            if (!Requests.at(i).Open) continue;
            open = true;
            wake = qMin(wake, Requests.at(i).Deadline);
        }
        // Checked after the expiries, as they may have closed the last request. Ready can still
        // hold jobs when all slots are taken.
        if (!open && Waiting.isEmpty() && Ready.isEmpty() &&
            (!Batch || Batch_Next >= Batch->size()))
            break;
        // Rounds up to a full millisecond: for 1002500 the wait lasts until 1003, where the test
        // above succeeds, instead of waking at 1002 too early.
        if (!Waiting.isEmpty()) wake = qMin(wake, nextWhoIs / 1000 + 1);

        QList<pollfd> fds{{Socket, POLLIN, 0}};
        for (int s : Listeners)
            fds.append({s, POLLIN, 0});
        // Never waits longer than 10 ms, so Pump and Cancelled are reached regularly even when no
        // device answers.
        const int wait = int(qBound(qint64(0), wake - now, qint64(10)));
        if (::poll(fds.data(), nfds_t(fds.size()), wait) > 0) {
            // Taken again after the wait, so reply times do not miss the time spent in poll.
            now = Now_Ms();
            for (const pollfd &p : fds)
                if (p.revents & POLLIN) Drain(p.fd, now);
        }
        if (Pump) Pump();
    }
    // The last counts are reported even if nothing changed in the final turn, or if the run was
    // cancelled.
    if (progress) progress(Settled, Who_Is_Total, Answered_Count);
}

// ---- TClient -------------------------------------------------------------------

TClient::TClient(quint16 localPort) : Engine(std::make_unique<TEngine>(localPort)) {}

// Defined here, where TEngine is complete; unique_ptr cannot delete an incomplete type.
TClient::~TClient() = default;

bool TClient::Is_Open() const {
    return Engine->Socket >= 0;
}
QString TClient::Open_Error() const {
    return Engine->Error_Text;
}
bool TClient::Bound_To_Bacnet_Port() const {
    return Engine->Bound_Wanted_Port;
}
quint16 TClient::Local_Port() const {
    return Engine->Port_In_Use;
}
// True also when another program holds the port but at least one listener could be opened beside
// it.
bool TClient::Hears_Broadcasts() const {
    return Engine->Bound_Wanted_Port || !Engine->Listeners.isEmpty();
}
QString TClient::Broadcast_Problem() const {
    return Engine->Broadcast_Problem;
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
// Clamped to the range that keeps invoke ids unique: 0 becomes 1 and 100 becomes 48.
void TClient::Set_Parallel(int devices) {
    Engine->Parallel = qBound(1, devices, Max_Parallel_Devices);
}
void TClient::Set_Cancel(std::function<bool()> cancelled) {
    Engine->Cancelled = std::move(cancelled);
}

// True means the batch was run, not that the reads succeeded; each read carries its own outcome.
// The list must not be resized meanwhile, as the engine holds a pointer to it and indexes into it.
bool TClient::Read_Properties(const TTarget &target, QList<TProperty_Read> *reads, QString *error) {
    if (!Is_Unicast(target.Address)) {
        *error = QStringLiteral("%1 is not a unicast address").arg(Dotted_Address(target.Address));
        return false;
    }
    if (Engine->Socket < 0) {
        *error = QStringLiteral("no UDP socket: %1").arg(Engine->Error_Text);
        return false;
    }
    // Old results are removed first, so a list can be used again and a read not reached before a
    // cancel does not show its earlier value.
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
    // One try takes a sixth of the budget but at least 150 ms: 3000 gives 500 ms for each of two
    // tries, 600 gives 150 and not 100. The client's own timing is put back afterwards.
    Engine->Timing = {qMax(150, budgetMs / 6), 1};
    const bool answered = Identify(TTarget{a, port, {}}, depth, identity, error);
    Engine->Timing = saved;
    return answered;
}

// Succeeds as soon as the device answers the Who-Is, even if some reads fail; those show in the
// outcomes. On failure *identity is empty.
bool TClient::Identify(const TTarget &target, Identify_Depth depth, TIdentity *identity,
                       QString *error) {
    *identity = TIdentity();
    if (!Is_Unicast(target.Address)) {
        *error = QStringLiteral("%1 is not a unicast address").arg(Dotted_Address(target.Address));
        return false;
    }
    if (Engine->Socket < 0) {
        *error = QStringLiteral("no UDP socket: %1").arg(Engine->Error_Text);
        return false;
    }
    const qint64 start = Now_Ms();
    Engine->Clear();
    const int job = Engine->Add_Job(target, depth, true);
    Engine->Run({});
    // A reference into Jobs, so everything needed from it is copied before Clear.
    const TEngine::TJob &j = Engine->Jobs.at(job);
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

// Results follow the order of the addresses, not of the replies, because jobs are created in that
// order. Silent addresses are left out.
QList<TIdentity> TClient::Survey(const QList<quint32> &addresses, quint16 port,
                                 Identify_Depth depth, const Progress_Function &progress) {
    QList<TIdentity> found;
    if (Engine->Socket < 0) return found;
    Engine->Clear();
    for (quint32 a : addresses)
        if (Is_Unicast(a)) Engine->Add_Job({a, port, {}}, depth, true);
    Engine->Run(progress);
    for (const TEngine::TJob &j : std::as_const(Engine->Jobs))
        if (j.Answered) found.append(j.Id);
    Engine->Clear();
    return found;
}

// An empty list has two meanings that *answered separates: a reply that names no network, or no
// reply at all.
QList<quint16> TClient::Router_Networks(quint32 address, quint16 port, bool *answered) {
    *answered = false;
    if (Engine->Socket < 0 || !Is_Unicast(address)) return {};
    Engine->Clear();
    const int job = Engine->Add_Router_Question({address, port, {}});
    Engine->Run({});
    const TIdentity &id = Engine->Jobs.at(job).Id;
    *answered = id.Outcome(Field::Networks).State == Read_State::Read;
    const QList<quint16> networks = id.Networks;
    Engine->Clear();
    return networks;
}

// The devices are found through one Who-Is for each network, so their number is not known
// beforehand: progress shows 0 of 0 settled and only the answered count grows.
QList<TIdentity> TClient::Survey_Behind(quint32 address, quint16 port,
                                        const QList<quint16> &networks, Identify_Depth depth,
                                        const Progress_Function &progress) {
    QList<TIdentity> found;
    if (Engine->Socket < 0 || !Is_Unicast(address)) return found;
    Engine->Clear();
    for (quint16 n : networks)
        Engine->Add_Network_Who_Is(address, port, n, depth);
    Engine->Run(progress);
    // The carrier jobs count as answered too, but their route has no MAC, which keeps them out of
    // the result.
    for (const TEngine::TJob &j : std::as_const(Engine->Jobs))
        if (j.Answered && j.Target.Route.Routed() && !j.Target.Route.Mac.isEmpty())
            found.append(j.Id);
    // Jobs arise in the order the I-Ams arrive; sorting by network and MAC gives the same order on
    // each run.
    std::sort(found.begin(), found.end(), [](const TIdentity &x, const TIdentity &y) {
        return std::tie(x.Route.Network, x.Route.Mac) < std::tie(y.Route.Network, y.Route.Mac);
    });
    Engine->Clear();
    return found;
}

} // namespace Bacnet

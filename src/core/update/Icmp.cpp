// ICMP echo over an unprivileged datagram socket, a raw socket or the system's
// ping program, whichever this process may use first.
#include "update/Icmp.h"

#include "base/FileIO.h"
#include "base/Ipv4.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr quint8 Echo_Reply_Type = 0;
constexpr quint8 Echo_Request_Type = 8;
constexpr int Icmp_Header = 8;
constexpr int Max_Data = 65535 - 20 - Icmp_Header; // largest IPv4 datagram
constexpr int Late_Reads = 64;                     // datagrams still read once the wait is over
// Linux raw-socket option: a mask of the ICMP types the socket does NOT receive.
constexpr int Sol_Raw = 255;
constexpr int Icmp_Filter = 1;

QString Sys_Error(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

bool System_Resolve(const QString &name, quint32 *ipv4, QString *error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
#ifdef AI_IDN
    hints.ai_flags = AI_IDN;
#endif
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &list);
    if (rc != 0 || list == nullptr) {
        *error = rc == EAI_SYSTEM ? Sys_Error(errno) : QString::fromLocal8Bit(::gai_strerror(rc));
        if (list) ::freeaddrinfo(list);
        return false;
    }
    *ipv4 = ntohl(reinterpret_cast<const sockaddr_in *>(list->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(list);
    return true;
}

std::mutex Resolver_Mutex;
Icmp_Resolver &Installed_Resolver() {
    static Icmp_Resolver resolver;
    return resolver;
}

Icmp_Resolver Current_Resolver() {
    std::lock_guard<std::mutex> lock(Resolver_Mutex);
    return Installed_Resolver() ? Installed_Resolver() : Icmp_Resolver(System_Resolve);
}

// A dotted address, in the forms the system reads ("127.1" too); no lookup.
bool Numeric_IPv4(const QString &host, in_addr *out) {
    if (host.isEmpty() || host.contains(QChar(0))) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &list);
    const bool ok = rc == 0 && list != nullptr;
    if (ok) *out = reinterpret_cast<const sockaddr_in *>(list->ai_addr)->sin_addr;
    if (list) ::freeaddrinfo(list);
    return ok;
}

// The route lookup's answer for a destination this host cannot reach: no route
// (ENETUNREACH), an unreachable or blackhole route (EHOSTUNREACH, EINVAL), a
// prohibit route (EACCES).
bool Is_Unreachable_Errno(int err) {
    return err == ENETUNREACH || err == EHOSTUNREACH || err == EINVAL || err == EACCES;
}

// Why the network cannot reach dst, or an empty text: a UDP socket is connected
// to it, which asks the routing table and sends nothing.
QString Route_Refusal(in_addr dst) {
    // A broadcast is refused for want of permission to broadcast, not for a route.
    if (dst.s_addr == htonl(INADDR_BROADCAST)) return {};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9); // discard; nothing is sent
    to.sin_addr = dst;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    } while (rc < 0 && errno == EINTR);
    const int err = rc < 0 ? errno : 0;
    ::close(fd);
    return err != 0 && Is_Unreachable_Errno(err) ? Sys_Error(err) : QString();
}

QString Unresolvable(const QString &host, const QString &why) {
    return why.isEmpty()
               ? QStringLiteral("The address \"%1\" cannot be resolved").arg(host)
               : QStringLiteral("The address \"%1\" cannot be resolved: %2").arg(host, why);
}

// Name or dotted address -> one IPv4 address, on the calling thread.
bool Resolve_IPv4(const QString &host, in_addr *out, QString *error) {
    if (Numeric_IPv4(host, out)) return true;
    if (host.isEmpty() || host.contains(QChar(0))) {
        *error = Unresolvable(host, {});
        return false;
    }
    quint32 address = 0;
    QString why;
    if (!Current_Resolver()(host, &address, &why)) {
        *error = Unresolvable(host, why);
        return false;
    }
    out->s_addr = htonl(address);
    return true;
}

QString Dotted(in_addr address) {
    return Dotted_Address(ntohl(address.s_addr));
}

quint16 Checksum(const QByteArray &data) {
    quint32 sum = 0;
    const auto *p = reinterpret_cast<const quint8 *>(data.constData());
    qsizetype i = 0;
    for (; i + 1 < data.size(); i += 2)
        sum += quint32(p[i]) << 8 | p[i + 1];
    if (i < data.size()) sum += quint32(p[i]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// Echo request: type 8, code 0, checksum, identifier, sequence 0, data.
QByteArray Echo_Request(quint16 id, int dataSize) {
    QByteArray packet(Icmp_Header + dataSize, '\0');
    packet[0] = char(Echo_Request_Type);
    packet[4] = char(id >> 8);
    packet[5] = char(id & 0xFF);
    for (int i = 0; i < dataSize; ++i)
        packet[Icmp_Header + i] = char('A' + i % 26);
    const quint16 sum = Checksum(packet);
    packet[2] = char(sum >> 8);
    packet[3] = char(sum & 0xFF);
    return packet;
}

quint16 Be16(const quint8 *p) {
    return quint16(p[0] << 8 | p[1]);
}

// One request on an open ICMP socket (raw: replies carry the IP header and the
// socket sees every ICMP packet of the host, our own request on loopback too).
TIcmp_Pinger::Reply Echo_On_Socket(int fd, bool raw, in_addr dst, int dataSize, int timeoutMs,
                                   QString *error) {
    const TUnique_Fd guard(fd);
    if (raw) {
        const quint32 filter = ~(quint32(1) << Echo_Reply_Type);
        ::setsockopt(fd, Sol_Raw, Icmp_Filter, &filter, sizeof filter); // a hint only
    }
    quint16 id = quint16(QRandomGenerator::global()->generate());
    const QByteArray packet = Echo_Request(id, dataSize);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = dst;
    QElapsedTimer clock;
    clock.start();
    ssize_t sent;
    do {
        sent = ::sendto(fd, packet.constData(), size_t(packet.size()), 0,
                        reinterpret_cast<const sockaddr *>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        const int err = errno;
        if (Is_Unreachable_Errno(err)) {
            *error = Sys_Error(err);
            return TIcmp_Pinger::Reply::Unreachable;
        }
        *error = QStringLiteral("The echo request cannot be sent: %1").arg(Sys_Error(err));
        return TIcmp_Pinger::Reply::Error;
    }
    if (!raw) {
        // The kernel puts the socket's port in the identifier field.
        sockaddr_in self{};
        socklen_t len = sizeof self;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&self), &len) == 0)
            id = ntohs(self.sin_port);
    }

    QByteArray buffer(65536, '\0');
    // Past the deadline, what already waits in the socket is still read (a
    // process held off the processor must not miss a reply that came in time),
    // up to a bound, so that a flood cannot keep the wait going.
    int late = 0;
    for (;;) {
        const qint64 left = qMax<qint64>(0, timeoutMs - clock.elapsed());
        if (left == 0 && ++late > Late_Reads) return TIcmp_Pinger::Reply::Not_Answered;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno != EINTR) {
            *error = QStringLiteral("Waiting for the echo reply failed: %1").arg(Sys_Error(errno));
            return TIcmp_Pinger::Reply::Error;
        }
        if (ready == 0 && left == 0) return TIcmp_Pinger::Reply::Not_Answered;
        if (ready <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n <= 0) continue; // nothing, or an ICMP error report: not an answer
        const auto *bytes = reinterpret_cast<const quint8 *>(buffer.constData());
        qsizetype offset = 0;
        if (raw) {
            if (n < 20 || (bytes[0] >> 4) != 4) continue;
            offset = (bytes[0] & 0x0F) * 4;
        }
        if (n < offset + Icmp_Header) continue;
        const quint8 *icmp = bytes + offset;
        if (icmp[0] != Echo_Reply_Type || icmp[1] != 0) continue;
        if (Be16(icmp + 4) != id || Be16(icmp + 6) != 0) continue;
        if (from.sin_addr.s_addr != dst.s_addr) continue;
        return TIcmp_Pinger::Reply::Answered;
    }
}

} // namespace

void Set_Resolver(Icmp_Resolver resolver) {
    std::lock_guard<std::mutex> lock(Resolver_Mutex);
    Installed_Resolver() = std::move(resolver);
}

QString Resolve_Host(const QString &host, int limitMs, QString *error,
                     const std::function<void()> &idle) {
    QString scratch;
    QString &message = error ? *error : scratch;
    in_addr address{};
    if (Numeric_IPv4(host, &address)) return Dotted(address);
    if (host.isEmpty() || host.contains(QChar(0))) {
        message = Unresolvable(host, {});
        return {};
    }
    // A lookup given up on finishes in its thread unseen.
    struct TLookup {
        std::mutex Mutex;
        std::condition_variable Done_Cv;
        bool Done = false;
        bool Ok = false;
        in_addr Address{};
        QString Error;
    };
    auto lookup = std::make_shared<TLookup>();
    std::thread([lookup, host] {
        in_addr found{};
        QString why;
        const bool ok = Resolve_IPv4(host, &found, &why);
        std::lock_guard<std::mutex> lock(lookup->Mutex);
        lookup->Ok = ok;
        lookup->Address = found;
        lookup->Error = why;
        lookup->Done = true;
        lookup->Done_Cv.notify_all();
    }).detach();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(lookup->Mutex);
            const qint64 left = qMax<qint64>(0, limitMs - clock.elapsed());
            lookup->Done_Cv.wait_for(lock, std::chrono::milliseconds(qMin<qint64>(left, 20)),
                                     [&] { return lookup->Done; });
            if (lookup->Done) {
                if (lookup->Ok) return Dotted(lookup->Address);
                message = lookup->Error;
                return {};
            }
        }
        if (clock.elapsed() >= limitMs) {
            message = Unresolvable(
                host, QStringLiteral("the name lookup gave no answer within %1 ms").arg(limitMs));
            return {};
        }
        if (idle) idle();
    }
}

namespace {

QString Find_Ping() {
    QString found = QStandardPaths::findExecutable(QStringLiteral("ping"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            QStringLiteral("ping"),
            {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"),
             QStringLiteral("/sbin"), QStringLiteral("/usr/local/bin")});
    return found;
}

// One request through the ping program. *started false when it could not run.
TIcmp_Pinger::Reply Echo_By_Program(const QString &program, in_addr dst, int dataSize,
                                    int timeoutMs, bool *started, QString *error) {
    const QString text = Dotted(dst);
    const int seconds = qMax(1, (timeoutMs + 999) / 1000); // ping's -W counts whole seconds
    QProcess ping;
    ping.setProgram(program);
    ping.setArguments({QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"),
                       QStringLiteral("-W"), QString::number(seconds), QStringLiteral("-s"),
                       QString::number(dataSize), text});
    ping.setStandardInputFile(QProcess::nullDevice());
    ping.start();
    if (!ping.waitForStarted()) {
        *started = false;
        *error = QStringLiteral("%1: %2").arg(program, ping.errorString());
        return TIcmp_Pinger::Reply::Error;
    }
    *started = true;
    // The program exits as soon as the reply is in. Its own limit counts whole
    // seconds, so the receive time is kept here, from the moment it runs: a reply
    // later than that counts as none, as on the sockets.
    if (!ping.waitForFinished(timeoutMs)) {
        ping.kill();
        ping.waitForFinished(1000);
        return TIcmp_Pinger::Reply::Not_Answered;
    }
    if (ping.exitStatus() == QProcess::NormalExit) {
        if (ping.exitCode() == 0) return TIcmp_Pinger::Reply::Answered;
        if (ping.exitCode() == 1) return TIcmp_Pinger::Reply::Not_Answered;
    }
    QString message = QString::fromLocal8Bit(ping.readAllStandardError()).trimmed();
    if (message.isEmpty())
        message =
            ping.exitStatus() == QProcess::NormalExit
                ? QStringLiteral("%1 ended with exit code %2").arg(program).arg(ping.exitCode())
                : QStringLiteral("%1 ended abnormally").arg(program);
    *error = message;
    return TIcmp_Pinger::Reply::Error;
}

class TSystem_Pinger : public TIcmp_Pinger {
public:
    TSystem_Pinger(const QList<Icmp_Means> &means, const QString &program)
        : means_(means), program_(program) {}

    Reply Echo(const QString &host, int packetSize, int timeoutMs, QString *error) override {
        QString scratch;
        QString &message = error ? *error : scratch;
        message.clear();
        in_addr dst{};
        if (!Resolve_IPv4(host, &dst, &message)) return Reply::Error;
        if (packetSize < 0 || packetSize > Max_Data) {
            message = QStringLiteral("Echo data size %1 is out of range").arg(packetSize);
            return Reply::Error;
        }
        // An address the routing table cannot reach is told as such, whichever way
        // the request would have gone (the ping program would only say it failed).
        if (const QString refusal = Route_Refusal(dst); !refusal.isEmpty()) {
            message = refusal;
            return Reply::Unreachable;
        }
        QStringList tried;
        for (const Icmp_Means means : means_) {
            switch (means) {
            case Icmp_Means::Datagram_Socket:
            case Icmp_Means::Raw_Socket: {
                const bool raw = means == Icmp_Means::Raw_Socket;
                const int fd =
                    ::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP);
                if (fd < 0) {
                    tried << QStringLiteral("%1 ICMP socket: %2")
                                 .arg(raw ? QStringLiteral("raw") : QStringLiteral("datagram"),
                                      Sys_Error(errno));
                    continue;
                }
                return Echo_On_Socket(fd, raw, dst, packetSize, timeoutMs, &message);
            }
            case Icmp_Means::Ping_Program: {
                const QString program = program_.isEmpty() ? Find_Ping() : program_;
                if (program.isEmpty()) {
                    tried << QStringLiteral("no ping program found");
                    continue;
                }
                bool started = false;
                const Reply reply =
                    Echo_By_Program(program, dst, packetSize, timeoutMs, &started, &message);
                if (!started) {
                    tried << message;
                    continue;
                }
                return reply;
            }
            }
        }
        if (tried.isEmpty()) tried << QStringLiteral("no way of sending configured");
        message = QStringLiteral("The echo request cannot be sent (%1)").arg(tried.join(u"; "));
        return Reply::Error;
    }

private:
    QList<Icmp_Means> means_;
    QString program_;
};

std::mutex Pinger_Mutex;
std::shared_ptr<TIcmp_Pinger> &Slot() {
    static std::shared_ptr<TIcmp_Pinger> pinger;
    return pinger;
}

} // namespace

std::unique_ptr<TIcmp_Pinger> Make_System_Pinger(const QList<Icmp_Means> &means,
                                                 const QString &pingProgram) {
    return std::make_unique<TSystem_Pinger>(means, pingProgram);
}

std::shared_ptr<TIcmp_Pinger> Shared_Pinger() {
    std::lock_guard<std::mutex> lock(Pinger_Mutex);
    if (!Slot())
        Slot() = Make_System_Pinger(
            {Icmp_Means::Datagram_Socket, Icmp_Means::Raw_Socket, Icmp_Means::Ping_Program});
    return Slot();
}

TIcmp_Pinger &Current_Pinger() {
    return *Shared_Pinger(); // the slot keeps it until another is installed
}

void Set_Pinger(std::unique_ptr<TIcmp_Pinger> pinger) {
    std::lock_guard<std::mutex> lock(Pinger_Mutex);
    Slot() = std::move(pinger);
}

#include "bacnet/Client.h"

#include <QSet>
#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Bacnet {

namespace {

qint64 Now_Ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int Pump_Interval_Ms = 10;
constexpr int Min_Try_Ms = 150;

bool Parse_Dotted(const QString &text, quint32 *address) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    quint32 v = 0;
    for (const QString &p : parts) {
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

QJsonObject Identity_Record(const TIdentity &id) {
    QJsonObject record{{QStringLiteral("address"), id.Address},
                       {QStringLiteral("port"), int(id.Port)},
                       {QStringLiteral("device_instance"), qint64(id.Device_Instance)},
                       {QStringLiteral("vendor_id"), qint64(id.Vendor_Id)}};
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
            *error = QStringLiteral("\"%1\" is not a range (A.B.C.D-E.F.G.H or A.B.C.D/N)").arg(text);
            return false;
        }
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

TClient::TClient(quint16 localPort) {
    Socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Socket < 0) {
        Error_Text = QString::fromLocal8Bit(strerror(errno));
        return;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    // No SO_REUSEADDR: a BACnet program already on the port keeps it to itself.
    if (localPort != 0 && ::bind(Socket, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0) {
        Bound_Wanted_Port = true;
    } else {
        local.sin_port = 0;
        if (::bind(Socket, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            Error_Text = QString::fromLocal8Bit(strerror(errno));
            ::close(Socket);
            Socket = -1;
            return;
        }
    }
    socklen_t len = sizeof local;
    if (::getsockname(Socket, reinterpret_cast<sockaddr *>(&local), &len) == 0)
        Port_In_Use = ntohs(local.sin_port);
    Invoke = quint8(Now_Ms() & 0xFF);
}

TClient::~TClient() {
    if (Socket >= 0) ::close(Socket);
}

bool TClient::Send(quint32 address, quint16 port, const QByteArray &frame) {
    if (Socket < 0 || !Is_Unicast(address)) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    // SO_BROADCAST is never set, so the system refuses a subnet broadcast address.
    return ::sendto(Socket, frame.constData(), size_t(frame.size()), 0,
                    reinterpret_cast<sockaddr *>(&to), sizeof to) == frame.size();
}

bool TClient::Receive_Any(qint64 until, quint32 *from, quint16 *fromPort, QByteArray *datagram) {
    char buffer[Max_Datagram + 1];
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        // MSG_TRUNC returns the datagram's real length, so an oversized one is seen
        // as such and dropped.
        const ssize_t n = ::recvfrom(Socket, buffer, sizeof buffer, MSG_TRUNC,
                                     reinterpret_cast<sockaddr *>(&peer), &len);
        if (n >= 0) {
            if (n > Max_Datagram || peer.sin_family != AF_INET) continue;
            *from = ntohl(peer.sin_addr.s_addr);
            *fromPort = ntohs(peer.sin_port);
            *datagram = QByteArray(buffer, int(n));
            return true;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // An ICMP port unreachable from an earlier send: keep listening.
            if (errno != ECONNREFUSED) return false;
        }
        const qint64 left = until - Now_Ms();
        if (left <= 0) return false;
        pollfd p{Socket, POLLIN, 0};
        ::poll(&p, 1, int(qMin<qint64>(left, Pump_Interval_Ms)));
        if (Pump) Pump();
    }
}

bool TClient::Receive_From(quint32 address, quint16 port, qint64 until, QByteArray *datagram) {
    quint32 from = 0;
    quint16 fromPort = 0;
    while (Receive_Any(until, &from, &fromPort, datagram))
        if (from == address && fromPort == port) return true;
    return false;
}

bool TClient::Ask(quint32 address, quint16 port, const QByteArray &frame, qint64 deadline,
                  int perTryMs, const std::function<bool(const TMessage &)> &accept,
                  TMessage *reply) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const qint64 now = Now_Ms();
        if (now >= deadline) return false;
        if (!Send(address, port, frame)) return false;
        const qint64 until = qMin(deadline, now + perTryMs);
        QByteArray datagram;
        while (Receive_From(address, port, until, &datagram)) {
            const TMessage m = Decode(datagram);
            if (accept(m)) {
                *reply = m;
                return true;
            }
        }
    }
    return false;
}

bool TClient::Identify(const QString &address, quint16 port, int budgetMs, Identify_Depth depth,
                       TIdentity *identity, QString *error) {
    const qint64 start = Now_Ms();
    *identity = TIdentity();
    quint32 a = 0;
    if (!Parse_Unicast_Address(address, &a, error)) return false;
    if (Socket < 0) {
        *error = QStringLiteral("no UDP socket: %1").arg(Error_Text);
        return false;
    }
    const qint64 deadline = start + budgetMs;
    const int perTry = qMax(Min_Try_Ms, budgetMs / 6);
    TMessage iAm;
    const bool answered = Ask(
        a, port, Encode_Who_Is(), deadline, perTry,
        [](const TMessage &m) {
            return m.Type == TMessage::Kind::I_Am && !m.From_Remote_Network;
        },
        &iAm);
    if (!answered) {
        *error = QStringLiteral("no BACnet answer from %1 port %2 within %3 ms")
                     .arg(Dotted_Address(a))
                     .arg(port)
                     .arg(Now_Ms() - start);
        return false;
    }
    identity->Address = Dotted_Address(a);
    identity->Port = port;
    identity->Device_Instance = iAm.Instance;
    identity->Vendor_Id = iAm.Vendor_Id;
    identity->Max_Apdu = iAm.Max_Apdu;
    identity->Segmentation = iAm.Segmentation;
    Complete_Identity(a, port, int(deadline - Now_Ms()), depth, identity);
    identity->Elapsed_Ms = Now_Ms() - start;
    return true;
}

void TClient::Complete_Identity(quint32 address, quint16 port, int budgetMs, Identify_Depth depth,
                                TIdentity *identity) {
    const qint64 start = Now_Ms();
    const qint64 deadline = start + qMax(0, budgetMs);
    const int perTry = qMax(Min_Try_Ms, budgetMs / 6);
    identity->Address = Dotted_Address(address);
    identity->Port = port;

    struct TWanted {
        Property Id;
        std::optional<QString> *Field;
    };
    QList<TWanted> wanted{{Property::Object_Name, &identity->Device_Name}};
    if (depth == Identify_Depth::Full)
        wanted += {{Property::Vendor_Name, &identity->Vendor_Name},
                   {Property::Model_Name, &identity->Model_Name},
                   {Property::Firmware_Revision, &identity->Firmware_Revision},
                   {Property::Application_Software_Version,
                    &identity->Application_Software_Version}};
    const quint32 instance = identity->Device_Instance;
    for (const TWanted &w : wanted) {
        const quint8 invoke = Next_Invoke_Id();
        TMessage reply;
        const bool got = Ask(
            address, port, Encode_Read_Property(invoke, instance, w.Id), deadline, perTry,
            [&](const TMessage &m) {
                if (m.Invoke_Id != invoke || m.From_Remote_Network) return false;
                if (m.Type == TMessage::Kind::Read_Property_Ack)
                    return m.Instance == instance && m.Property_Id == quint32(w.Id);
                return m.Type == TMessage::Kind::Error || m.Type == TMessage::Kind::Reject ||
                       m.Type == TMessage::Kind::Abort;
            },
            &reply);
        // A refusal or a value that is no text leaves the property absent.
        if (got && reply.Type == TMessage::Kind::Read_Property_Ack && reply.Value_Is_Text)
            *w.Field = reply.Value_Text;
    }
    if (depth == Identify_Depth::Full) {
        TMessage reply;
        if (Ask(
                address, port, Encode_Who_Is_Router_To_Network(), deadline, perTry,
                [](const TMessage &m) {
                    return m.Type == TMessage::Kind::I_Am_Router && !m.From_Remote_Network;
                },
                &reply))
            identity->Networks = reply.Networks;
    }
}

QList<TAnswer> TClient::Who_Is_Each(const QList<quint32> &addresses, quint16 port, int perSecond,
                                    int windowMs) {
    QList<TAnswer> answers;
    if (Socket < 0) return answers;
    const QSet<quint32> asked(addresses.cbegin(), addresses.cend());
    QSet<quint32> heard;
    const QByteArray whoIs = Encode_Who_Is();
    const int intervalMs = qMax(1, 1000 / qMax(1, perSecond));
    auto listen = [&](qint64 until) {
        quint32 from = 0;
        quint16 fromPort = 0;
        QByteArray datagram;
        while (Receive_Any(until, &from, &fromPort, &datagram)) {
            if (fromPort != port || !asked.contains(from) || heard.contains(from)) continue;
            const TMessage m = Decode(datagram);
            if (m.Type != TMessage::Kind::I_Am || m.From_Remote_Network) continue;
            heard.insert(from);
            answers.append({from, m.Instance, m.Max_Apdu, m.Segmentation, m.Vendor_Id});
        }
    };
    qint64 next = Now_Ms();
    for (quint32 a : addresses) {
        listen(next);
        Send(a, port, whoIs);
        next += intervalMs;
    }
    listen(Now_Ms() + windowMs);
    std::sort(answers.begin(), answers.end(),
              [](const TAnswer &x, const TAnswer &y) { return x.Address < y.Address; });
    return answers;
}

} // namespace Bacnet

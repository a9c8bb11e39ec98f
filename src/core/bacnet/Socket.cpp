// The client's UDP sockets: the one it sends from, and the listeners that hear
// broadcasts beside another program holding the BACnet port.
#include "bacnet/Socket.h"

#include "bacnet/Address.h"
#include "bacnet/Bvll.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Bacnet {

namespace {

// A socket on `address`:`port` that shares the port with other programs.
int Open_Shared(quint32 address, quint16 port, QString *error) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return -1;
    }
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
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
            !i->ifa_broadaddr)
            continue;
        const quint32 b =
            ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_broadaddr)->sin_addr.s_addr);
        if (b && !list.contains(b)) list.append(b);
    }
    ::freeifaddrs(all);
    return list;
}

} // namespace

TSocket::TSocket(quint16 localPort) {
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
        const int one = 1;
        ::setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        Bound_Wanted_Port = true;
    } else {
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
    socklen_t len = sizeof local;
    if (::getsockname(Socket, reinterpret_cast<sockaddr *>(&local), &len) == 0)
        Port_In_Use = ntohs(local.sin_port);
}

TSocket::~TSocket() {
    if (Socket >= 0) ::close(Socket);
    for (int s : Listeners)
        ::close(s);
}

bool TSocket::Send(quint32 to, quint16 port, const QByteArray &frame) {
    if (Socket < 0 || !Is_Unicast(to)) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(to);
    address.sin_port = htons(port);
    // SO_BROADCAST is never set, so the system refuses a subnet broadcast address.
    return ::sendto(Socket, frame.constData(), size_t(frame.size()), 0,
                    reinterpret_cast<sockaddr *>(&address), sizeof address) == frame.size();
}

void TSocket::Drain(int socket, const Receive_Function &receive) {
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
        if (n > Max_Datagram || peer.sin_family != AF_INET) continue;
        receive(QByteArray(buffer, int(n)), ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port));
    }
}

bool TSocket::Wait(int waitMs, const Receive_Function &receive) {
    QList<pollfd> fds{{Socket, POLLIN, 0}};
    for (int s : Listeners)
        fds.append({s, POLLIN, 0});
    if (::poll(fds.data(), nfds_t(fds.size()), waitMs) <= 0) return false;
    for (const pollfd &p : fds)
        if (p.revents & POLLIN) Drain(p.fd, receive);
    return true;
}

} // namespace Bacnet

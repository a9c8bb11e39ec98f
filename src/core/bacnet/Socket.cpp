// The client's UDP sockets: the one it sends from, and the listeners that hear
// broadcasts beside another program holding the BACnet port.
#include "bacnet/Socket.h"

#include "bacnet/Address.h"
#include "bacnet/Bvll.h"

#include <QtGlobal>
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

// A real broadcast address of the interface: never its own address, and none
// on a /31, a /32 or a point-to-point link.
bool Has_Broadcast(const TInterface &i) {
    return i.Broadcast != 0 && i.Broadcast != i.Address && !i.Point_To_Point &&
           i.Prefix_Length <= 30;
}

bool Blocked(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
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
        Broadcast_Addresses(); // only its notes: this socket hears every broadcast there is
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
                if (s < 0) continue;
                Listeners.append(s);
                Listening_On.append(b);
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
    // The address each datagram was sent to tells a broadcast from a unicast.
    const int one = 1;
    ::setsockopt(Socket, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    // Room for a survey's Who-Is queued behind addresses whose ARP is pending.
    const int buffer = 1 << 20;
    ::setsockopt(Socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
}

QList<TInterface> TSocket::Interfaces() {
    QList<TInterface> list;
    ifaddrs *all = nullptr;
    if (::getifaddrs(&all) != 0) return list;
    for (ifaddrs *i = all; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        TInterface one;
        one.Name = QString::fromLocal8Bit(i->ifa_name);
        one.Address = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
        const quint32 mask =
            i->ifa_netmask
                ? ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr)
                : 0xFFFFFFFF;
        one.Prefix_Length = qPopulationCount(mask);
        one.Point_To_Point = i->ifa_flags & IFF_POINTOPOINT;
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr)
            one.Broadcast =
                ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_broadaddr)->sin_addr.s_addr);
        one.Loopback = i->ifa_flags & IFF_LOOPBACK;
        list.append(one);
    }
    ::freeifaddrs(all);
    return list;
}

QList<quint32> TSocket::Broadcast_Addresses() {
    QList<quint32> list{0xFFFFFFFF};
    Broadcast_Notes.clear();
    for (const TInterface &i : Interfaces()) {
        if (Has_Broadcast(i)) {
            if (!list.contains(i.Broadcast)) list.append(i.Broadcast);
        } else if (!i.Loopback) {
            Broadcast_Notes << QStringLiteral("%1 %2/%3 has no broadcast address (a /31, /32 or "
                                              "point-to-point link has none): broadcasts on it "
                                              "to its subnet are not heard")
                                   .arg(i.Name, Dotted_Address(i.Address))
                                   .arg(i.Prefix_Length);
        }
    }
    return list;
}

bool TSocket::On_Local_Subnet(quint32 address) const {
    for (const TInterface &i : Interfaces()) {
        const quint32 mask = i.Prefix_Length == 0 ? 0 : ~quint32(0) << (32 - i.Prefix_Length);
        if ((address & mask) == (i.Address & mask)) return true;
    }
    return false;
}

bool TSocket::Local_Address_Toward(quint32 address, quint16 port, quint32 *local) const {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr *>(&mine), &len) == 0;
    ::close(s);
    if (ok) *local = ntohl(mine.sin_addr.s_addr);
    return ok;
}

TSocket::~TSocket() {
    if (Socket >= 0) ::close(Socket);
    for (int s : Listeners)
        ::close(s);
}

int TSocket::Send(quint32 to, quint16 port, const QByteArray &frame) {
    if (Socket < 0) return EBADF;
    if (!Is_Unicast(to)) return EACCES;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(to);
    address.sin_port = htons(port);
    // SO_BROADCAST is never set, so the system refuses a subnet broadcast address.
    for (;;) {
        const ssize_t n = ::sendto(Socket, frame.constData(), size_t(frame.size()), 0,
                                   reinterpret_cast<sockaddr *>(&address), sizeof address);
        if (n == frame.size()) return 0;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? errno : EMSGSIZE;
    }
}

bool TSocket::Is_Blocked(int error) {
    return Blocked(error);
}

int TSocket::Drain(int socket, bool listener, int budget, const Receive_Function &receive) {
    char buffer[Max_Datagram + 1];
    char control[CMSG_SPACE(sizeof(in_pktinfo))];
    int read = 0;
    // At most `budget` datagrams: a flood cannot keep the caller from its deadline.
    while (read < budget) {
        sockaddr_in peer{};
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &peer;
        message.msg_namelen = sizeof peer;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_TRUNC returns the datagram's real length, so an oversized one is seen
        // as such and dropped.
        const ssize_t n = ::recvmsg(socket, &message, MSG_TRUNC);
        if (n < 0) {
            // An ICMP port unreachable from an earlier send: keep listening.
            if (errno == ECONNREFUSED || errno == EINTR) continue;
            break;
        }
        ++read;
        if (n > Max_Datagram || peer.sin_family != AF_INET) continue;
        TDatagram d;
        d.From = ntohl(peer.sin_addr.s_addr);
        d.From_Port = ntohs(peer.sin_port);
        d.Broadcast = listener;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c && !listener; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            // Sent to an address that is not one of this machine's own.
            d.Broadcast = (ntohl(info.ipi_addr.s_addr) >> 28) == 0xE ||
                          ntohl(info.ipi_addr.s_addr) == 0xFFFFFFFF ||
                          Listening_On.contains(ntohl(info.ipi_addr.s_addr)) ||
                          Is_Interface_Broadcast(ntohl(info.ipi_addr.s_addr));
        }
        d.Data = QByteArray(buffer, int(n));
        receive(d);
    }
    return read;
}

bool TSocket::Is_Interface_Broadcast(quint32 address) {
    if (Local_Subnets.isEmpty())
        for (const TInterface &i : Interfaces())
            if (i.Prefix_Length <= 30) Local_Subnets.append({i.Address, i.Prefix_Length});
    // A subnet's all-ones host part (lo's 127.255.255.255 too, which no
    // interface names as its broadcast address).
    for (const auto &[own, prefix] : std::as_const(Local_Subnets)) {
        const quint32 host = prefix == 0 ? ~quint32(0) : ~(~quint32(0) << (32 - prefix));
        if ((address & ~host) == (own & ~host) && (address & host) == host) return true;
    }
    return false;
}

bool TSocket::Wait(int waitMs, const Receive_Function &receive, bool wantWritable) {
    QList<pollfd> fds{{Socket, short(POLLIN | (wantWritable ? POLLOUT : 0)), 0}};
    for (int s : Listeners)
        fds.append({s, POLLIN, 0});
    if (::poll(fds.data(), nfds_t(fds.size()), waitMs) <= 0) return false;
    for (int i = 0; i < fds.size(); ++i)
        if (fds.at(i).revents & POLLIN) Drain(fds.at(i).fd, i > 0, Drain_Budget, receive);
    return true;
}

} // namespace Bacnet

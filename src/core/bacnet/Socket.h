// The client's UDP sockets: the one every request leaves from (on the BACnet
// port when nobody here holds it, else an ephemeral one), and the listeners on
// the broadcast addresses that hear broadcasts beside another program holding
// the port.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace Bacnet {

// An IPv4 address of one of this machine's interfaces.
struct TInterface {
    QString Name;
    quint32 Address = 0;
    int Prefix_Length = 32;
    quint32 Broadcast = 0; // as the interface has it set; 0 when none
    bool Point_To_Point = false;
    bool Loopback = false;
};

// One datagram as read.
struct TDatagram {
    QByteArray Data;
    quint32 From = 0;
    quint16 From_Port = 0;
    bool Broadcast = false; // it was sent to a broadcast (or multicast) address
};

class TSocket {
public:
    // Opens a UDP socket on the BACnet port `localPort` when nobody here uses it
    // (shared from then on: a BACnet program started meanwhile can bind it too).
    // When another program holds it, requests leave from an ephemeral port and the
    // broadcasts that reach this machine on `localPort` are heard beside that
    // program, on sockets bound to the real broadcast addresses (never an
    // interface's own address) that share the port and take nothing sent to it alone.
    explicit TSocket(quint16 localPort);
    ~TSocket();
    TSocket(const TSocket &) = delete;
    TSocket &operator=(const TSocket &) = delete;

    bool Is_Open() const { return Socket >= 0; }

    // One datagram to a unicast address: 0 when it went out whole, else the
    // system's error (EAGAIN, ENOBUFS: no room now, see Is_Blocked; EACCES: a
    // broadcast address).
    int Send(quint32 address, quint16 port, const QByteArray &frame);
    static bool Is_Blocked(int error);
    using Receive_Function = std::function<void(const TDatagram &datagram)>;
    // Waits up to waitMs for datagrams on any socket (and, when wantWritable,
    // for room to send) and reads those there are, at most Drain_Budget a
    // socket; false when nothing came.
    bool Wait(int waitMs, const Receive_Function &receive, bool wantWritable = false);
    static constexpr int Drain_Budget = 256;

    // This machine's IPv4 interfaces that are up.
    static QList<TInterface> Interfaces();
    // Whether `address` lies on a subnet of one of them.
    bool On_Local_Subnet(quint32 address) const;
    // The address of this machine that packets to address:port leave from.
    bool Local_Address_Toward(quint32 address, quint16 port, quint32 *local) const;

    int Socket = -1;
    QList<int> Listeners;
    QList<quint32> Listening_On; // the broadcast address of each listener
    QStringList Broadcast_Notes; // interfaces whose broadcasts are not heard, and why
    bool Bound_Wanted_Port = false;
    quint16 Port_In_Use = 0;
    QString Error_Text;
    QString Broadcast_Problem;

private:
    // The broadcast addresses a reply may come to: the limited one and each
    // interface's real one (notes for the interfaces that have none).
    QList<quint32> Broadcast_Addresses();
    bool Is_Interface_Broadcast(quint32 address);
    int Drain(int socket, bool listener, int budget, const Receive_Function &receive);
    QList<std::pair<quint32, int>> Local_Subnets; // address and prefix of each interface
};

} // namespace Bacnet

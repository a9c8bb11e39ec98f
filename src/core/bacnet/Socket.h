// The client's UDP sockets: the one every request leaves from (on the BACnet
// port when nobody here holds it, else an ephemeral one), and the listeners on
// the broadcast addresses that hear broadcasts beside another program holding
// the port.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace Bacnet {

class TSocket {
public:
    // Opens a UDP socket on the BACnet port `localPort` when nobody here uses it
    // (shared from then on: a BACnet program started meanwhile can bind it too).
    // When another program holds it, requests leave from an ephemeral port and the
    // broadcasts that reach this machine on `localPort` are heard beside that
    // program, on sockets that share the port and take nothing sent to it alone.
    explicit TSocket(quint16 localPort);
    ~TSocket();
    TSocket(const TSocket &) = delete;
    TSocket &operator=(const TSocket &) = delete;

    bool Is_Open() const { return Socket >= 0; }

    // One datagram to a unicast address; false when it did not go out whole.
    bool Send(quint32 address, quint16 port, const QByteArray &frame);
    // Each datagram read, with the address and port it came from.
    using Receive_Function =
        std::function<void(const QByteArray &datagram, quint32 from, quint16 fromPort)>;
    // Waits up to waitMs for datagrams on any socket and reads every one there
    // is; false when none came.
    bool Wait(int waitMs, const Receive_Function &receive);

    int Socket = -1;
    QList<int> Listeners;
    bool Bound_Wanted_Port = false;
    quint16 Port_In_Use = 0;
    QString Error_Text;
    QString Broadcast_Problem;

private:
    void Drain(int socket, const Receive_Function &receive);
};

} // namespace Bacnet

// A small BACnet/IP client that asks one device at a time who it is: Who-Is,
// ReadProperty of its device object and Who-Is-Router-To-Network. Every packet is
// unicast to an address the caller gave; nothing is ever broadcast.
#pragma once

#include "bacnet/Codec.h"
#include "base/Ipv4.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace Bacnet {

// What a device told about itself. The configuration history and the tool
// serialise it; a property the device refused or never answered stays empty.
struct TIdentity {
    QString Address; // dotted IPv4
    quint16 Port = Default_Port;
    quint32 Device_Instance = 0;
    std::optional<QString> Device_Name;
    quint32 Vendor_Id = 0;
    std::optional<QString> Vendor_Name;
    std::optional<QString> Model_Name;
    std::optional<QString> Firmware_Revision;
    std::optional<QString> Application_Software_Version;
    quint32 Max_Apdu = 0;
    quint8 Segmentation = 3;
    QList<quint16> Networks; // from I-Am-Router-To-Network, in the order given
    qint64 Elapsed_Ms = 0;
};

// How much to ask.
enum class Identify_Depth {
    Name,  // Who-Is and Object_Name only (the update dialog's short question)
    Full   // the five properties and the routed networks
};

// One I-Am heard during a survey.
struct TAnswer {
    quint32 Address = 0; // IPv4, host order
    quint32 Instance = 0;
    quint32 Max_Apdu = 0;
    quint8 Segmentation = 3;
    quint32 Vendor_Id = 0;
};

class TClient {
public:
    // Opens a UDP socket on the BACnet port `localPort` when it is free (devices
    // that answer Who-Is with a local broadcast reach only that port), otherwise on
    // an ephemeral port. Sending to a broadcast address is not enabled.
    explicit TClient(quint16 localPort = Default_Port);
    ~TClient();
    TClient(const TClient &) = delete;
    TClient &operator=(const TClient &) = delete;

    bool Is_Open() const { return Socket >= 0; }
    QString Open_Error() const { return Error_Text; }
    bool Bound_To_Bacnet_Port() const { return Bound_Wanted_Port; }
    quint16 Local_Port() const { return Port_In_Use; }

    // Called about every 10 ms while a reply is awaited (the windows repaint).
    void Set_Pump(std::function<void()> pump) { Pump = std::move(pump); }

    // Asks the device at address:port within budgetMs overall: each request waits
    // up to a sixth of the budget (at least 150 ms) and is sent once more when
    // unanswered. False with *error when it never answers Who-Is (or the address is
    // no unicast IPv4 address); the identity then holds nothing.
    bool Identify(const QString &address, quint16 port, int budgetMs, Identify_Depth depth,
                  TIdentity *identity, QString *error);

    // The rest of the identity of a device that has answered Who-Is (from a
    // survey): properties and networks, within budgetMs.
    void Complete_Identity(quint32 address, quint16 port, int budgetMs, Identify_Depth depth,
                           TIdentity *identity);

    // A unicast Who-Is to each address in turn, at most perSecond packets a
    // second, then listening windowMs more; the first I-Am from each address.
    QList<TAnswer> Who_Is_Each(const QList<quint32> &addresses, quint16 port, int perSecond,
                               int windowMs);

private:
    bool Send(quint32 address, quint16 port, const QByteArray &frame);
    // Waits until `until` (monotonic ms) for a datagram from address:port; true
    // with its bytes. Datagrams from anyone else and oversized ones are dropped.
    bool Receive_From(quint32 address, quint16 port, qint64 until, QByteArray *datagram);
    bool Receive_Any(qint64 until, quint32 *from, quint16 *fromPort, QByteArray *datagram);
    // One request with one retry: waits for a reply `accept` takes.
    bool Ask(quint32 address, quint16 port, const QByteArray &frame, qint64 deadline, int perTryMs,
             const std::function<bool(const TMessage &)> &accept, TMessage *reply);
    quint8 Next_Invoke_Id() { return Invoke++; }

    int Socket = -1;
    bool Bound_Wanted_Port = false;
    quint16 Port_In_Use = 0;
    QString Error_Text;
    quint8 Invoke = 0;
    std::function<void()> Pump;
};

// A dotted IPv4 address that may be asked: not 0.0.0.0, not a multicast or the
// limited broadcast address. False with *error otherwise.
bool Parse_Unicast_Address(const QString &text, quint32 *address, QString *error);
// The base's dotted text (base/Ipv4.h), also as Bacnet::Dotted_Address.
using ::Dotted_Address;

// What a record of the update keeps of a device that answered: where it
// answered, its instance and vendor, and each text property it gave.
QJsonObject Identity_Record(const TIdentity &identity);

// A survey range: "A.B.C.D-E.F.G.H" or a CIDR block "A.B.C.D/N", at most
// maxCount addresses, in order. A CIDR block of more than two addresses leaves out
// its network and broadcast addresses. False with *error otherwise.
bool Parse_Range(const QString &text, int maxCount, QList<quint32> *addresses, QString *error);

} // namespace Bacnet

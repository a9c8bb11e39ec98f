// What ties a BACnet device to the physical box beyond its identity: the Device
// object's Serial_Number and the Ethernet MAC this PC's neighbour table holds
// for its address. verify records them, identify shows them.
#pragma once

#include "bacnet/Client.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace Bacnet {

// What a device tells of its box beyond its identity.
struct TBox_Tie {
    std::optional<QString> Serial_Number; // nullopt: none, not answered or not asked
    QString Ethernet_Mac;                 // "00:1a:2b:3c:4d:5e"; empty: not in the table, or routed
};

// Both for the device that answered as `identity`: the serial number (when
// `readSerial`) asked only of a device with a Device object, the MAC looked up
// only for one that answered directly, not from a network behind a router.
TBox_Tie Read_Box_Tie(TClient &client, const TIdentity &identity, bool readSerial);

// The Device object `instance`'s Serial_Number read from `device` (through its
// route, if it has one); nullopt when it has none (many devices of an older
// protocol revision refuse it: no finding) or did not answer.
std::optional<QString> Read_Serial_Number(TClient &client, const TTarget &device, quint32 instance);

// The box's Ethernet MAC from this PC's neighbour table (/proc/net/arp) for
// `address`, for a device asked directly (behind a router or an IP router the
// table holds the router's, or nothing); empty when the table holds none, as
// on loopback.
QString Neighbour_Mac(quint32 address);
// The Ethernet MAC the neighbour table (the text of /proc/net/arp) holds for
// `address`, lower case with ":"; empty when it holds none that is complete.
QString Neighbour_Mac(const QByteArray &table, quint32 address);

} // namespace Bacnet

// Where a BACnet/IP device is asked: a unicast IPv4 address (every packet the
// client sends goes to one), optionally with a port; a survey range; the MAC of
// a station behind a router.
#pragma once

#include "base/Ipv4.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Bacnet {

// The base's address rules (base/Ipv4.h) under the names the client's callers
// use: not 0.0.0.0, not a multicast or the limited broadcast address; a dotted
// address that may be asked, optionally followed by ":PORT" (1 to 65535).
inline bool Is_Unicast(quint32 address) {
    return Is_Unicast_Address(address);
}
inline bool Parse_Unicast_Address(const QString &text, quint32 *address, QString *error) {
    return Parse_Ipv4_Unicast(text, address, error);
}
inline bool Parse_Address_Port(const QString &text, quint32 *address, quint16 *port,
                               QString *error) {
    return Parse_Ipv4_Address_Port(text, address, port, error);
}
// "7" for a one-octet MAC (MS/TP), else hex octets joined by ":".
QString Mac_Text(const QByteArray &mac);
// A MAC as Mac_Text writes it: a number 0 to 255 or 1 to 7 hex octets with ":".
bool Parse_Mac(const QString &text, QByteArray *mac, QString *error);
// The base's dotted text (base/Ipv4.h), also as Bacnet::Dotted_Address.
using ::Dotted_Address;

// A survey range: "A.B.C.D-E.F.G.H", a CIDR block "A.B.C.D/N" or one unicast
// address "A.B.C.D", at most maxCount addresses, in order. A CIDR block of more
// than two addresses leaves out its network and broadcast addresses. False with
// *error otherwise.
bool Parse_Range(const QString &text, int maxCount, QList<quint32> *addresses, QString *error);

} // namespace Bacnet

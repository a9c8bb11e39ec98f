/*
 * Packs IPv4 octets into a number and prints either as dotted text.
 */
#include "base/Ipv4.h"

// Octets are widened first, since 192 << 24 overflows int.
quint32 Ipv4_Value(const uint8_t *octets) {
    return quint32(octets[0]) << 24 | quint32(octets[1]) << 16 | quint32(octets[2]) << 8 |
           quint32(octets[3]);
}

// The top octet needs no mask.
QString Dotted_Address(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

QString Dotted_Address(const uint8_t (&octets)[4]) {
    return Dotted_Address(Ipv4_Value(octets));
}

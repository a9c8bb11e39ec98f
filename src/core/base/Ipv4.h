// IPv4 addresses as the device record and the protocols hold them: four octets,
// the most significant first, or one number in host byte order.
#pragma once

#include <QString>
#include <cstdint>

// The number the four octets at `octets` stand for ({192, 168, 0, 10}:
// 0xC0A8000A).
quint32 Ipv4_Value(const uint8_t *octets);

// "192.168.0.10" for 0xC0A8000A.
QString Dotted_Address(quint32 address);
// "192.168.0.10" for the octets {192, 168, 0, 10}.
QString Dotted_Address(const uint8_t (&octets)[4]);

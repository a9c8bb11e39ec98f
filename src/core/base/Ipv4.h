// IPv4 addresses as the device record and the protocols hold them: four octets,
// the most significant first, or one number in host byte order; their dotted
// text, read and written here only, and the one subnet type.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

// The number the four octets at `octets` stand for ({192, 168, 0, 10}:
// 0xC0A8000A).
quint32 Ipv4_Value(const uint8_t *octets);

// "192.168.0.10" for 0xC0A8000A.
QString Dotted_Address(quint32 address);
// "192.168.0.10" for the octets {192, 168, 0, 10}.
QString Dotted_Address(const uint8_t (&octets)[4]);

// The dotted text "A.B.C.D": exactly four decimal octets of one to three digits,
// each at most 255, nothing around them (callers trim what they allow).
bool Parse_Dotted_Address(QStringView text, quint32 *address);
// Whether a device may be asked at the address: not 0.0.0.0, not the limited
// broadcast address, not multicast (224.0.0.0/4).
bool Is_Unicast_Address(quint32 address);
// A dotted address (blanks around it allowed) that is a unicast address. False
// with *error saying which of the two it is not.
bool Parse_Ipv4_Unicast(QStringView text, quint32 *address, QString *error);
// The same, optionally followed by ":PORT" (1 to 65535), which then sets *port.
bool Parse_Ipv4_Address_Port(QStringView text, quint32 *address, quint16 *port, QString *error);

// An IP subnet: its network address and its mask (a mask need not be contiguous:
// a device's record may carry any four octets).
struct TIpv4_Subnet {
    quint32 Network = 0; // host bits zero
    quint32 Mask = 0xFFFFFFFFu;

    TIpv4_Subnet() = default;
    TIpv4_Subnet(quint32 network, quint32 mask) : Network(network), Mask(mask) {}
    // A prefix length is not a mask: Of_Prefix says which one is meant.
    TIpv4_Subnet(quint32 network, int prefix) = delete;
    // The subnet of `prefix` (0 to 32) leading bits holding `address` (host bits cleared).
    static TIpv4_Subnet Of_Prefix(quint32 address, int prefix);
    // The subnet holding `address` under `mask`.
    static TIpv4_Subnet Of_Address(quint32 address, quint32 mask) { return {address & mask, mask}; }

    // The prefix length of a contiguous mask, or -1.
    int Prefix() const;
    bool Contains(quint32 address) const { return (address & Mask) == Network; }
    bool Overlaps(const TIpv4_Subnet &o) const {
        const quint32 common = Mask & o.Mask;
        return (Network & common) == (o.Network & common);
    }
    bool operator==(const TIpv4_Subnet &o) const { return Network == o.Network && Mask == o.Mask; }
    bool operator<(const TIpv4_Subnet &o) const {
        return Network != o.Network ? Network < o.Network : Mask < o.Mask;
    }
    // "10.1.0.0/22"; "10.1.0.0 mask 255.0.255.0" for a mask that is not contiguous.
    QString Text() const;
};

// "ADDRESS/PREFIX" such as "10.1.0.0/22": a dotted address with no host bit set
// and a prefix length 1 to 32, nothing around it. False with *why (a phrase
// following the quoted text: "has no prefix length from 1 to 32") otherwise.
bool Parse_Ipv4_Subnet(QStringView text, TIpv4_Subnet *subnet, QString *why);

// IPv4 addresses: the dotted text both ways, unicast checks and subnets.
#include "base/Ipv4.h"

#include <QStringList>

// Each octet is widened before its shift: a plain uint8_t promotes to signed int, which 192 << 24
// would overflow.
quint32 Ipv4_Value(const uint8_t *octets) {
    return quint32(octets[0]) << 24 | quint32(octets[1]) << 16 | quint32(octets[2]) << 8 |
           quint32(octets[3]);
}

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

namespace {

// A decimal field of one to three digits at most `max`.
bool Small_Number(QStringView field, uint max, uint *value) {
    if (field.isEmpty() || field.size() > 3) return false;
    uint v = 0;
    for (QChar c : field) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + uint(c.unicode() - u'0');
    }
    *value = v;
    return v <= max;
}

} // namespace

bool Parse_Dotted_Address(QStringView text, quint32 *address) {
    quint32 v = 0;
    int octets = 0;
    // `octets` counts the fields finished before the current one. The break skips the increment,
    // so four fields end the loop with 3, while "10.1" ends with 1 and is refused.
    for (QStringView rest = text;; ++octets) {
        const qsizetype dot = rest.indexOf(u'.');
        uint octet = 0;
        // A fifth field stops here, before its shift would push the first octet out of `v`.
        if (octets == 4 || !Small_Number(dot < 0 ? rest : rest.first(dot), 255, &octet))
            return false;
        v = v << 8 | octet;
        if (dot < 0) break;
        rest = rest.sliced(dot + 1);
    }
    if (octets != 3) return false;
    if (address) *address = v;
    return true;
}

bool Is_Unicast_Address(quint32 a) {
    return a != 0 && a != 0xFFFFFFFF && (a >> 28) != 0xE;
}

bool Parse_Ipv4_Unicast(QStringView text, quint32 *address, QString *error) {
    quint32 a = 0;
    if (!Parse_Dotted_Address(text.trimmed(), &a)) {
        if (error) *error = QStringLiteral("\"%1\" is not a dotted IPv4 address").arg(text);
        return false;
    }
    if (!Is_Unicast_Address(a)) {
        if (error) *error = QStringLiteral("%1 is not a unicast address").arg(Dotted_Address(a));
        return false;
    }
    if (address) *address = a;
    return true;
}

bool Parse_Ipv4_Address_Port(QStringView text, quint32 *address, quint16 *port, QString *error) {
    const QStringView t = text.trimmed();
    const qsizetype colon = t.indexOf(u':');
    // Without a colon *port stays untouched, so the caller can preset a default.
    if (colon < 0) return Parse_Ipv4_Unicast(t, address, error);
    bool ok = false;
    const uint n = t.sliced(colon + 1).toUInt(&ok);
    if (!ok || n < 1 || n > 65535) {
        if (error)
            *error = QStringLiteral("\"%1\": the port after \":\" is a number from 1 to 65535")
                         .arg(text);
        return false;
    }
    // *port is set only after the address has passed, so a failure changes neither output.
    if (!Parse_Ipv4_Unicast(t.first(colon), address, error)) return false;
    if (port) *port = quint16(n);
    return true;
}

TIpv4_Subnet TIpv4_Subnet::Of_Prefix(quint32 address, int prefix) {
    // Shifting 32 bits by 32 is undefined, so prefix 0 gets its mask directly. Prefix 22 shifts by
    // 10, giving 0xFFFFFC00.
    const quint32 mask = prefix <= 0 ? 0 : ~quint32(0) << (32 - qMin(prefix, 32));
    return {address & mask, mask};
}

int TIpv4_Subnet::Prefix() const {
    const quint32 hosts = ~Mask;
    if ((hosts & (hosts + 1)) != 0) return -1;
    int prefix = 0;
    for (quint32 m = Mask; m & 0x80000000u; m <<= 1)
        ++prefix;
    return prefix;
}

QString TIpv4_Subnet::Text() const {
    const int prefix = Prefix();
    if (prefix < 0)
        return QStringLiteral("%1 mask %2").arg(Dotted_Address(Network), Dotted_Address(Mask));
    return QStringLiteral("%1/%2").arg(Dotted_Address(Network)).arg(prefix);
}

bool Parse_Ipv4_Subnet(QStringView text, TIpv4_Subnet *subnet, QString *why) {
    auto fail = [why](const QString &what) {
        if (why) *why = what;
        return false;
    };
    const qsizetype slash = text.indexOf(u'/');
    quint32 address = 0;
    if (slash < 0 || text.indexOf(u'/', slash + 1) >= 0 ||
        !Parse_Dotted_Address(text.first(slash), &address))
        return fail(QStringLiteral("is not a subnet ADDRESS/PREFIX such as 10.1.0.0/22"));
    uint prefix = 0;
    // Prefix 0 is refused here although Of_Prefix accepts it.
    if (!Small_Number(text.sliced(slash + 1), 32, &prefix) || prefix < 1)
        return fail(QStringLiteral("has no prefix length from 1 to 32"));
    const TIpv4_Subnet result = TIpv4_Subnet::Of_Prefix(address, int(prefix));
    if (result.Network != address)
        return fail(QStringLiteral("has host bits set: the subnet is %1").arg(result.Text()));
    if (subnet) *subnet = result;
    return true;
}

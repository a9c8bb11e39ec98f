// Where a BACnet/IP device is asked: a unicast address, with a port, a survey
// range, a MAC behind a router.
#include "bacnet/Address.h"

#include "bacnet/Npdu.h"

#include <QStringList>

namespace Bacnet {

// Turns addresses into text and back: MACs in both directions, and survey ranges into lists of
// single addresses. Both parsers trim the text first and, when they refuse it, return false with a
// message in *error that quotes the caller's text. A MAC of one octet is written in decimal and a
// longer one in hex, and the parser tries the two forms in that order, so a MAC that is written
// out reads back the same.
QString Mac_Text(const QByteArray &mac) {
    if (mac.size() == 1) return QString::number(quint8(mac.at(0)));
    return QString::fromLatin1(mac.toHex(':'));
}

bool Parse_Mac(const QString &text, QByteArray *mac, QString *error) {
    const QString t = text.trimmed();
    bool ok = false;
    // Decimal goes first: "10" is the octet 0x0A, not 0x10. "256" fails here and, having no colon,
    // below too.
    const uint n = t.toUInt(&ok, 10);
    if (ok && n <= 255) {
        *mac = QByteArray(1, char(n));
        return true;
    }
    const QStringList parts = t.split(QLatin1Char(':'));
    QByteArray bytes;
    for (const QString &p : parts) {
        const uint b = p.toUInt(&ok, 16);
        // Stopping early leaves fewer octets than parts, which the size comparison below turns
        // into the error.
        if (!ok || p.size() > 2 || b > 255) break;
        bytes.append(char(b));
    }
    if (parts.size() < 2 || bytes.size() != parts.size() || bytes.size() > Max_Mac_Length) {
        *error = QStringLiteral("\"%1\" is no MAC address (a number from 0 to 255, or 2 to 7 hex "
                                "octets joined by \":\")")
                     .arg(text);
        return false;
    }
    *mac = bytes;
    return true;
}

bool Parse_Range(const QString &text, int maxCount, QList<quint32> *addresses, QString *error) {
    quint32 first = 0, last = 0;
    const QString t = text.trimmed();
    if (t.contains(QLatin1Char('/'))) {
        quint32 base = 0;
        bool ok = false;
        const int bits = t.section(QLatin1Char('/'), 1).toInt(&ok);
        if (!Parse_Dotted_Address(t.section(QLatin1Char('/'), 0, 0).trimmed(), &base) || !ok ||
            bits < 0 || bits > 32) {
            *error = QStringLiteral("\"%1\" is not a CIDR block (A.B.C.D/N)").arg(text);
            return false;
        }
        // Needs 64 bits, as /0 holds 2^32 addresses. The limit applies to the whole block, so a
        // /24 needs a maxCount of 256 although it yields 254.
        const quint64 size = quint64(1) << (32 - bits);
        if (size > quint64(maxCount)) {
            *error = QStringLiteral("%1 holds %2 addresses; at most %3 are surveyed")
                         .arg(text)
                         .arg(size)
                         .arg(maxCount);
            return false;
        }
        const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
        first = base & mask;
        last = first + quint32(size - 1);
        // The block's own network and broadcast addresses are not asked.
        if (size > 2) {
            ++first;
            --last;
        }
    } else if (!t.contains(QLatin1Char('-'))) {
        QString why;
        if (!Parse_Unicast_Address(t, &first, &why)) {
            *error = QStringLiteral("\"%1\" is not a range or an address (A.B.C.D-E.F.G.H, "
                                    "A.B.C.D/N or A.B.C.D): %2")
                         .arg(text, why);
            return false;
        }
        last = first;
    } else {
        const QStringList ends = t.split(QLatin1Char('-'));
        if (ends.size() != 2 || !Parse_Dotted_Address(ends.at(0).trimmed(), &first) ||
            !Parse_Dotted_Address(ends.at(1).trimmed(), &last)) {
            *error =
                QStringLiteral("\"%1\" is not a range (A.B.C.D-E.F.G.H or A.B.C.D/N)").arg(text);
            return false;
        }
        if (last < first) {
            *error = QStringLiteral("%1: the range ends before it begins").arg(text);
            return false;
        }
        if (quint64(last) - first + 1 > quint64(maxCount)) {
            *error = QStringLiteral("%1 holds %2 addresses; at most %3 are surveyed")
                         .arg(text)
                         .arg(quint64(last) - first + 1)
                         .arg(maxCount);
            return false;
        }
    }
    addresses->clear();
    for (quint64 a = first; a <= last; ++a)
        if (Is_Unicast_Address(quint32(a))) addresses->append(quint32(a));
    if (addresses->isEmpty()) {
        *error = QStringLiteral("%1 holds no unicast address").arg(text);
        return false;
    }
    return true;
}

} // namespace Bacnet

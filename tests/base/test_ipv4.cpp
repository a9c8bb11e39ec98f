// The one dotted-address parser, the unicast check and the one subnet type.
#include "base/Ipv4.h"

#include <QTest>

// Checks the address parser, the address-with-port parser and TIpv4_Subnet, mostly from tables. Qt
// Test pairs a test with the slot of the same name ending in _data and runs it once per row;
// QFETCH finds a column by its name and type, so both sides must change together. Results go into
// local variables, so no row depends on an earlier one. Error texts are compared whole, so a
// reworded message in the parser needs its row changed too.
class TestIpv4 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dotted_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("value");
        // The first octet lands in the highest byte: 192, 168, 0, 10 are C0, A8, 00, 0A.
        QTest::newRow("plain") << "192.168.0.10" << true << 0xC0A8000Au;
        QTest::newRow("zeros") << "0.0.0.0" << true << 0u;
        QTest::newRow("top") << "255.255.255.255" << true << 0xFFFFFFFFu;
        // Leading zeros do not mean octal: 010 is ten (0x0A), not eight. Three digits are the
        // limit, so 0001 is refused further down although its value would fit.
        QTest::newRow("leading zeros") << "010.001.000.001" << true << 0x0A010001u;
        QTest::newRow("octet over 255") << "10.0.0.256" << false << 0u;
        QTest::newRow("four digits") << "10.0.0.0001" << false << 0u;
        QTest::newRow("three octets") << "10.0.0" << false << 0u;
        QTest::newRow("five octets") << "10.0.0.1.2" << false << 0u;
        QTest::newRow("empty octet") << "10..0.1" << false << 0u;
        QTest::newRow("trailing dot") << "10.0.0.1." << false << 0u;
        QTest::newRow("blank around") << " 10.0.0.1" << false << 0u;
        QTest::newRow("sign") << "+10.0.0.1" << false << 0u;
        // U+0661 is the Arabic-Indic digit one. QChar::isDigit() accepts it, so a parser built on
        // that test alone would let this row through.
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("1\u0661.0.0.1") << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
    }
    void dotted() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(quint32, value);
        quint32 address = 0x12345678;
        QCOMPARE(Parse_Dotted_Address(text, &address), ok);
        if (ok) {
            QCOMPARE(address, value);
            QCOMPARE(Parse_Dotted_Address(Dotted_Address(address), &address), true);
            QCOMPARE(address, value);
        }
    }

    void unicast_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<quint16>("port");
        // Blanks around the text are accepted here, while the bare dotted parser refuses them.
        // With no port given, the result keeps the 47808 that unicast() puts in beforehand.
        QTest::newRow("address") << " 10.0.0.1 "
                                 << "" << quint16(47808);
        QTest::newRow("with port") << "10.0.0.1:47809"
                                   << "" << quint16(47809);
        QTest::newRow("port 0")
            << "10.0.0.1:0"
            << "\"10.0.0.1:0\": the port after \":\" is a number from 1 to 65535" << quint16(47808);
        // 65536 is one more than a quint16 holds and would become 0 if narrowed before the range
        // check. A refused port leaves the caller's value alone.
        QTest::newRow("port too big") << "10.0.0.1:65536"
                                      << "\"10.0.0.1:65536\": the port after \":\" is a number "
                                         "from 1 to 65535"
                                      << quint16(47808);
        QTest::newRow("zero") << "0.0.0.0"
                              << "0.0.0.0 is not a unicast address" << quint16(47808);
        QTest::newRow("broadcast") << "255.255.255.255"
                                   << "255.255.255.255 is not a unicast address" << quint16(47808);
        // The port is valid here, so the refusal is about the address, and the message names the
        // address without its port.
        QTest::newRow("multicast") << "224.0.0.1:47808"
                                   << "224.0.0.1 is not a unicast address" << quint16(47808);
        QTest::newRow("no address") << "router"
                                    << "\"router\" is not a dotted IPv4 address" << quint16(47808);
    }
    void unicast() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(quint16, port);
        quint32 address = 0;
        quint16 got = 47808;
        QString why;
        QCOMPARE(Parse_Ipv4_Address_Port(text, &address, &got, &why), error.isEmpty());
        QCOMPARE(why, error);
        QCOMPARE(got, port);
        if (error.isEmpty()) QCOMPARE(address, 0x0A000001u);
    }

    void subnet_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why"); // empty: a subnet
        QTest::addColumn<QString>("shown");
        QTest::newRow("/22") << "10.1.0.0/22"
                             << ""
                             << "10.1.0.0/22";
        QTest::newRow("/32") << "10.1.0.7/32"
                             << ""
                             << "10.1.0.7/32";
        QTest::newRow("/1") << "128.0.0.0/1"
                            << ""
                            << "128.0.0.0/1";
        QTest::newRow("host bits") << "10.1.0.1/22"
                                   << "has host bits set: the subnet is 10.1.0.0/22"
                                   << "";
        // Refused as text only: Of_Prefix(0, 0) is accepted in subnetMasks().
        QTest::newRow("prefix 0") << "0.0.0.0/0"
                                  << "has no prefix length from 1 to 32"
                                  << "";
        QTest::newRow("prefix 33") << "10.0.0.0/33"
                                   << "has no prefix length from 1 to 32"
                                   << "";
        QTest::newRow("no prefix") << "10.0.0.0"
                                   << "is not a subnet ADDRESS/PREFIX such as 10.1.0.0/22"
                                   << "";
        QTest::newRow("two slashes") << "10.0.0.0/8/8"
                                     << "is not a subnet ADDRESS/PREFIX such as 10.1.0.0/22"
                                     << "";
    }
    void subnet() {
        QFETCH(QString, text);
        QFETCH(QString, why);
        QFETCH(QString, shown);
        TIpv4_Subnet s;
        QString reason;
        QCOMPARE(Parse_Ipv4_Subnet(text, &s, &reason), why.isEmpty());
        QCOMPARE(reason, why);
        if (why.isEmpty()) QCOMPARE(s.Text(), shown);
    }

    // Masks from a device record need not be contiguous; prefixes and masks are
    // one type.
    void subnetMasks() {
        const TIpv4_Subnet a = TIpv4_Subnet::Of_Prefix(0x0A010203u, 16);
        QCOMPARE(a.Network, 0x0A010000u);
        QCOMPARE(a.Mask, 0xFFFF0000u);
        QCOMPARE(a.Prefix(), 16);
        QVERIFY(a.Contains(0x0A01FFFFu));
        QVERIFY(!a.Contains(0x0A020000u));
        // 0A010203 and FF00FF00 give 0A000200, which is 10.0.2.0. No prefix length describes such
        // a mask, hence -1 and the longer text form.
        const TIpv4_Subnet odd = TIpv4_Subnet::Of_Address(0x0A010203u, 0xFF00FF00u);
        QCOMPARE(odd.Prefix(), -1);
        QCOMPARE(odd.Text(), QStringLiteral("10.0.2.0 mask 255.0.255.0"));
        QVERIFY(a.Overlaps(TIpv4_Subnet::Of_Prefix(0x0A000000u, 8)));
        QVERIFY(!a.Overlaps(TIpv4_Subnet::Of_Prefix(0x0A020000u, 16)));
        // Shifting a 32-bit value by 32 is undefined in C++, so a mask computed by shifting needs
        // its own case for prefix 0.
        QCOMPARE(TIpv4_Subnet::Of_Prefix(0, 0).Prefix(), 0);
        // Same network, different masks: the order must go on to the mask, or a sorted container
        // would take the two for one subnet.
        QVERIFY(TIpv4_Subnet::Of_Prefix(0x0A000000u, 8) < TIpv4_Subnet::Of_Prefix(0x0A000000u, 16));
    }
};

QTEST_GUILESS_MAIN(TestIpv4)
#include "test_ipv4.moc"

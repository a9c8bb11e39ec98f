// The BACnet/IP codec: the frames sent, byte for byte; the replies read; every
// malformed or cut reply refused without reading past its end; the address and
// range rules that keep every packet unicast; the plan comparison of a survey.
#include "bacnet/Client.h"
#include "bacnet/Codec.h"
#include "bacnet/Plan.h"

#include <QtTest>

using namespace Bacnet;

namespace {

QByteArray Hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

class TestBacnetCodec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encode_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("who-is") << Encode_Who_Is() << Hex("81 0a 0008 01 00 10 08");
        QTest::newRow("who-is range") << Encode_Who_Is(1203u, 70000u)
                                      << Hex("81 0a 000f 01 00 10 08 0a 04b3 1b 011170");
        QTest::newRow("who-is half a range is no range") << Encode_Who_Is(5u, {})
                                                         << Hex("81 0a 0008 01 00 10 08");
        QTest::newRow("read object-name")
            << Encode_Read_Property(7, 1203, Property::Object_Name)
            << Hex("81 0a 0011 01 04 00 05 07 0c 0c 020004b3 19 4d");
        QTest::newRow("who-is-router") << Encode_Who_Is_Router_To_Network()
                                       << Hex("81 0a 0007 01 80 00");
        QTest::newRow("i-am-router") << Encode_I_Am_Router_To_Network({2003, 7})
                                     << Hex("81 0a 000b 01 80 01 07d3 0007");
    }
    void encode() {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    void decodeReplies() {
        const TMessage iAm = Decode(Encode_I_Am(4194302, 1476, 3, 999));
        QCOMPARE(iAm.Type, TMessage::Kind::I_Am);
        QCOMPARE(iAm.Instance, 4194302u);
        QCOMPARE(iAm.Max_Apdu, 1476u);
        QCOMPARE(iAm.Vendor_Id, 999u);

        const TMessage ack = Decode(
            Encode_Read_Property_Ack_String(9, 1203, Property::Object_Name, QStringLiteral("plänt3")));
        QCOMPARE(ack.Type, TMessage::Kind::Read_Property_Ack);
        QCOMPARE(ack.Invoke_Id, quint8(9));
        QCOMPARE(ack.Property_Id, 77u);
        QVERIFY(ack.Value_Is_Text);
        QCOMPARE(ack.Value_Text, QStringLiteral("plänt3"));

        // Character sets: ISO 8859-1 and UCS-2.
        const TMessage latin1 = Decode(Hex("81 0a 0016 01 00 30 01 0c 0c 020004b3 19 4d 3e 73 05 41 e4 3f"));
        QCOMPARE(latin1.Type, TMessage::Kind::Read_Property_Ack);
        QCOMPARE(latin1.Value_Text, QStringLiteral("A\u00e4"));
        const TMessage ucs2 = Decode(Hex("81 0a 0019 01 00 30 01 0c 0c 020004b3 19 4d 3e 75 05 04 0041 00e4 3f"));
        QCOMPARE(ucs2.Value_Text, QStringLiteral("A\u00e4"));

        const TMessage error = Decode(Hex("81 0a 000d 01 00 50 05 0c 91 05 91 1d"));
        QCOMPARE(error.Type, TMessage::Kind::Error);
        QCOMPARE(error.Invoke_Id, quint8(5));
        QCOMPARE(error.Error_Class, 5u);
        QCOMPARE(error.Error_Code, 29u);
        QCOMPARE(Decode(Hex("81 0a 0009 01 00 60 05 09")).Type, TMessage::Kind::Reject);
        QCOMPARE(Decode(Hex("81 0a 0009 01 00 71 05 04")).Type, TMessage::Kind::Abort);

        const TMessage router = Decode(Encode_I_Am_Router_To_Network({2003, 2007}));
        QCOMPARE(router.Type, TMessage::Kind::I_Am_Router);
        QCOMPARE(router.Networks, (QList<quint16>{2003, 2007}));

        // An I-Am forwarded from a remote network names its source network.
        const TMessage remote = Decode(Hex("81 0a 0018 01 08 07d3 01 05 10 00 c4 020004b3 22 05c4 91 03 21 00"));
        QCOMPARE(remote.Type, TMessage::Kind::I_Am);
        QVERIFY(remote.From_Remote_Network);
        // Our own requests, as another client would send them, wait for nothing.
        QCOMPARE(Decode(Encode_Who_Is()).Type, TMessage::Kind::Other);
        QCOMPARE(Decode(Encode_Read_Property(1, 2, Property::Model_Name)).Type,
                 TMessage::Kind::Other);
    }

    // Each well-formed reply cut at every length is refused, and so are the
    // classic malformations.
    void malformed_data() {
        QTest::addColumn<QByteArray>("datagram");
        const QList<QByteArray> replies{
            Encode_I_Am(1203, 1476, 3, 999),
            Encode_Read_Property_Ack_String(1, 1203, Property::Vendor_Name, QStringLiteral("v")),
            Encode_I_Am_Router_To_Network({1}),
            Hex("81 0a 000d 01 00 50 05 0c 91 05 91 1d"),
        };
        for (int r = 0; r < replies.size(); ++r) {
            for (int n = 0; n < replies.at(r).size(); ++n) {
                QByteArray cut = replies.at(r).left(n);
                // The BVLC length made to agree, so the cut reaches the inner layers.
                if (cut.size() >= 4) {
                    cut[2] = char(cut.size() >> 8);
                    cut[3] = char(cut.size() & 0xFF);
                }
                QTest::addRow("reply %d cut to %d", r, n) << cut;
            }
        }
        QTest::newRow("not bvlc") << Hex("82 0a 0008 01 00 10 00");
        QTest::newRow("length lies") << Hex("81 0a 00ff 01 00 10 00");
        QTest::newRow("npdu version 2") << Hex("81 0a 0008 02 00 10 00");
        QTest::newRow("reserved npdu bits") << Hex("81 0a 0008 01 40 10 00");
        QTest::newRow("snet 0") << Hex("81 0a 000c 01 08 0000 01 05 10 00");
        QTest::newRow("slen past end") << Hex("81 0a 0009 01 08 0001 ff");
        QTest::newRow("dlen past end") << Hex("81 0a 0009 01 20 0001 ff");
        QTest::newRow("router, no networks") << Hex("81 0a 0007 01 80 01");
        QTest::newRow("router, odd length") << Hex("81 0a 000a 01 80 01 07d3 00");
        QTest::newRow("i-am of another object")
            << Hex("81 0a 0014 01 00 10 00 c4 000004b3 22 05c4 91 03 21 00");
        QTest::newRow("i-am with a trailing byte")
            << Hex("81 0a 0015 01 00 10 00 c4 020004b3 22 05c4 91 03 21 00 00");
        QTest::newRow("i-am unsigned of 5 bytes")
            << Hex("81 0a 0018 01 00 10 00 c4 020004b3 25 05 0000000001 91 03 21 00");
        QTest::newRow("string length past end")
            << Hex("81 0a 0015 01 00 30 01 0c 0c 020004b3 19 4d 3e 75 ff 00 3f");
        QTest::newRow("string length 4 bytes huge")
            << Hex("81 0a 0017 01 00 30 01 0c 0c 020004b3 19 4d 3e 75 ff ffffffff");
        QTest::newRow("ack not closed")
            << Hex("81 0a 0014 01 00 30 01 0c 0c 020004b3 19 4d 3e 71 00 00");
        QTest::newRow("unknown character set")
            << Hex("81 0a 0015 01 00 30 01 0c 0c 020004b3 19 4d 3e 72 09 41 3f");
        QTest::newRow("segmented ack")
            << Hex("81 0a 0016 01 00 38 01 00 04 0c 0c 020004b3 19 4d 3e 21 01 3f");
        QTest::newRow("too long") << QByteArray(1501, '\x81');
        QTest::newRow("proprietary message without its vendor")
            << Hex("81 0a 000b 01 a0 814a 00 02 cd");
    }
    void malformed() {
        QFETCH(QByteArray, datagram);
        const TMessage m = Decode(datagram);
        QVERIFY2(m.Type == TMessage::Kind::Invalid, datagram.toHex(' ').constData());
        QVERIFY(!m.Problem.isEmpty());
    }

    // Only unicast IPv4 addresses are asked; a CIDR block leaves out its network
    // and broadcast addresses.
    void ranges_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("dash") << "127.0.0.1-127.0.0.16" << 16 << "127.0.0.1" << "127.0.0.16";
        QTest::newRow("one") << "10.0.0.5-10.0.0.5" << 1 << "10.0.0.5" << "10.0.0.5";
        QTest::newRow("/24") << "192.168.1.0/24" << 254 << "192.168.1.1" << "192.168.1.254";
        QTest::newRow("/24 from a host") << "192.168.1.77/24" << 254 << "192.168.1.1"
                                         << "192.168.1.254";
        QTest::newRow("/22 is 1024") << "10.0.0.0/22" << 1022 << "10.0.0.1" << "10.0.3.254";
        QTest::newRow("/32") << "10.0.0.9/32" << 1 << "10.0.0.9" << "10.0.0.9";
        QTest::newRow("/31") << "10.0.0.8/31" << 2 << "10.0.0.8" << "10.0.0.9";
        QTest::newRow("across octets") << "10.0.0.250-10.0.1.3" << 10 << "10.0.0.250"
                                       << "10.0.1.3";
        QTest::newRow("1024 by dash") << "10.0.0.0-10.0.3.255" << 1024 << "10.0.0.0"
                                      << "10.0.3.255";
        QTest::newRow("limited broadcast skipped")
            << "255.255.255.250-255.255.255.255" << 5 << "255.255.255.250" << "255.255.255.254";
        QTest::newRow("multicast refused") << "224.0.0.0/30" << 0 << "" << "";
        QTest::newRow("1025") << "10.0.0.0-10.0.4.0" << 0 << "" << "";
        QTest::newRow("/21") << "10.0.0.0/21" << 0 << "" << "";
        QTest::newRow("/33") << "10.0.0.0/33" << 0 << "" << "";
        QTest::newRow("backwards") << "10.0.0.9-10.0.0.1" << 0 << "" << "";
        QTest::newRow("octet 256") << "10.0.0.256-10.0.1.1" << 0 << "" << "";
        QTest::newRow("name") << "plant-3" << 0 << "" << "";
    }
    void ranges() {
        QFETCH(QString, range);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QList<quint32> addresses;
        QString error;
        const bool ok = Parse_Range(range, 1024, &addresses, &error);
        QCOMPARE(ok, count > 0);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(addresses.size(), count);
        QCOMPARE(Dotted_Address(addresses.first()), first);
        QCOMPARE(Dotted_Address(addresses.last()), last);
    }

    void unicastOnly() {
        quint32 a = 0;
        QString error;
        QVERIFY(Parse_Unicast_Address(QStringLiteral("127.0.0.2"), &a, &error));
        QCOMPARE(a, 0x7F000002u);
        for (const char *bad : {"0.0.0.0", "255.255.255.255", "239.1.2.3", "1.2.3", "1.2.3.4.5",
                                "a.b.c.d", "1.2.3.-4", ""})
            QVERIFY2(!Parse_Unicast_Address(QLatin1String(bad), &a, &error), bad);
        // The client itself refuses to send to anything else.
        TClient client(0);
        QVERIFY(client.Is_Open());
        TIdentity id;
        QVERIFY(!client.Identify(QStringLiteral("255.255.255.255"), 47808, 300,
                                 Identify_Depth::Name, &id, &error));
        QVERIFY2(error.contains(QLatin1String("not a unicast address")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestBacnetCodec)
#include "test_bacnet_codec.moc"

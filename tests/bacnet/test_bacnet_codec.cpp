// The BACnet/IP codec: the frames sent, byte for byte; the replies read; every
// malformed or cut reply refused without reading past its end; the address and
// range rules that keep every packet unicast; the plan comparison of a survey.
#include "Bacnet_Bytes.h"
#include "bacnet/Client.h"
#include "bacnet/Message.h"
#include "bacnet/Plan.h"
#include "site/Site.h"

#include <QTest>

using namespace Bacnet;

namespace {

// The configuration the survey cases compare against: router Rtr32 at
// 10.0.0.32:47808, device instance 10007, MS/TP network 2007.
TSite_Configuration Router_Rtr32() {
    // The two middle octets keep their initial value, 0, which makes the address 0x0A000020, the
    // form in which the survey tests list the addresses asked. Device_Name is left unset;
    // surveyFindings fills it in itself.
    TSite_Configuration c;
    c.Name = QStringLiteral("Rtr32");
    c.Record.IP_Address[0] = 10;
    c.Record.IP_Address[3] = 32;
    c.Record.IP_Port = 47808;
    c.Record.Device_Instance = 10007;
    c.Record.MSTP_Network = 2007;
    return c;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with a partner named _data runs once per row
// of it. QFETCH finds a column by name and type, so both must agree with addColumn. A failing
// QCOMPARE or QVERIFY leaves the slot at once, so later checks in it may rely on earlier ones.
class TestBacnetCodec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected bytes are grouped by layer: 81, the function and a two-octet length for BVLC,
    // then the NPDU version 01 with its control octet, then the message. The length counts the
    // whole frame, so the plain Who-Is is 4 + 2 + 2 = 8.
    void encode_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("who-is") << Encode_Who_Is() << Hex("81 0a 0008 01 00 10 08");
        // Numbers take as few octets as they need: 1203 is 04b3 under tag 0 with length 2 (0a),
        // 70000 is 011170 under tag 1 with length 3 (1b).
        QTest::newRow("who-is range")
            << Encode_Who_Is(1203u, 70000u) << Hex("81 0a 000f 01 00 10 08 0a 04b3 1b 011170");
        // Who-Is carries both limits or neither, so a lone lower limit yields the same eight
        // octets as no range at all.
        QTest::newRow("who-is half a range is no range")
            << Encode_Who_Is(5u, {}) << Hex("81 0a 0008 01 00 10 08");
        // Control octet 04 says that a reply is expected. The object identifier packs the type
        // into the top 10 bits and the instance into the lower 22: device is 8, so 8 << 22 plus
        // 1203 gives 020004b3. Property 4d is 77, the object name.
        QTest::newRow("read object-name") << Encode_Read_Property(7, 1203, Property::Object_Name)
                                          << Hex("81 0a 0011 01 04 00 05 07 0c 0c 020004b3 19 4d");
        // Control bit 80 marks a network layer message, so the octet after it is a message type
        // (00 asks, 01 answers) and no application data follows.
        QTest::newRow("who-is-router")
            << Encode_Who_Is_Router_To_Network() << Hex("81 0a 0007 01 80 00");
        QTest::newRow("i-am-router")
            << Encode_I_Am_Router_To_Network({2003, 7}) << Hex("81 0a 000b 01 80 01 07d3 0007");
        // An MS/TP station's MAC is a single octet, here 0c for station 12, on network 2003
        // (07d3).
        const TRoute mac12{2003, QByteArray(1, '\x0c')};
        // Control 24 is 20, destination present, plus 04, reply expected. Network, address length,
        // address and hop count ff add five octets to the unrouted read, so its length grows from
        // 0011 to 0016.
        QTest::newRow("routed read: DNET, DADR, hop count")
            << Encode_Read_Property(7, 1203, Property::Object_Name, mac12)
            << Hex("81 0a 0016 01 24 07d3 01 0c ff 00 05 07 0c 0c 020004b3 19 4d");
        // An address length of 0 means every station on network 2003. The IP packet can still go
        // to one router, which does the broadcasting on its far side.
        QTest::newRow("who-is to a whole network: DLEN 0")
            << Encode_Who_Is({}, {}, {2003, {}}) << Hex("81 0a 000c 01 20 07d3 00 ff 10 08");
        QTest::newRow("who-is to one station")
            << Encode_Who_Is({}, {}, mac12) << Hex("81 0a 000d 01 20 07d3 01 0c ff 10 08");
        // PDU type 7 with the server bit clear gives 70; a server's abort is 71, as in
        // decodeReplies. Then come the invoke id 9 and the reason 4.
        QTest::newRow("abort by the client")
            << Encode_Abort(9, 4) << Hex("81 0a 0009 01 00 70 09 04");
        // The control octet is 20, not 24 as in the routed read, because an abort awaits no reply.
        QTest::newRow("routed abort")
            << Encode_Abort(9, 4, mac12) << Hex("81 0a 000e 01 20 07d3 01 0c ff 70 09 04");
        // Control 08 announces a source instead of a destination, and a source has no hop count.
        // The instance 5012 is 1394 in the object identifier, and 01e0 is the 480 octets the
        // device accepts.
        QTest::newRow("i-am from behind a router")
            << Encode_I_Am(5012, 480, 3, 999, mac12)
            << Hex("81 0a 0019 01 08 07d3 01 0c 10 00 c4 02001394 22 01e0 91 03 22 03e7");
        // Function 04 puts the original sender's address and port (bac0 is 47808) before the NPDU,
        // and the inner frame loses its own BVLC header: 4 + 6 + 4 = 14 octets, 000e.
        QTest::newRow("forwarded") << Encode_Forwarded(Encode_Who_Is(), 0x0A000005, 47808)
                                   << Hex("81 04 000e 0a000005 bac0 01 00 10 08");
        // An element of an array: context tag 2 after the property.
        QTest::newRow("read object-list length")
            << Encode_Read_Property(7, {Object_Type_Device, 1203}, Property::Object_List, 0u)
            << Hex("81 0a 0013 01 04 00 05 07 0c 0c 020004b3 19 4c 29 00");
        // The index grows like any unsigned number: 0 above takes one octet under tag 29, 300 is
        // 012c and takes two under tag 2a.
        QTest::newRow("read object-list element 300")
            << Encode_Read_Property(7, {Object_Type_Device, 1203}, Property::Object_List, 300u)
            << Hex("81 0a 0014 01 04 00 05 07 0c 0c 020004b3 19 4c 2a 012c");
        // Object type 56 and a two-octet property identifier.
        QTest::newRow("read a network port's link speed")
            << Encode_Read_Property(8, {Object_Type_Network_Port, 2}, Property::Link_Speed, {})
            << Hex("81 0a 0012 01 04 00 05 08 0c 0c 0e000002 1a 01a4");
        // 3e and 3f open and close the value. Inside, 44 is a REAL of four octets, and 47160000 is
        // 38400 in IEEE 754 single precision. The object is 56 << 22 plus instance 2, and property
        // 420 needs two octets, 01a4.
        QTest::newRow("ack of a REAL")
            << Encode_Read_Property_Ack(8, {Object_Type_Network_Port, 2}, Property::Link_Speed, {},
                                        Encode_Value_Real(38400))
            << Hex("81 0a 0018 01 00 30 08 0c 0c 0e000002 1a 01a4 3e 44 47160000 3f");
        // The index (29 03) stands between the property and the opening tag of the value, where
        // the decoder has to look for it.
        QTest::newRow("ack of an element of object-list")
            << Encode_Read_Property_Ack(9, {Object_Type_Device, 1203}, Property::Object_List, 3u,
                                        Encode_Value_Object({Object_Type_Network_Port, 1}))
            << Hex("81 0a 0019 01 00 30 09 0c 0c 020004b3 19 4c 29 03 3e c4 0e000001 3f");
    }
    void encode() {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        // Compared as spaced hex so that a failure prints octets that can be read against the row.
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    void decodeReplies() {
        // 4194302 is the highest instance a device may have, since 4194303, all 22 bits set, is
        // the wildcard. It fills nearly the whole instance field and would show a mask that is too
        // narrow.
        const TMessage iAm = Decode(Encode_I_Am(4194302, 1476, 3, 999));
        QCOMPARE(iAm.Type, TMessage::Kind::I_Am);
        QCOMPARE(iAm.I_Am.Instance, 4194302u);
        QCOMPARE(iAm.I_Am.Max_Apdu, 1476u);
        QCOMPARE(iAm.I_Am.Vendor_Id, 999u);

        // The umlaut takes two octets in UTF-8, so the string's octet length differs from its
        // character count.
        const TMessage ack = Decode(Encode_Read_Property_Ack_String(9, 1203, Property::Object_Name,
                                                                    QStringLiteral("plänt3")));
        QCOMPARE(ack.Type, TMessage::Kind::Read_Property_Ack);
        QCOMPARE(ack.Invoke_Id, quint8(9));
        QCOMPARE(ack.Ack.Property_Id, 77u);
        QVERIFY(ack.Ack.Value.Type == TValue::Kind::Text);
        QCOMPARE(ack.Ack.Value.Text, QStringLiteral("plänt3"));

        // Character sets: ISO 8859-1 and UCS-2.
        const TMessage latin1 =
            Decode(Hex("81 0a 0016 01 00 30 01 0c 0c 020004b3 19 4d 3e 73 05 41 e4 3f"));
        // 73 is a string of three octets: the set 05 first, then 41 and e4, one octet per
        // character.
        QCOMPARE(latin1.Type, TMessage::Kind::Read_Property_Ack);
        QCOMPARE(latin1.Ack.Value.Text, QStringLiteral("A\u00e4"));
        const TMessage ucs2 =
            Decode(Hex("81 0a 0019 01 00 30 01 0c 0c 020004b3 19 4d 3e 75 05 04 0041 00e4 3f"));
        // 75 says that the length follows in an octet of its own, here 05: the set 04 and two
        // characters of two octets.
        QCOMPARE(ucs2.Ack.Value.Text, QStringLiteral("A\u00e4"));

        // 50 is the error PDU, followed by the invoke id 05 and the service 0c. Class and code are
        // enumerated values, 05 and 1d, which is 29.
        const TMessage error = Decode(Hex("81 0a 000d 01 00 50 05 0c 91 05 91 1d"));
        QCOMPARE(error.Type, TMessage::Kind::Error);
        QCOMPARE(error.Invoke_Id, quint8(5));
        QCOMPARE(error.Refusal.Error_Class, 5u);
        QCOMPARE(error.Refusal.Error_Code, 29u);
        QCOMPARE(Decode(Hex("81 0a 0009 01 00 60 05 09")).Type, TMessage::Kind::Reject);
        QCOMPARE(Decode(Hex("81 0a 0009 01 00 71 05 04")).Type, TMessage::Kind::Abort);

        const TMessage router = Decode(Encode_I_Am_Router_To_Network({2003, 2007}));
        QCOMPARE(router.Type, TMessage::Kind::I_Am_Router);
        QCOMPARE(router.Networks, (QList<quint16>{2003, 2007}));

        // An I-Am forwarded from a remote network names its source network.
        const TMessage remote =
            Decode(Hex("81 0a 0018 01 08 07d3 01 05 10 00 c4 020004b3 22 05c4 91 03 21 00"));
        QCOMPARE(remote.Type, TMessage::Kind::I_Am);
        QVERIFY(remote.Source().Routed());
        // Annex J: a Forwarded-NPDU names its original source, whoever sent it.
        const TMessage forwarded =
            Decode(Encode_Forwarded(Encode_I_Am(777, 1476, 3, 7), 0x0A000077, 47809));
        // The address 0A000077 and port 47809 appear nowhere but in the forwarding header, and the
        // port differs from the usual 47808, so a value filled in by default would show.
        QCOMPARE(forwarded.Type, TMessage::Kind::I_Am);
        QVERIFY(forwarded.Link.Forwarded);
        QCOMPARE(forwarded.Link.Original_Address, 0x0A000077u);
        QCOMPARE(forwarded.Link.Original_Port, quint16(47809));
        QCOMPARE(forwarded.I_Am.Instance, 777u);
        // SNET/SADR of a device behind a router.
        QCOMPARE(remote.Source(), (TRoute{2003, QByteArray(1, '\x05')}));
        // A segmented ComplexACK is told apart, to be aborted.
        const TMessage segmented =
            Decode(Hex("81 0a 0016 01 00 3c 21 00 04 0c 0c 020004b3 19 4d 3e 75 02 00"));
        // 3c is a ComplexACK (30) with the segmented bit 08 and the more-follows bit 04. The
        // invoke id 21 must be read even though the reply is not, because an abort has to name the
        // request it ends.
        QCOMPARE(segmented.Type, TMessage::Kind::Segmented_Ack);
        QCOMPARE(segmented.Invoke_Id, quint8(0x21));
        QCOMPARE(Refusal_Text(segmented),
                 QStringLiteral("segmented reply, aborted (segmentation-not-supported)"));
        QCOMPARE(Refusal_Text(error), QStringLiteral("error services/service-request-denied"));
        QCOMPARE(Refusal_Text(Decode(Hex("81 0a 0009 01 00 71 05 04"))),
                 QStringLiteral("abort 4 (segmentation-not-supported)"));
        // 63 is 99, for which there is no name, so the number itself is shown.
        QCOMPARE(Refusal_Text(Decode(Hex("81 0a 0009 01 00 60 05 63"))),
                 QStringLiteral("reject 99"));
        // Our own requests, as another client would send them, wait for nothing.
        QCOMPARE(Decode(Encode_Who_Is()).Type, TMessage::Kind::Other);
        QCOMPARE(Decode(Encode_Read_Property(1, 2, Property::Model_Name)).Type,
                 TMessage::Kind::Other);
    }

    // Each application-tagged value of a ReadProperty-ACK, and the array index
    // the reply names.
    void decodeValues_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text"); // the value as a test reads it
        // The enum travels as int and the expected value as text, so that one table can hold every
        // kind of value; decodeValues turns the decoded value into the same text.
        const auto row = [](const char *name, const QByteArray &value, TValue::Kind kind,
                            const char *text) {
            QTest::newRow(name) << value << int(kind) << QString::fromUtf8(text);
        };
        row("unsigned", Encode_Value_Unsigned(47808), TValue::Kind::Unsigned, "47808");
        // 4000000000 lies above the largest signed 32-bit number, so a decoder that went through
        // int would give a negative value.
        row("unsigned of 4 octets", Encode_Value_Unsigned(4000000000u), TValue::Kind::Unsigned,
            "4000000000");
        row("enumerated", Encode_Value_Enumerated(5), TValue::Kind::Enumerated, "5");
        row("real", Encode_Value_Real(38400), TValue::Kind::Real, "38400");
        row("real with a fraction", Encode_Value_Real(0.5f), TValue::Kind::Real, "0.5");
        // A double is eight octets and needs the extended length form, 55 08. It is reported as
        // the same kind as a REAL.
        row("double", Hex("55 08 40e2c00000000000"), TValue::Kind::Real, "38400");
        row("signed -2", Hex("31 fe"), TValue::Kind::Signed, "-2");
        // The sign has to be extended from the top bit of the octets present: ff0000 is -65536,
        // while without the extension it would read 16711680.
        row("signed of 3 octets", Hex("33 ff0000"), TValue::Kind::Signed, "-65536");
        row("octet string", Encode_Value_Octets(Hex("7f000011bac0")), TValue::Kind::Octets,
            "7f000011bac0");
        row("empty octet string", Encode_Value_Octets({}), TValue::Kind::Octets, "");
        // All 22 instance bits are set here, so a wrong split between type and instance would
        // change both numbers.
        row("object identifier", Encode_Value_Object({Object_Type_Network_Port, 4194303}),
            TValue::Kind::Object, "56,4194303");
        // An application-tagged boolean keeps its value in the tag's length field, so 11 is the
        // whole value and no content octet follows.
        row("boolean true", Hex("11"), TValue::Kind::Boolean, "1");
        row("null", Hex("00"), TValue::Kind::Null, "");
        row("text", Encode_Value_Text(QStringLiteral("r\u00e4")), TValue::Kind::Text, "r\u00e4");
        // A bit string is passed over by its length and reported as Other, so the rest of the
        // reply still has to be read correctly after it.
        row("bit string", Hex("82 07 80"), TValue::Kind::Other, "");
    }
    void decodeValues() {
        QFETCH(QByteArray, value);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const TMessage m = Decode(Encode_Read_Property_Ack(3, {Object_Type_Network_Port, 7},
                                                           Property::Mac_Address, 2u, value));
        QCOMPARE(m.Type, TMessage::Kind::Read_Property_Ack);
        QCOMPARE(m.Ack.Object, (TObject_Id{Object_Type_Network_Port, 7}));
        QCOMPARE(m.Ack.Property_Id, quint32(Property::Mac_Address));
        QCOMPARE(m.Ack.Array_Index, std::optional<quint32>(2));
        const TValue &v = m.Ack.Value;
        QCOMPARE(int(v.Type), kind);
        QString read;
        // Reads the member that belongs to the decoded type. Null and Other fall to the default
        // and leave the text empty, which is what their rows expect.
        switch (v.Type) {
        case TValue::Kind::Unsigned:
        case TValue::Kind::Enumerated:
        case TValue::Kind::Boolean:
            read = QString::number(v.Number);
            break;
        case TValue::Kind::Signed:
            read = QString::number(v.Signed);
            break;
        case TValue::Kind::Real:
            // QString::number gives six significant digits in its shortest form, hence 38400 and
            // 0.5 without trailing zeros.
            read = QString::number(v.Real);
            break;
        case TValue::Kind::Octets:
            read = QString::fromLatin1(v.Octets.toHex());
            break;
        case TValue::Kind::Object:
            read = QStringLiteral("%1,%2").arg(v.Object.Type).arg(v.Object.Instance);
            break;
        case TValue::Kind::Text:
            read = v.Text;
            break;
        default:
            break;
        }
        QCOMPARE(read, text);
        // Without an index, none is named.
        QVERIFY(!Decode(Encode_Read_Property_Ack(3, {8, 1}, Property::Max_Master, {}, value))
                     .Ack.Array_Index.has_value());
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
            Encode_Read_Property_Ack(8, {Object_Type_Network_Port, 2}, Property::Link_Speed, 1u,
                                     Encode_Value_Real(38400)),
            Encode_Read_Property_Ack(9, {Object_Type_Device, 1203}, Property::Object_List, 3u,
                                     Encode_Value_Object({Object_Type_Network_Port, 1})),
        };
        // The cut lengths run from 0, an empty datagram, to one octet less than the whole, so the
        // complete reply, which is valid, is not among the rows.
        for (int r = 0; r < replies.size(); ++r) {
            for (int n = 0; n < replies.at(r).size(); ++n) {
                QByteArray cut = replies.at(r).left(n);
                // The BVLC length made to agree, so the cut reaches the inner layers.
                if (cut.size() >= 4) {
                    // High octet first, as BVLC has it: a reply cut to 10 octets claims 000a. With
                    // the old length left in, each cut would be refused by the length check and
                    // the inner layers would go untested. Shorter cuts have no complete length
                    // field to change.
                    cut[2] = char(cut.size() >> 8);
                    cut[3] = char(cut.size() & 0xFF);
                }
                QTest::addRow("reply %d cut to %d", r, n) << cut;
            }
        }
        QTest::newRow("not bvlc") << Hex("82 0a 0008 01 00 10 00");
        // Claims 255 octets where 8 arrived.
        QTest::newRow("length lies") << Hex("81 0a 00ff 01 00 10 00");
        QTest::newRow("npdu version 2") << Hex("81 0a 0008 02 00 10 00");
        QTest::newRow("reserved npdu bits") << Hex("81 0a 0008 01 40 10 00");
        // Network 0 cannot name a remote network, so it is refused as a source although the frame
        // is otherwise complete.
        QTest::newRow("snet 0") << Hex("81 0a 000c 01 08 0000 01 05 10 00");
        // The address length ff announces 255 octets at the very end of the frame; the next row
        // does the same for a destination.
        QTest::newRow("slen past end") << Hex("81 0a 0009 01 08 0001 ff");
        QTest::newRow("dlen past end") << Hex("81 0a 0009 01 20 0001 ff");
        QTest::newRow("router, no networks") << Hex("81 0a 0007 01 80 01");
        // Three octets follow the message type, one network and half of another.
        QTest::newRow("router, odd length") << Hex("81 0a 000a 01 80 01 07d3 00");
        // The identifier 000004b3 has object type 0 instead of 8, the device.
        QTest::newRow("i-am of another object")
            << Hex("81 0a 0014 01 00 10 00 c4 000004b3 22 05c4 91 03 21 00");
        QTest::newRow("i-am with a trailing byte")
            << Hex("81 0a 0015 01 00 10 00 c4 020004b3 22 05c4 91 03 21 00 00");
        // The value is 1 and would fit, but five octets are more than a 32-bit number holds, so
        // the length decides. The index and signed rows further down apply the same rule.
        QTest::newRow("i-am unsigned of 5 bytes")
            << Hex("81 0a 0018 01 00 10 00 c4 020004b3 25 05 0000000001 91 03 21 00");
        // A length octet of ff announces that four more length octets follow, and just two are
        // left.
        QTest::newRow("string length past end")
            << Hex("81 0a 0015 01 00 30 01 0c 0c 020004b3 19 4d 3e 75 ff 00 3f");
        // The length is 4294967295. A bounds check that added it to the read position in 32 bits
        // could wrap round and pass.
        QTest::newRow("string length 4 bytes huge")
            << Hex("81 0a 0017 01 00 30 01 0c 0c 020004b3 19 4d 3e 75 ff ffffffff");
        // The string is complete, one octet for its set and no text, but 00 stands where the
        // closing tag 3f belongs.
        QTest::newRow("ack not closed")
            << Hex("81 0a 0014 01 00 30 01 0c 0c 020004b3 19 4d 3e 71 00 00");
        // After the set octet 03 the text must be a multiple of four octets, and three are given.
        QTest::newRow("ucs-4 of 3 bytes")
            << Hex("81 0a 0017 01 00 30 01 0c 0c 020004b3 19 4d 3e 74 03 000041 3f");
        // Set 1 needs a two-octet code page before its text, and a single octet is left.
        QTest::newRow("dbcs without its code page")
            << Hex("81 0a 0015 01 00 30 01 0c 0c 020004b3 19 4d 3e 72 01 03 3f");
        QTest::newRow("segmented ack without its invoke id") << Hex("81 0a 0007 01 00 38");
        // Four of the six octets are there: the address fits, the port is missing.
        QTest::newRow("forwarded cut in its address") << Hex("81 04 0008 0a00 0005");
        // All eight octets are present, so the refusal rests on the length alone, not on running
        // out of data.
        QTest::newRow("sadr longer than any mac")
            << Hex("81 0a 0013 01 08 07d3 08 0102030405060708 10 00");
        QTest::newRow("too long") << QByteArray(1501, '\x81');
        QTest::newRow("real of 3 octets")
            << Hex("81 0a 0017 01 00 30 08 0c 0c 0e000002 1a 01a4 3e 43 461600 3f");
        QTest::newRow("double of 4 octets")
            << Hex("81 0a 0018 01 00 30 08 0c 0c 0e000002 1a 01a4 3e 54 46160000 3f");
        QTest::newRow("object identifier of 3 octets")
            << Hex("81 0a 0016 01 00 30 09 0c 0c 020004b3 19 4c 3e c3 0e0000 3f");
        // 28 is tag 2 with length 0: an index that is named but has no number.
        QTest::newRow("array index of no octet")
            << Hex("81 0a 0015 01 00 30 09 0c 0c 020004b3 19 4c 28 3e 21 01 3f");
        QTest::newRow("array index of 5 octets")
            << Hex("81 0a 001b 01 00 30 09 0c 0c 020004b3 19 4c 2d 05 0000000001 3e 21 01 3f");
        QTest::newRow("signed of 5 octets")
            << Hex("81 0a 0019 01 00 30 09 0c 0c 020004b3 19 4c 3e 35 05 0000000001 3f");
        // Since the length field is the value of a boolean, 12 would be a boolean of 2, neither
        // false nor true.
        QTest::newRow("boolean of length 2")
            << Hex("81 0a 0013 01 00 30 09 0c 0c 020004b3 19 4c 3e 12 3f");
        // Control a0 is a network message with a destination. Message types from 80 up are
        // proprietary and must be followed by a two-octet vendor id, but the frame ends at cd.
        QTest::newRow("proprietary message without its vendor")
            << Hex("81 0a 000b 01 a0 814a 00 02 cd");
    }
    void malformed() {
        QFETCH(QByteArray, datagram);
        const TMessage m = Decode(datagram);
        // The message shows the datagram in hex. The check below also asks for a reason, so a
        // refusal without an explanation fails too.
        QVERIFY2(m.Type == TMessage::Kind::Invalid, datagram.toHex(' ').constData());
        QVERIFY(!m.Problem.isEmpty());
    }

    // Every character set of the standard: decoded where a decoder exists, else
    // named, never taken for an absent name.
    void characterSets_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("0 UTF-8") << Hex("00 706cc3a46e7433") << QStringLiteral("plänt3") << true;
        // The two octets after the set name the code page: 03a4 is 932, and 03b6 in the next row
        // is 950. The text starts after them.
        QTest::newRow("1 DBCS, code page 932")
            << Hex("01 03a4 8365 8358 8367") << QStringLiteral("テスト") << true;
        QTest::newRow("1 DBCS, code page 950")
            << Hex("01 03b6 a4a4 a4e5") << QStringLiteral("中文") << true;
        // An unknown code page gives a placeholder naming the set, so that a device with such a
        // name still shows as having one.
        QTest::newRow("1 DBCS, a code page nobody has")
            << Hex("01 fff0 4142") << QStringLiteral("(text in character set 1)") << false;
        QTest::newRow("2 JIS X 0208")
            << Hex("02 2546 2539 2548") << QStringLiteral("テスト") << true;
        // JIS X 0208 codes begin at 21 in both octets, so a first octet of 01 belongs to no row.
        QTest::newRow("2 JIS X 0208 outside its rows")
            << Hex("02 0141") << QStringLiteral("(text in character set 2)") << false;
        // 1F600 lies outside the 16-bit range, so the QString must hold it as a surrogate pair.
        QTest::newRow("3 UCS-4") << Hex("03 00000041 0001f600") << QStringLiteral("A\U0001F600")
                                 << true;
        // 110000 is the first value above the last Unicode code point, 10FFFF.
        QTest::newRow("3 UCS-4 beyond Unicode")
            << Hex("03 00110000") << QStringLiteral("(text in character set 3)") << false;
        QTest::newRow("4 UCS-2") << Hex("04 0041 00e4") << QStringLiteral("A\u00e4") << true;
        QTest::newRow("5 ISO 8859-1") << Hex("05 41e4") << QStringLiteral("A\u00e4") << true;
        QTest::newRow("9 not in the standard")
            << Hex("09 41") << QStringLiteral("(text in character set 9)") << false;
        // An empty name counts as decoded, which tells it apart from a text that no decoder could
        // read.
        QTest::newRow("empty UTF-8") << Hex("00") << QString() << true;
    }
    void characterSets() {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(bool, decoded);
        QString got;
        // Starts as the opposite of what the row expects, and set starts at FF, so a decoder that
        // leaves either unwritten fails the test.
        bool wasDecoded = !decoded;
        quint8 set = 0xFF;
        // True is expected for the undecodable rows as well: the return value speaks of the
        // string's form, wasDecoded of its text.
        QVERIFY(Decode_Character_String(content, &got, &wasDecoded, &set));
        QCOMPARE(got, text);
        QCOMPARE(wasDecoded, decoded);
        QCOMPARE(set, quint8(content.at(0)));
        // The same inside a ReadProperty-ACK: read, never absent.
        QByteArray frame = Hex("81 0a 0000 01 00 30 01 0c 0c 020004b3 19 4d 3e 75");
        frame += char(content.size());
        frame += content;
        frame += Hex("3f");
        // Fills in the low octet of the BVLC length, which was left 0000. The high octet can stay
        // 0 because the longest frame here is 29 octets.
        frame[3] = char(frame.size());
        const TMessage m = Decode(frame);
        QCOMPARE(m.Type, TMessage::Kind::Read_Property_Ack);
        QVERIFY(m.Ack.Value.Type == TValue::Kind::Text);
        QCOMPARE(m.Ack.Value.Text, text);
        QCOMPARE(m.Ack.Value.Text_Decoded, decoded);
    }

    // ADDRESS:PORT and MAC addresses.
    void addressesAndMacs() {
        quint32 a = 0;
        // 1 is a marker no case below uses as a port, so the first check can tell an untouched
        // port from one that was set to a default.
        quint16 port = 1;
        QString error;
        QVERIFY(Parse_Address_Port(QStringLiteral("10.0.0.5"), &a, &port, &error));
        QCOMPARE(port, quint16(1)); // untouched without ":PORT"
        QVERIFY(Parse_Address_Port(QStringLiteral("10.0.0.5:47809"), &a, &port, &error));
        QCOMPARE(a, 0x0A000005u);
        QCOMPARE(port, quint16(47809));
        // Covers a missing port, 0, one past 16 bits, a word and a missing address. The broadcast
        // address has a valid port and is refused for the address itself.
        for (const char *bad : {"10.0.0.5:", "10.0.0.5:0", "10.0.0.5:65536", "10.0.0.5:x",
                                "255.255.255.255:47808", ":47808"})
            QVERIFY2(!Parse_Address_Port(QLatin1String(bad), &a, &port, &error), bad);
        QByteArray mac;
        // Without colons the text is a decimal station number, so "12" is 0c; with colons each
        // part is hexadecimal. Mac_Text has to write both back in the form they were typed in.
        QVERIFY(Parse_Mac(QStringLiteral("12"), &mac, &error));
        QCOMPARE(mac, QByteArray(1, '\x0c'));
        QCOMPARE(Mac_Text(mac), QStringLiteral("12"));
        QVERIFY(Parse_Mac(QStringLiteral("0a:00:00:05:ba:c0"), &mac, &error));
        QCOMPARE(mac, Hex("0a000005bac0"));
        QCOMPARE(Mac_Text(mac), QStringLiteral("0a:00:00:05:ba:c0"));
        // 256 does not fit one octet, "0a:" lacks its last part, eight parts are one too many to
        // accept, and 100 is too large for a hexadecimal part.
        for (const char *bad : {"256", "-1", "x", "0a:", "1:2:3:4:5:6:7:8", "100:1"})
            QVERIFY2(!Parse_Mac(QLatin1String(bad), &mac, &error), bad);
    }

    // What a survey makes of planned routers that answer as themselves but
    // differ, could not be read, or share an instance.
    void surveyFindings_data() {
        QTest::addColumn<quint32>("instance");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<quint16>>("networks");
        QTest::addColumn<int>("networksState"); // Read_State
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("problem");
        const QList<quint16> own{2007};
        const int read = int(Read_State::Read), unanswered = int(Read_State::Not_Answered);
        QTest::newRow("as planned") << 10007u << "rtr-32" << own << read << "router-found" << false;
        // The address and the name still match the plan, so a different instance is a difference
        // in this router rather than a stranger.
        QTest::newRow("another instance, its name")
            << 10099u << "rtr-32" << own << read << "router-differs" << true;
        QTest::newRow("another network")
            << 10007u << "rtr-32" << QList<quint16>{2099} << read << "router-differs" << true;
        // An empty list that was read is a real answer, that the router reaches nothing, and so a
        // difference. The same empty list with the state Not_Answered further down says nothing
        // about the router and must not count as a problem.
        QTest::newRow("routes nowhere")
            << 10007u << "rtr-32" << QList<quint16>{} << read << "router-differs" << true;
        QTest::newRow("another name")
            << 10007u << "rtr-32-old" << own << read << "router-differs" << true;
        QTest::newRow("routing not answered")
            << 10007u << "rtr-32" << QList<quint16>{} << unanswered << "router-unread" << false;
        // Broadcast on another subnet: not heard is no difference.
        QTest::newRow("routing not heard")
            << 10007u << "rtr-32" << QList<quint16>{} << int(Read_State::Not_Heard)
            << "router-unread" << false;
    }

    // A router without a Device object, set against what is planned at its
    // address by the networks it routes to, and where nothing is planned.
    void surveyRouterWithoutDevice_data() {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QList<quint16>>("networks");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("problem");
        // Even with the right network the result is router-unread: without a Device object there
        // is no instance or name to confirm.
        QTest::newRow("routes to its planned network")
            << 0x0A000020u << QList<quint16>{2007} << "router-unread" << false;
        QTest::newRow("routes elsewhere")
            << 0x0A000020u << QList<quint16>{2099} << "router-differs" << true;
        QTest::newRow("where nothing is planned")
            << 0x0A000021u << QList<quint16>{2099} << "router-without-device" << false;
    }
    void surveyRouterWithoutDevice() {
        QFETCH(quint32, address);
        QFETCH(QList<quint16>, networks);
        QFETCH(QString, rule);
        QFETCH(bool, problem);
        TSite_Configuration c = Router_Rtr32();
        TIdentity id;
        id.Address = Dotted_Address(address);
        id.Has_Device_Object = false;
        id.Networks = networks;
        // The list of networks counts as read; without this the outcome would keep its initial
        // state and the comparison could not rely on the list.
        id.Outcomes[size_t(Field::Networks)] = {Read_State::Read, {}};
        const QList<TFinding> findings = Compare_Survey({c}, {0x0A000020, 0x0A000021}, 47808, {id});
        QStringList rules;
        for (const TFinding &f : findings)
            rules << f.Rule;
        // Looks for the rule among the findings instead of expecting a single one, since both
        // addresses were asked and the planned router is silent in the last row.
        QVERIFY2(rules.contains(rule), qPrintable(rules.join(u' ')));
        for (const TFinding &f : findings)
            if (f.Rule == rule) QCOMPARE(f.Problem, problem);
    }
    void surveyFindings() {
        QFETCH(quint32, instance);
        QFETCH(QString, name);
        QFETCH(QList<quint16>, networks);
        QFETCH(int, networksState);
        QFETCH(QString, rule);
        QFETCH(bool, problem);
        TSite_Configuration c = Router_Rtr32();
        const QByteArray raw = QByteArrayLiteral("rtr-32");
        // Device_Name is a plain character array. Six characters are copied without a terminator,
        // and the rest of the field keeps its initial value.
        std::copy(raw.cbegin(), raw.cend(), c.Record.Device_Name);
        TIdentity id;
        id.Address = QStringLiteral("10.0.0.32");
        id.Device_Instance = instance;
        id.Device_Name = name;
        id.Outcomes[size_t(Field::Device_Name)] = {Read_State::Read, {}};
        id.Networks = networks;
        id.Outcomes[size_t(Field::Networks)] = {Read_State(networksState), {}};
        const QList<TFinding> findings = Compare_Survey({c}, {0x0A000020}, 47808, {id});
        // One address asked and one answer must give exactly one finding, so a router that differs
        // is not also reported as found.
        QCOMPARE(findings.size(), 1);
        QCOMPARE(findings.first().Rule, rule);
        QCOMPARE(findings.first().Problem, problem);
        // Incomplete goes with router-unread and no other rule here, and those rows expect Problem
        // to be false: not knowing is kept apart from being wrong.
        QCOMPARE(findings.first().Incomplete, rule == QLatin1String("router-unread"));

        // The same device answering from a second address: one instance twice.
        TIdentity twin = id;
        // The copy differs in its address alone. The shared instance must be noticed in every row,
        // also in the one where it is not the planned instance.
        twin.Address = QStringLiteral("10.0.0.33");
        QStringList rules;
        for (const TFinding &f : Compare_Survey({c}, {0x0A000020, 0x0A000021}, 47808, {id, twin}))
            rules << f.Rule;
        QVERIFY2(rules.contains(QStringLiteral("instance-duplicate")),
                 qPrintable(rules.join(u' ')));
    }

    // A router's trunk as found against the devices list and its configuration.
    void trunk() {
        TSite_Configuration router;
        router.Name = QStringLiteral("Plant3");
        router.Record.MSTP_Network = 2003;
        router.Record.MSTP_MAC = 1;
        router.Record.MSTP_Max_Master = 20;
        // The last device sits on network 2004 while 2003 is asked, so its silence must not be
        // reported; the expected list has a single trunk-missing.
        const QList<TSite_Device> planned{{1, 2003, 12, 5012, {}},
                                          {2, 2003, 13, 5013, {}},
                                          {3, 2003, 14, 5014, {}},
                                          {4, 2004, 12, 6012, {}}};
        // Builds an answer from behind the router: a one-octet MAC on network 2003 and the
        // instance it gives.
        auto found = [](int mac, quint32 instance) {
            TIdentity id;
            id.Route = {2003, QByteArray(1, char(mac))};
            id.Device_Instance = instance;
            return id;
        };
        // Station 12 answers as planned, 13 gives another instance, 5014 answers at 30 instead of
        // 14, 40 is in no plan, and 1 is the router's own MAC. Both 30 and 40 lie above the
        // router's Max_Master of 20, yet one trunk-max-master is expected.
        const QList<TFinding> findings = Compare_Trunk(
            &router, planned, {2003}, QStringLiteral("10.0.0.3"),
            {found(12, 5012), found(13, 5099), found(30, 5014), found(40, 7000), found(1, 7001)});
        // The mark "!" makes the problem flag part of the compared text. Sorting takes the order
        // of the findings out of the test, while repeated rules stay in the list, so their number
        // counts.
        QStringList rules;
        for (const TFinding &f : findings)
            rules << f.Rule + (f.Problem ? QStringLiteral("!") : QString());
        rules.sort();
        QCOMPARE(
            rules,
            (QStringList{QStringLiteral("trunk-found"), QStringLiteral("trunk-instance-clash!"),
                         QStringLiteral("trunk-mac-clash!"), QStringLiteral("trunk-mac-clash!"),
                         QStringLiteral("trunk-max-master!"), QStringLiteral("trunk-missing!"),
                         QStringLiteral("trunk-unplanned!"), QStringLiteral("trunk-unplanned!")}));
    }

    // Only unicast IPv4 addresses are asked; a CIDR block leaves out its network
    // and broadcast addresses.
    void ranges_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // Both ends belong to the range: 1 to 16 is 16 addresses.
        QTest::newRow("dash") << "127.0.0.1-127.0.0.16" << 16 << "127.0.0.1"
                              << "127.0.0.16";
        QTest::newRow("one") << "10.0.0.5-10.0.0.5" << 1 << "10.0.0.5"
                             << "10.0.0.5";
        QTest::newRow("/24") << "192.168.1.0/24" << 254 << "192.168.1.1"
                             << "192.168.1.254";
        QTest::newRow("/24 from a host") << "192.168.1.77/24" << 254 << "192.168.1.1"
                                         << "192.168.1.254";
        QTest::newRow("/22 is 1024") << "10.0.0.0/22" << 1022 << "10.0.0.1"
                                     << "10.0.3.254";
        QTest::newRow("/32") << "10.0.0.9/32" << 1 << "10.0.0.9"
                             << "10.0.0.9";
        // Blocks of one or two addresses have none to leave out as network or broadcast, so /31
        // gives both and /32 its one.
        QTest::newRow("/31") << "10.0.0.8/31" << 2 << "10.0.0.8"
                             << "10.0.0.9";
        QTest::newRow("across octets") << "10.0.0.250-10.0.1.3" << 10 << "10.0.0.250"
                                       << "10.0.1.3";
        // Four times 256 is exactly the limit that ranges() passes; the row with 1025 goes one
        // beyond it.
        QTest::newRow("1024 by dash") << "10.0.0.0-10.0.3.255" << 1024 << "10.0.0.0"
                                      << "10.0.3.255";
        QTest::newRow("limited broadcast skipped")
            << "255.255.255.250-255.255.255.255" << 5 << "255.255.255.250"
            << "255.255.255.254";
        QTest::newRow("multicast refused") << "224.0.0.0/30" << 0 << ""
                                           << "";
        QTest::newRow("1025") << "10.0.0.0-10.0.4.0" << 0 << ""
                              << "";
        // 2046 hosts are over the limit, and the whole range is refused instead of being cut
        // short.
        QTest::newRow("/21") << "10.0.0.0/21" << 0 << ""
                             << "";
        QTest::newRow("/33") << "10.0.0.0/33" << 0 << ""
                             << "";
        QTest::newRow("backwards") << "10.0.0.9-10.0.0.1" << 0 << ""
                                   << "";
        QTest::newRow("octet 256") << "10.0.0.256-10.0.1.1" << 0 << ""
                                   << "";
        QTest::newRow("name") << "plant-3" << 0 << ""
                              << "";
        QTest::newRow("an address alone") << "10.0.0.5" << 1 << "10.0.0.5"
                                          << "10.0.0.5";
        QTest::newRow("a broadcast address alone") << "255.255.255.255" << 0 << ""
                                                   << "";
        QTest::newRow("a word alone") << "lan" << 0 << ""
                                      << "";
    }
    void ranges() {
        QFETCH(QString, range);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QList<quint32> addresses;
        QString error;
        const bool ok = Parse_Range(range, 1024, &addresses, &error);
        // A count of 0 in the table means that the range must be refused.
        QCOMPARE(ok, count > 0);
        // A refusal must explain itself. The return also keeps first() and last() below from being
        // called on an empty list.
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
        // The unspecified, broadcast and multicast addresses are refused although they are well
        // formed; the others have the wrong number of parts, letters, a sign or nothing.
        for (const char *bad : {"0.0.0.0", "255.255.255.255", "239.1.2.3", "1.2.3", "1.2.3.4.5",
                                "a.b.c.d", "1.2.3.-4", ""})
            QVERIFY2(!Parse_Unicast_Address(QLatin1String(bad), &a, &error), bad);
        // The client itself refuses to send to anything else.
        TClient client(0);
        // Checked first because a client without a socket would refuse the next call for another
        // reason.
        QVERIFY(client.Is_Open());
        TIdentity id;
        QVERIFY(!client.Identify(QStringLiteral("255.255.255.255"), 47808, 300,
                                 Identify_Depth::Name, &id, &error));
        // The text shows that the address rule stopped the call; a request that was sent and met
        // silence would fail as well.
        QVERIFY2(error.contains(QLatin1String("not a unicast address")), qPrintable(error));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file included after it
// is required because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBacnetCodec)
#include "test_bacnet_codec.moc"

// The BVLL's table reads (Annex J): Read-Broadcast-Distribution-Table and
// Read-Foreign-Device-Table, their replies read from octets written by hand,
// the client against BBMDs answered beside the independent stack (peer.js) on
// loopback, with what it sent dissected by tshark; and survey --bdt setting the
// live tables against the site's plan and recording them in the histories.
#include "bacnet/Client.h"
#include "bacnet/Message.h"

#include "Bacnet_Bytes.h"
#include "Peer.h"
#include "Tool_Run.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Bacnet;

namespace {

QString Bdt_Text(const QList<TBdt_Entry> &entries) {
    QStringList texts;
    for (const TBdt_Entry &e : entries)
        texts << e.Text();
    return texts.join(QStringLiteral("; "));
}

} // namespace

class TestBbmdTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requests() {
        // J.2.2, J.2.7: the type 0x81, the function, the length 4.
        QCOMPARE(Encode_Read_Bdt(), Hex("81 02 00 04"));
        QCOMPARE(Encode_Read_Fdt(), Hex("81 06 00 04"));
    }

    // Each reply as a BBMD sends it, written out octet by octet, and what is read.
    void replies_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("kind"); // TMessage::Kind
        QTest::addColumn<QString>("read");
        QTest::newRow("BDT of two, one with a subnet's mask")
            << Hex("81 03 00 18  0A 29 00 05 BA C0 FF FF FF FF  0A 2A 00 09 BA C1 FF FF FE 00")
            << int(TMessage::Kind::Read_Bdt_Ack)
            << "10.41.0.5:47808 mask 255.255.255.255; 10.42.0.9:47809 mask 255.255.254.0";
        QTest::newRow("empty BDT") << Hex("81 03 00 04") << int(TMessage::Kind::Read_Bdt_Ack) << "";
        QTest::newRow("FDT of one")
            << Hex("81 07 00 0E  0A 09 00 07 BA C0 01 2C 01 38")
            << int(TMessage::Kind::Read_Fdt_Ack) << "10.9.0.7:47808 ttl 300 remaining 312";
        QTest::newRow("Read-BDT NAK")
            << Hex("81 00 00 06 00 20") << int(TMessage::Kind::Bvlc_Result)
            << "Read-Broadcast-Distribution-Table NAK";
        QTest::newRow("Read-FDT NAK")
            << Hex("81 00 00 06 00 40") << int(TMessage::Kind::Bvlc_Result)
            << "Read-Foreign-Device-Table NAK";
        QTest::newRow("an unknown result")
            << Hex("81 00 00 06 00 70") << int(TMessage::Kind::Bvlc_Result) << "result 0x0070";
        QTest::newRow("an entry cut short")
            << Hex("81 03 00 0D  0A 29 00 05 BA C0 FF FF FF") << int(TMessage::Kind::Invalid)
            << "Read-Broadcast-Distribution-Table-Ack holds 9 octets, no whole number of "
               "10-octet entries";
        QTest::newRow("a result of one octet")
            << Hex("81 00 00 05 00") << int(TMessage::Kind::Invalid) << "malformed BVLC-Result";
        QTest::newRow("length unlike the datagram")
            << Hex("81 03 00 18  0A 29 00 05 BA C0 FF FF FF FF") << int(TMessage::Kind::Invalid)
            << "BVLC length does not match";
    }
    void replies() {
        QFETCH(QByteArray, frame);
        QFETCH(int, kind);
        QFETCH(QString, read);
        const TMessage m = Decode(frame);
        QCOMPARE(int(m.Type), kind);
        QString got;
        if (m.Type == TMessage::Kind::Invalid) got = m.Problem;
        if (m.Type == TMessage::Kind::Read_Bdt_Ack) got = Bdt_Text(m.Link.Bdt);
        if (m.Type == TMessage::Kind::Bvlc_Result) got = Bvlc_Result_Text(m.Link.Result_Code);
        for (const TFdt_Entry &e : m.Link.Fdt)
            got = QStringLiteral("%1:%2 ttl %3 remaining %4")
                      .arg(Dotted_Address(e.Address))
                      .arg(e.Port)
                      .arg(e.Time_To_Live)
                      .arg(e.Remaining);
        QCOMPARE(got, read);
    }

    // The writers the tests' own responders could use read back as they were written.
    void writersReadBack() {
        const QList<TBdt_Entry> bdt{{0x0A290005, 47808, 0xFFFFFFFF},
                                    {0x0A2A0009, 47808, 0xFFFFFE00}};
        QCOMPARE(Decode(Encode_Read_Bdt_Ack(bdt)).Link.Bdt, bdt);
        const QList<TFdt_Entry> fdt{{0x0A090007, 47809, 60, 88}};
        QCOMPARE(Decode(Encode_Read_Fdt_Ack(fdt)).Link.Fdt, fdt);
        QCOMPARE(Decode(Encode_Bvlc_Result(0x0020)).Link.Result_Code, quint16(0x0020));
    }

    // A BBMD with its tables, a device that says it is none (NAK), and one of the
    // stack that keeps silent; then what was sent, as tshark reads it.
    void live() {
        const QString pcap = QDir::temp().filePath(
            QStringLiteral("rk_bbmd_%1.pcap").arg(QCoreApplication::applicationPid()));
        QFile::remove(pcap);
        QJsonObject bbmd = TPeer::Device(QStringLiteral("127.0.0.31"), 3101, QStringLiteral("b"));
        bbmd.insert(
            QStringLiteral("bbmd"),
            QJsonObject{
                {QStringLiteral("bdt"),
                 QJsonArray{
                     QJsonObject{{QStringLiteral("address"), QStringLiteral("127.0.0.31")}},
                     QJsonObject{{QStringLiteral("address"), QStringLiteral("10.42.0.9")},
                                 {QStringLiteral("mask"), QStringLiteral("255.255.254.0")}}}},
                {QStringLiteral("fdt"),
                 QJsonArray{QJsonObject{{QStringLiteral("address"), QStringLiteral("10.9.0.7")},
                                        {QStringLiteral("port"), 47809},
                                        {QStringLiteral("ttl"), 300},
                                        {QStringLiteral("remaining"), 312}}}}});
        QJsonObject nak = TPeer::Device(QStringLiteral("127.0.0.32"), 3102, QStringLiteral("n"));
        nak.insert(QStringLiteral("bbmd"), QStringLiteral("nak"));
        const QJsonObject plain =
            TPeer::Device(QStringLiteral("127.0.0.33"), 3103, QStringLiteral("p"));
        TPeer peer;
        QVERIFY2(peer.Start({bbmd, nak, plain}, pcap), qPrintable(peer.Problem));

        TClient client;
        QVERIFY2(client.Is_Open(), qPrintable(client.Open_Error()));
        // Long enough for the peer's answer, so that only the silent device is
        // asked twice.
        client.Set_Timing({Peer_Answer_Timeout_Ms, 1});
        TBbmd_Tables tables;
        QString error;
        QVERIFY2(client.Read_Bbmd_Tables(Loopback(31), 47808, &tables, &error), qPrintable(error));
        QCOMPARE(int(tables.Bdt_Outcome.State), int(Read_State::Read));
        QCOMPARE(Bdt_Text(tables.Bdt),
                 QStringLiteral("127.0.0.31:47808 mask 255.255.255.255; 10.42.0.9:47808 mask "
                                "255.255.254.0"));
        QCOMPARE(int(tables.Fdt_Outcome.State), int(Read_State::Read));
        QCOMPARE(tables.Fdt, (QList<TFdt_Entry>{{0x0A090007, 47809, 300, 312}}));

        QVERIFY(client.Read_Bbmd_Tables(Loopback(32), 47808, &tables, &error));
        QCOMPARE(int(tables.Bdt_Outcome.State), int(Read_State::Refused));
        QCOMPARE(tables.Bdt_Outcome.Reason,
                 QStringLiteral("Read-Broadcast-Distribution-Table NAK"));
        QCOMPARE(int(tables.Fdt_Outcome.State), int(Read_State::Refused));
        QCOMPARE(tables.Fdt_Outcome.Reason, QStringLiteral("Read-Foreign-Device-Table NAK"));

        QVERIFY(client.Read_Bbmd_Tables(Loopback(33), 47808, &tables, &error));
        QCOMPARE(int(tables.Bdt_Outcome.State), int(Read_State::Not_Answered));
        QCOMPARE(int(tables.Fdt_Outcome.State), int(Read_State::Not_Answered));

        QVERIFY(!client.Read_Bbmd_Tables(0xFFFFFFFF, 47808, &tables, &error));
        QVERIFY2(error.contains(QLatin1String("not a unicast")), qPrintable(error));
        peer.Stop();

        if (Tshark_Path().isEmpty()) QFAIL("tshark is not installed (scripts/test.sh installs it)");
        // Every request the devices received, one line each: destination and the
        // BVLC function as the dissector names it. The silent device was asked
        // again after its time-out.
        const QString lines = Tshark_Read(
            pcap, {QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-e"),
                   QStringLiteral("ip.dst"), QStringLiteral("-e"), QStringLiteral("bvlc.function"),
                   QStringLiteral("-e"), QStringLiteral("bvlc.length")});
        // And by name: the dissector knows both requests.
        const QString verbose = Tshark_Read(pcap, {QStringLiteral("-V")});
        QFile::remove(pcap);
        QVERIFY2(verbose.contains(QLatin1String("Read-Broadcast-Distribution-Table")) &&
                     verbose.contains(QLatin1String("Read-Foreign-Device-Table")),
                 qPrintable(verbose.left(2000)));
        QStringList got = lines.split(u'\n', Qt::SkipEmptyParts);
        std::sort(got.begin(), got.end());
        QCOMPARE(
            got,
            (QStringList{
                QStringLiteral("127.0.0.31\t0x02\t4"), QStringLiteral("127.0.0.31\t0x06\t4"),
                QStringLiteral("127.0.0.32\t0x02\t4"), QStringLiteral("127.0.0.32\t0x06\t4"),
                QStringLiteral("127.0.0.33\t0x02\t4"), QStringLiteral("127.0.0.33\t0x02\t4"),
                QStringLiteral("127.0.0.33\t0x06\t4"), QStringLiteral("127.0.0.33\t0x06\t4")}));
    }

    // A site of two joined subnets: router gw1 is the BBMD of the first and
    // holds a table with one entry missing and one extra, the BBMD planned for
    // the second is a device of the stack that keeps silent.
    void surveyBdt() {
        QTemporaryDir dir;
        const QString projects = dir.filePath(QStringLiteral("P"));
        Make_Configuration(projects, QStringLiteral("gw1"),
                           QStringLiteral("ip=127.0.0.31 mask=255.255.255.224"));
        Make_File(projects + QStringLiteral("/site.conf"),
                  "join 127.0.0.0/27,127.0.0.32/27\nbbmd 127.0.0.31\nbbmd 127.0.0.33\n");
        QJsonObject bbmd = TPeer::Device(QStringLiteral("127.0.0.31"), 3101, QStringLiteral("b"));
        bbmd.insert(
            QStringLiteral("bbmd"),
            QJsonObject{
                {QStringLiteral("bdt"),
                 QJsonArray{QJsonObject{{QStringLiteral("address"), QStringLiteral("127.0.0.31")}},
                            QJsonObject{{QStringLiteral("address"), QStringLiteral("10.42.0.9")}}}},
                {QStringLiteral("fdt"), QJsonArray{}}});
        TPeer peer;
        QVERIFY2(peer.Start({bbmd, TPeer::Device(QStringLiteral("127.0.0.33"), 3103,
                                                 QStringLiteral("p"))}),
                 qPrintable(peer.Problem));
        // A save cut off in gw1 left its temporary file: the check's record goes
        // in as every writer's does, after the tidy that removes it.
        const pid_t ended = ::fork();
        if (ended == 0) ::_exit(0);
        ::waitpid(ended, nullptr, 0);
        const QString temporary =
            projects + QStringLiteral("/gw1/ParGen.xml.tmp-%1-abc").arg(ended);
        Make_File(temporary, "half");
        const TRun run =
            Run_Tool({QStringLiteral("survey"), QStringLiteral("--bdt"), QStringLiteral("--site"),
                      projects, QStringLiteral("--timeout"), Peer_Answer_Timeout(),
                      QStringLiteral("--retries"), QStringLiteral("0")});
        QCOMPARE(run.Exit, 1);
        QVERIFY2(!QFileInfo::exists(temporary) &&
                     run.Err.contains(QString(QStringLiteral("removed ") + temporary).toUtf8()),
                 run.Err.constData());
        QCOMPARE(QString::fromUtf8(run.Out).split(u'\n').mid(0, 3),
                 (QStringList{QStringLiteral("bdt-entry-missing: BBMD 127.0.0.31:47808 (gw1): "
                                             "broadcast distribution table entry missing "
                                             "127.0.0.33:47808 mask 255.255.255.255"),
                              QStringLiteral("bdt-entry-extra: BBMD 127.0.0.31:47808 (gw1): "
                                             "broadcast distribution table entry extra "
                                             "10.42.0.9:47808 mask 255.255.255.255"),
                              QStringLiteral("bbmd-silent: BBMD 127.0.0.33:47808 does not answer "
                                             "Read-Broadcast-Distribution-Table")}));
        // The router's history has its check, the site's the other BBMD's.
        const QByteArray own = Read_File(projects + QStringLiteral("/gw1/history.jsonl"));
        QVERIFY2(own.contains("\"event\":\"bdt-checked\"") &&
                     own.contains("\"result\":\"different\""),
                 own.constData());
        const QByteArray site = Read_File(projects + QStringLiteral("/history.jsonl"));
        QVERIFY2(site.contains("\"address\":\"127.0.0.33\"") &&
                     site.contains("\"result\":\"not-answered\""),
                 site.constData());
        // survey --site over a range asks the planned BBMDs beside its devices.
        const TRun survey =
            Run_Tool({QStringLiteral("survey"), QStringLiteral("127.0.0.31-127.0.0.33"),
                      QStringLiteral("--site"), projects, QStringLiteral("--timeout"),
                      Peer_Answer_Timeout(), QStringLiteral("--retries"), QStringLiteral("0")});
        QCOMPARE(survey.Exit, 1);
        QVERIFY2(survey.Out.contains("\nbdt-entry-missing: BBMD 127.0.0.31:47808 (gw1)") &&
                     survey.Out.contains("\nbbmd-silent: BBMD 127.0.0.33:47808"),
                 survey.Out.constData());
        // The history tool tells the check in its gist.
        const TRun history =
            Run_Tool({QStringLiteral("history"), projects + QStringLiteral("/gw1")});
        QVERIFY2(history.Out.contains("BDT of 127.0.0.31 port 47808: 2 entries differ"),
                 history.Out.constData());
    }

    // A BBMD this namespace has no route to (only loopback is up): the system
    // refuses every send, so nothing was asked, and its silence proves nothing.
    void surveyBdtNotSent() {
        QTemporaryDir dir;
        const QString projects = dir.filePath(QStringLiteral("P"));
        QVERIFY(QDir().mkpath(projects));
        Make_File(projects + QStringLiteral("/site.conf"),
                  "join 10.2.0.0/24,127.0.0.0/24\nbbmd 10.2.0.9\n");
        const TRun run =
            Run_Tool({QStringLiteral("survey"), QStringLiteral("--bdt"), QStringLiteral("--site"),
                      projects, QStringLiteral("--timeout"), QStringLiteral("200"),
                      QStringLiteral("--retries"), QStringLiteral("1")});
        QVERIFY2(run.Out.startsWith("bbmd-not-sent: BBMD 10.2.0.9:47808: "
                                    "Read-Broadcast-Distribution-Table could not be sent: "),
                 run.Out.constData());
        QVERIFY2(!run.Out.contains("bbmd-silent") && !run.Out.contains("does not answer") &&
                     run.Out.contains("\n0 BBMDs asked (1 not sent to), "),
                 run.Out.constData());
        const QByteArray site = Read_File(projects + QStringLiteral("/history.jsonl"));
        QVERIFY2(site.contains("\"result\":\"not-sent\"") &&
                     site.contains("\"fdt_result\":\"not-sent\"") &&
                     site.contains("\"send_error\":\""),
                 site.constData());
        const TRun history = Run_Tool({QStringLiteral("history"), projects});
        QVERIFY2(history.Out.contains("BDT of 10.2.0.9 port 47808: not sent: "),
                 history.Out.constData());
    }
};

QTEST_GUILESS_MAIN(TestBbmdTables)
#include "test_bbmd_tables.moc"

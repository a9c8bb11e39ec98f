// The commissioning record from the wire: two routers swapped (b06's image in
// the box at b05's panel), verified, their trunks surveyed against simulated
// routers of an independent BACnet stack, and the report that follows. Nothing
// here is counted verified as planned that is not.
#include "Peer.h"
#include "Tool_Run.h"

#include "bacnet/Box.h"
#include "bacnet/Plan.h"
#include "bacnet/Verify.h"
#include "history/History.h"
#include "image/USaveBincc.h"
#include "site/Site.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The site on 127.0.2.x: b05 plans 127.0.2.15 and trunk 4205, b06 127.0.2.16
// and trunk 4206.
const char B05[] = "ip=127.0.2.15 mask=255.255.255.0 inst=40105 name=b05 ipnet=1000 "
                   "mstpnet=4205 mac=0 mm=127";
const char B06[] = "ip=127.0.2.16 mask=255.255.255.0 inst=40106 name=b06 ipnet=1000 "
                   "mstpnet=4206 mac=0 mm=127";
const char Devices[] = "mstp_network,mac,instance,name\n"
                       "4205,4,420504,vav-4\n4205,6,420506,vav-6\n"
                       "4206,8,420608,vav-8\n";

QStringList Kinds(const QJsonArray &items) {
    QStringList kinds;
    for (const QJsonValue &v : items)
        kinds << v.toObject().value(QStringLiteral("kind")).toString();
    return kinds;
}

} // namespace

class TestReportEvidence : public QObject {
    Q_OBJECT
    QTemporaryDir Dir;
    TPeer Peer;
    QString Projects;

    QString Folder(const QString &name) const { return Projects + u'/' + name; }

private Q_SLOTS:
    void initTestCase() {
        Projects = Dir.filePath(QStringLiteral("PROJECTS"));
        Make_Configuration(Projects, QStringLiteral("b05"), QLatin1String(B05));
        Make_Configuration(Projects, QStringLiteral("b06"), QLatin1String(B06));
        Make_File(Projects + QStringLiteral("/site.conf"),
                  "name Swapped Site\nowner ACME\ncontractor Controls Ltd\ndevices devices.csv\n");
        Make_File(Projects + QStringLiteral("/devices.csv"), Devices);
        // b06's image went to 127.0.2.15, b05's planned address.
        const TSite_Configuration b06 = Read_Site_Configuration(Projects, QStringLiteral("b06"));
        Make_File(Folder(QStringLiteral("b06")) + u'/' + History_File_Name,
                  QByteArray("{\"time\":\"2026-12-14T09:00:00Z\",\"event\":\"update-started\","
                             "\"address\":\"127.0.2.15\",\"options\":[\"FW\"],\"sha256\":\"") +
                      Sha256_Hex(Record_Image(b06.Record)).toLatin1() +
                      "\"}\n{\"time\":\"2026-12-14T09:00:41Z\",\"event\":\"update-finished\","
                      "\"exit_code\":0,\"timed_out\":false,\"seconds\":41}\n");

        // The box at b05's panel now holds b06's image: it answers as b06 at
        // b06's address, and routes 4206 onto the wire of b05's devices.
        const QString parGen = Folder(QStringLiteral("b06")) + QStringLiteral("/ParGen.xml");
        QJsonObject swapped{{QStringLiteral("parGen"), parGen},
                            {QStringLiteral("vendorId"), 999},
                            {QStringLiteral("modelName"), QStringLiteral("TX40913")},
                            {QStringLiteral("firmware"), QStringLiteral("3.2")},
                            {QStringLiteral("appVersion"), QStringLiteral("1.7")},
                            {QStringLiteral("serial"), QStringLiteral("SN-0615")}};
        QJsonArray behind;
        for (int mac : {4, 6})
            behind.append(QJsonObject{{QStringLiteral("network"), 4206},
                                      {QStringLiteral("mac"), mac},
                                      {QStringLiteral("instance"), 420500 + mac},
                                      {QStringLiteral("name"), QStringLiteral("vav-%1").arg(mac)}});
        swapped.insert(QStringLiteral("behind"), behind);
        // Something still answers at the address the image was sent to.
        const QJsonObject old =
            TPeer::Device(QStringLiteral("127.0.2.15"), 4194000, QStringLiteral("factory"));
        QVERIFY2(Peer.Start({swapped, old}), qPrintable(Peer.Problem));
    }

    // The old address answering, and the trunk answering as another router's:
    // verify says both and exits 1, though every value compared is as planned.
    void old_address() {
        const TRun run = Run_Tool(
            {QStringLiteral("verify"), Folder(QStringLiteral("b06")), QStringLiteral("--wait"),
             QStringLiteral("10"), QStringLiteral("--timeout"), Peer_Answer_Timeout(),
             QStringLiteral("--retries"), QStringLiteral("0"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value(QStringLiteral("result")).toString(), QStringLiteral("as-planned"));
        QCOMPARE(o.value(QStringLiteral("old_address_answers")), QJsonValue(true));
        // The box tied to the record: what it says of itself.
        const QJsonObject box = o.value(QStringLiteral("box")).toObject();
        QCOMPARE(box.value(QStringLiteral("firmware_revision")).toString(), QStringLiteral("3.2"));
        QCOMPARE(box.value(QStringLiteral("application_software_version")).toString(),
                 QStringLiteral("1.7"));
        QCOMPARE(box.value(QStringLiteral("serial_number")).toString(), QStringLiteral("SN-0615"));
        // Loopback has no neighbour table entry: no Ethernet MAC, not a made-up one.
        QVERIFY(box.value(QStringLiteral("ethernet_mac")).isNull());
        QVERIFY2(run.Err.contains("open: the old address 127.0.2.15 still answers"),
                 run.Err.constData());
        // Its trunk, asked through it on its planned network, answers as b05's.
        QVERIFY2(run.Err.contains("open: not as planned: its trunk: 2 devices planned there "
                                  "answer as the trunk of MS/TP network 4205 (configuration b05)"),
                 run.Err.constData());
    }

    // The trunk answering under the wrong network: b05's devices behind b06's
    // address on 4206, recorded in b06's history.
    void trunk_under_wrong_network() {
        const TRun run =
            Run_Tool({QStringLiteral("survey"), QStringLiteral("--behind"), QStringLiteral("b06"),
                      QStringLiteral("--site"), Projects, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value(QStringLiteral("behind")).toString(), QStringLiteral("127.0.2.16"));
        QCOMPARE(o.value(QStringLiteral("devices")).toArray().size(), 2);
        QVERIFY2(run.Err.contains("b06: trunk-surveyed recorded in its history"),
                 run.Err.constData());
        THistory history;
        QString error;
        QVERIFY(Read_History(Folder(QStringLiteral("b06")), &history, &error));
        const auto survey = Trunk_Survey_From_Record(history.Records.last());
        QVERIFY(survey);
        QCOMPARE(survey->Devices.size(), 2);
        QCOMPARE(survey->Devices.at(0).Network, quint16(4206));
        QVERIFY(survey->Compared);
        QVERIFY(survey->Problems() > 0);
    }

    // The report that follows: b06 is not verified as planned, its open items
    // come first and name b05's trunk; its trunk table shows the planned
    // device missing and b05's two answering; the PDF holds it.
    void report() {
        const QString pdf = Dir.filePath(QStringLiteral("report.pdf"));
        const TRun run = Run_Tool({QStringLiteral("report"), Projects, QStringLiteral("--json"),
                                   QStringLiteral("-"), QStringLiteral("--pdf"), pdf});
        QCOMPARE(run.Exit, 1);
        const QJsonObject doc = run.Json();
        QCOMPARE(doc.value(QStringLiteral("title")).toString(), QStringLiteral("Swapped Site"));
        QCOMPARE(doc.value(QStringLiteral("verified_as_planned")).toInt(), 0);
        const QJsonObject b06 =
            doc.value(QStringLiteral("configurations")).toArray().at(1).toObject();
        QCOMPARE(b06.value(QStringLiteral("name")).toString(), QStringLiteral("b06"));
        QCOMPARE(b06.value(QStringLiteral("last_verified"))
                     .toObject()
                     .value(QStringLiteral("result"))
                     .toString(),
                 QStringLiteral("as-planned"));
        QCOMPARE(b06.value(QStringLiteral("verified_as_planned")), QJsonValue(false));
        QCOMPARE(b06.value(QStringLiteral("last_verified"))
                     .toObject()
                     .value(QStringLiteral("box"))
                     .toObject()
                     .value(QStringLiteral("serial_number"))
                     .toString(),
                 QStringLiteral("SN-0615"));
        QCOMPARE(Kinds(b06.value(QStringLiteral("open_items")).toArray()),
                 QStringList({QStringLiteral("flashed-at-other-address"),
                              QStringLiteral("old-address-answers"),
                              QStringLiteral("trunk-not-as-planned")}));
        QVERIFY(b06.value(QStringLiteral("open_items"))
                    .toArray()
                    .last()
                    .toObject()
                    .value(QStringLiteral("text"))
                    .toString()
                    .contains(QStringLiteral("MS/TP network 4205 (configuration b05)")));
        const QJsonObject trunk = b06.value(QStringLiteral("trunk")).toObject();
        QCOMPARE(trunk.value(QStringLiteral("planned")).toInt(), 1);
        QCOMPARE(trunk.value(QStringLiteral("planned_answered")).toInt(), 0);
        QCOMPARE(trunk.value(QStringLiteral("unplanned")).toInt(), 2);
        // b05 was never flashed, never verified.
        const QJsonObject b05 =
            doc.value(QStringLiteral("configurations")).toArray().at(0).toObject();
        QCOMPARE(Kinds(b05.value(QStringLiteral("open_items")).toArray()),
                 QStringList({QStringLiteral("never-flashed"), QStringLiteral("never-verified")}));
        QVERIFY(Read_File(pdf).startsWith("%PDF-"));
    }

    // The site in one command each: survey without a range takes the site's own
    // subnet and port; verify --site asks each router at its planned address.
    void site_wide() {
        TRun run =
            Run_Tool({QStringLiteral("survey"), QStringLiteral("--site"), Projects,
                      QStringLiteral("--timeout"), Peer_Answer_Timeout(),
                      QStringLiteral("--retries"), QStringLiteral("0"), QStringLiteral("--json")});
        QJsonObject o = run.Json();
        QCOMPARE(o.value(QStringLiteral("addresses")).toInt(), 254);
        QStringList answered;
        for (const QJsonValue &d : o.value(QStringLiteral("devices")).toArray())
            answered << d.toObject().value(QStringLiteral("address")).toString();
        answered.sort();
        QCOMPARE(answered,
                 QStringList({QStringLiteral("127.0.2.15"), QStringLiteral("127.0.2.16")}));

        run = Run_Tool({QStringLiteral("verify"), QStringLiteral("--site"), Projects,
                        QStringLiteral("--wait"), QStringLiteral("5"), QStringLiteral("--timeout"),
                        Peer_Answer_Timeout(), QStringLiteral("--retries"), QStringLiteral("0"),
                        QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        QVERIFY2(run.Err.contains("b05: verify 1 of 2") && run.Err.contains("b06: verify 2 of 2"),
                 run.Err.constData());
        o = run.Json();
        const QJsonArray verifications = o.value(QStringLiteral("verifications")).toArray();
        QCOMPARE(verifications.size(), 2);
        // b05's planned address answers as another device: not b05.
        QCOMPARE(verifications.at(0).toObject().value(QStringLiteral("result")).toString(),
                 QStringLiteral("different"));
        QCOMPARE(verifications.at(1).toObject().value(QStringLiteral("result")).toString(),
                 QStringLiteral("as-planned"));
    }

    // Before flashing, the update dialog asks when the device belongs to
    // another configuration; the plan's addresses count too: the box at b05's
    // planned address is b05's box, whatever it answers as.
    void planned_address_matches() {
        const QList<TSite_Configuration> plan = Read_Site_Records(Projects);
        Bacnet::TIdentity factory;
        factory.Address = QStringLiteral("127.0.2.15");
        factory.Device_Instance = 4194000;
        factory.Device_Name = QStringLiteral("factory");
        const QList<Bacnet::TPlan_Match> matches = Bacnet::Matching_Configurations(plan, factory);
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches.at(0).Configuration, QStringLiteral("b05"));
        QVERIFY(matches.at(0).By_Address && !matches.at(0).By_Instance);
        // Behind a router, the router's address is not the device's own.
        factory.Route = {4205, QByteArray(1, '\x04')};
        QVERIFY(Bacnet::Matching_Configurations(plan, factory).isEmpty());
    }

    // The neighbour table as the system gives it: only a complete entry for
    // the address asked counts.
    void neighbour_table() {
        const QByteArray table =
            "IP address       HW type     Flags       HW address            Mask     Device\n"
            "10.42.1.15       0x1         0x2         00:1A:2B:3C:4D:5E     *        eth0\n"
            "10.42.1.16       0x1         0x0         00:00:00:00:00:00     *        eth0\n"
            "10.42.1.150      0x1         0x2         00:1a:2b:3c:4d:99     *        eth0\n";
        QCOMPARE(Bacnet::Neighbour_Mac(table, 0x0A2A010Fu), QStringLiteral("00:1a:2b:3c:4d:5e"));
        QCOMPARE(Bacnet::Neighbour_Mac(table, 0x0A2A0110u), QString()); // incomplete
        QCOMPARE(Bacnet::Neighbour_Mac(table, 0x0A2A0101u), QString()); // not in it
    }
};

QTEST_GUILESS_MAIN(TestReportEvidence)
#include "test_report_evidence.moc"

// rk40913-tool identify and survey against simulated devices of an independent
// BACnet stack on loopback addresses, and what the tool sends read by tshark.
#include "Peer.h"
#include "tool/Tool_Run.h"

#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The site: four routers planned on 127.0.0.2 to 127.0.0.4 and outside the
// surveyed range; Plant5's router is missing, Plant7's answers at 127.0.0.5.
const struct {
    const char *Name;
    const char *Changes;
} Site[] = {
    {"Plant3", "ip=127.0.0.2 inst=1203 name=plant3 ipnet=100 mstpnet=2003"},
    {"Plant4", "ip=127.0.0.3 inst=1204 name=plant4 ipnet=100 mstpnet=2004"},
    {"Plant5", "ip=127.0.0.4 inst=1205 name=plant5 ipnet=100 mstpnet=2005"},
    {"Plant7", "ip=127.0.0.40 inst=1207 name=plant7 ipnet=100 mstpnet=2007"},
};

QJsonArray Devices() {
    QJsonObject refusing = TPeer::Device(QStringLiteral("127.0.0.20"), 1220, QStringLiteral("x"));
    refusing.insert(QStringLiteral("refuseRead"), true);
    QJsonObject silent = TPeer::Device(QStringLiteral("127.0.0.21"), 1221, QStringLiteral("y"));
    silent.insert(QStringLiteral("silent"), true);
    return {
        TPeer::Device(QStringLiteral("127.0.0.2"), 1203, QStringLiteral("plant3"), {2003}),
        // Routes to Plant7's MS/TP network as well.
        TPeer::Device(QStringLiteral("127.0.0.3"), 1204, QStringLiteral("plant4"), {2004, 2007}),
        TPeer::Device(QStringLiteral("127.0.0.5"), 1207, QStringLiteral("plant7"), {2007}),
        refusing,
        silent,
    };
}

QStringList Sorted_Rules(const QJsonArray &findings) {
    QStringList rules;
    for (const QJsonValue &f : findings)
        rules << f.toObject().value(QStringLiteral("rule")).toString() + QLatin1Char('@') +
                     f.toObject().value(QStringLiteral("address")).toString();
    rules.sort();
    return rules;
}

} // namespace

class TestBacnetTool : public QObject {
    Q_OBJECT
    QTemporaryDir Dir;
    TPeer Peer;
    QString Projects;
    QString Pcap;

private Q_SLOTS:
    void initTestCase() {
        Projects = Dir.filePath(QStringLiteral("PROJECTS"));
        for (const auto &c : Site)
            QVERIFY(Write_File(Projects + QLatin1Char('/') + QLatin1String(c.Name) +
                                   QStringLiteral("/ParGen.xml"),
                               Settings(QLatin1String(c.Changes))));
        Pcap = Dir.filePath(QStringLiteral("received.pcap"));
        QVERIFY2(Peer.Start(Devices(), Pcap), qPrintable(Peer.Problem));
    }

    // Who-Is, the five properties and the routed networks, as text and as JSON.
    void identify() {
        const TRun text = Run_Tool(
            {QStringLiteral("identify"), QStringLiteral("127.0.0.2"), QStringLiteral("--verbose")});
        QCOMPARE(text.Exit, 0);
        QVERIFY2(text.Out.contains("127.0.0.2 port 47808: device 1203 \"plant3\""), text.Out);
        QVERIFY2(text.Out.contains("networks: 2003"), text.Out);
        // The peer holds port 47808 on its addresses, so the tool sends from another.
        QVERIFY2(text.Err.contains("sending from ephemeral UDP port"), text.Err);

        const TRun run = Run_Tool(
            {QStringLiteral("identify"), QStringLiteral("127.0.0.2"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        const QJsonObject o = run.Json();
        const QStringList keys{
            QStringLiteral("address"),           QStringLiteral("port"),
            QStringLiteral("answered"),          QStringLiteral("device_instance"),
            QStringLiteral("device_name"),       QStringLiteral("vendor_id"),
            QStringLiteral("vendor_name"),       QStringLiteral("model_name"),
            QStringLiteral("firmware_revision"), QStringLiteral("application_software_version"),
            QStringLiteral("max_apdu"),          QStringLiteral("segmentation"),
            QStringLiteral("networks"),          QStringLiteral("elapsed_ms")};
        for (const QString &k : keys)
            QVERIFY2(o.contains(k), qPrintable(k));
        QCOMPARE(o.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.2"));
        QCOMPARE(o.value(QStringLiteral("port")).toInt(), 47808);
        QCOMPARE(o.value(QStringLiteral("device_instance")).toInt(), 1203);
        QCOMPARE(o.value(QStringLiteral("device_name")).toString(), QStringLiteral("plant3"));
        QCOMPARE(o.value(QStringLiteral("vendor_id")).toInt(), 999);
        QCOMPARE(o.value(QStringLiteral("vendor_name")).toString(),
                 QStringLiteral("Loopback Test Works"));
        QCOMPARE(o.value(QStringLiteral("model_name")).toString(), QStringLiteral("TX40913"));
        QCOMPARE(o.value(QStringLiteral("firmware_revision")).toString(), QStringLiteral("2.1"));
        QCOMPARE(o.value(QStringLiteral("application_software_version")).toString(),
                 QStringLiteral("1.4"));
        QCOMPARE(o.value(QStringLiteral("segmentation")).toString(),
                 QStringLiteral("no-segmentation"));
        QCOMPARE(o.value(QStringLiteral("networks")).toArray(), QJsonArray({2003}));
        QVERIFY(o.value(QStringLiteral("max_apdu")).toInt() >= 480);
    }

    // --expect with each kind of input, agreeing and differing.
    void expect_data() {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("form"); // folder, pargen or image
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("rules");
        const QStringList none;
        for (const char *form : {"folder", "pargen", "image"}) {
            QTest::addRow("agrees, %s", form) << "Plant3" << form << "127.0.0.2" << none;
            QTest::addRow("another device, %s", form)
                << QStringLiteral("Plant3") << form << QStringLiteral("127.0.0.3")
                << QStringList{QStringLiteral("expect-device-instance"),
                               QStringLiteral("expect-device-name"),
                               QStringLiteral("expect-networks")};
        }
        // The same device behind another UDP port in the plan.
        QTest::newRow("port") << QStringLiteral("Port") << QStringLiteral("pargen")
                              << QStringLiteral("127.0.0.2")
                              << QStringList{QStringLiteral("expect-port")};
    }
    void expect() {
        QFETCH(QString, configuration);
        QFETCH(QString, form);
        QFETCH(QString, address);
        QFETCH(QStringList, rules);
        QString folder = Projects + QLatin1Char('/') + configuration;
        if (configuration == QLatin1String("Port")) {
            folder = Dir.filePath(QStringLiteral("Port"));
            QVERIFY(Write_File(folder + QStringLiteral("/ParGen.xml"),
                               Settings(QStringLiteral(
                                   "ip=127.0.0.2 inst=1203 name=plant3 mstpnet=2003 port=47809"))));
        }
        QString path = folder;
        if (form == QLatin1String("pargen")) path = folder + QStringLiteral("/ParGen.xml");
        if (form == QLatin1String("image")) {
            path = Dir.filePath(configuration + QStringLiteral(".bin"));
            QCOMPARE(
                Run_Tool({QStringLiteral("build"), folder + QStringLiteral("/ParGen.xml"), path})
                    .Exit,
                0);
        }
        const TRun run = Run_Tool({QStringLiteral("identify"), address, QStringLiteral("--expect"),
                                   path, QStringLiteral("--json")});
        QCOMPARE(run.Exit, rules.isEmpty() ? 0 : 1);
        const QJsonObject expect = run.Json().value(QStringLiteral("expect")).toObject();
        QCOMPARE(expect.value(QStringLiteral("matches")).toBool(), rules.isEmpty());
        QStringList got;
        for (const QJsonValue &d : expect.value(QStringLiteral("differences")).toArray())
            got << d.toObject().value(QStringLiteral("rule")).toString();
        QCOMPARE(got, rules);

        const TRun text =
            Run_Tool({QStringLiteral("identify"), address, QStringLiteral("--expect"), path});
        QCOMPARE(text.Exit, run.Exit);
        if (rules.contains(QStringLiteral("expect-device-instance")))
            QVERIFY2(text.Out.contains(QByteArray("difference: device_instance: " + path.toUtf8() +
                                                  " has 1203, the device 1204")),
                     text.Out);
        else if (rules.isEmpty())
            QVERIFY2(text.Out.contains(QByteArray("matches " + path.toUtf8())), text.Out);
    }

    // --site names the configuration the device answers as, wherever it stands.
    void site() {
        const TRun run = Run_Tool({QStringLiteral("identify"), QStringLiteral("127.0.0.5"),
                                   QStringLiteral("--site"), Projects, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        const QJsonArray site = run.Json().value(QStringLiteral("site")).toArray();
        QCOMPARE(site.size(), 1);
        QCOMPARE(site.at(0).toObject().value(QStringLiteral("configuration")).toString(),
                 QStringLiteral("Plant7"));
        QVERIFY(site.at(0).toObject().value(QStringLiteral("device_instance")).toBool());
        QVERIFY(site.at(0).toObject().value(QStringLiteral("device_name")).toBool());

        const TRun text = Run_Tool({QStringLiteral("identify"), QStringLiteral("127.0.0.5"),
                                    QStringLiteral("--site"), Projects});
        QVERIFY2(text.Out.contains("site: configuration \"Plant7\" (device instance and device name)"),
                 text.Out);
    }

    // Three devices answer in 127.0.0.1-16; Plant5's router is missing.
    void surveyAgainstSite() {
        const TRun run = Run_Tool({QStringLiteral("survey"), QStringLiteral("127.0.0.1-127.0.0.16"),
                                   QStringLiteral("--site"), Projects, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value(QStringLiteral("addresses")).toInt(), 16);
        QStringList addresses;
        for (const QJsonValue &d : o.value(QStringLiteral("devices")).toArray())
            addresses << d.toObject().value(QStringLiteral("address")).toString();
        QCOMPARE(addresses, (QStringList{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"),
                                         QStringLiteral("127.0.0.5")}));
        QCOMPARE(o.value(QStringLiteral("devices"))
                     .toArray()
                     .at(1)
                     .toObject()
                     .value(QStringLiteral("networks"))
                     .toArray(),
                 QJsonArray({2004, 2007}));
        QCOMPARE(Sorted_Rules(o.value(QStringLiteral("findings")).toArray()),
                 (QStringList{QStringLiteral("identity-other-address@127.0.0.5"),
                              QStringLiteral("network-elsewhere@127.0.0.3"),
                              QStringLiteral("router-found@127.0.0.2"),
                              QStringLiteral("router-found@127.0.0.3"),
                              QStringLiteral("router-missing@127.0.0.4")}));
        for (const QJsonValue &f : o.value(QStringLiteral("findings")).toArray()) {
            const QJsonObject finding = f.toObject();
            if (finding.value(QStringLiteral("rule")).toString() == QLatin1String("router-missing"))
                QCOMPARE(finding.value(QStringLiteral("configurations")).toArray(),
                         QJsonArray({QStringLiteral("Plant5")}));
            if (finding.value(QStringLiteral("rule")).toString() ==
                QLatin1String("network-elsewhere"))
                QCOMPARE(finding.value(QStringLiteral("configurations")).toArray(),
                         QJsonArray({QStringLiteral("Plant7")}));
        }

        const TRun text = Run_Tool({QStringLiteral("survey"), QStringLiteral("127.0.0.0/28"),
                                    QStringLiteral("--site"), Projects});
        QCOMPARE(text.Exit, 1);
        QVERIFY2(text.Out.contains("router-missing: configuration \"Plant5\": no BACnet answer at "
                                   "its address 127.0.0.4 port 47808"),
                 text.Out);
        QVERIFY2(text.Out.contains("14 addresses asked, 3 devices answered, 3 findings against the "
                                   "plan"),
                 text.Out);
    }

    void surveyWithoutSite() {
        const TRun run =
            Run_Tool({QStringLiteral("survey"), QStringLiteral("127.0.0.1-127.0.0.16")});
        QCOMPARE(run.Exit, 0);
        QVERIFY2(run.Out.contains("16 addresses asked, 3 devices answered"), run.Out);
        const TRun none =
            Run_Tool({QStringLiteral("survey"), QStringLiteral("127.0.0.100-127.0.0.103"),
                      QStringLiteral("--json")});
        QCOMPARE(none.Exit, 1);
        QCOMPARE(none.Json().value(QStringLiteral("devices")).toArray().size(), 0);
    }

    // A device that answers Who-Is but refuses every ReadProperty: the
    // properties are absent, the answer counts.
    void refusesReadProperty() {
        const TRun run = Run_Tool(
            {QStringLiteral("identify"), QStringLiteral("127.0.0.20"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value(QStringLiteral("device_instance")).toInt(), 1220);
        for (const char *k : {"device_name", "vendor_name", "model_name", "firmware_revision",
                              "application_software_version"})
            QVERIFY2(o.value(QLatin1String(k)).isNull(), k);
        QCOMPARE(o.value(QStringLiteral("networks")).toArray(), QJsonArray());
        const TRun text = Run_Tool({QStringLiteral("identify"), QStringLiteral("127.0.0.20")});
        QVERIFY2(text.Out.contains("device 1220 (absent)"), text.Out);
    }

    void neverAnswers() {
        const TRun run = Run_Tool(
            {QStringLiteral("identify"), QStringLiteral("127.0.0.21"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        QCOMPARE(run.Json().value(QStringLiteral("answered")).toBool(true), false);
        const TRun text = Run_Tool({QStringLiteral("identify"), QStringLiteral("127.0.0.21")});
        QCOMPARE(text.Exit, 1);
        QVERIFY2(text.Err.contains("no BACnet answer from 127.0.0.21 port 47808"), text.Err);
    }

    // Usage errors and unreadable input: exit 2, nothing asked.
    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no address")
            << QStringList{QStringLiteral("identify")} << QStringLiteral("missing argument");
        QTest::newRow("two addresses")
            << QStringList{QStringLiteral("identify"), QStringLiteral("127.0.0.2"),
                           QStringLiteral("127.0.0.3")}
            << QStringLiteral("too many arguments");
        QTest::newRow("not an address")
            << QStringList{QStringLiteral("identify"), QStringLiteral("127.0.0.300")}
            << QStringLiteral("not a dotted IPv4 address");
        QTest::newRow("broadcast")
            << QStringList{QStringLiteral("identify"), QStringLiteral("255.255.255.255")}
            << QStringLiteral("not a unicast address");
        QTest::newRow("multicast")
            << QStringList{QStringLiteral("identify"), QStringLiteral("224.0.0.1")}
            << QStringLiteral("not a unicast address");
        QTest::newRow("port 0") << QStringList{QStringLiteral("identify"),
                                               QStringLiteral("127.0.0.2"),
                                               QStringLiteral("--port"), QStringLiteral("0")}
                                << QStringLiteral("--port takes a number from 1 to 65535");
        QTest::newRow("port word")
            << QStringList{QStringLiteral("identify"), QStringLiteral("127.0.0.2"),
                           QStringLiteral("--port"), QStringLiteral("bac")}
            << QStringLiteral("--port takes a number");
        QTest::newRow("expect missing")
            << QStringList{QStringLiteral("identify"), QStringLiteral("127.0.0.2"),
                           QStringLiteral("--expect"), QStringLiteral("/nonexistent/ParGen.xml")}
            << QStringLiteral("/nonexistent/ParGen.xml");
        QTest::newRow("site missing")
            << QStringList{QStringLiteral("identify"), QStringLiteral("127.0.0.2"),
                           QStringLiteral("--site"), QStringLiteral("/nonexistent/PROJECTS")}
            << QStringLiteral("/nonexistent/PROJECTS");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("identify"), QStringLiteral("127.0.0.2"),
                           QStringLiteral("--broadcast")}
            << QStringLiteral("unknown option --broadcast");
        QTest::newRow("range too large")
            << QStringList{QStringLiteral("survey"), QStringLiteral("10.0.0.0/21")}
            << QStringLiteral("holds 2048 addresses; at most 1024");
        QTest::newRow("range reversed")
            << QStringList{QStringLiteral("survey"), QStringLiteral("127.0.0.9-127.0.0.2")}
            << QStringLiteral("ends before it begins");
        QTest::newRow("range word") << QStringList{QStringLiteral("survey"), QStringLiteral("lan")}
                                    << QStringLiteral("is not a range");
        QTest::newRow("survey site missing")
            << QStringList{QStringLiteral("survey"), QStringLiteral("127.0.0.1-127.0.0.2"),
                           QStringLiteral("--site"), QStringLiteral("/nonexistent/PROJECTS")}
            << QStringLiteral("/nonexistent/PROJECTS");
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err);
    }

    void help() {
        for (const char *command : {"identify", "survey"}) {
            const TRun run = Run_Tool({QLatin1String(command), QStringLiteral("--help")});
            QCOMPARE(run.Exit, 0);
            QVERIFY(run.Out.startsWith(QByteArray("usage: rk40913-tool " + QByteArray(command))));
        }
    }

    // Everything the devices received from the tool above, dissected by tshark:
    // the kinds of packet it sends, and no malformed packet or expert error.
    void dissectedByTshark() {
        const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
        if (tshark.isEmpty()) QFAIL("tshark is not installed (scripts/test.sh installs it)");
        auto run = [&](const QStringList &args) {
            QProcess p;
            p.start(tshark, QStringList{QStringLiteral("-n"), QStringLiteral("-r"), Pcap} + args);
            p.waitForFinished(60000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString packets = run({});
        QVERIFY2(packets.contains(QStringLiteral("who-Is")), qPrintable(packets));
        QVERIFY2(packets.contains(QStringLiteral("readProperty")), qPrintable(packets));
        QVERIFY2(packets.contains(QStringLiteral("Who-Is-Router-To-Network")), qPrintable(packets));
        const QString bad = run({QStringLiteral("-Y"),
                                 QStringLiteral("_ws.malformed || _ws.expert.severity >= error")});
        QVERIFY2(bad.trimmed().isEmpty(), qPrintable(bad));
        // Every packet is BVLC Original-Unicast-NPDU to a loopback address.
        const QString kinds =
            run({QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-e"),
                 QStringLiteral("bvlc.function"), QStringLiteral("-e"), QStringLiteral("ip.dst")});
        QVERIFY(!kinds.trimmed().isEmpty());
        for (const QString &line : kinds.trimmed().split(QLatin1Char('\n'))) {
            QVERIFY2(line.startsWith(QLatin1String("0x0a\t127.")), qPrintable(line));
        }
    }

    void cleanupTestCase() { Peer.Stop(); }
};

QTEST_GUILESS_MAIN(TestBacnetTool)
#include "test_bacnet_tool.moc"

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
    refusing.insert("refuseRead", true);
    QJsonObject silent = TPeer::Device(QStringLiteral("127.0.0.21"), 1221, QStringLiteral("y"));
    silent.insert("silent", true);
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
        rules << f.toObject().value("rule").toString() + QLatin1Char('@') +
                     f.toObject().value("address").toString();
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
        const TRun text = Run_Tool({"identify", "127.0.0.2", "--verbose"});
        QCOMPARE(text.Exit, 0);
        QVERIFY2(text.Out.contains("127.0.0.2 port 47808: device 1203 \"plant3\""), text.Out);
        QVERIFY2(text.Out.contains("networks: 2003"), text.Out);
        // The peer holds port 47808 on its addresses, so the tool sends from another.
        QVERIFY2(text.Err.contains("sending from ephemeral UDP port"), text.Err);

        const TRun run = Run_Tool({"identify", "127.0.0.2", "--json"});
        QCOMPARE(run.Exit, 0);
        const QJsonObject o = run.Json();
        const QStringList keys{"address",       "port",       "answered",
                               "device_instance", "device_name", "vendor_id",
                               "vendor_name",   "model_name", "firmware_revision",
                               "application_software_version", "max_apdu", "segmentation",
                               "networks",      "elapsed_ms"};
        for (const QString &k : keys)
            QVERIFY2(o.contains(k), qPrintable(k));
        QCOMPARE(o.value("address").toString(), QStringLiteral("127.0.0.2"));
        QCOMPARE(o.value("port").toInt(), 47808);
        QCOMPARE(o.value("device_instance").toInt(), 1203);
        QCOMPARE(o.value("device_name").toString(), QStringLiteral("plant3"));
        QCOMPARE(o.value("vendor_id").toInt(), 999);
        QCOMPARE(o.value("vendor_name").toString(), QStringLiteral("Loopback Test Works"));
        QCOMPARE(o.value("model_name").toString(), QStringLiteral("TX40913"));
        QCOMPARE(o.value("firmware_revision").toString(), QStringLiteral("2.1"));
        QCOMPARE(o.value("application_software_version").toString(), QStringLiteral("1.4"));
        QCOMPARE(o.value("segmentation").toString(), QStringLiteral("no-segmentation"));
        QCOMPARE(o.value("networks").toArray(), QJsonArray({2003}));
        QVERIFY(o.value("max_apdu").toInt() >= 480);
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
                << "Plant3" << form << "127.0.0.3"
                << QStringList{"expect-device-instance", "expect-device-name", "expect-networks"};
        }
        // The same device behind another UDP port in the plan.
        QTest::newRow("port") << "Port" << "pargen" << "127.0.0.2" << QStringList{"expect-port"};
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
            QCOMPARE(Run_Tool({"build", folder + QStringLiteral("/ParGen.xml"), path}).Exit, 0);
        }
        const TRun run = Run_Tool({"identify", address, "--expect", path, "--json"});
        QCOMPARE(run.Exit, rules.isEmpty() ? 0 : 1);
        const QJsonObject expect = run.Json().value("expect").toObject();
        QCOMPARE(expect.value("matches").toBool(), rules.isEmpty());
        QStringList got;
        for (const QJsonValue &d : expect.value("differences").toArray())
            got << d.toObject().value("rule").toString();
        QCOMPARE(got, rules);

        const TRun text = Run_Tool({"identify", address, "--expect", path});
        QCOMPARE(text.Exit, run.Exit);
        if (rules.contains(QStringLiteral("expect-device-instance")))
            QVERIFY2(text.Out.contains("difference: device_instance: " + path.toUtf8() +
                                       " has 1203, the device 1204"),
                     text.Out);
        else if (rules.isEmpty())
            QVERIFY2(text.Out.contains("matches " + path.toUtf8()), text.Out);
    }

    // --site names the configuration the device answers as, wherever it stands.
    void site() {
        const TRun run = Run_Tool({"identify", "127.0.0.5", "--site", Projects, "--json"});
        QCOMPARE(run.Exit, 0);
        const QJsonArray site = run.Json().value("site").toArray();
        QCOMPARE(site.size(), 1);
        QCOMPARE(site.at(0).toObject().value("configuration").toString(), QStringLiteral("Plant7"));
        QVERIFY(site.at(0).toObject().value("device_instance").toBool());
        QVERIFY(site.at(0).toObject().value("device_name").toBool());

        const TRun text = Run_Tool({"identify", "127.0.0.5", "--site", Projects});
        QVERIFY2(text.Out.contains("site: configuration \"Plant7\" (device instance and device name)"),
                 text.Out);
    }

    // Three devices answer in 127.0.0.1-16; Plant5's router is missing.
    void surveyAgainstSite() {
        const TRun run =
            Run_Tool({"survey", "127.0.0.1-127.0.0.16", "--site", Projects, "--json"});
        QCOMPARE(run.Exit, 1);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value("addresses").toInt(), 16);
        QStringList addresses;
        for (const QJsonValue &d : o.value("devices").toArray())
            addresses << d.toObject().value("address").toString();
        QCOMPARE(addresses, (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.5"}));
        QCOMPARE(o.value("devices").toArray().at(1).toObject().value("networks").toArray(),
                 QJsonArray({2004, 2007}));
        QCOMPARE(Sorted_Rules(o.value("findings").toArray()),
                 (QStringList{"identity-other-address@127.0.0.5", "network-elsewhere@127.0.0.3",
                              "router-found@127.0.0.2", "router-found@127.0.0.3",
                              "router-missing@127.0.0.4"}));
        for (const QJsonValue &f : o.value("findings").toArray()) {
            const QJsonObject finding = f.toObject();
            if (finding.value("rule").toString() == QLatin1String("router-missing"))
                QCOMPARE(finding.value("configurations").toArray(), QJsonArray({"Plant5"}));
            if (finding.value("rule").toString() == QLatin1String("network-elsewhere"))
                QCOMPARE(finding.value("configurations").toArray(), QJsonArray({"Plant7"}));
        }

        const TRun text = Run_Tool({"survey", "127.0.0.0/28", "--site", Projects});
        QCOMPARE(text.Exit, 1);
        QVERIFY2(text.Out.contains("router-missing: configuration \"Plant5\": no BACnet answer at "
                                   "its address 127.0.0.4 port 47808"),
                 text.Out);
        QVERIFY2(text.Out.contains("14 addresses asked, 3 devices answered, 3 findings against the "
                                   "plan"),
                 text.Out);
    }

    void surveyWithoutSite() {
        const TRun run = Run_Tool({"survey", "127.0.0.1-127.0.0.16"});
        QCOMPARE(run.Exit, 0);
        QVERIFY2(run.Out.contains("16 addresses asked, 3 devices answered"), run.Out);
        const TRun none = Run_Tool({"survey", "127.0.0.100-127.0.0.103", "--json"});
        QCOMPARE(none.Exit, 1);
        QCOMPARE(none.Json().value("devices").toArray().size(), 0);
    }

    // A device that answers Who-Is but refuses every ReadProperty: the
    // properties are absent, the answer counts.
    void refusesReadProperty() {
        const TRun run = Run_Tool({"identify", "127.0.0.20", "--json"});
        QCOMPARE(run.Exit, 0);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value("device_instance").toInt(), 1220);
        for (const char *k : {"device_name", "vendor_name", "model_name", "firmware_revision",
                              "application_software_version"})
            QVERIFY2(o.value(QLatin1String(k)).isNull(), k);
        QCOMPARE(o.value("networks").toArray(), QJsonArray());
        const TRun text = Run_Tool({"identify", "127.0.0.20"});
        QVERIFY2(text.Out.contains("device 1220 (absent)"), text.Out);
    }

    void neverAnswers() {
        const TRun run = Run_Tool({"identify", "127.0.0.21", "--json"});
        QCOMPARE(run.Exit, 1);
        QCOMPARE(run.Json().value("answered").toBool(true), false);
        const TRun text = Run_Tool({"identify", "127.0.0.21"});
        QCOMPARE(text.Exit, 1);
        QVERIFY2(text.Err.contains("no BACnet answer from 127.0.0.21 port 47808"), text.Err);
    }

    // Usage errors and unreadable input: exit 2, nothing asked.
    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no address") << QStringList{"identify"} << "missing argument";
        QTest::newRow("two addresses") << QStringList{"identify", "127.0.0.2", "127.0.0.3"}
                                       << "too many arguments";
        QTest::newRow("not an address") << QStringList{"identify", "127.0.0.300"}
                                        << "not a dotted IPv4 address";
        QTest::newRow("broadcast") << QStringList{"identify", "255.255.255.255"}
                                   << "not a unicast address";
        QTest::newRow("multicast") << QStringList{"identify", "224.0.0.1"}
                                   << "not a unicast address";
        QTest::newRow("port 0") << QStringList{"identify", "127.0.0.2", "--port", "0"}
                                << "--port takes a number from 1 to 65535";
        QTest::newRow("port word") << QStringList{"identify", "127.0.0.2", "--port", "bac"}
                                   << "--port takes a number";
        QTest::newRow("expect missing")
            << QStringList{"identify", "127.0.0.2", "--expect", "/nonexistent/ParGen.xml"}
            << "/nonexistent/ParGen.xml";
        QTest::newRow("site missing")
            << QStringList{"identify", "127.0.0.2", "--site", "/nonexistent/PROJECTS"}
            << "/nonexistent/PROJECTS";
        QTest::newRow("unknown option") << QStringList{"identify", "127.0.0.2", "--broadcast"}
                                        << "unknown option --broadcast";
        QTest::newRow("range too large") << QStringList{"survey", "10.0.0.0/21"}
                                         << "holds 2048 addresses; at most 1024";
        QTest::newRow("range reversed") << QStringList{"survey", "127.0.0.9-127.0.0.2"}
                                        << "ends before it begins";
        QTest::newRow("range word") << QStringList{"survey", "lan"} << "is not a range";
        QTest::newRow("survey site missing")
            << QStringList{"survey", "127.0.0.1-127.0.0.2", "--site", "/nonexistent/PROJECTS"}
            << "/nonexistent/PROJECTS";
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
            const TRun run = Run_Tool({QLatin1String(command), "--help"});
            QCOMPARE(run.Exit, 0);
            QVERIFY(run.Out.startsWith("usage: rk40913-tool " + QByteArray(command)));
        }
    }

    // Everything the devices received from the tool above, dissected by tshark:
    // the kinds of packet it sends, and no malformed packet or expert error.
    void dissectedByTshark() {
        const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
        if (tshark.isEmpty()) QFAIL("tshark is not installed (scripts/test.sh installs it)");
        auto run = [&](const QStringList &args) {
            QProcess p;
            p.start(tshark, QStringList{"-n", "-r", Pcap} + args);
            p.waitForFinished(60000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString packets = run({});
        QVERIFY2(packets.contains(QStringLiteral("who-Is")), qPrintable(packets));
        QVERIFY2(packets.contains(QStringLiteral("readProperty")), qPrintable(packets));
        QVERIFY2(packets.contains(QStringLiteral("Who-Is-Router-To-Network")), qPrintable(packets));
        const QString bad = run({"-Y", "_ws.malformed || _ws.expert.severity >= error"});
        QVERIFY2(bad.trimmed().isEmpty(), qPrintable(bad));
        // Every packet is BVLC Original-Unicast-NPDU to a loopback address.
        const QString kinds = run({"-T", "fields", "-e", "bvlc.function", "-e", "ip.dst"});
        QVERIFY(!kinds.trimmed().isEmpty());
        for (const QString &line : kinds.trimmed().split(QLatin1Char('\n'))) {
            QVERIFY2(line.startsWith(QLatin1String("0x0a\t127.")), qPrintable(line));
        }
    }

    void cleanupTestCase() { Peer.Stop(); }
};

QTEST_GUILESS_MAIN(TestBacnetTool)
#include "test_bacnet_tool.moc"

// rk40913-tool identify and survey against simulated devices of an independent
// BACnet stack on loopback addresses, and what the tool sends read by tshark.
#include "Peer.h"
#include "Tool_Run.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The site: four routers planned on 127.0.0.2 to 127.0.0.4 and outside the
// surveyed range; Plant5's router is missing, Plant7's answers at 127.0.0.5.
// Plant6's router at 127.0.0.50 has MS/TP devices behind it.
const struct {
    // Folder name below the projects folder. It is also the configuration name the tool reports,
    // so surveyAgainstSite and site compare against "Plant5", "Plant7" and others literally.
    const char *Name;
    const char *Changes;
} Site[] = {
    {"Plant3", "ip=127.0.0.2 inst=1203 name=plant3 ipnet=100 mstpnet=2003"},
    {"Plant4", "ip=127.0.0.3 inst=1204 name=plant4 ipnet=100 mstpnet=2004"},
    {"Plant5", "ip=127.0.0.4 inst=1205 name=plant5 ipnet=100 mstpnet=2005"},
    {"Plant7", "ip=127.0.0.40 inst=1207 name=plant7 ipnet=100 mstpnet=2007"},
    {"Plant6", "ip=127.0.0.50 inst=1206 name=plant6 ipnet=100 mstpnet=2006 mac=1 mm=12"},
};

// The planned trunk behind Plant6: 12 as found, 13 answers as another device,
// 14 is missing; 13 is a master above Max Master 12.
const char Trunk[] = "mstp_network,mac,instance,name\n2006,12,5012,ahu-1\n2006,13,5099\n"
                     "2006,14,5014\n";

QJsonArray Devices() {
    // Four devices that answer only in part or not at all, each used by one test: 1220 for
    // refusesReadProperty, 1221 for neverAnswers, 1222 for incomplete and 1223 for segmentedReply.
    // The flag inserted after construction is what sets each apart.
    QJsonObject refusing = TPeer::Device(QStringLiteral("127.0.0.20"), 1220, QStringLiteral("x"));
    refusing.insert(QStringLiteral("refuseRead"), true);
    QJsonObject silent = TPeer::Device(QStringLiteral("127.0.0.21"), 1221, QStringLiteral("y"));
    silent.insert(QStringLiteral("silent"), true);
    QJsonObject whoIsOnly = TPeer::Device(QStringLiteral("127.0.0.22"), 1222, QStringLiteral("z"));
    whoIsOnly.insert(QStringLiteral("whoIsOnly"), true);
    QJsonObject segmented = TPeer::Device(QStringLiteral("127.0.0.23"), 1223, QStringLiteral("s"));
    segmented.insert(QStringLiteral("segmentedName"), true);
    QJsonObject router =
        TPeer::Device(QStringLiteral("127.0.0.50"), 1206, QStringLiteral("plant6"), {2006});
    // The devices on network 2006 have no IP address of their own and are reached through
    // 127.0.0.50. MAC 13 is instance 5013 here while the planned trunk says 5099, which gives
    // surveyBehind its clash. It also carries a serial number, so that identifyBehindRouter can
    // show a property read through the router.
    router.insert(
        QStringLiteral("behind"),
        QJsonArray{QJsonObject{{QStringLiteral("network"), 2006},
                               {QStringLiteral("mac"), 12},
                               {QStringLiteral("instance"), 5012},
                               {QStringLiteral("name"), QStringLiteral("ahu-1")}},
                   QJsonObject{{QStringLiteral("network"), 2006},
                               {QStringLiteral("mac"), 13},
                               {QStringLiteral("instance"), 5013},
                               {QStringLiteral("name"), QStringLiteral("ahu-2")},
                               {QStringLiteral("serial"), QStringLiteral("AHU-13-001")}}});
    // Plant3's router has a serial number; the others refuse Serial_Number.
    QJsonObject plant3 =
        TPeer::Device(QStringLiteral("127.0.0.2"), 1203, QStringLiteral("plant3"), {2003});
    plant3.insert(QStringLiteral("serial"), QStringLiteral("TX-0042-7"));
    return {
        whoIsOnly,
        segmented,
        router,
        // Two devices with one instance.
        TPeer::Device(QStringLiteral("127.0.0.31"), 1231, QStringLiteral("twin-a")),
        TPeer::Device(QStringLiteral("127.0.0.32"), 1231, QStringLiteral("twin-b")),
        plant3,
        // Routes to Plant7's MS/TP network as well.
        TPeer::Device(QStringLiteral("127.0.0.3"), 1204, QStringLiteral("plant4"), {2004, 2007}),
        TPeer::Device(QStringLiteral("127.0.0.5"), 1207, QStringLiteral("plant7"), {2007}),
        refusing,
        silent,
    };
}

// The tool asked of the peer's devices: each request waits as long as an answer
// may take (Peer.h), one try, so that what stays silent costs one time-out.
TRun Ask(const QStringList &args) {
    // The two options go after the caller's arguments. A test that needs other values for them,
    // such as incomplete with one retry, calls Run_Tool directly instead of passing them twice.
    return Run_Tool(args + QStringList{QStringLiteral("--timeout"), Peer_Answer_Timeout(),
                                       QStringLiteral("--retries"), QStringLiteral("0")});
}

QStringList Sorted_Rules(const QJsonArray &findings) {
    QStringList rules;
    // value() on a missing member gives an undefined QJsonValue whose toString() is empty, so a
    // finding that lacks a member shows up as a mismatch in the caller's list and not as a crash.
    for (const QJsonValue &f : findings)
        rules << f.toObject().value(QStringLiteral("rule")).toString() + QLatin1Char('@') +
                     f.toObject().value(QStringLiteral("address")).toString();
    rules.sort();
    return rules;
}

} // namespace

// Runs the tool as a user would and checks its exit status, text and JSON against one peer shared
// by the tests. As asserted here, exit 0 means answered with no problem, 1 a problem, a difference
// or no answer, 2 a usage error or unreadable input, and 3 an answer with parts that could not be
// had. Qt Test runs the slots in the order they are declared, and the last checks depend on that:
// dissectedByTshark reads what the earlier tests made the tool send.
class TestBacnetTool : public QObject {
    Q_OBJECT
    QTemporaryDir Dir;
    // Started once in initTestCase and stopped in cleanupTestCase. It is declared after Dir, so it
    // is destroyed before Dir removes the folder that holds the capture file.
    TPeer Peer;
    // Folder with one subfolder per entry of Site, passed as --site. What is written below it
    // becomes part of the plan for later tests, so tests that need other configurations write them
    // elsewhere.
    QString Projects;
    // File for the packets the devices receive, given to the peer at its start and read back by
    // dissectedByTshark.
    QString Pcap;

private Q_SLOTS:
    // Writes the planned configurations, then starts the peer. When a check fails here, Qt Test
    // does not run the test functions, so a peer that cannot start is reported once with its own
    // reason and not as a series of time-outs.
    void initTestCase() {
        Projects = Dir.filePath(QStringLiteral("PROJECTS"));
        // Each configuration is the settings text with the entry's changes, stored as
        // PROJECTS/Name/ParGen.xml. The folder form of --expect and the --site option both work
        // from this layout.
        for (const auto &c : Site)
            QVERIFY(Write_File(Projects + QLatin1Char('/') + QLatin1String(c.Name) +
                                   QStringLiteral("/ParGen.xml"),
                               Settings(QLatin1String(c.Changes))));
        Pcap = Dir.filePath(QStringLiteral("received.pcap"));
        QVERIFY2(Peer.Start(Devices(), Pcap), qPrintable(Peer.Problem));
    }

    // Who-Is, the five properties and the routed networks, as text and as JSON,
    // with the serial number that ties the device to its box.
    void identify() {
        // The text form comes first, with --verbose, which is asked for here because the lines for
        // the software version, serial number and APDU size are checked in sequence.
        const TRun text = Ask(
            {QStringLiteral("identify"), QStringLiteral("127.0.0.2"), QStringLiteral("--verbose")});
        QCOMPARE(text.Exit, 0);
        QVERIFY2(text.Out.contains("127.0.0.2 port 47808: device 1203 \"plant3\""), text.Out);
        QVERIFY2(text.Out.contains("networks: 2003"), text.Out);
        // One string across three lines checks the order as well as the values: the serial number
        // stands directly between the software version and the APDU size.
        QVERIFY2(text.Out.contains("  application_software_version: \"1.4\"\n"
                                   "  serial_number: \"TX-0042-7\"\n  max_apdu: "),
                 text.Out);
        // Loopback has no neighbour table entry: no MAC is claimed.
        QVERIFY2(!text.Out.contains("ethernet_mac"), text.Out);
        // The peer holds port 47808 on its addresses, so the tool sends from another.
        QVERIFY2(text.Err.contains("sending from ephemeral UDP port"), text.Err);

        const TRun run = Ask(
            {QStringLiteral("identify"), QStringLiteral("127.0.0.2"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        const QJsonObject o = run.Json();
        // The keys are checked for presence apart from their values, because toString() and
        // toInt() return defaults for a missing member. Members without a value, such as network
        // and ethernet_mac for this device, must still be there as null.
        const QStringList keys{QStringLiteral("address"),
                               QStringLiteral("port"),
                               QStringLiteral("network"),
                               QStringLiteral("mac"),
                               QStringLiteral("unread"),
                               QStringLiteral("answered"),
                               QStringLiteral("device_instance"),
                               QStringLiteral("device_name"),
                               QStringLiteral("vendor_id"),
                               QStringLiteral("vendor_name"),
                               QStringLiteral("model_name"),
                               QStringLiteral("firmware_revision"),
                               QStringLiteral("application_software_version"),
                               QStringLiteral("serial_number"),
                               QStringLiteral("ethernet_mac"),
                               QStringLiteral("max_apdu"),
                               QStringLiteral("segmentation"),
                               QStringLiteral("networks"),
                               QStringLiteral("elapsed_ms")};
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
        // The networks are JSON numbers: an array holding the string "2003" would not compare
        // equal.
        QCOMPARE(o.value(QStringLiteral("networks")).toArray(), QJsonArray({2003}));
        // A lower bound and not an exact size, so the test does not depend on the value the peer's
        // stack announces.
        QVERIFY(o.value(QStringLiteral("max_apdu")).toInt() >= 480);
        // Asked directly, the device has no network number to report. isNull() is true for an
        // explicit null but false for a missing member, so this also requires the key.
        QVERIFY(o.value(QStringLiteral("network")).isNull());
        QCOMPARE(o.value(QStringLiteral("unread")).toArray(), QJsonArray());
        QCOMPARE(o.value(QStringLiteral("serial_number")).toString(), QStringLiteral("TX-0042-7"));
        QVERIFY(o.value(QStringLiteral("ethernet_mac")).isNull());

        // A device object without a serial number refuses it: that is no finding.
        const TRun without = Ask(
            {QStringLiteral("identify"), QStringLiteral("127.0.0.3"), QStringLiteral("--json")});
        // Exit 0 together with an empty unread list is the point here: the refused serial number
        // becomes null without making the answer incomplete. The other refused properties do
        // count, as refusesReadProperty shows with exit 3.
        QCOMPARE(without.Exit, 0);
        QVERIFY(without.Json().value(QStringLiteral("serial_number")).isNull());
        QCOMPARE(without.Json().value(QStringLiteral("unread")).toArray(), QJsonArray());
        const TRun withoutText = Ask({QStringLiteral("identify"), QStringLiteral("127.0.0.3")});
        QCOMPARE(withoutText.Exit, 0);
        // In text the absent serial number gets no line, where the JSON keeps its key with null.
        QVERIFY2(!withoutText.Out.contains("serial_number"), withoutText.Out);

        // ADDRESS:PORT is the address and its port.
        const TRun withPort = Ask({QStringLiteral("identify"), QStringLiteral("127.0.0.2:47808")});
        QCOMPARE(withPort.Exit, 0);
        QVERIFY2(withPort.Out.contains("127.0.0.2 port 47808: device 1203"), withPort.Out);
    }

    // A device behind the router, asked by DNET/DADR through it.
    void identifyBehindRouter() {
        // Reaches MAC 13 on network 2006 by sending to the router's IP address. Instance 5013, and
        // a model name other than the "TX40913" of the routers, show that the answer is the
        // device's and not that of router 1206 itself.
        const TRun run =
            Ask({QStringLiteral("identify"), QStringLiteral("127.0.0.50"),
                 QStringLiteral("--network"), QStringLiteral("2006"), QStringLiteral("--mac"),
                 QStringLiteral("13"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value(QStringLiteral("device_instance")).toInt(), 5013);
        QCOMPARE(o.value(QStringLiteral("device_name")).toString(), QStringLiteral("ahu-2"));
        QCOMPARE(o.value(QStringLiteral("network")).toInt(), 2006);
        // The MAC is a string in the JSON while the network is a number. A MAC can also be written
        // in another form than one decimal number, as the "ff:" row of usage_data suggests.
        QCOMPARE(o.value(QStringLiteral("mac")).toString(), QStringLiteral("13"));
        QCOMPARE(o.value(QStringLiteral("model_name")).toString(), QStringLiteral("MS/TP device"));
        // Its serial number is read through the router; the neighbour table holds
        // the router's MAC, not the device's, so none is given.
        QCOMPARE(o.value(QStringLiteral("serial_number")).toString(), QStringLiteral("AHU-13-001"));
        QVERIFY(o.value(QStringLiteral("ethernet_mac")).isNull());

        // No simulated device has MAC 99, so no answer can arrive and waiting for the peer's full
        // answer time would gain nothing. Run_Tool with 200 ms keeps the wait short; Ask would add
        // its own longer --timeout.
        const TRun none =
            Run_Tool({QStringLiteral("identify"), QStringLiteral("127.0.0.50"),
                      QStringLiteral("--network"), QStringLiteral("2006"), QStringLiteral("--mac"),
                      QStringLiteral("99"), QStringLiteral("--timeout"), QStringLiteral("200")});
        QCOMPARE(none.Exit, 1);
        // The message names the network, the MAC and the router, since the router's address alone
        // would not tell which device was silent.
        QVERIFY2(none.Err.contains("no BACnet answer from network 2006 MAC 99 through 127.0.0.50 "
                                   "port 47808"),
                 none.Err);
    }

    // The devices behind a router, and against the planned trunk.
    void surveyBehind() {
        // Without a plan there is nothing to compare with, so two answers give exit 0. The
        // expected text lists the devices by ascending MAC and ends with the count.
        const TRun text = Ask(
            {QStringLiteral("survey"), QStringLiteral("--behind"), QStringLiteral("127.0.0.50")});
        QCOMPARE(text.Exit, 0);
        QVERIFY2(
            text.Out.contains("network 2006 MAC 12: device 5012 \"ahu-1\"\n"
                              "network 2006 MAC 13: device 5013 \"ahu-2\"\n"
                              "2 devices answered on network 2006 behind 127.0.0.50 port 47808"),
            text.Out);

        const QString trunk = Dir.filePath(QStringLiteral("trunk.csv"));
        QVERIFY(Write_File(trunk, Trunk));
        // The same survey against the plan. The router is given with its port this time, and
        // --site provides the Plant6 configuration, whose mm=12 is the Max Master that MAC 13
        // exceeds.
        const TRun run =
            Ask({QStringLiteral("survey"), QStringLiteral("--behind"),
                 QStringLiteral("127.0.0.50:47808"), QStringLiteral("--site"), Projects,
                 QStringLiteral("--devices"), trunk, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value(QStringLiteral("networks")).toArray(), QJsonArray({2006}));
        // The planned but missing MAC 14 is a finding and not a device, so the count stays at two.
        QCOMPARE(o.value(QStringLiteral("devices")).toArray().size(), 2);
        // One finding for each outcome in Trunk: MAC 12 with 5012 is found, MAC 13 answers as 5013
        // where 5099 is planned, MAC 14 does not answer, and MAC 13 lies above Max Master 12. The
        // four carry the router's address, since the devices behind it have no IP address.
        QCOMPARE(Sorted_Rules(o.value(QStringLiteral("findings")).toArray()),
                 (QStringList{QStringLiteral("trunk-found@127.0.0.50"),
                              QStringLiteral("trunk-mac-clash@127.0.0.50"),
                              QStringLiteral("trunk-max-master@127.0.0.50"),
                              QStringLiteral("trunk-missing@127.0.0.50")}));
    }

    // Answers Who-Is, then nothing: everything else is "not answered", exit 3.
    // Each try waits as long as the Who-Is's answer may take.
    void incomplete() {
        // Calls Run_Tool because one retry is wanted here and Ask would set none. The device has
        // instance 1222 and is compared with Plant3's 1203, so the run is incomplete and differs
        // at once.
        const TRun run =
            Run_Tool({QStringLiteral("identify"), QStringLiteral("127.0.0.22"),
                      QStringLiteral("--timeout"), Peer_Answer_Timeout(),
                      QStringLiteral("--retries"), QStringLiteral("1"), QStringLiteral("--expect"),
                      Projects + QStringLiteral("/Plant3"), QStringLiteral("--json")});
        // A difference outweighs the missing parts: with --expect the status is 1, while the same
        // device without it gives 3 further down.
        QCOMPARE(run.Exit, 1); // the instance differs, which was read
        const QJsonObject o = run.Json();
        // Six is the five text properties listed in refusesReadProperty plus the routed networks.
        // The instance is not among them, as it arrives with the answer to Who-Is.
        QCOMPARE(o.value(QStringLiteral("unread")).toArray().size(), 6);
        QCOMPARE(o.value(QStringLiteral("unread"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("state")),
                 QJsonValue(QStringLiteral("not answered")));
        const QJsonObject expect = o.value(QStringLiteral("expect")).toObject();
        // A value that was not read can neither agree nor differ. The name and the networks are
        // therefore listed as not compared, and the instance remains as the one difference.
        QCOMPARE(expect.value(QStringLiteral("not_compared")).toArray(),
                 QJsonArray({QStringLiteral("device_name"), QStringLiteral("networks")}));
        QStringList rules;
        for (const QJsonValue &d : expect.value(QStringLiteral("differences")).toArray())
            rules << d.toObject().value(QStringLiteral("rule")).toString();
        QCOMPARE(rules, QStringList{QStringLiteral("expect-device-instance")});

        // Without --expect nothing can differ, so what remains is the incomplete answer and exit
        // 3. No retry is needed to show it, which saves a time-out for each silent request.
        const TRun text = Run_Tool({QStringLiteral("identify"), QStringLiteral("127.0.0.22"),
                                    QStringLiteral("--timeout"), Peer_Answer_Timeout(),
                                    QStringLiteral("--retries"), QStringLiteral("0")});
        QCOMPARE(text.Exit, 3);
        QVERIFY2(text.Out.contains("device 1222 (not answered)"), text.Out);
        QVERIFY2(text.Out.contains("networks: (not answered)"), text.Out);
        QVERIFY2(text.Out.contains("incomplete: 6 of the things asked could not be read"),
                 text.Out);
    }

    // A segmented reply is aborted at once and counts as refused.
    void segmentedReply() {
        // The device name is the property the peer sends segmented. The Abort the tool returns is
        // captured by the peer and looked for again in dissectedByTshark, which therefore needs
        // this test to have run.
        const TRun run = Ask({QStringLiteral("identify"), QStringLiteral("127.0.0.23")});
        QCOMPARE(run.Exit, 3);
        QVERIFY2(run.Out.contains("device 1223 (refused: segmented reply, aborted "
                                  "(segmentation-not-supported))"),
                 run.Out);
        // Aborting one reply does not end the reading: the model name is still asked for and
        // shown.
        QVERIFY2(run.Out.contains("model_name: \"TX40913\""), run.Out);
    }

    // One device instance answering from two addresses is a problem.
    void duplicateInstance() {
        const TRun run = Ask({QStringLiteral("survey"), QStringLiteral("127.0.0.31-127.0.0.32"),
                              QStringLiteral("--site"), Projects, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        const QStringList rules =
            Sorted_Rules(run.Json().value(QStringLiteral("findings")).toArray());
        // Looks for the one entry, reported at the lower of the two addresses, and leaves aside
        // whatever else the survey finds about two unplanned devices.
        QVERIFY2(rules.contains(QStringLiteral("instance-duplicate@127.0.0.31")),
                 qPrintable(rules.join(u' ')));
    }

    // --expect with each kind of input, agreeing and differing.
    void expect_data() {
        // The configuration is a folder name, the form says how it is handed to --expect, and
        // rules lists the differences in the order the tool reports them. An empty list stands for
        // agreement.
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("form"); // folder, pargen or image
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("rules");
        const QStringList none;
        // Each form gets the same two rows, six in all, so folder, ParGen.xml and image must lead
        // to the same comparison.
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
        // The folder form passes the folder itself, the pargen form the XML in it, and the image
        // form a binary built from that XML.
        QString path = folder;
        if (form == QLatin1String("pargen")) path = folder + QStringLiteral("/ParGen.xml");
        if (form == QLatin1String("image")) {
            path = Dir.filePath(configuration + QStringLiteral(".bin"));
            // The image comes from the tool's own build command, so the comparison covers writing
            // the configuration into an image and reading it back. Both image rows use Plant3.bin,
            // which the second one builds again.
            QCOMPARE(
                Run_Tool({QStringLiteral("build"), folder + QStringLiteral("/ParGen.xml"), path})
                    .Exit,
                0);
        }
        const TRun run = Ask({QStringLiteral("identify"), address, QStringLiteral("--expect"), path,
                              QStringLiteral("--json")});
        // Devices() and the plans are set up so that these devices answer everything asked. The
        // status therefore depends on the differences alone and never becomes 3.
        QCOMPARE(run.Exit, rules.isEmpty() ? 0 : 1);
        const QJsonObject expect = run.Json().value(QStringLiteral("expect")).toObject();
        QCOMPARE(expect.value(QStringLiteral("matches")).toBool(), rules.isEmpty());
        QStringList got;
        for (const QJsonValue &d : expect.value(QStringLiteral("differences")).toArray())
            got << d.toObject().value(QStringLiteral("rule")).toString();
        // Compared unsorted, so the order of the differences is fixed too: instance, name,
        // networks.
        QCOMPARE(got, rules);

        // The same request as text must end with the same status as the JSON run.
        const TRun text =
            Ask({QStringLiteral("identify"), address, QStringLiteral("--expect"), path});
        QCOMPARE(text.Exit, run.Exit);
        // The numbers 1203 and 1204 belong to the "another device" rows, the ones that expect an
        // instance difference. The port row matches neither branch, so for its text run the exit
        // status is what gets compared.
        if (rules.contains(QStringLiteral("expect-device-instance")))
            QVERIFY2(text.Out.contains(QByteArray("difference: device_instance: " + path.toUtf8() +
                                                  " has 1203, the device 1204")),
                     text.Out);
        else if (rules.isEmpty())
            QVERIFY2(text.Out.contains(QByteArray("matches " + path.toUtf8())), text.Out);
    }

    // --site names the configuration the device answers as, wherever it stands.
    void site() {
        const TRun run = Ask({QStringLiteral("identify"), QStringLiteral("127.0.0.5"),
                              QStringLiteral("--site"), Projects, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        const QJsonArray site = run.Json().value(QStringLiteral("site")).toArray();
        QCOMPARE(site.size(), 1);
        QCOMPARE(site.at(0).toObject().value(QStringLiteral("configuration")).toString(),
                 QStringLiteral("Plant7"));
        // These members are flags that say what matched, not the instance and name themselves.
        // toBool() gives false for a number or a string, so a value put there instead would fail.
        QVERIFY(site.at(0).toObject().value(QStringLiteral("device_instance")).toBool());
        QVERIFY(site.at(0).toObject().value(QStringLiteral("device_name")).toBool());

        const TRun text = Ask({QStringLiteral("identify"), QStringLiteral("127.0.0.5"),
                               QStringLiteral("--site"), Projects});
        QVERIFY2(
            text.Out.contains("site: configuration \"Plant7\" (device instance and device name)"),
            text.Out);
    }

    // Three devices answer in 127.0.0.1-16; Plant5's router is missing.
    void surveyAgainstSite() {
        const TRun run = Ask({QStringLiteral("survey"), QStringLiteral("127.0.0.1-127.0.0.16"),
                              QStringLiteral("--site"), Projects, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value(QStringLiteral("addresses")).toInt(), 16);
        QStringList addresses;
        for (const QJsonValue &d : o.value(QStringLiteral("devices")).toArray())
            addresses << d.toObject().value(QStringLiteral("address")).toString();
        // Not sorted first, so the devices must be listed in ascending address order. The next
        // check relies on it when it takes index 1 as 127.0.0.3.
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
                              QStringLiteral("router-differs@127.0.0.3"),
                              QStringLiteral("router-found@127.0.0.2"),
                              QStringLiteral("router-missing@127.0.0.4")}));
        // Checks which configuration a finding blames. The conditions cannot pass unnoticed,
        // because the comparison above has already required both rules to be present.
        for (const QJsonValue &f : o.value(QStringLiteral("findings")).toArray()) {
            const QJsonObject finding = f.toObject();
            if (finding.value(QStringLiteral("rule")).toString() == QLatin1String("router-missing"))
                QCOMPARE(finding.value(QStringLiteral("configurations")).toArray(),
                         QJsonArray({QStringLiteral("Plant5")}));
            // Found at Plant4's address, but the configuration named is Plant7, the one that plans
            // network 2007.
            if (finding.value(QStringLiteral("rule")).toString() ==
                QLatin1String("network-elsewhere"))
                QCOMPARE(finding.value(QStringLiteral("configurations")).toArray(),
                         QJsonArray({QStringLiteral("Plant7")}));
        }

        const TRun text = Ask({QStringLiteral("survey"), QStringLiteral("127.0.0.0/28"),
                               QStringLiteral("--site"), Projects});
        QCOMPARE(text.Exit, 1);
        QVERIFY2(text.Out.contains("router-missing: configuration \"Plant5\": no BACnet answer at "
                                   "its address 127.0.0.4 port 47808"),
                 text.Out);
        // Plant4's router routes to Plant7's network as well: it differs from its
        // configuration, which is a problem of its own.
        QVERIFY2(
            text.Out.contains("router-differs: 127.0.0.3 answers as device 1204 \"plant4\" of "
                              "configuration \"Plant4\" but differs: networks: planned 2004, the "
                              "device 2004, 2007"),
            text.Out);
        // The summary counts every finding printed, and says which are problems.
        const QString summary = QString::fromUtf8(text.Out).trimmed().section(u'\n', -1);
        // The number of findings is counted from the printed lines that begin with a rule name, so
        // the summary must agree with its own output. The four problems are fixed: of the five
        // findings, router-found is not one. A new rule with another prefix, such as trunk-, has
        // to be added to the expression or the counts part.
        QVERIFY2(summary.startsWith(QStringLiteral("14 addresses asked, 3 devices answered, %1 "
                                                   "findings against the plan (4 problems)")
                                        .arg(QString::fromUtf8(text.Out).count(QRegularExpression(
                                            QStringLiteral("^(router|identity|network|unplanned|"
                                                           "instance)-[a-z-]+: "),
                                            QRegularExpression::MultilineOption)))),
                 qPrintable(summary));
    }

    // Without a plan an unplanned or missing device is no finding, so three answers among 16
    // addresses give exit 0. A range where nothing answers still gives exit 1, and its JSON holds
    // an empty device list.
    void surveyWithoutSite() {
        const TRun run = Ask({QStringLiteral("survey"), QStringLiteral("127.0.0.1-127.0.0.16")});
        QCOMPARE(run.Exit, 0);
        QVERIFY2(run.Out.contains("16 addresses asked, 3 devices answered"), run.Out);
        const TRun none = Ask({QStringLiteral("survey"), QStringLiteral("127.0.0.100-127.0.0.103"),
                               QStringLiteral("--json")});
        QCOMPARE(none.Exit, 1);
        QCOMPARE(none.Json().value(QStringLiteral("devices")).toArray().size(), 0);
    }

    // A planned router at an address this namespace has no route to (only
    // loopback is up) was never asked: router-not-sent with the system's reason,
    // incomplete; one asked on loopback where nothing answers stays
    // router-missing, a problem.
    void surveyNotSent() {
        // A folder of its own, so that these three configurations do not join the shared plan that
        // other tests survey against.
        QTemporaryDir dir;
        const QString projects = dir.filePath(QStringLiteral("P"));
        Make_Configuration(projects, QStringLiteral("Here"),
                           QStringLiteral("ip=127.0.0.2 inst=1203 name=plant3 mstpnet=2003"));
        Make_Configuration(projects, QStringLiteral("Gone"), QStringLiteral("ip=127.0.0.4"));
        Make_Configuration(projects, QStringLiteral("Far"), QStringLiteral("ip=10.9.0.4"));
        const TRun run = Ask({QStringLiteral("survey"), QStringLiteral("127.0.0.2"),
                              QStringLiteral("127.0.0.4"), QStringLiteral("10.9.0.4"),
                              QStringLiteral("--site"), projects, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        const QJsonArray findings = run.Json().value(QStringLiteral("findings")).toArray();
        QCOMPARE(Sorted_Rules(findings), (QStringList{QStringLiteral("router-found@127.0.0.2"),
                                                      QStringLiteral("router-missing@127.0.0.4"),
                                                      QStringLiteral("router-not-sent@10.9.0.4")}));
        for (const QJsonValue &v : findings) {
            const QJsonObject f = v.toObject();
            if (f.value(QStringLiteral("rule")).toString() != QLatin1String("router-not-sent"))
                continue;
            // The default of true makes a missing "problem" member fail the comparison instead of
            // passing as false. The next line needs no such default, since a missing member
            // already reads as false there.
            QCOMPARE(f.value(QStringLiteral("problem")).toBool(true), false);
            QCOMPARE(f.value(QStringLiteral("incomplete")).toBool(), true);
            QCOMPARE(f.value(QStringLiteral("configurations")).toArray(),
                     QJsonArray({QStringLiteral("Far")}));
        }
        QCOMPARE(run.Json().value(QStringLiteral("not_sent")).toArray().size(), 1);

        // Without the silent one nothing is a problem: incomplete, exit 3.
        const TRun text = Ask({QStringLiteral("survey"), QStringLiteral("127.0.0.2"),
                               QStringLiteral("10.9.0.4"), QStringLiteral("--site"), projects});
        QCOMPARE(text.Exit, 3);
        // The leading line breaks require both messages to start a line of their own. What follows
        // the last colon is the system's reason, which is left out because its wording varies.
        QVERIFY2(text.Out.contains("\nrouter-not-sent: configuration \"Far\": Who-Is to its "
                                   "address 10.9.0.4 port 47808 could not be sent: ") &&
                     text.Out.contains("\nnot sent: 10.9.0.4 port 47808: "),
                 text.Out);
        // An address that was never asked must not be described as one that gave no answer.
        QVERIFY2(!text.Out.contains("router-missing") && !text.Out.contains("no BACnet answer"),
                 text.Out);
    }

    // Several ranges and addresses with their ports in one run, each address
    // once; a send the system refuses (loopback's broadcast address) is named
    // and counted in the summary, with plurals that agree.
    void surveySeveralRanges() {
        const TRun run = Ask({QStringLiteral("survey"), QStringLiteral("127.0.0.1-127.0.0.2"),
                              QStringLiteral("127.0.0.2:47808"), QStringLiteral("127.0.0.3"),
                              QStringLiteral("127.255.255.255")});
        QVERIFY2(run.Out.contains("not sent: 127.255.255.255 port 47808: "), run.Out);
        const QString summary = QString::fromUtf8(run.Out).trimmed().section(u'\n', -1);
        QVERIFY2(summary.startsWith(QStringLiteral("4 addresses asked, ")), qPrintable(summary));
        // Zero findings take the plural, and the commas on both sides show that the summary
        // continues with a further part.
        QVERIFY2(summary.contains(QStringLiteral(", 0 findings, ")), qPrintable(summary));
        QVERIFY2(!summary.contains(QStringLiteral(" 0 requests could not be sent")),
                 qPrintable(summary));
        // A single address is a valid range of one, and with nothing refused the not_sent list is
        // present but empty.
        const TRun one =
            Ask({QStringLiteral("survey"), QStringLiteral("127.0.0.2"), QStringLiteral("--json")});
        QCOMPARE(one.Json().value(QStringLiteral("addresses")).toInt(), 1);
        QCOMPARE(one.Json().value(QStringLiteral("not_sent")).toArray().size(), 0);
    }

    // A device that answers Who-Is but refuses every ReadProperty: the
    // properties are absent with the reason, the answer counts, incompletely.
    void refusesReadProperty() {
        // The instance arrives with the answer to Who-Is, so 1220 is known although no property
        // can be read.
        const TRun run = Ask(
            {QStringLiteral("identify"), QStringLiteral("127.0.0.20"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 3);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value(QStringLiteral("device_instance")).toInt(), 1220);
        // isNull() requires the key with an explicit null, so a refused property is neither left
        // out nor given as an empty string.
        for (const char *k : {"device_name", "vendor_name", "model_name", "firmware_revision",
                              "application_software_version"})
            QVERIFY2(o.value(QLatin1String(k)).isNull(), k);
        // An empty list and not null: the networks are asked for with a network-layer message and
        // not with ReadProperty, so the refusal does not reach them. In text this is "none", as
        // opposed to the "(not answered)" of the device in incomplete.
        QCOMPARE(o.value(QStringLiteral("networks")).toArray(), QJsonArray());
        const TRun text = Ask({QStringLiteral("identify"), QStringLiteral("127.0.0.20")});
        QVERIFY2(text.Out.contains("device 1220 (refused: error services/service-request-denied)"),
                 text.Out);
        QVERIFY2(text.Out.contains("networks: none"), text.Out);
    }

    // Silence to everything, Who-Is included, is exit 1, unlike the 3 of a device that answers in
    // part. The JSON form still prints an object saying so, while the text form puts its message
    // on standard error.
    void neverAnswers() {
        const TRun run = Ask(
            {QStringLiteral("identify"), QStringLiteral("127.0.0.21"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        // The default of true makes a missing "answered" member fail here.
        QCOMPARE(run.Json().value(QStringLiteral("answered")).toBool(true), false);
        const TRun text = Ask({QStringLiteral("identify"), QStringLiteral("127.0.0.21")});
        QCOMPARE(text.Exit, 1);
        QVERIFY2(text.Err.contains("no BACnet answer from 127.0.0.21 port 47808"), text.Err);
    }

    // Usage errors and unreadable input: exit 2, nothing asked.
    void usage_data() {
        // Each row gives the complete command line and a part of the message expected on standard
        // error. Where a path is unreadable the expected part is the path itself, so the rows do
        // not depend on how the system words its error.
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
        // Zero is a number but lies outside the range, so the message states the limits. The row
        // after it checks a word that is no number at all.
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
        // A /15 leaves 17 host bits, and 2 to the power of 17 is 131072, twice the 65536 allowed.
        // The range is refused before anything is sent.
        QTest::newRow("range too large")
            << QStringList{QStringLiteral("survey"), QStringLiteral("10.0.0.0/15")}
            << QStringLiteral("holds 131072 addresses; at most 65536");
        QTest::newRow("range reversed")
            << QStringList{QStringLiteral("survey"), QStringLiteral("127.0.0.9-127.0.0.2")}
            << QStringLiteral("ends before it begins");
        QTest::newRow("range word") << QStringList{QStringLiteral("survey"), QStringLiteral("lan")}
                                    << QStringLiteral("is not a range");
        QTest::newRow("timeout 0")
            << QStringList{QStringLiteral("identify"), QStringLiteral("127.0.0.2"),
                           QStringLiteral("--timeout"), QStringLiteral("0")}
            << QStringLiteral("--timeout takes a number from 10 to 60000");
        // One above the limit of 10. The survey command is used here, so the option is checked for
        // both commands across the rows.
        QTest::newRow("retries 11")
            << QStringList{QStringLiteral("survey"), QStringLiteral("127.0.0.2-127.0.0.3"),
                           QStringLiteral("--retries"), QStringLiteral("11")}
            << QStringLiteral("--retries takes a number from 0 to 10");
        QTest::newRow("network without mac")
            << QStringList{QStringLiteral("identify"), QStringLiteral("127.0.0.2"),
                           QStringLiteral("--network"), QStringLiteral("5")}
            << QStringLiteral("--network and --mac go together");
        QTest::newRow("mac word") << QStringList{QStringLiteral("identify"),
                                                 QStringLiteral("127.0.0.2"),
                                                 QStringLiteral("--network"),
                                                 QStringLiteral("5"),
                                                 QStringLiteral("--mac"),
                                                 QStringLiteral("ff:")}
                                  << QStringLiteral("is no MAC address");
        // The port may stand in the address or in --port. Two different values are refused instead
        // of one silently taking precedence.
        QTest::newRow("port twice, disagreeing")
            << QStringList{QStringLiteral("identify"), QStringLiteral("127.0.0.2:47809"),
                           QStringLiteral("--port"), QStringLiteral("47808")}
            << QStringLiteral("names port 47809 but --port says 47808");
        QTest::newRow("range and behind")
            << QStringList{QStringLiteral("survey"), QStringLiteral("127.0.0.1-127.0.0.2"),
                           QStringLiteral("--behind"), QStringLiteral("127.0.0.50")}
            << QStringLiteral("not both");
        // The site folder does not exist either, yet the message expected is the one about the
        // missing option. The combination of options must therefore be judged even when the folder
        // cannot be read.
        QTest::newRow("behind with site, no devices")
            << QStringList{QStringLiteral("survey"), QStringLiteral("--behind"),
                           QStringLiteral("127.0.0.50"), QStringLiteral("--site"),
                           QStringLiteral("/nonexistent/PROJECTS")}
            << QStringLiteral("needs --devices FILE");
        QTest::newRow("devices without behind")
            << QStringList{QStringLiteral("survey"), QStringLiteral("127.0.0.1-127.0.0.2"),
                           QStringLiteral("--devices"), QStringLiteral("x.csv")}
            << QStringLiteral("go with --behind");
        QTest::newRow("survey site missing")
            << QStringList{QStringLiteral("survey"), QStringLiteral("127.0.0.1-127.0.0.2"),
                           QStringLiteral("--site"), QStringLiteral("/nonexistent/PROJECTS")}
            << QStringLiteral("/nonexistent/PROJECTS");
    }
    // Uses Run_Tool and not Ask, because Ask would append a second --timeout and --retries, which
    // would disturb the rows that test those two options.
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err);
    }

    // Help goes to standard output with exit 0, where usage errors go to standard error with exit
    // 2. The usage line must name the command that was asked about.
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
        // Fails instead of skipping, so a machine without tshark cannot pass with the packets
        // unchecked.
        if (Tshark_Path().isEmpty()) QFAIL("tshark is not installed (scripts/test.sh installs it)");
        // Reads the capture again on each call with the given tshark arguments. The peer is still
        // running then, as it is stopped only in cleanupTestCase. Run by itself, this function
        // finds none of the tool's packets, because the tests before it cause them.
        const auto run = [this](const QStringList &args) { return Tshark_Read(Pcap, args); };
        const QString packets = run({});
        QVERIFY2(packets.contains(QStringLiteral("who-Is")), qPrintable(packets));
        QVERIFY2(packets.contains(QStringLiteral("readProperty")), qPrintable(packets));
        QVERIFY2(packets.contains(QStringLiteral("Who-Is-Router-To-Network")), qPrintable(packets));
        // The requests through a router (DNET present) and the Abort.
        const QString routedRead = run(
            {QStringLiteral("-Y"), QStringLiteral("bacnet.dnet == 2006 && bacnet.dadr_mstp == 13 "
                                                  "&& bacapp.confirmed_service == 12")});
        QVERIFY2(!routedRead.trimmed().isEmpty(), "no routed ReadProperty");
        // Service 8 is Who-Is among the unconfirmed services. No MAC is given, so a Who-Is for one
        // device or for the whole network 2006 satisfies it.
        const QString routedWhoIs =
            run({QStringLiteral("-Y"), QStringLiteral("bacnet.dnet == 2006 && "
                                                      "bacapp.unconfirmed_service == 8")});
        QVERIFY2(!routedWhoIs.trimmed().isEmpty(), "no routed Who-Is");
        // PDU type 7 is Abort and reason 4 is segmentation-not-supported, the reason
        // segmentedReply sees in the tool's text. Here it is shown to have been sent to the device
        // as well.
        const QString abort =
            run({QStringLiteral("-Y"), QStringLiteral("bacapp.type == 7 && "
                                                      "bacapp.abort_reason == 4")});
        QVERIFY2(!abort.trimmed().isEmpty(), "no Abort");
        // The filter selects packets that tshark finds malformed or marks as errors, so the output
        // must be empty. On failure that output lists the packets concerned.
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

    // Comes after the last test function, so the devices stay available to every test and the
    // capture has been read by then.
    void cleanupTestCase() { Peer.Stop(); }
};

// Provides main() with a QCoreApplication, so the test needs no display. The .moc include below is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBacnetTool)
#include "test_bacnet_tool.moc"

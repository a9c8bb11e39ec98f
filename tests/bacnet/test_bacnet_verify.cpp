// A router verified against its configuration after an update: the core's
// verification and rk40913-tool verify against routers simulated by an
// independent BACnet stack (peer.js) with Network Port objects taken from a
// ParGen.xml, restarting at another address, deliberately different or without
// those objects; and what the verification sends, read by tshark.
#include "Peer.h"
#include "Tool_Run.h"

#include "bacnet/Client.h"
#include "bacnet/Verify.h"
#include "history/History.h"

#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Bacnet;

namespace {

// A configuration whose router lives on 127.0.1.`host`: gateway in use, MS/TP
// at 38400 bit/s, MAC 5, Max Master 64, Max Info Frames 3.
QString Changes(int host, const QString &extra = {}) {
    return QStringLiteral("ip=127.0.1.%1 mask=255.255.255.0 gw=127.0.1.254 inst=%2 name=router-%1 "
                          "ipnet=%3 mstpnet=%4 mac=5 mm=64 mif=3 baud=2 ")
               .arg(host)
               .arg(170000 + host)
               .arg(1000 + host)
               .arg(2000 + host) +
           extra;
}

// Each compared value made different in turn: the peer's key, its value, and
// the device's value as the verification prints it.
const struct {
    // Used twice: as the member name in the peer's "differ" object and as the key the verification
    // must report. Both sides therefore have to spell it the same way.
    const char *Key;
    const char *Json; // the value in the peer's "differ"
    // Plain text without JSON quotes, because it is compared with TVerify_Value::Device, which
    // holds numbers as text too.
    const char *Device;
} Differences[] = {
    {"device_instance", "999", "999"},
    {"device_name", "\"other-name\"", "other-name"},
    {"mstp_network", "3999", "3999"},
    {"ip_address", "\"10.9.8.7\"", "10.9.8.7"},
    {"subnet_mask", "\"255.255.0.0\"", "255.255.0.0"},
    {"default_gateway", "\"127.0.1.253\"", "127.0.1.253"},
    {"udp_port", "47809", "47809"},
    {"ip_network", "1999", "1999"},
    {"mstp_mac", "77", "77"},
    {"baud", "9600", "9600"},
    {"max_master", "12", "12"},
    {"max_info_frames", "9", "9"},
};
// Row i belongs to host 1 + i and to the folder Differs-(1 + i), so the twelve rows take hosts 1
// to 12. The baud row has index 9 and hence host 10, and later tests name Differs-10 literally: a
// row inserted before it would move baud to another folder and break them. The table must also
// stay short enough not to reach host 20.
constexpr int Difference_Host = 1; // the first row's router; the others follow

// Hosts of the other routers of the shared peer.
constexpr int Planned_Host = 20;     // answers as planned
constexpr int No_Gateway_Host = 21;  // no gateway planned; its port says 0.0.0.0
constexpr int All_Ones_Host = 22;    // no gateway planned; its port says 255.255.255.255
constexpr int Device_Own_Host = 23;  // no Network Port object; Max_Master in its device object
constexpr int Nothing_Host = 24;     // no Network Port object, nothing in its device object
constexpr int Long_List_Host = 25;   // its port objects after 150 others in the list
// Gets a configuration but is never handed to the peer. It serves as a planned address that stays
// silent and as an old address that has fallen silent.
constexpr int Silent_Host = 99;      // nobody
// The two restart hosts are not part of the shared peer. The test comesBack starts a peer of its
// own for them, so its restarts cannot disturb the routers the other tests ask.
constexpr int Restart_Host = 40;     // comes back here
constexpr int Restart_Old_Host = 41; // from here

QString Address(int host) {
    return QStringLiteral("127.0.1.%1").arg(host);
}

// The address as a number with the first octet in the highest byte, the form TVerify_Options
// takes: host 20 gives 0x7F000114, which is 127.0.1.20. The host is OR-ed into the last byte, so
// it has to stay within 0 to 255.
quint32 Address_Value(int host) {
    return 0x7F000100u | quint32(host);
}

QJsonObject Router(const QString &parGen) {
    return QJsonObject{{QStringLiteral("parGen"), parGen},
                       {QStringLiteral("vendorId"), 999},
                       {QStringLiteral("vendorName"), QStringLiteral("Loopback Test Works")},
                       {QStringLiteral("modelName"), QStringLiteral("TX40913")},
                       {QStringLiteral("firmware"), QStringLiteral("2.1")},
                       {QStringLiteral("appVersion"), QStringLiteral("1.4")}};
}

// The bound of a verification that is to read everything: the run ends when
// its reads are done, so it only has to be long enough never to cut them off.
constexpr int Reading_Wait_Seconds = 60;

// Each request waits long enough for the peer's answer (Peer.h): a test that
// expects silence waits for it as long, or bounds the run by its wait.
TVerify_Options Options(int waitSeconds = Reading_Wait_Seconds) {
    // Local port 0 lets the system pick a free port, so a run does not need 47808, the port the
    // simulated routers answer at. No flashed address is set here; tests that want the old address
    // checked add it themselves.
    TVerify_Options o;
    o.Wait_Seconds = waitSeconds;
    o.Timing = {Peer_Answer_Timeout_Ms, 1};
    o.Local_Port = 0;
    return o;
}

// Keeps the order of the values, so comparing the result with a list checks order and duplicates
// as well as presence.
QStringList Keys(const QList<TVerify_Value> &values) {
    QStringList keys;
    for (const TVerify_Value &v : values)
        keys << v.Key();
    return keys;
}

// Joins key and reason as "baud: no Network Port object", one entry for each unread value in the
// order reported. withoutNetworkPorts compares these texts literally, so the separator matters.
QStringList Unread_Texts(const TVerify_Result &r) {
    QStringList texts;
    for (const TVerify_Unread &u : r.Not_Read)
        texts << u.Key() + QStringLiteral(": ") + u.Why;
    return texts;
}

// The outcome, what was not read and why, for a failing comparison's message.
QString Describe(const TVerify_Result &r) {
    return QLatin1String(Verify_Outcome_Key(r.Outcome)) + QStringLiteral(": ") +
           Unread_Texts(r).join(QStringLiteral("; ")) + QLatin1Char(' ') + r.Why;
}

// The full set in the order the verification reports it, which asPlanned and differentValue
// compare exactly. historyRecord relies on the same order when it picks index 0 for
// device_instance and index 9 for baud.
const QStringList All_Keys{QStringLiteral("device_instance"), QStringLiteral("device_name"),
                           QStringLiteral("mstp_network"),    QStringLiteral("ip_address"),
                           QStringLiteral("subnet_mask"),     QStringLiteral("default_gateway"),
                           QStringLiteral("udp_port"),        QStringLiteral("ip_network"),
                           QStringLiteral("mstp_mac"),        QStringLiteral("baud"),
                           QStringLiteral("max_master"),      QStringLiteral("max_info_frames")};

} // namespace

// Qt Test runs the slots in the order they are declared, and some depend on it. dissectedByTshark
// reads the capture that the earlier tests filled, so it has to stay behind them. historyRecord
// expects exactly one record in the folder Differs-10, so it has to run before the tool tests,
// which write records there too.
class TestBacnetVerify : public QObject {
    Q_OBJECT
    QTemporaryDir Dir;
    // Simulates all routers except the restarting one. It is declared after Dir and so destroyed
    // before it, while the folder with its capture still exists.
    TPeer Peer;
    QString Projects;
    QString Pcap;

    // Valid only once initTestCase has set Projects; before that the result would be a path
    // directly under the root.
    QString Folder(const QString &name) const { return Projects + QLatin1Char('/') + name; }
    QString Par_Gen(const QString &name) const {
        return Folder(name) + QStringLiteral("/ParGen.xml");
    }
    // Writes the configuration `name` and returns the path of its ParGen.xml.
    QString Configure(const QString &name, const QString &changes) {
        // The returned path goes to the peer, and Plan reads the same file later, so router and
        // plan have a single source and disagree only where a test asks for it. A failed write
        // ends the program through qFatal, because QVERIFY returns without a value and cannot be
        // used in a function that returns one.
        const QString path = Par_Gen(name);
        if (!Write_File(path, Settings(changes))) qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Reads the plan back from disk, so Configure must have been called for this name before. Any
    // "differ" member exists only in the peer's description and never reaches the plan.
    TVerify_Plan Plan(const QString &name) {
        ParGen_Values values;
        QString error;
        Read_ParGen(Par_Gen(name), &values, &error);
        return Verify_Plan_From_Values(values);
    }

private Q_SLOTS:
    // Runs once before the tests. Projects has to be set first because Configure builds its paths
    // from it, and the device list has to be complete before the peer starts with it.
    void initTestCase() {
        Projects = Dir.filePath(QStringLiteral("PROJECTS"));
        QJsonArray devices;
        for (int i = 0; i < int(std::size(Differences)); ++i) {
            const int host = Difference_Host + i;
            QJsonObject router =
                Router(Configure(QStringLiteral("Differs-%1").arg(host), Changes(host)));
            // The fragment is parsed as JSON so that each value keeps its type: the baud row
            // becomes {"baud": 9600} with a number, the name row {"device_name": "other-name"}
            // with a string. The configuration file written just before keeps the planned value.
            router.insert(QStringLiteral("differ"),
                          QJsonDocument::fromJson(QStringLiteral("{\"%1\": %2}")
                                                      .arg(QLatin1String(Differences[i].Key),
                                                           QLatin1String(Differences[i].Json))
                                                      .toUtf8())
                              .object());
            devices.append(router);
        }
        devices.append(Router(Configure(QStringLiteral("Planned"), Changes(Planned_Host))));
        devices.append(
            Router(Configure(QStringLiteral("No-Gateway"),
                             Changes(No_Gateway_Host, QStringLiteral("gwoff=1.2.3.4")))));
        QJsonObject allOnes = Router(Configure(
            QStringLiteral("All-Ones"), Changes(All_Ones_Host, QStringLiteral("gwoff=1.2.3.4"))));
        // The plan is the same as for No-Gateway, and only what the port reports is changed.
        // Together the two routers cover both ways a device can say that it has no gateway.
        allOnes.insert(QStringLiteral("differ"), QJsonObject{{QStringLiteral("default_gateway"),
                                                              QStringLiteral("255.255.255.255")}});
        devices.append(allOnes);
        QJsonObject own = Router(Configure(QStringLiteral("Device-Own"), Changes(Device_Own_Host)));
        own.insert(QStringLiteral("networkPorts"), false);
        // 64 and 3 repeat mm=64 and mif=3 from Changes. The values read from the device object
        // therefore match the plan, and the outcome is incomplete rather than different.
        own.insert(QStringLiteral("deviceMaxMaster"), 64);
        own.insert(QStringLiteral("deviceMaxInfoFrames"), 3);
        devices.append(own);
        QJsonObject longList =
            Router(Configure(QStringLiteral("Long-List"), Changes(Long_List_Host)));
        longList.insert(QStringLiteral("extraObjects"), 150);
        devices.append(longList);
        // Like Device-Own but without the two values in the device object, so asking for them ends
        // in an error answer and they are reported as refused.
        QJsonObject nothing = Router(Configure(QStringLiteral("Nothing"), Changes(Nothing_Host)));
        nothing.insert(QStringLiteral("networkPorts"), false);
        devices.append(nothing);
        Configure(QStringLiteral("Silent"), Changes(Silent_Host));
        Pcap = Dir.filePath(QStringLiteral("received.pcap"));
        // One peer serves all these routers, and what it receives goes to Pcap for
        // dissectedByTshark. If this check fails, Qt Test runs none of the test functions, which
        // would otherwise each wait for routers that do not exist.
        QVERIFY2(Peer.Start(devices, Pcap), qPrintable(Peer.Problem));
    }

    // Every value read from the router's Network Port objects and its answers is
    // as planned. Without a gateway planned, a port that names none (0.0.0.0) or
    // the image's 255.255.255.255 is as planned.
    void asPlanned_data() {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("gateway");
        // Qt Test stores a plain string literal streamed into a row as a QString, which is why
        // these columns are declared as QString and need no conversion here.
        QTest::newRow("gateway in use") << "Planned" << Planned_Host << "127.0.1.254";
        QTest::newRow("no gateway, port says 0.0.0.0")
            << "No-Gateway" << No_Gateway_Host << "0.0.0.0";
        QTest::newRow("no gateway, port says 255.255.255.255")
            << "All-Ones" << All_Ones_Host << "255.255.255.255";
        // Read in three rounds of elements.
        QTest::newRow("ports after 150 other objects")
            << "Long-List" << Long_List_Host << "127.0.1.254";
    }
    void asPlanned() {
        QFETCH(QString, configuration);
        QFETCH(int, host);
        QFETCH(QString, gateway);
        const TVerify_Result r = Verify_Router(Plan(configuration), Options());
        // The outcome is checked before the details, with Describe as the message, so that a
        // failure names the values that could not be read and the reason instead of only a
        // mismatched enum.
        QVERIFY2(r.Outcome == Verify_Outcome::As_Planned, qPrintable(Describe(r)));
        QCOMPARE(Keys(r.Values), All_Keys);
        QVERIFY(r.Not_Read.isEmpty());
        QVERIFY(r.Differences().isEmpty());
        QCOMPARE(r.Address, Address(host));
        QCOMPARE(r.Planned_Address, Address(host));
        // One Network Port object for the IP side and one for the MS/TP side. The extra objects of
        // Long-List must not be counted among them.
        QCOMPARE(r.Answers.Ports.size(), 2);
        // Options names no flashed address, so the question about the old address has no answer at
        // all, which is not the same as false.
        QVERIFY(!r.Old_Address_Answers.has_value());
        // Returns a marker instead of an empty text for an absent key, so a failing comparison
        // shows that the value is missing and not that the device sent nothing.
        const auto device = [&r](const char *key) {
            for (const TVerify_Value &v : r.Values)
                if (v.Key() == QLatin1String(key)) return v.Device;
            return QStringLiteral("(missing)");
        };
        QCOMPARE(device("device_instance"), QString::number(170000 + host));
        QCOMPARE(device("device_name"), QStringLiteral("router-%1").arg(host));
        QCOMPARE(device("mstp_network"), QString::number(2000 + host));
        QCOMPARE(device("ip_address"), Address(host));
        QCOMPARE(device("default_gateway"), gateway);
        // The configuration holds the code baud=2 while the device reports a rate. Both have to be
        // brought to the same form before they can be compared, and that form is the rate.
        QCOMPARE(device("baud"), QStringLiteral("38400"));
        QCOMPARE(device("mstp_mac"), QStringLiteral("5"));
    }

    // Each compared value in turn differs, and only that one.
    void differentValue_data() {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("deviceValue");
        for (int i = 0; i < int(std::size(Differences)); ++i)
            QTest::newRow(Differences[i].Key)
                << QStringLiteral("Differs-%1").arg(Difference_Host + i)
                << QString::fromLatin1(Differences[i].Key)
                << QString::fromLatin1(Differences[i].Device);
    }
    void differentValue() {
        QFETCH(QString, configuration);
        QFETCH(QString, key);
        QFETCH(QString, deviceValue);
        const TVerify_Plan plan = Plan(configuration);
        const TVerify_Result r = Verify_Router(plan, Options());
        QVERIFY2(r.Outcome == Verify_Outcome::Different, qPrintable(Describe(r)));
        const QList<TVerify_Value> differences = r.Differences();
        // A failed QCOMPARE leaves the function, so first() below is reached only when the list
        // holds exactly this one entry.
        QCOMPARE(Keys(differences), QStringList{key});
        QCOMPARE(differences.first().Device, deviceValue);
        // The planned side must come from the plan and not from the device. The dereference needs
        // a key that Verify_Item_Of knows, which holds for the keys in Differences.
        QCOMPARE(differences.first().Planned, plan.Text(*Verify_Item_Of(key)));
        // One difference must not end the reading early. This also covers the address and port
        // rows: the router still answers at the planned address and only reports another one, so
        // all twelve values are read.
        QCOMPARE(Keys(r.Values), All_Keys);
        QVERIFY2(r.Not_Read.isEmpty(), qPrintable(Unread_Texts(r).join(u'|')));
    }

    // A device without Network Port objects: its instance, name, networks and the
    // address and port it answers at are compared, Max Master and Max Info Frames
    // come from its device object where it has them; the rest cannot be read.
    void withoutNetworkPorts_data() {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QStringList>("notRead");
        // Five values can come only from a Network Port object. Device-Own therefore leaves 5 of
        // 12 unread, and Nothing leaves 7, as Max Master and Max Info Frames are missing as well.
        const QString none = QStringLiteral(": no Network Port object");
        const QStringList portOnly{
            QStringLiteral("subnet_mask") + none, QStringLiteral("default_gateway") + none,
            QStringLiteral("ip_network") + none, QStringLiteral("mstp_mac") + none,
            QStringLiteral("baud") + none};
        QTest::newRow("device object has both") << "Device-Own" << portOnly;
        QTest::newRow("device object has neither")
            << "Nothing"
            << portOnly + QStringList{QStringLiteral("max_master: refused (error property/"
                                                     "unknown-property)"),
                                      QStringLiteral("max_info_frames: refused (error property/"
                                                     "unknown-property)")};
    }
    void withoutNetworkPorts() {
        QFETCH(QString, configuration);
        QFETCH(QStringList, notRead);
        const TVerify_Result r = Verify_Router(Plan(configuration), Options());
        QCOMPARE(r.Outcome, Verify_Outcome::Incomplete);
        // Listed together with an empty list of ports means that the device's object list was read
        // and holds no Network Port object. That is what justifies the reason "no Network Port
        // object" for the unread values.
        QVERIFY(r.Answers.Ports_Listed);
        QVERIFY(r.Answers.Ports.isEmpty());
        QCOMPARE(Unread_Texts(r), notRead);
        QVERIFY(r.Differences().isEmpty());
        QVERIFY(Keys(r.Values).contains(QStringLiteral("ip_address")));
        QVERIFY(Keys(r.Values).contains(QStringLiteral("udp_port")));
    }

    // The router restarts and comes back at the planned address; the address it
    // was flashed at falls silent or still answers (another device took it).
    // One comes back with another instance.
    void comesBack_data() {
        QTest::addColumn<bool>("keepOld");
        QTest::addColumn<int>("instance"); // 0: the planned one
        QTest::addColumn<int>("outcome");
        QTest::newRow("old address silent") << false << 0 << int(Verify_Outcome::As_Planned);
        QTest::newRow("old address still answers") << true << 0 << int(Verify_Outcome::As_Planned);
        QTest::newRow("another instance") << false << 4242 << int(Verify_Outcome::Different);
    }
    void comesBack() {
        QFETCH(bool, keepOld);
        QFETCH(int, instance);
        QFETCH(int, outcome);
        QJsonObject router = Router(Configure(QStringLiteral("Restarting"), Changes(Restart_Host)));
        // The configuration plans the address ending in 40, but the router starts at the one
        // ending in 41, as a device does that was flashed at its old address and has yet to
        // restart with its new settings.
        router.insert(QStringLiteral("address"), Address(Restart_Old_Host));
        // Zero stands for the planned instance, so no "differ" member is added for it.
        if (instance)
            router.insert(QStringLiteral("differ"),
                          QJsonObject{{QStringLiteral("device_instance"), instance}});
        // The restart begins at once and the router is silent for 1000 ms before it answers at the
        // planned address. The verification thus has to keep asking through unanswered requests,
        // well within the 30 s allowed below.
        router.insert(QStringLiteral("restart"),
                      QJsonObject{{QStringLiteral("afterMs"), 0},
                                  {QStringLiteral("silentMs"), 1000},
                                  {QStringLiteral("address"), Address(Restart_Host)},
                                  {QStringLiteral("keepOld"), keepOld}});
        TPeer restarting;
        QVERIFY2(restarting.Start({router}), qPrintable(restarting.Problem));
        TVerify_Options options = Options(30);
        options.Flashed_Address = Address_Value(Restart_Old_Host);
        QList<Verify_Stage> stages;
        TVerify_Hooks hooks;
        // Progress may be reported many times in one stage, so only changes are kept. A run that
        // fell back from asking to waiting would leave a third entry and fail the comparison
        // below.
        hooks.Progress = [&stages](double, Verify_Stage stage) {
            if (stages.isEmpty() || stages.last() != stage) stages << stage;
        };
        const TVerify_Result r = Verify_Router(Plan(QStringLiteral("Restarting")), options, hooks);
        QVERIFY2(int(r.Outcome) == outcome, qPrintable(Describe(r)));
        QVERIFY(r.Answered);
        QCOMPARE(r.Address, Address(Restart_Host));
        QCOMPARE(r.Flashed_Address, std::optional<QString>(Address(Restart_Old_Host)));
        // Holds a value because a flashed address was given: true if something still answers
        // there, false if it is silent. Neither case alters the outcome, so a device that has
        // taken over the old address does not count against the router.
        QCOMPARE(r.Old_Address_Answers, std::optional<bool>(keepOld));
        QCOMPARE(stages, (QList<Verify_Stage>{Verify_Stage::Waiting, Verify_Stage::Asking}));
        // The router is found by its address, so one that comes back with instance 4242 is still
        // read, and its instance is reported as the only difference.
        if (instance) {
            QCOMPARE(Keys(r.Differences()), QStringList{QStringLiteral("device_instance")});
            QCOMPARE(r.Differences().first().Device, QString::number(instance));
        }
    }

    // Nothing answers at the planned address within the wait.
    void neverComesBack() {
        TVerify_Options options = Options(1);
        // The old address is asked even though the planned one stays silent. Here a router does
        // answer at it, so the result says true, the hint that the device may still be where it
        // was flashed.
        options.Flashed_Address = Address_Value(Planned_Host); // something answers there
        const TVerify_Result r = Verify_Router(Plan(QStringLiteral("Silent")), options);
        QCOMPARE(r.Outcome, Verify_Outcome::Not_Back);
        QVERIFY(!r.Answered);
        QCOMPARE(r.Wait_Seconds, 1);
        QVERIFY2(r.Why.contains(QStringLiteral("no BACnet answer from 127.0.1.99 port 47808 "
                                               "within 1 s")),
                 qPrintable(r.Why));
        QVERIFY(r.Values.isEmpty());
        QCOMPARE(r.Old_Address_Answers, std::optional<bool>(true));

        // An address this namespace has no route to (only loopback is up): the
        // router was never asked, and that is what is said of it.
        TVerify_Options unroutable = Options(1);
        unroutable.Address = 0x0A090004u; // 10.9.0.4
        const TVerify_Result far = Verify_Router(Plan(QStringLiteral("Silent")), unroutable);
        QCOMPARE(far.Outcome, Verify_Outcome::Not_Back);
        QVERIFY2(far.Why.startsWith(QStringLiteral("the requests to 10.9.0.4 port 47808 could not "
                                                   "be sent within 1 s: ")) &&
                     !far.Why.contains(QStringLiteral("no BACnet answer")),
                 qPrintable(far.Why));
    }

    // A caller that stops the wait gets a verification that was not possible.
    void cancelled() {
        bool stop = false;
        TVerify_Hooks hooks;
        // The first progress report sets the flag, so the run has already begun when it is told to
        // stop, and the 60 s are not waited out. The outcome is Not_Possible and not Not_Back,
        // because a wait cut short says nothing about the router.
        hooks.Progress = [&stop](double, Verify_Stage) { stop = true; };
        hooks.Cancelled = [&stop] { return stop; };
        const TVerify_Result r = Verify_Router(Plan(QStringLiteral("Silent")), Options(60), hooks);
        QCOMPARE(r.Outcome, Verify_Outcome::Not_Possible);
        QVERIFY(r.Cancelled);
        QVERIFY(!r.Why.isEmpty());
    }

    // The history record of a verification, and its gist in `history`.
    void historyRecord() {
        const QString folder = Folder(QStringLiteral("Differs-10")); // baud differs
        TVerify_Options options = Options();
        options.Flashed_Address = Address_Value(Silent_Host);
        const TVerify_Result r = Verify_Router(Plan(QStringLiteral("Differs-10")), options);
        // Verify_Router itself leaves no record: differentValue has already verified Differs-10,
        // and still exactly one record is found below.
        QVERIFY(Bacnet::Record_Update_Verified(folder, r));
        THistory history;
        QString error;
        QVERIFY2(Read_History(folder, &history, &error), qPrintable(error));
        QCOMPARE(history.Records.size(), 1);
        const QJsonObject record = history.Records.first();
        QCOMPARE(record.value(QStringLiteral("event")).toString(), History_Event::Update_Verified);
        QCOMPARE(record.value(QStringLiteral("address")).toString(), Address(10));
        QCOMPARE(record.value(QStringLiteral("port")).toInt(), 47808);
        QCOMPARE(record.value(QStringLiteral("planned_address")).toString(), Address(10));
        QCOMPARE(record.value(QStringLiteral("flashed_address")).toString(), Address(Silent_Host));
        QCOMPARE(record.value(QStringLiteral("old_address_answers")), QJsonValue(false));
        QCOMPARE(record.value(QStringLiteral("result")).toString(), QStringLiteral("different"));
        // This is the wait that was allowed, 60, and not the time that passed. The time taken is
        // stored separately under "seconds".
        QCOMPARE(record.value(QStringLiteral("waited_seconds")).toInt(), Reading_Wait_Seconds);
        QVERIFY(record.value(QStringLiteral("seconds")).isDouble());
        // A reason is stored only where there is one. The record of a router that is not back,
        // further down, does have it.
        QVERIFY(!record.contains(QStringLiteral("why")));
        QCOMPARE(record.value(QStringLiteral("not_read")).toArray(), QJsonArray());
        const QJsonArray values = record.value(QStringLiteral("values")).toArray();
        QCOMPARE(values.size(), 12);
        // Index 9 is baud in the order of All_Keys. Planned and device values are stored as text,
        // even where they are numbers.
        QCOMPARE(values.at(9).toObject(),
                 (QJsonObject{{QStringLiteral("key"), QStringLiteral("baud")},
                              {QStringLiteral("planned"), QStringLiteral("38400")},
                              {QStringLiteral("device"), QStringLiteral("9600")},
                              {QStringLiteral("same"), false}}));
        QCOMPARE(values.at(0).toObject().value(QStringLiteral("same")), QJsonValue(true));
        const QString gist = History_Gist(record);
        QVERIFY2(
            gist.startsWith(QStringLiteral("verified at 127.0.1.10 port 47808: different after")),
            qPrintable(gist));
        QVERIFY2(gist.contains(QStringLiteral("; baud planned 38400, device 9600; 127.0.1.99 no "
                                              "longer answers")),
                 qPrintable(gist));

        // Not back: the reason is kept.
        const TVerify_Result gone = Verify_Router(Plan(QStringLiteral("Silent")), Options(1));
        const QJsonObject fields = Verify_Record(gone);
        QCOMPARE(fields.value(QStringLiteral("result")).toString(), QStringLiteral("not-back"));
        QVERIFY(
            fields.value(QStringLiteral("why")).toString().contains(QStringLiteral("within 1 s")));
        // For an absent key value() gives Undefined, and isNull() is false for that. These two
        // checks therefore require the keys to be present and null when no flashed address was
        // given.
        QVERIFY(fields.value(QStringLiteral("flashed_address")).isNull());
        QVERIFY(fields.value(QStringLiteral("old_address_answers")).isNull());
        // Verify_Record gives the fields without the event, so the event has to be added before
        // History_Gist is asked to describe the record.
        QJsonObject goneRecord = fields;
        goneRecord.insert(QStringLiteral("event"), History_Event::Update_Verified);
        QVERIFY2(History_Gist(goneRecord).contains(QStringLiteral("not back within 1 s")),
                 qPrintable(History_Gist(goneRecord)));
    }

    // The tool: exit statuses, its JSON, and the record it leaves.
    void tool_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("result");
        const QString wait = QStringLiteral("--wait");
        // The exit statuses are 0 for as planned, 1 for a difference and 3 when the verification
        // could not be completed, whether values were unreadable or the router did not come back.
        // Status 2 is for unusable arguments and is tested in toolUnusable.
        QTest::newRow("as planned") << QStringList{QStringLiteral("Planned")} << 0 << "as-planned";
        QTest::newRow("a difference")
            << QStringList{QStringLiteral("Differs-10")} << 1 << "different";
        QTest::newRow("incomplete") << QStringList{QStringLiteral("Nothing")} << 3 << "incomplete";
        QTest::newRow("not back") << QStringList{QStringLiteral("Silent"), wait,
                                                 QStringLiteral("1")}
                                  << 3 << "not-back";
        // Asked elsewhere than planned: the router there is another configuration's.
        QTest::newRow("address given")
            << QStringList{QStringLiteral("Planned"),
                           Address(Device_Own_Host) + QStringLiteral(":47808")}
            << 1 << "different";
    }
    void tool() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QString, result);
        const QString folder = Folder(arguments.first());
        // Two rows use the folder Planned, and earlier tests may have left records in others.
        // Without removing the file, the check for exactly one record would fail.
        QFile::remove(folder + QStringLiteral("/history.jsonl"));
        // The name in the row becomes the full path, which is also what the JSON must repeat as
        // its configuration.
        arguments.first() = folder;
        const TRun run = Run_Tool(QStringList{QStringLiteral("verify")} + arguments +
                                  QStringList{QStringLiteral("--timeout"), Peer_Answer_Timeout(),
                                              QStringLiteral("--retries"), QStringLiteral("1"),
                                              QStringLiteral("--json")});
        QCOMPARE(run.Exit, exit);
        const QJsonObject o = run.Json();
        QCOMPARE(o.value(QStringLiteral("format")).toInt(), 1);
        QCOMPARE(o.value(QStringLiteral("configuration")).toString(), folder);
        QCOMPARE(o.value(QStringLiteral("result")).toString(), result);
        // The tool's JSON has all these keys whatever the result, "why" included, so a script can
        // rely on them. The history record leaves "why" out when there is no reason, which is why
        // it is not among the keys compared below.
        for (const char *key :
             {"address", "port", "planned_address", "flashed_address", "old_address_answers",
              "values", "not_read", "seconds", "waited_seconds", "why", "ports"})
            QVERIFY2(o.contains(QLatin1String(key)), key);
        // The same verification is in the history.
        THistory history;
        QString error;
        QVERIFY2(Read_History(folder, &history, &error), qPrintable(error));
        QCOMPARE(history.Records.size(), 1);
        const QJsonObject record = history.Records.first();
        QCOMPARE(record.value(QStringLiteral("event")).toString(), History_Event::Update_Verified);
        // Only the part before the first space is compared; whatever follows the program's name
        // may change.
        QCOMPARE(record.value(QStringLiteral("program")).toString().section(u' ', 0, 0),
                 QStringLiteral("rk40913-tool"));
        for (const char *key :
             {"address", "port", "result", "values", "not_read", "waited_seconds"})
            QCOMPARE(record.value(QLatin1String(key)), o.value(QLatin1String(key)));
        // And as text, the gist in history; as JSON, the record with its seconds
        // to the millisecond, as stored.
        const TRun shown = Run_Tool({QStringLiteral("history"), folder});
        QCOMPARE(shown.Exit, 0);
        QVERIFY2(shown.Out.contains("update-verified  verified at "), shown.Out);
        const TRun json = Run_Tool({QStringLiteral("history"), folder, QStringLiteral("--json")});
        QCOMPARE(json.Exit, 0);
        // history --json prints an array of records. Its first element is the one just written,
        // since the file was removed before the run.
        const QJsonObject stored = QJsonDocument::fromJson(json.Out).array().first().toObject();
        QCOMPARE(stored.value(QStringLiteral("seconds")), record.value(QStringLiteral("seconds")));
        QCOMPARE(stored.value(QStringLiteral("values")), record.value(QStringLiteral("values")));
    }

    // The text output: one line a value, the result last.
    void toolText() {
        const TRun run = Run_Tool({QStringLiteral("verify"), Folder(QStringLiteral("Differs-10")),
                                   QStringLiteral("--timeout"), Peer_Answer_Timeout()});
        // Status 1 and the summary "1 of 12" belong together: the other eleven values are listed
        // as the same, and names appear in quotes while numbers do not.
        QCOMPARE(run.Exit, 1);
        QVERIFY2(run.Out.contains("127.0.1.10 port 47808: device 170010 answered after "), run.Out);
        QVERIFY2(run.Out.contains("same: device_name \"router-10\"\n"), run.Out);
        QVERIFY2(run.Out.contains("different: baud: planned 38400, device 9600\n"), run.Out);
        QVERIFY2(run.Out.contains("result: different (1 of 12 values) in "), run.Out);

        const TRun unread =
            Run_Tool({QStringLiteral("verify"), Folder(QStringLiteral("Device-Own")),
                      QStringLiteral("--timeout"), Peer_Answer_Timeout()});
        QCOMPARE(unread.Exit, 3);
        QVERIFY2(unread.Out.contains("not read: baud: no Network Port object\n"), unread.Out);
        // The five values are those that only a Network Port object can supply. The two read from
        // the device object are not counted here.
        QVERIFY2(unread.Out.contains("result: incomplete (5 values not read)"), unread.Out);
    }

    // What the tool refuses before anything is sent, and what it cannot do.
    void toolUnusable_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such folder")
            << QStringList{QStringLiteral("Absent")} << "no such folder";
        QTest::newRow("no settings") << QStringList{QStringLiteral("Empty")} << "no ParGen.xml";
        QTest::newRow("wait 0") << QStringList{QStringLiteral("Planned"), QStringLiteral("--wait"),
                                               QStringLiteral("0")}
                                << "--wait takes a number from 1 to 3600";
        QTest::newRow("bad address")
            << QStringList{QStringLiteral("Planned"), QStringLiteral("224.0.0.1")}
            << "not a unicast address";
        QTest::newRow("bad port") << QStringList{QStringLiteral("Planned"),
                                                 QStringLiteral("127.0.1.20:0")}
                                  << "the port after \":\" is a number from 1 to 65535";
    }
    void toolUnusable() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Exists but holds no ParGen.xml, in contrast to Absent, which is never created. The two
        // cases must give different messages.
        QDir().mkpath(Folder(QStringLiteral("Empty")));
        arguments.first() = Folder(arguments.first());
        const TRun run = Run_Tool(QStringList{QStringLiteral("verify")} + arguments);
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.contains(message.toUtf8()), run.Err);
        // Messages about unusable arguments go to standard error alone, so a caller that reads
        // standard output never mistakes one for a result.
        QVERIFY(run.Out.isEmpty());
    }

    // survey --verify: every planned router found in the range verified, one
    // record each.
    void surveyVerify() {
        // A site of its own with copies of the configurations, so that its histories start empty
        // whatever the other tests have written.
        const QString site = Dir.filePath(QStringLiteral("SITE"));
        QVERIFY(Write_File(site + QStringLiteral("/A/ParGen.xml"),
                           Read_File(Par_Gen(QStringLiteral("Planned")))));
        QVERIFY(Write_File(site + QStringLiteral("/B/ParGen.xml"),
                           Read_File(Par_Gen(QStringLiteral("Differs-10")))));
        QVERIFY(Write_File(site + QStringLiteral("/C/ParGen.xml"),
                           Read_File(Par_Gen(QStringLiteral("Silent")))));
        // Most of the range is silent: one try each, as long as an answer may take.
        const TRun run =
            Run_Tool({QStringLiteral("survey"), QStringLiteral("127.0.1.10-127.0.1.99"),
                      QStringLiteral("--site"), site, QStringLiteral("--verify"),
                      QStringLiteral("--timeout"), Peer_Answer_Timeout(),
                      QStringLiteral("--retries"), QStringLiteral("0"), QStringLiteral("--json")});
        // B differs, and one difference is enough for status 1 although A is as planned.
        QCOMPARE(run.Exit, 1);
        const QJsonArray verifications =
            run.Json().value(QStringLiteral("verifications")).toArray();
        QCOMPARE(verifications.size(), 2);
        QCOMPARE(verifications.at(0).toObject().value(QStringLiteral("configuration")).toString(),
                 QStringLiteral("A"));
        QCOMPARE(verifications.at(0).toObject().value(QStringLiteral("result")).toString(),
                 QStringLiteral("as-planned"));
        QCOMPARE(verifications.at(1).toObject().value(QStringLiteral("configuration")).toString(),
                 QStringLiteral("B"));
        QCOMPARE(verifications.at(1).toObject().value(QStringLiteral("result")).toString(),
                 QStringLiteral("different"));
        // These counts have to be checked before the next survey, which verifies A a second time.
        for (const char *name : {"A", "B"}) {
            THistory history;
            QString error;
            QVERIFY(Read_History(site + QLatin1Char('/') + QLatin1String(name), &history, &error));
            QCOMPARE(history.Records.size(), 1);
        }
        QVERIFY(!QFile::exists(site + QStringLiteral("/C/history.jsonl")));

        const TRun text =
            Run_Tool({QStringLiteral("survey"), QStringLiteral("127.0.1.20-127.0.1.20"),
                      QStringLiteral("--site"), site, QStringLiteral("--verify"),
                      QStringLiteral("--timeout"), Peer_Answer_Timeout()});
        QCOMPARE(text.Exit, 0);
        QVERIFY2(text.Out.contains("verify: \"A\" 127.0.1.20: as-planned\n"), text.Out);
        const TRun alone =
            Run_Tool({QStringLiteral("survey"), QStringLiteral("127.0.1.20-127.0.1.20"),
                      QStringLiteral("--verify")});
        // Without --site there are no planned configurations to compare with, so --verify is
        // refused as a wrong use of the arguments.
        QCOMPARE(alone.Exit, 2);
    }

    // What the verifications sent, read by tshark: element reads of the device's
    // Object_List (index 0, then each) and reads of Network Port objects, all
    // well-formed BACnet.
    void dissectedByTshark() {
        if (Tshark_Path().isEmpty()) QFAIL("tshark is not installed (scripts/test.sh installs it)");
        const auto run = [this](const QStringList &args) { return Tshark_Read(Pcap, args); };
        // Service 12 is ReadProperty and property 76 is Object_List. -V is needed because the
        // array index is looked for in tshark's detailed text; the query for the ports below gets
        // by with the summary lines.
        const QString list = run({QStringLiteral("-V"), QStringLiteral("-Y"),
                                  QStringLiteral("bacapp.confirmed_service == 12 && "
                                                 "bacapp.property_identifier == 76")});
        QVERIFY2(list.contains(QStringLiteral("property Array Index (Unsigned) 0")), "no index 0");
        QVERIFY2(list.contains(QStringLiteral("property Array Index (Unsigned) 4")), "no index 4");
        const QString ports =
            run({QStringLiteral("-Y"), QStringLiteral("bacapp.confirmed_service == 12 && "
                                                      "bacapp.objectType == 56")});
        // The names are those tshark prints for the properties. Each one must have been asked for
        // at least once over all the verifications, not in each of them.
        for (const char *property :
             {"network-type", "network-number", "mac-address", "bacnet-ip-address",
              "bacnet-ip-subnet-mask", "bacnet-ip-default-gateway", "bacnet-ip-udp-port",
              "link-speed", "max-master", "max-info-frames"})
            QVERIFY2(ports.contains(QLatin1String(property)), property);
        // The filter selects only malformed packets and those with an error noted by tshark, so
        // empty output is the passing result and any line printed is shown as the failure message.
        const QString bad = run({QStringLiteral("-Y"),
                                 QStringLiteral("_ws.malformed || _ws.expert.severity >= error")});
        QVERIFY2(bad.trimmed().isEmpty(), qPrintable(bad));
    }

    // Qt Test calls this after the last test function, so the peer ends before Dir deletes the
    // folder that holds its capture.
    void cleanupTestCase() { Peer.Stop(); }
};

QTEST_GUILESS_MAIN(TestBacnetVerify)
#include "test_bacnet_verify.moc"

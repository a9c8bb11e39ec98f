// The bench's BACnet/IP group: identify, survey and verify against the tests'
// simulated devices, beside the npm client.
#include "Groups.h"
#include "Measure.h"

#include "bacnet/Client.h"
#include "bacnet/Verify.h"
#include "comm/ParGenFile.h"
#include "state/UComon.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace Bench {

namespace {

// The folder of the tests' BACnet peer (tests/bacnet, with its node_modules).
QString Peer_Folder() {
    const QString source = qEnvironmentVariable("RK_SOURCE_DIR");
    return source.isEmpty() ? QStringLiteral(RK_PEER_FOLDER)
                            : source + QStringLiteral("/tests/bacnet");
}

// Starts the simulated devices (tests/bacnet/peer.js): an ordinary device at
// 127.0.0.1, a router at 127.0.0.2, 255 at 127.0.1.1-127.0.1.255 (a quarter each
// routers, ordinary devices, silent addresses and devices that answer Who-Is
// only), and the router of the settings file `verifyParGen` with its Network Port
// objects. Empty when they run, else why not.
QString Start_Peer(QProcess &peer, const QString &configFile, const QString &verifyParGen) {
    const QString folder = Peer_Folder();
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) return QStringLiteral("node is not installed");
    if (!QFileInfo::exists(folder + QStringLiteral("/node_modules/node-bacnet")))
        return QStringLiteral("no node-bacnet in %1 (npm ci there)").arg(folder);
    auto device = [](const QString &address, int instance, const QJsonArray &networks) {
        return QJsonObject{{QStringLiteral("address"), address},
                           {QStringLiteral("instance"), instance},
                           {QStringLiteral("name"), QStringLiteral("bench%1").arg(instance)},
                           {QStringLiteral("vendorName"), QStringLiteral("Bench")},
                           {QStringLiteral("modelName"), QStringLiteral("TX40913")},
                           {QStringLiteral("firmware"), QStringLiteral("1")},
                           {QStringLiteral("appVersion"), QStringLiteral("1")},
                           {QStringLiteral("networks"), networks}};
    };
    QJsonArray devices{device(QStringLiteral("127.0.0.1"), 1201, {}),
                       device(QStringLiteral("127.0.0.2"), 1202, {2002})};
    for (int i = 1; i <= 255; ++i) {
        QJsonObject d = device(QStringLiteral("127.0.1.%1").arg(i), 3000 + i,
                               i % 4 == 0 ? QJsonArray{4000 + i} : QJsonArray{});
        if (i % 4 == 2) d.insert(QStringLiteral("silent"), true);
        if (i % 4 == 3) d.insert(QStringLiteral("whoIsOnly"), true);
        devices.append(d);
    }
    // The survey mixes: a device every 32nd address of 127.0.4.0/22 and of
    // 127.0.16.0/20, every other one of them a router; the rest is silent.
    for (const auto &[base, count, first] :
         {std::tuple{0x7F000400u, 1024, 5000}, std::tuple{0x7F001000u, 4096, 6000}})
        for (int i = 32; i < count; i += 32) {
            const int instance = first + i / 32;
            devices.append(device(Bacnet::Dotted_Address(base + quint32(i)), instance,
                                  i % 64 == 0 ? QJsonArray{instance} : QJsonArray{}));
        }
    QJsonObject router = device({}, 0, {});
    for (const char *planned : {"address", "instance", "name", "networks"})
        router.remove(QLatin1String(planned));
    router.insert(QStringLiteral("parGen"), verifyParGen);
    devices.append(router);
    QFile f(configFile);
    if (!f.open(QIODevice::WriteOnly)) Die(QStringLiteral("cannot write %1").arg(configFile));
    f.write(QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}}).toJson());
    f.close();
    peer.start(node, {folder + QStringLiteral("/peer.js"), configFile});
    QByteArray said;
    while (!said.contains("ready") && peer.waitForReadyRead(10000))
        said += peer.readAllStandardOutput();
    if (said.contains("ready")) return {};
    peer.kill();
    peer.waitForFinished();
    return QStringLiteral("the simulated devices did not start: %1")
        .arg(QString::fromUtf8(peer.readAllStandardError()).trimmed());
}

} // namespace

// identify_loopback: identify (Who-Is, the five properties and the router
// question at once) of an ordinary simulated device on 127.0.0.1, which does not
// answer the router question; identify_router: the same of a router on
// 127.0.0.2; identify_npm: the same exchange with the router made by the npm
// client (tests/bacnet/ask.js). survey_255: a survey of 127.0.1.1-127.0.1.255,
// where a quarter each are routers, ordinary devices, silent addresses and
// devices that answer Who-Is only, with the tool's timing (500 ms, 2 retries).
// survey_22, survey_20: a survey of 127.0.4.0/22 (1,022 addresses, 31 devices)
// and of 127.0.16.0/20 (4,094 addresses, 127 devices), half of the devices
// routers, beside their paced floor (survey_22_floor, survey_20_floor: every
// Who-Is at 500 a second, then the silence of the last one's tries).
// verify_loopback: the verification of a router on 127.0.0.3 that is up already
// (Who-Is, identity, Object_List element by element, two Network Port objects)
// against its settings file.
void Gather_Bacnet(TSamples &samples) {
    QTemporaryDir dir;
    QProcess peer;
    ParGen_Values planned = ParGen_Defaults();
    const char *octets[] = {"127", "0", "0", "3"};
    for (int i = 0; i < 4; ++i)
        planned[PG_IP1 + i] = QString::fromLatin1(octets[i]);
    planned[PG_Dev_Instance] = QStringLiteral("1203");
    planned[PG_MSTP_Network] = QStringLiteral("2003");
    const QString parGen = Join_Path(dir.path(), QStringLiteral("ParGen.xml"));
    QString writeError;
    if (!Write_ParGen(parGen, planned, &writeError)) Die(writeError);
    const QString notRunning =
        Start_Peer(peer, Join_Path(dir.path(), QStringLiteral("peer.json")), parGen);
    if (!notRunning.isEmpty()) {
        for (const char *name :
             {"identify_loopback", "identify_router", "identify_npm", "survey_255",
              "verify_loopback", "survey_22", "survey_22_floor", "survey_20", "survey_20_floor"})
            samples.Missing[name] = notRunning;
        return;
    }

    Bacnet::TClient client(Bacnet::Default_Port);
    for (const auto &[name, address, networks] : {std::tuple{"identify_loopback", 0x7F000001u, 0},
                                                  std::tuple{"identify_router", 0x7F000002u, 1}}) {
        bool answered = true;
        const auto times = Time_Runs(30, [&] {
            Bacnet::TIdentity id;
            QString error;
            answered = client.Identify({address, Bacnet::Default_Port, {}},
                                       Bacnet::Identify_Depth::Full, &id, &error) &&
                       id.Complete() && id.Networks.size() == networks && answered;
        });
        if (answered)
            samples.Runs[name] = times;
        else
            samples.Missing[name] = QStringLiteral("the simulated device did not answer in full");
    }

    QProcess npm;
    npm.start(QStandardPaths::findExecutable(QStringLiteral("node")),
              {Peer_Folder() + QStringLiteral("/ask.js"), QStringLiteral("127.0.0.2"),
               QStringLiteral("30")});
    npm.waitForFinished(60000);
    bool measured = false;
    const double npmMs = npm.readAllStandardOutput().trimmed().toDouble(&measured);
    if (measured)
        samples.Runs["identify_npm"] = {npmMs};
    else
        samples.Missing["identify_npm"] = QStringLiteral("the npm client got no answer");

    QList<quint32> addresses;
    for (quint32 i = 1; i <= 255; ++i)
        addresses << (0x7F000100u | i);
    int found = 0;
    client.Set_Parallel(32);
    const auto survey = Time_Runs(Quick ? 1 : 3, [&] {
        found = int(
            client.Survey(addresses, Bacnet::Default_Port, Bacnet::Identify_Depth::Full).size());
    });
    if (found == 191)
        samples.Runs["survey_255"] = survey;
    else
        samples.Missing["survey_255"] =
            QStringLiteral("%1 of 191 simulated devices answered").arg(found);

    // The /22 and the /20 mixes, as the tool surveys them, beside their paced
    // floor: every Who-Is at the pacing rate (500 a second), then the silence of
    // the last one's tries.
    client.Set_Parallel(1024);
    for (const auto &[name, range, devicesThere] :
         {std::tuple{"survey_22", "127.0.4.0/22", 31},
          std::tuple{"survey_20", "127.0.16.0/20", 127}}) {
        QList<quint32> mix;
        QString error;
        if (!Bacnet::Parse_Range(QLatin1String(range), 65536, &mix, &error)) Die(error);
        int answered = 0;
        const auto times = Time_Runs(Quick ? 1 : 2, [&] {
            answered =
                int(client.Survey(mix, Bacnet::Default_Port, Bacnet::Identify_Depth::Full).size());
        });
        const Bacnet::TTiming timing = client.Timing();
        const std::string floor = std::string(name) + "_floor";
        samples.Runs[floor] = {double(mix.size()) * 2.0 + timing.Total_Ms()};
        if (answered == devicesThere && client.Refused_Sends() == 0)
            samples.Runs[name] = times;
        else
            samples.Missing[name] =
                QStringLiteral("%1 of %2 simulated devices answered, %3 requests not sent")
                    .arg(answered)
                    .arg(devicesThere)
                    .arg(client.Refused_Sends());
    }

    const Bacnet::TVerify_Plan plan = Bacnet::Verify_Plan_From_Values(planned);
    Bacnet::TVerify_Options options;
    options.Wait_Seconds = 5;
    bool asPlanned = true;
    const auto verify = Time_Runs(30, [&] {
        asPlanned = Bacnet::Verify_Router(client, plan, options).Outcome ==
                        Bacnet::Verify_Outcome::As_Planned &&
                    asPlanned;
    });
    if (asPlanned)
        samples.Runs["verify_loopback"] = verify;
    else
        samples.Missing["verify_loopback"] =
            QStringLiteral("the simulated router was not verified as planned");
    peer.terminate();
    if (!peer.waitForFinished(3000)) peer.kill();
    peer.waitForFinished();
}

} // namespace Bench

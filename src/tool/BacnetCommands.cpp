// rk40913-tool identify and survey: the devices on the wire, asked by BACnet/IP,
// and set against a configuration or the whole site.
#include "UToolCommands.h"

#include "UToolShared.h"
#include "bacnet/Client.h"
#include "bacnet/Plan.h"
#include "image/ImageDiff.h"
#include "image/USaveBincc.h"
#include "projects/Site.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int Identify_Budget_Ms = 3000;
constexpr int Survey_Max_Addresses = 1024;
constexpr int Survey_Packets_Per_Second = 200;
constexpr int Survey_Window_Ms = 1000;

const char Identify_Help[] =
    "usage: rk40913-tool identify ADDRESS [--port N] [--json] [--expect PATH] [--site PROJECTS] "
    "[--verbose]\n"
    "\n"
    "Asks the BACnet device at ADDRESS (UDP port 47808 unless --port) who it is:\n"
    "Who-Is, then ReadProperty of its device object's Object_Name, Vendor_Name,\n"
    "Model_Name, Firmware_Revision and Application_Software_Version (a property\n"
    "the device refuses is shown as absent), then Who-Is-Router-To-Network for the\n"
    "networks it routes to. Every packet goes to ADDRESS only; each request waits\n"
    "up to 0.5 s and is sent once more, 3 s at most in all. The packets leave from\n"
    "the same UDP port when it is free here, else from an ephemeral port (--verbose\n"
    "says which); only replies from ADDRESS and its port are taken.\n"
    "--expect PATH (a configuration folder, its ParGen.xml or a bank.bin) compares\n"
    "device instance, device name, UDP port and the routed MS/TP network number\n"
    "and prints each difference. --site PROJECTS names the configurations whose\n"
    "device instance or device name the device answers with.\n"
    "--json prints one object: {\"address\", \"port\", \"answered\", \"device_instance\",\n"
    "\"device_name\", \"vendor_id\", \"vendor_name\", \"model_name\", \"firmware_revision\",\n"
    "\"application_software_version\", \"max_apdu\", \"segmentation\", \"networks\",\n"
    "\"elapsed_ms\"}, with \"expect\" {\"path\", \"matches\", \"differences\": [{\"rule\",\n"
    "\"field\", \"expected\", \"actual\"}]} and \"site\" [{\"configuration\",\n"
    "\"device_instance\", \"device_name\"}] when asked; absent values are null.\n"
    "Exit codes: 0 the device answered (and matches --expect); 1 no BACnet answer,\n"
    "or a difference; 2 usage error or a file that cannot be read.\n";

const char Survey_Help[] =
    "usage: rk40913-tool survey RANGE [--port N] [--site PROJECTS] [--json] [--verbose]\n"
    "\n"
    "Sends a unicast Who-Is to each address of RANGE (A.B.C.D-E.F.G.H, or a CIDR\n"
    "block A.B.C.D/N without its network and broadcast addresses; 1024 addresses\n"
    "at most) on UDP port 47808 unless --port, 200 packets a second at most, and\n"
    "listens 1 s after the last; then asks each device that answered who it is, as\n"
    "identify does. Nothing is broadcast. --verbose says from which UDP port the\n"
    "packets leave (the same port when it is free here, else an ephemeral one).\n"
    "--site PROJECTS sets the answers against the plan, one finding a line, each\n"
    "with its rule: router-found (a planned router answers at its address as\n"
    "itself), router-missing, identity-other-configuration (the device at a\n"
    "planned address answers as another configuration), identity-unplanned,\n"
    "identity-other-address (a configuration's device answers elsewhere),\n"
    "unplanned-device, network-elsewhere (a device routes to a network number the\n"
    "plan gives to another configuration).\n"
    "--json prints one object: {\"range\", \"port\", \"addresses\", \"devices\": [as\n"
    "identify], \"findings\": [{\"rule\", \"address\", \"configurations\", \"problem\",\n"
    "\"text\"}], \"elapsed_ms\"}.\n"
    "Exit codes: 0 a device answered and no finding is a problem; 1 nothing\n"
    "answered, or a finding is a problem; 2 usage error or a folder that cannot be\n"
    "read.\n";

void Print_Json(QTextStream &out, const QJsonObject &object) {
    out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QJsonValue Optional_Json(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonObject Identity_Json(const Bacnet::TIdentity &id) {
    QJsonArray networks;
    for (quint16 n : id.Networks)
        networks.append(int(n));
    return QJsonObject{
        {"address", id.Address},
        {"port", int(id.Port)},
        {"answered", true},
        {"device_instance", qint64(id.Device_Instance)},
        {"device_name", Optional_Json(id.Device_Name)},
        {"vendor_id", qint64(id.Vendor_Id)},
        {"vendor_name", Optional_Json(id.Vendor_Name)},
        {"model_name", Optional_Json(id.Model_Name)},
        {"firmware_revision", Optional_Json(id.Firmware_Revision)},
        {"application_software_version", Optional_Json(id.Application_Software_Version)},
        {"max_apdu", qint64(id.Max_Apdu)},
        {"segmentation", Bacnet::Segmentation_Text(id.Segmentation)},
        {"networks", networks},
        {"elapsed_ms", id.Elapsed_Ms},
    };
}

QString Optional_Text(const std::optional<QString> &value) {
    return value ? Json_String(*value) : QStringLiteral("(absent)");
}

void Print_Identity(QTextStream &out, const Bacnet::TIdentity &id) {
    QStringList networks;
    for (quint16 n : id.Networks)
        networks << QString::number(n);
    out << id.Address << " port " << id.Port << ": device " << id.Device_Instance << ' '
        << Optional_Text(id.Device_Name) << '\n'
        << "  vendor: " << id.Vendor_Id << ' ' << Optional_Text(id.Vendor_Name) << '\n'
        << "  model_name: " << Optional_Text(id.Model_Name) << '\n'
        << "  firmware_revision: " << Optional_Text(id.Firmware_Revision) << '\n'
        << "  application_software_version: " << Optional_Text(id.Application_Software_Version)
        << '\n'
        << "  max_apdu: " << id.Max_Apdu
        << ", segmentation: " << Bacnet::Segmentation_Text(id.Segmentation) << '\n'
        << "  networks: " << (networks.isEmpty() ? QStringLiteral("none") : networks.join(u", "))
        << '\n';
}

// --port N: 1 to 65535. False (with the usage error written) otherwise.
bool Read_Port(const TTool_Args &parsed, quint16 *port, QString *problem) {
    const QString option = QStringLiteral("--port");
    if (!parsed.Values.contains(option)) return true;
    bool ok = false;
    const uint n = parsed.Values.value(option).toUInt(&ok);
    if (!ok || n < 1 || n > 65535) {
        *problem = QStringLiteral("--port takes a number from 1 to 65535, not \"%1\"")
                       .arg(parsed.Values.value(option));
        return false;
    }
    *port = quint16(n);
    return true;
}

bool Load_Plan(const QString &projects, QList<TSite_Configuration> *plan, QTextStream &err) {
    TSite_Report report;
    QString error;
    if (!Survey_Site(projects, {}, &report, &error)) {
        err << projects << ": " << error << '\n';
        return false;
    }
    *plan = report.Configurations;
    return true;
}

void Say_Local_Port(QTextStream &err, const Bacnet::TClient &client, quint16 wanted) {
    if (client.Bound_To_Bacnet_Port())
        err << "sending from UDP port " << client.Local_Port() << " (the BACnet port)\n";
    else
        err << "sending from ephemeral UDP port " << client.Local_Port() << " (port " << wanted
            << " is in use here); devices that answer by broadcast are not heard\n";
}

} // namespace

int Tool_Identify(const QStringList &args, QTextStream &out, QTextStream &err) {
    const QString jsonFlag = QStringLiteral("--json");
    const QString verboseFlag = QStringLiteral("--verbose");
    const QString expectOption = QStringLiteral("--expect");
    const QString siteOption = QStringLiteral("--site");
    const TTool_Args parsed = Parse_Tool_Args(args, {jsonFlag, verboseFlag},
                                              {QStringLiteral("--port"), expectOption, siteOption});
    if (parsed.Help) {
        out << Identify_Help;
        return 0;
    }
    if (!parsed.Problem.isEmpty()) return Usage_Error(err, parsed.Problem, Identify_Help);
    if (parsed.Paths.size() != 1)
        return Usage_Error(err,
                           parsed.Paths.isEmpty() ? QStringLiteral("missing argument")
                                                  : QStringLiteral("too many arguments"),
                           Identify_Help);
    quint16 port = Bacnet::Default_Port;
    QString problem;
    if (!Read_Port(parsed, &port, &problem)) return Usage_Error(err, problem, Identify_Help);
    quint32 address = 0;
    if (!Bacnet::Parse_Unicast_Address(parsed.Paths.first(), &address, &problem))
        return Usage_Error(err, problem, Identify_Help);
    const bool json = parsed.Flags.contains(jsonFlag);

    // Everything read from disk is read before anything is sent.
    std::optional<TBin_Record> expected;
    QString expectPath;
    if (parsed.Values.contains(expectOption)) {
        expectPath = parsed.Values.value(expectOption);
        QString file = expectPath;
        if (QFileInfo(file).isDir()) file += QStringLiteral("/ParGen.xml");
        TImage_Input input;
        QString error;
        if (!Load_Image_Input(file, &input, &error)) {
            err << file << ": " << error << '\n';
            return 2;
        }
        TBin_Record record{};
        Record_From_Image(reinterpret_cast<const uint8_t *>(input.Image.constData()), &record);
        expected = record;
    }
    QList<TSite_Configuration> plan;
    const bool withSite = parsed.Values.contains(siteOption);
    if (withSite && !Load_Plan(parsed.Values.value(siteOption), &plan, err)) return 2;

    Bacnet::TClient client(port);
    if (!client.Is_Open()) {
        err << "Cannot open a UDP socket: " << client.Open_Error() << '\n';
        return 2;
    }
    if (parsed.Flags.contains(verboseFlag)) Say_Local_Port(err, client, port);

    Bacnet::TIdentity id;
    QString error;
    if (!client.Identify(Bacnet::Dotted_Address(address), port, Identify_Budget_Ms,
                         Bacnet::Identify_Depth::Full, &id, &error)) {
        if (json)
            Print_Json(out, QJsonObject{{"address", Bacnet::Dotted_Address(address)},
                                        {"port", int(port)},
                                        {"answered", false},
                                        {"error", error}});
        else
            err << error << '\n';
        return 1;
    }

    QList<Bacnet::TExpect_Difference> differences;
    if (expected) differences = Bacnet::Compare_With_Record(*expected, id);
    const QList<Bacnet::TPlan_Match> matches =
        withSite ? Bacnet::Matching_Configurations(plan, id) : QList<Bacnet::TPlan_Match>();

    if (json) {
        QJsonObject object = Identity_Json(id);
        if (expected) {
            QJsonArray list;
            for (const Bacnet::TExpect_Difference &d : differences)
                list.append(QJsonObject{{"rule", d.Rule},
                                        {"field", d.Field},
                                        {"expected", d.Expected},
                                        {"actual", d.Actual}});
            object.insert("expect", QJsonObject{{"path", expectPath},
                                                {"matches", differences.isEmpty()},
                                                {"differences", list}});
        }
        if (withSite) {
            QJsonArray list;
            for (const Bacnet::TPlan_Match &m : matches)
                list.append(QJsonObject{{"configuration", m.Configuration},
                                        {"device_instance", m.By_Instance},
                                        {"device_name", m.By_Name}});
            object.insert("site", list);
        }
        Print_Json(out, object);
    } else {
        Print_Identity(out, id);
        for (const Bacnet::TExpect_Difference &d : differences)
            out << "difference: " << d.Field << ": " << expectPath << " has "
                << (d.Field == QLatin1String("device_name") ? Json_String(d.Expected) : d.Expected)
                << ", the device "
                << (d.Field == QLatin1String("device_name") ? Json_String(d.Actual) : d.Actual)
                << '\n';
        if (expected && differences.isEmpty()) out << "matches " << expectPath << '\n';
        for (const Bacnet::TPlan_Match &m : matches) {
            QStringList by;
            if (m.By_Instance) by << QStringLiteral("device instance");
            if (m.By_Name) by << QStringLiteral("device name");
            out << "site: configuration " << Json_String(m.Configuration) << " ("
                << by.join(QStringLiteral(" and ")) << ")\n";
        }
        if (withSite && matches.isEmpty()) out << "site: no configuration has this device\n";
        out << "answered in " << id.Elapsed_Ms << " ms\n";
    }
    return differences.isEmpty() ? 0 : 1;
}

int Tool_Survey(const QStringList &args, QTextStream &out, QTextStream &err) {
    const QString jsonFlag = QStringLiteral("--json");
    const QString verboseFlag = QStringLiteral("--verbose");
    const QString siteOption = QStringLiteral("--site");
    const TTool_Args parsed =
        Parse_Tool_Args(args, {jsonFlag, verboseFlag}, {QStringLiteral("--port"), siteOption});
    if (parsed.Help) {
        out << Survey_Help;
        return 0;
    }
    if (!parsed.Problem.isEmpty()) return Usage_Error(err, parsed.Problem, Survey_Help);
    if (parsed.Paths.size() != 1)
        return Usage_Error(err,
                           parsed.Paths.isEmpty() ? QStringLiteral("missing argument")
                                                  : QStringLiteral("too many arguments"),
                           Survey_Help);
    quint16 port = Bacnet::Default_Port;
    QString problem;
    if (!Read_Port(parsed, &port, &problem)) return Usage_Error(err, problem, Survey_Help);
    QList<quint32> addresses;
    if (!Bacnet::Parse_Range(parsed.Paths.first(), Survey_Max_Addresses, &addresses, &problem))
        return Usage_Error(err, problem, Survey_Help);
    const bool json = parsed.Flags.contains(jsonFlag);
    QList<TSite_Configuration> plan;
    const bool withSite = parsed.Values.contains(siteOption);
    if (withSite && !Load_Plan(parsed.Values.value(siteOption), &plan, err)) return 2;

    Bacnet::TClient client(port);
    if (!client.Is_Open()) {
        err << "Cannot open a UDP socket: " << client.Open_Error() << '\n';
        return 2;
    }
    if (parsed.Flags.contains(verboseFlag)) Say_Local_Port(err, client, port);

    QElapsedTimer timer;
    timer.start();
    const QList<Bacnet::TAnswer> answers =
        client.Who_Is_Each(addresses, port, Survey_Packets_Per_Second, Survey_Window_Ms);
    QList<Bacnet::TIdentity> devices;
    for (const Bacnet::TAnswer &a : answers) {
        Bacnet::TIdentity id;
        id.Device_Instance = a.Instance;
        id.Vendor_Id = a.Vendor_Id;
        id.Max_Apdu = a.Max_Apdu;
        id.Segmentation = a.Segmentation;
        QElapsedTimer one;
        one.start();
        client.Complete_Identity(a.Address, port, Identify_Budget_Ms, Bacnet::Identify_Depth::Full,
                                 &id);
        id.Elapsed_Ms = one.elapsed();
        devices.append(id);
    }
    const QList<Bacnet::TFinding> findings =
        withSite ? Bacnet::Compare_Survey(plan, addresses, port, devices)
                 : QList<Bacnet::TFinding>();
    bool problemFound = devices.isEmpty();
    for (const Bacnet::TFinding &f : findings)
        problemFound = problemFound || f.Problem;

    if (json) {
        QJsonArray deviceList;
        for (const Bacnet::TIdentity &id : devices)
            deviceList.append(Identity_Json(id));
        QJsonArray findingList;
        for (const Bacnet::TFinding &f : findings)
            findingList.append(
                QJsonObject{{"rule", f.Rule},
                            {"address", f.Address},
                            {"configurations", QJsonArray::fromStringList(f.Configurations)},
                            {"problem", f.Problem},
                            {"text", f.Text}});
        QJsonObject object{{"range", parsed.Paths.first()},
                           {"port", int(port)},
                           {"addresses", int(addresses.size())},
                           {"devices", deviceList},
                           {"elapsed_ms", timer.elapsed()}};
        if (withSite) object.insert("findings", findingList);
        Print_Json(out, object);
    } else {
        for (const Bacnet::TIdentity &id : devices)
            Print_Identity(out, id);
        for (const Bacnet::TFinding &f : findings)
            out << f.Rule << ": " << f.Text << '\n';
        out << addresses.size() << " addresses asked, " << devices.size() << " devices answered";
        if (withSite) {
            int problems = 0;
            for (const Bacnet::TFinding &f : findings)
                problems += f.Problem ? 1 : 0;
            out << ", " << problems << " findings against the plan";
        }
        out << " in " << timer.elapsed() << " ms\n";
    }
    return problemFound ? 1 : 0;
}

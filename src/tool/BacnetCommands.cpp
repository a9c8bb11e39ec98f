// rk40913-tool identify and survey: the devices on the wire, asked by BACnet/IP,
// and set against a configuration or the whole site.
#include "Commands.h"

#include "bacnet/Client.h"
#include "bacnet/Plan.h"
#include "image/ImageDiff.h"
#include "image/USaveBincc.h"
#include "projects/Site.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <memory>

namespace {

constexpr int Identify_Budget_Ms = 3000;
constexpr int Survey_Max_Addresses = 1024;
constexpr int Survey_Packets_Per_Second = 200;
constexpr int Survey_Window_Ms = 1000;

} // namespace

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

namespace {

TJson Optional_Json(const std::optional<QString> &value) {
    return value ? TJson(*value) : TJson();
}

// The identity's fields, in their fixed order, added to `object`.
TJson Identity_Json(const Bacnet::TIdentity &id, TJson object = TJson::Object()) {
    TJson networks = TJson::Array();
    for (quint16 n : id.Networks)
        networks.Append(int(n));
    object.Add("address", id.Address)
        .Add("port", int(id.Port))
        .Add("answered", true)
        .Add("device_instance", qint64(id.Device_Instance))
        .Add("device_name", Optional_Json(id.Device_Name))
        .Add("vendor_id", qint64(id.Vendor_Id))
        .Add("vendor_name", Optional_Json(id.Vendor_Name))
        .Add("model_name", Optional_Json(id.Model_Name))
        .Add("firmware_revision", Optional_Json(id.Firmware_Revision))
        .Add("application_software_version", Optional_Json(id.Application_Software_Version))
        .Add("max_apdu", qint64(id.Max_Apdu))
        .Add("segmentation", Bacnet::Segmentation_Text(id.Segmentation))
        .Add("networks", networks)
        .Add("elapsed_ms", qint64(id.Elapsed_Ms));
    return object;
}

// A text in quotes with control characters escaped: no name can forge a line.
QString Quoted(const QString &text) {
    return u'"' + Escaped(text) + u'"';
}

QString Optional_Text(const std::optional<QString> &value) {
    return value ? Quoted(*value) : QStringLiteral("(absent)");
}

void Print_Identity(QTextStream &out, const Bacnet::TIdentity &id) {
    QStringList networks;
    for (quint16 n : id.Networks)
        networks << QString::number(n);
    out << Escaped(id.Address) << " port " << id.Port << ": device " << id.Device_Instance << ' '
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
    if (!parsed.Given("--port")) return true;
    bool ok = false;
    const uint n = parsed.Value("--port").toUInt(&ok);
    if (!ok || n < 1 || n > 65535) {
        *problem = QStringLiteral("--port takes a number from 1 to 65535, not \"%1\"")
                       .arg(Escaped(parsed.Value("--port")));
        return false;
    }
    *port = quint16(n);
    return true;
}

bool Load_Plan(const QString &projects, QList<TSite_Configuration> *plan, TTool_IO &io) {
    TSite_Report report;
    QString error;
    if (!Survey_Site(projects, {}, &report, &error)) {
        io.Fail(Exit_Unusable, projects, error);
        return false;
    }
    *plan = report.Configurations;
    return true;
}

// The client that asks the devices on `port`; with --verbose, which local port
// it sends from. Null (with the failure written) when no socket opens.
std::unique_ptr<Bacnet::TClient> Open_Client(const TTool_Args &args, TTool_IO &io, quint16 port) {
    auto client = std::make_unique<Bacnet::TClient>(port);
    if (!client->Is_Open()) {
        io.Fail(Exit_Unusable, QStringLiteral("UDP socket"), client->Open_Error());
        return nullptr;
    }
    if (!args.Has("--verbose")) return client;
    if (client->Bound_To_Bacnet_Port())
        io.Err << "rk40913-tool: sending from UDP port " << client->Local_Port()
               << " (the BACnet port)\n";
    else
        io.Err << "rk40913-tool: sending from ephemeral UDP port " << client->Local_Port()
               << " (port " << port
               << " is in use here); devices that answer by broadcast are not heard\n";
    return client;
}

} // namespace

int Tool_Identify(const TTool_Args &args, TTool_IO &io) {
    quint16 port = Bacnet::Default_Port;
    QString problem;
    if (!Read_Port(args, &port, &problem)) return io.Usage(problem);
    quint32 address = 0;
    if (!Bacnet::Parse_Unicast_Address(args.Paths.first(), &address, &problem))
        return io.Usage(problem);
    const bool json = args.Has("--json");

    // Everything read from disk is read before anything is sent.
    std::optional<TBin_Record> expected;
    const QString expectPath = args.Value("--expect");
    if (args.Given("--expect")) {
        QString file = expectPath;
        if (QFileInfo(file).isDir()) file += QStringLiteral("/ParGen.xml");
        TImage_Input input;
        QString error;
        if (!Load_Image_Input(file, &input, &error)) return io.Fail(Exit_Unusable, file, error);
        TBin_Record record{};
        Record_From_Image(reinterpret_cast<const uint8_t *>(input.Image.constData()), &record);
        expected = record;
    }
    QList<TSite_Configuration> plan;
    const bool withSite = args.Given("--site");
    if (withSite && !Load_Plan(args.Value("--site"), &plan, io)) return Exit_Unusable;

    const std::unique_ptr<Bacnet::TClient> client = Open_Client(args, io, port);
    if (!client) return Exit_Unusable;

    Bacnet::TIdentity id;
    QString error;
    const QString dotted = Bacnet::Dotted_Address(address);
    if (!client->Identify(dotted, port, Identify_Budget_Ms, Bacnet::Identify_Depth::Full, &id,
                         &error)) {
        if (json)
            io.Out << Json_Document()
                          .Add("address", dotted)
                          .Add("port", int(port))
                          .Add("answered", false)
                          .Add("error", error)
                          .Text();
        else
            io.Fail(Exit_Negative, dotted, error);
        return Exit_Negative;
    }

    QList<Bacnet::TExpect_Difference> differences;
    if (expected) differences = Bacnet::Compare_With_Record(*expected, id);
    const QList<Bacnet::TPlan_Match> matches =
        withSite ? Bacnet::Matching_Configurations(plan, id) : QList<Bacnet::TPlan_Match>();

    if (json) {
        // The identity's fields follow "format" in their fixed order.
        TJson object = Identity_Json(id, Json_Document());
        if (expected) {
            TJson list = TJson::Array();
            for (const Bacnet::TExpect_Difference &d : differences)
                list.Append(TJson::Object()
                                .Add("rule", d.Rule)
                                .Add("field", d.Field)
                                .Add("expected", d.Expected)
                                .Add("actual", d.Actual));
            object.Add("expect", TJson::Object()
                                     .Add("path", expectPath)
                                     .Add("matches", differences.isEmpty())
                                     .Add("differences", list));
        }
        if (withSite) {
            TJson list = TJson::Array();
            for (const Bacnet::TPlan_Match &m : matches)
                list.Append(TJson::Object()
                                .Add("configuration", m.Configuration)
                                .Add("device_instance", m.By_Instance)
                                .Add("device_name", m.By_Name));
            object.Add("site", list);
        }
        io.Out << object.Text();
    } else {
        Print_Identity(io.Out, id);
        for (const Bacnet::TExpect_Difference &d : differences)
            io.Out << "difference: " << d.Field << ": " << Escaped(expectPath) << " has "
                   << (d.Field == QLatin1String("device_name") ? Quoted(d.Expected)
                                                               : Escaped(d.Expected))
                   << ", the device "
                   << (d.Field == QLatin1String("device_name") ? Quoted(d.Actual)
                                                               : Escaped(d.Actual))
                   << '\n';
        if (expected && differences.isEmpty()) io.Out << "matches " << Escaped(expectPath) << '\n';
        for (const Bacnet::TPlan_Match &m : matches) {
            QStringList by;
            if (m.By_Instance) by << QStringLiteral("device instance");
            if (m.By_Name) by << QStringLiteral("device name");
            io.Out << "site: configuration " << Quoted(m.Configuration) << " ("
                   << by.join(QStringLiteral(" and ")) << ")\n";
        }
        if (withSite && matches.isEmpty()) io.Out << "site: no configuration has this device\n";
        io.Out << "answered in " << id.Elapsed_Ms << " ms\n";
    }
    return differences.isEmpty() ? Exit_Ok : Exit_Negative;
}

int Tool_Survey(const TTool_Args &args, TTool_IO &io) {
    quint16 port = Bacnet::Default_Port;
    QString problem;
    if (!Read_Port(args, &port, &problem)) return io.Usage(problem);
    QList<quint32> addresses;
    if (!Bacnet::Parse_Range(args.Paths.first(), Survey_Max_Addresses, &addresses, &problem))
        return io.Usage(problem);
    const bool json = args.Has("--json");
    QList<TSite_Configuration> plan;
    const bool withSite = args.Given("--site");
    if (withSite && !Load_Plan(args.Value("--site"), &plan, io)) return Exit_Unusable;

    const std::unique_ptr<Bacnet::TClient> client = Open_Client(args, io, port);
    if (!client) return Exit_Unusable;

    QElapsedTimer timer;
    timer.start();
    const QList<Bacnet::TAnswer> answers =
        client->Who_Is_Each(addresses, port, Survey_Packets_Per_Second, Survey_Window_Ms);
    QList<Bacnet::TIdentity> devices;
    for (const Bacnet::TAnswer &a : answers) {
        Bacnet::TIdentity id;
        id.Device_Instance = a.Instance;
        id.Vendor_Id = a.Vendor_Id;
        id.Max_Apdu = a.Max_Apdu;
        id.Segmentation = a.Segmentation;
        QElapsedTimer one;
        one.start();
        client->Complete_Identity(a.Address, port, Identify_Budget_Ms, Bacnet::Identify_Depth::Full,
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
        TJson deviceList = TJson::Array();
        for (const Bacnet::TIdentity &id : devices)
            deviceList.Append(Identity_Json(id));
        TJson object = Json_Document();
        object.Add("range", args.Paths.first())
            .Add("port", int(port))
            .Add("addresses", int(addresses.size()))
            .Add("devices", deviceList);
        if (withSite) {
            TJson findingList = TJson::Array();
            for (const Bacnet::TFinding &f : findings) {
                TJson configurations = TJson::Array();
                for (const QString &c : f.Configurations)
                    configurations.Append(c);
                findingList.Append(TJson::Object()
                                       .Add("rule", f.Rule)
                                       .Add("address", f.Address)
                                       .Add("configurations", configurations)
                                       .Add("problem", f.Problem)
                                       .Add("text", f.Text));
            }
            object.Add("findings", findingList);
        }
        object.Add("elapsed_ms", qint64(timer.elapsed()));
        io.Out << object.Text();
    } else {
        for (const Bacnet::TIdentity &id : devices)
            Print_Identity(io.Out, id);
        for (const Bacnet::TFinding &f : findings)
            io.Out << f.Rule << ": " << Escaped(f.Text) << '\n';
        io.Out << addresses.size() << " addresses asked, " << devices.size() << " devices answered";
        if (withSite) {
            int problems = 0;
            for (const Bacnet::TFinding &f : findings)
                problems += f.Problem ? 1 : 0;
            io.Out << ", " << problems << " findings against the plan";
        }
        io.Out << " in " << timer.elapsed() << " ms\n";
    }
    return problemFound ? Exit_Negative : Exit_Ok;
}

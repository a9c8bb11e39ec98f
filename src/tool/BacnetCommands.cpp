// rk40913-tool identify, survey and verify: the devices on the wire, asked by
// BACnet/IP, and set against a configuration, the whole site or a router's
// planned trunk.
#include "Commands.h"

#include "bacnet/Client.h"
#include "bacnet/Plan.h"
#include "bacnet/Verify.h"
#include "image/ImageDiff.h"
#include "image/USaveBincc.h"
#include "history/History.h"
#include "site/Site.h"
#include "state/UComon.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>

#include <memory>
#include <unistd.h>

namespace {

using Bacnet::Survey_Max_Addresses;
using Bacnet::Survey_Parallel_Devices;
// Taken from a default-constructed TTiming so that the tool and the client share one set of
// defaults. The help texts below spell the numbers out (500, 2000, 2), so a default changed in
// Bacnet has to be followed there by hand.
constexpr int Default_Timeout_Ms = Bacnet::TTiming().Timeout_Ms;
constexpr int Default_Routed_Timeout_Ms = Bacnet::Routed_Timeout_Ms;
constexpr int Default_Retries = Bacnet::TTiming().Retries;
// Upper bound of --wait in Tool_Verify, one hour. The default wait is not set here; it is whatever
// a new TVerify_Options holds.
constexpr int Max_Verify_Wait_Seconds = 3600;

} // namespace

// The JSON keys listed here are written by Identity_Json and Render_Identify_Json, and the exit
// codes come from Decide_Identify and Tool_Identify. A key or code changed there has to be changed
// in this text too.
const char Identify_Help[] =
    "usage: rk40913-tool identify ADDRESS[:PORT] [--port N] [--network N --mac M]\n"
    "       [--timeout MS] [--retries N] [--json] [--expect PATH] [--site PROJECTS] [--verbose]\n"
    "\n"
    "Asks the BACnet device at ADDRESS (UDP port 47808 unless :PORT or --port) who\n"
    "it is: Who-Is, then at once ReadProperty of its device object's Object_Name,\n"
    "Vendor_Name, Model_Name, Firmware_Revision and Application_Software_Version and\n"
    "Who-Is-Router-To-Network for the networks it routes to. Each request waits\n"
    "--timeout MS (500, or 2000 behind a router) and is sent --retries N more times\n"
    "(2) when unanswered; a reply to an earlier try still counts. A device that\n"
    "answers its reads but not the router question within twice its slowest reply\n"
    "routes to no network. Each property is read, refused (Error, Reject or Abort,\n"
    "with the reason) or not answered; a segmented reply is aborted at once\n"
    "(segmentation-not-supported) and counts as refused. A name in a character set\n"
    "without a decoder here shows as \"(text in character set N)\".\n"
    "--network N --mac M asks the device with MAC M (a number, or hex octets joined\n"
    "by \":\") on network N behind the router at ADDRESS (DNET/DADR); no router\n"
    "question then. A device at ADDRESS that answers from a network of its own (a\n"
    "gateway's virtual network) is read there the same way.\n"
    "Ports, BBMDs and other programs: every packet is unicast to ADDRESS; nothing is\n"
    "broadcast and nothing is registered with a BBMD. The packets leave from the\n"
    "BACnet port when no program here uses it, else from an ephemeral port, and the\n"
    "replies that devices and routers send by broadcast are heard on the BACnet port\n"
    "shared with that program (SO_REUSEADDR), which keeps every packet sent to it\n"
    "alone. When the port is held without sharing, broadcast answers cannot be heard\n"
    "and the tool says so. A message a BBMD forwards (Forwarded-NPDU) counts as sent\n"
    "by its original source. --verbose says which ports are used.\n"
    "--expect PATH (a configuration folder, its ParGen.xml or a bank.bin) compares\n"
    "device instance, device name, UDP port and the routed MS/TP network number, as\n"
    "far as they were read, and prints each difference and what could not be\n"
    "compared. --site PROJECTS names the configurations whose device instance or\n"
    "device name the device answers with.\n"
    "--json prints one object: {\"address\", \"port\", \"network\", \"mac\", \"answered\",\n"
    "\"device_instance\", \"device_name\", \"vendor_id\", \"vendor_name\", \"model_name\",\n"
    "\"firmware_revision\", \"application_software_version\", \"max_apdu\",\n"
    "\"segmentation\", \"networks\", \"unread\": [{\"field\", \"state\", \"reason\"}],\n"
    "\"elapsed_ms\"}, with \"expect\" {\"path\", \"matches\", \"differences\": [{\"rule\",\n"
    "\"field\", \"expected\", \"actual\"}], \"not_compared\": [field]} and \"site\"\n"
    "[{\"configuration\", \"device_instance\", \"device_name\"}] when asked; absent\n"
    "values are null.\n"
    "Exit codes: 0 the device answered with everything asked (and matches\n"
    "--expect); 1 no BACnet answer, or a difference; 2 usage error or a file that\n"
    "cannot be read; 3 incomplete: no difference, but something asked could not be\n"
    "read.\n";

// The limits of 1024 addresses and 32 devices stand here as plain text, while the code takes them
// from Survey_Max_Addresses and Survey_Parallel_Devices, so both places have to move together.
const char Survey_Help[] =
    "usage: rk40913-tool survey RANGE[:PORT] [--port N] [--site PROJECTS] [--timeout MS]\n"
    "       [--retries N] [--json] [--verbose]\n"
    "       rk40913-tool survey RANGE[:PORT] --site PROJECTS --verify [...]\n"
    "       rk40913-tool survey --behind ADDRESS[:PORT] [--network N]\n"
    "       [--site PROJECTS --devices FILE] [--timeout MS] [--retries N] [--json]\n"
    "\n"
    "Sends a unicast Who-Is to each address of RANGE (A.B.C.D-E.F.G.H, or a CIDR\n"
    "block A.B.C.D/N without its network and broadcast addresses; 1024 addresses\n"
    "at most) on UDP port 47808 unless :PORT or --port, 500 a second at most, each\n"
    "with its own --timeout and --retries as identify has them; every device that\n"
    "answers is asked who it is as identify does, 32 devices at once. Nothing is\n"
    "broadcast; ports and BBMDs as identify says. On a terminal, stderr shows how far\n"
    "it has got.\n"
    "--site PROJECTS sets the answers against the plan, one finding a line, each\n"
    "with its rule: router-found (a planned router answers at its address as itself\n"
    "and everything compared is as planned), router-differs (it answers as itself\n"
    "but something identify --expect compares differs), router-unread (nothing read\n"
    "differs, but not everything could be read), router-missing,\n"
    "identity-other-configuration (the device at a planned address answers as\n"
    "another configuration), identity-unplanned, identity-other-address (a\n"
    "configuration's device answers elsewhere), unplanned-device, network-elsewhere\n"
    "(a device routes to a network number the plan gives to another configuration),\n"
    "instance-duplicate (one device instance answers from two places).\n"
    "--verify then verifies each planned router that answered at its planned\n"
    "address and port as verify does (no wait: it is up), one verify line each\n"
    "(\"verify: NAME ADDRESS: as-planned\", or the result with each difference and\n"
    "what could not be read), and records update-verified in each one's history.\n"
    "--behind ADDRESS lists the devices behind the router at ADDRESS: a Who-Is\n"
    "routed to its network (--network N, else every network it answers\n"
    "Who-Is-Router-To-Network with), then each device's name read through the\n"
    "router, with instance and MAC. With --site PROJECTS --devices FILE (the devices\n"
    "list of site --devices) they are set against the planned trunk: trunk-found,\n"
    "trunk-unplanned, trunk-missing, trunk-mac-clash (another device, or the router's\n"
    "own MAC), trunk-instance-clash (a planned instance at another MAC),\n"
    "trunk-max-master (the router's Max Master lies below a master MAC that answers).\n"
    "--json prints one object: {\"range\", \"port\", \"addresses\", \"devices\": [as\n"
    "identify], \"findings\": [{\"rule\", \"address\", \"configurations\", \"problem\",\n"
    "\"incomplete\", \"text\"}], \"elapsed_ms\"}; with --behind \"behind\" and\n"
    "\"networks\" in place of \"range\" and \"addresses\"; with --verify\n"
    "\"verifications\": [{\"configuration\", then the fields of verify --json}].\n"
    "Exit codes: 0 a device answered, everything asked was read and no finding is a\n"
    "problem (and every router verified as planned); 1 nothing answered, or a\n"
    "finding is a problem (or a verification found a difference); 2 usage error or\n"
    "a file that cannot be read; 3 incomplete: no problem, but something asked of a\n"
    "device could not be read.\n";

// Describes the output of Verify_Json and Print_Verification and the codes of Verify_Exit. The
// keys inside "values" and "not_read" come from Key() of the entries and are not spelled in this
// file's code.
const char Verify_Help[] =
    "usage: rk40913-tool verify CONFIGURATION_FOLDER [ADDRESS[:PORT]] [--wait SECONDS]\n"
    "       [--timeout MS] [--retries N] [--json] [--verbose]\n"
    "\n"
    "Verifies the router of one configuration (PROJECTS/<name>) after an update:\n"
    "waits up to --wait SECONDS (120) for it to answer Who-Is at ADDRESS, by default\n"
    "the address and UDP port its ParGen.xml plans (a router restarts after a new\n"
    "configuration, and may come back at another address than it was flashed at),\n"
    "then asks who it is (Object_Name and Who-Is-Router-To-Network), reads its\n"
    "Device object's Object_List element by element (index 0 is its length) and\n"
    "each Network Port object (type 56) in it, and compares with the plan as the\n"
    "image carries it: device_instance, device_name, mstp_network (the planned\n"
    "MS/TP network among the networks the router reaches), ip_address, subnet_mask,\n"
    "default_gateway (with no gateway planned, 255.255.255.255 and 0.0.0.0 both\n"
    "count as none), udp_port and ip_network of its IPv4 port, mstp_mac, baud\n"
    "(Link_Speed), max_master and max_info_frames of its MS/TP port. A device\n"
    "without Network Port objects gives Max_Master and Max_Info_Frames of its\n"
    "Device object where it has them, and the address and port it answered at.\n"
    "When the configuration's history names an update to another address, whether\n"
    "that address still answers is noted. Each request waits --timeout MS (500) and\n"
    "is sent --retries N more times (2); while the router is away, Who-Is goes out\n"
    "every --timeout MS. On a terminal, stderr shows the seconds waited.\n"
    "Every verification is recorded in the configuration's history as\n"
    "update-verified (address, each value planned and read, what could not be\n"
    "read, seconds taken).\n"
    "Prints one line per value (\"same: KEY VALUE\", \"different: KEY: planned X,\n"
    "device Y\", \"not read: KEY: WHY\") and the result: as planned, different,\n"
    "incomplete, not back within N s, or not possible.\n"
    "--json prints one object: {\"configuration\", \"address\", \"port\",\n"
    "\"planned_address\", \"flashed_address\", \"old_address_answers\", \"result\"\n"
    "(as-planned, different, incomplete, not-back, not-possible), \"values\":\n"
    "[{\"key\", \"planned\", \"device\", \"same\"}], \"not_read\": [{\"key\", \"why\"}],\n"
    "\"seconds\", \"waited_seconds\" (the wait allowed), \"why\", \"ports\": [{\"instance\",\n"
    "\"network_type\", ...}]}.\n"
    "Exit codes: 0 as planned; 1 a difference; 2 usage error, a configuration\n"
    "without readable settings, or no UDP socket; 3 incomplete, or the router did\n"
    "not answer within the wait.\n";

namespace {

// ---- Options -------------------------------------------------------------------

// A number option within min..max; false with *problem otherwise.
bool Read_Number(const TTool_Args &args, const char *option, int min, int max, int *value,
                 QString *problem) {
    // An option that was not given counts as success and leaves *value alone, so the caller has to
    // put the default there first, as Read_Address does with Default_Port.
    if (!args.Given(option)) return true;
    bool ok = false;
    const int n = args.Value(option).toInt(&ok);
    // toInt gives 0 for text that is no number or does not fit an int. Without the test of ok,
    // "--retries x" would pass as 0 retries, because 0 lies within that option's range.
    if (!ok || n < min || n > max) {
        *problem = QStringLiteral("%1 takes a number from %2 to %3, not \"%4\"")
                       .arg(QLatin1String(option))
                       .arg(min)
                       .arg(max)
                       .arg(Escaped(args.Value(option)));
        return false;
    }
    *value = n;
    return true;
}

// ADDRESS[:PORT] with --port: one port, said once.
bool Read_Address(const TTool_Args &args, const QString &text, quint32 *address, quint16 *port,
                  QString *problem) {
    // Holds the default until --port replaces it, so its value alone does not tell whether the
    // user gave a port; the check below has to ask Given for that.
    int portOption = Bacnet::Default_Port;
    if (!Read_Number(args, "--port", 1, 65535, &portOption, problem)) return false;
    // Zero stands for "no port in the text". It cannot be mistaken for a port from --port, whose
    // range starts at 1.
    quint16 fromText = 0;
    if (!Bacnet::Parse_Address_Port(text, address, &fromText, problem)) return false;
    // Naming the port twice is accepted when both agree. Given("--port") is needed because
    // portOption otherwise holds the default: ADDRESS:47809 alone would be refused for not being
    // 47808.
    if (fromText && args.Given("--port") && fromText != portOption) {
        *problem = QStringLiteral("%1 names port %2 but --port says %3")
                       .arg(Escaped(text))
                       .arg(fromText)
                       .arg(portOption);
        return false;
    }
    *port = fromText ? fromText : quint16(portOption);
    return true;
}

// --timeout and --retries, the default time-out longer for routed requests.
bool Read_Timing(const TTool_Args &args, bool routed, Bacnet::TTiming *timing, QString *problem) {
    // The defaults go in first because Read_Number leaves them standing when an option is absent.
    // A given --timeout replaces the routed default as well as the direct one.
    timing->Timeout_Ms = routed ? Default_Routed_Timeout_Ms : Default_Timeout_Ms;
    timing->Retries = Default_Retries;
    // The second option is read only when the first was fine, so *problem describes the first
    // failure.
    return Read_Number(args, "--timeout", 10, 60000, &timing->Timeout_Ms, problem) &&
           Read_Number(args, "--retries", 0, 10, &timing->Retries, problem);
}

// Reads the configurations under `projects` into *plan. A failure is written here, so callers just
// return Exit_Unusable; *plan is assigned only on success.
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

// The client that asks the devices on `port`. It says what it cannot hear;
// with --verbose, which ports it uses. Null (with the failure written) when no
// socket opens.
std::unique_ptr<Bacnet::TClient> Open_Client(const TTool_Args &args, TTool_IO &io, quint16 port,
                                             const Bacnet::TTiming &timing) {
    auto client = std::make_unique<Bacnet::TClient>(port);
    if (!client->Is_Open()) {
        // A null return means that the reason is already written. Most callers then stop with
        // Exit_Unusable, but Tool_Verify goes on and records a verification without a client.
        io.Fail(Exit_Unusable, QStringLiteral("UDP socket"), client->Open_Error());
        return nullptr;
    }
    // Set before the client is handed out, so the first request already runs with the user's
    // time-out and retries.
    client->Set_Timing(timing);
    // Not hearing broadcasts is a warning and not a failure: the client is returned all the same.
    // It comes before the --verbose test so that it is shown without that option too.
    if (!client->Hears_Broadcasts())
        io.Warn(QStringLiteral("UDP port %1").arg(port),
                client->Broadcast_Problem() +
                    QStringLiteral(": answers sent by broadcast cannot be heard"));
    if (!args.Has("--verbose")) return client;
    // The lines from here on go to io.Err, which leaves io.Out with nothing but the result; with
    // --json that has to stay a single object.
    if (client->Bound_To_Bacnet_Port())
        io.Err << "rk40913-tool: sending from UDP port " << client->Local_Port()
               << " (the BACnet port, shared)\n";
    else
        io.Err << "rk40913-tool: sending from ephemeral UDP port " << client->Local_Port()
               << " (another program here uses port " << port << ")"
               << (client->Hears_Broadcasts()
                       ? QStringLiteral("; broadcasts to port %1 are heard beside it").arg(port)
                       : QString())
               << '\n';
    io.Err << "rk40913-tool: each request waits " << timing.Timeout_Ms << " ms, " << timing.Retries
           << " retries\n";
    return client;
}

// ---- Output --------------------------------------------------------------------

// A text in quotes with control characters escaped: no name can forge a line.
QString Quoted(const QString &text) {
    return u'"' + Escaped(text) + u'"';
}

// Keeps an unread text apart from an empty one: an absent value becomes a JSON null, while a
// device that answers with an empty name gives "".
TJson Optional_Json(const std::optional<QString> &value) {
    return value ? TJson(*value) : TJson();
}

TJson Unread_Json(const QList<Bacnet::TUnread> &unread) {
    TJson list = TJson::Array();
    // A QString can be empty without being null, so an empty reason is swapped for a null QString
    // before Text_Or_Null sees it. An outcome without a reason thus shows as null and not as "".
    for (const Bacnet::TUnread &u : unread)
        list.Append(
            TJson::Object()
                .Add("field", Bacnet::Field_Key(u.What))
                .Add("state", Bacnet::State_Text(u.Outcome.State))
                .Add("reason", TJson::Text_Or_Null(u.Outcome.Reason.isEmpty() ? QString()
                                                                              : u.Outcome.Reason)));
    return list;
}

// The identity's fields, in their fixed order, added to `object`.
TJson Identity_Json(const Bacnet::TIdentity &id, TJson object = TJson::Object()) {
    // Collected first, but used below only when the router question was really answered.
    TJson networks = TJson::Array();
    for (quint16 n : id.Networks)
        networks.Append(int(n));
    // A device reached directly has no network or MAC of its own to show. Both keys are still
    // written, as null, so a reader finds the same keys for direct and routed devices.
    const bool routed = id.Route.Routed();
    // "answered" is fixed to true because an identity is at hand only for a device that answered;
    // Tool_Identify writes the object with false itself. "networks" is [] when the question was
    // answered with no network, and null when it was refused, not answered or not asked.
    object.Add("address", id.Address)
        .Add("port", int(id.Port))
        .Add("network", routed ? TJson(int(id.Route.Network)) : TJson())
        .Add("mac", routed ? TJson(Bacnet::Mac_Text(id.Route.Mac)) : TJson())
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
        .Add("networks", id.Outcome(Bacnet::Field::Networks).State == Bacnet::Read_State::Read
                             ? networks
                             : TJson())
        .Add("unread", Unread_Json(Bacnet::Unread_Fields(id)))
        .Add("elapsed_ms", qint64(id.Elapsed_Ms));
    return object;
}

// A property as the text output shows it: its value in quotes, or what became
// of the question.
QString Property_Text(const std::optional<QString> &value, const Bacnet::TOutcome &outcome) {
    // Precondition: a Read outcome that carries a Reason must come with a value, since that branch
    // dereferences it. A Read outcome without a Reason may lack one and then shows as "".
    switch (outcome.State) {
    case Bacnet::Read_State::Read:
        // A text in a character set without a decoder is shown as the words
        // that say so, unquoted.
        return outcome.Reason.isEmpty() ? Quoted(value.value_or(QString())) : Escaped(*value);
    case Bacnet::Read_State::Refused:
        return QStringLiteral("(refused: %1)").arg(outcome.Reason);
    case Bacnet::Read_State::Not_Answered:
        return QStringLiteral("(not answered)");
    // Leaves the switch for the shared return at the end, which gives the function a result on
    // every path.
    case Bacnet::Read_State::Not_Asked:
        break;
    }
    return QStringLiteral("(not asked)");
}

// Gives for example "ADDRESS port 47808", and for a routed device "ADDRESS port 47808 network 5
// MAC 12". The address goes through Escaped like other text that is printed.
QString Where_Text(const Bacnet::TIdentity &id) {
    QString where = QStringLiteral("%1 port %2").arg(Escaped(id.Address)).arg(id.Port);
    if (id.Route.Routed())
        where += QStringLiteral(" network %1 MAC %2")
                     .arg(id.Route.Network)
                     .arg(Bacnet::Mac_Text(id.Route.Mac));
    return where;
}

void Print_Identity(QTextStream &out, const Bacnet::TIdentity &id) {
    using Bacnet::Field;
    QStringList networks;
    for (quint16 n : id.Networks)
        networks << QString::number(n);
    // The outcome, not the list, decides what is shown. Refused or unanswered goes through
    // Property_Text, an answer without networks reads "none", and networks 5 and 12 read "5, 12".
    // An empty list alone could not tell the first case from the second.
    const Bacnet::TOutcome &routing = id.Outcome(Field::Networks);
    const QString networksText =
        routing.State != Bacnet::Read_State::Read
            ? Property_Text({}, routing)
            : (networks.isEmpty() ? QStringLiteral("none") : networks.join(u", "));
    out << Where_Text(id) << ": device " << id.Device_Instance << ' '
        << Property_Text(id.Device_Name, id.Outcome(Field::Device_Name)) << '\n'
        << "  vendor: " << id.Vendor_Id << ' '
        << Property_Text(id.Vendor_Name, id.Outcome(Field::Vendor_Name)) << '\n'
        << "  model_name: " << Property_Text(id.Model_Name, id.Outcome(Field::Model_Name)) << '\n'
        << "  firmware_revision: "
        << Property_Text(id.Firmware_Revision, id.Outcome(Field::Firmware_Revision)) << '\n'
        << "  application_software_version: "
        << Property_Text(id.Application_Software_Version,
                         id.Outcome(Field::Application_Software_Version))
        << '\n'
        << "  max_apdu: " << id.Max_Apdu
        << ", segmentation: " << Bacnet::Segmentation_Text(id.Segmentation) << '\n';
    // The line is left out when the question was not put, as for a device asked through a router.
    // The JSON form keeps its key and shows null there.
    if (routing.State != Bacnet::Read_State::Not_Asked)
        out << "  networks: " << networksText << '\n';
}

TJson Findings_Json(const QList<Bacnet::TFinding> &findings) {
    TJson list = TJson::Array();
    for (const Bacnet::TFinding &f : findings) {
        // A finding can concern more than one configuration, so this is a list even when it holds
        // one name or none.
        TJson configurations = TJson::Array();
        for (const QString &c : f.Configurations)
            configurations.Append(c);
        list.Append(TJson::Object()
                        .Add("rule", f.Rule)
                        .Add("address", f.Address)
                        .Add("configurations", configurations)
                        .Add("problem", f.Problem)
                        .Add("incomplete", f.Incomplete)
                        .Add("text", f.Text));
    }
    return list;
}

// Shows how far a survey has got on stderr while it is a terminal; the line is
// rewritten at most ten times a second and wiped at the end.
class TProgress_Line {
public:
    TProgress_Line(TTool_IO &io, const char *what) : Io(io), What(what) {
        // The control sequences below make sense only on a terminal. With stderr sent to a file or
        // a pipe, Shown stays false and Function() hands out an empty callback.
        Shown = ::isatty(STDERR_FILENO) == 1;
        Timer.start();
    }
    // "\r" goes back to the start of the line and ESC [K erases to its end. The callers hold the
    // object in a block of its own, so the line is gone before the results are printed; when
    // nothing was written, nothing is wiped.
    ~TProgress_Line() {
        if (Written) {
            Io.Err << "\r\x1b[K";
            Io.Err.flush();
        }
    }
    Bacnet::Progress_Function Function() {
        // An empty function tells the survey to report to nobody. The lambda below captures
        // `this`, so it must not be called after the TProgress_Line is gone.
        if (!Shown) return {};
        return [this](int settled, int total, int answered) {
            // Skips calls less than 100 ms after the last line written: with Last at 250, a call
            // at 349 is dropped and one at 350 is shown. The call with settled equal to total gets
            // through at any time, so the final count is not lost.
            if (Timer.elapsed() < Last + 100 && settled < total) return;
            Last = Timer.elapsed();
            Io.Err << "\r" << What << ": " << settled << " of " << total << " asked, " << answered
                   << " answered\x1b[K";
            // The text has no newline, so without the flush it could sit in the stream's buffer
            // instead of appearing.
            Io.Err.flush();
            Written = true;
        };
    }

private:
    // Io and What are borrowed, not copied. Both must outlive this object; the callers pass a
    // string literal for What.
    TTool_IO &Io;
    const char *What;
    bool Shown = false;
    bool Written = false;
    QElapsedTimer Timer;
    // Far enough below zero for the first call to pass the throttle: at 0 ms elapsed, 0 is not
    // less than -1000 + 100.
    qint64 Last = -1000;
};

// ---- identify ------------------------------------------------------------------

// What identify was asked, read before anything is sent.
struct TIdentify_Request {
    // Its Route stays unrouted unless --network and --mac are given, and Routed() then decides
    // which default time-out applies.
    Bacnet::TTarget Target;
    Bacnet::TTiming Timing;
    bool Json = false;
    // Holds a record exactly when --expect was given and its file could be loaded. The later steps
    // test this optional and do not look at the option again.
    std::optional<TBin_Record> Expected;
    // The path as the user typed it, for messages and JSON. When it is a folder, the ParGen.xml
    // that was really read is not named here.
    QString Expect_Path;
    // Kept apart from Plan because a site may hold no configurations at all. The output still has
    // to say that none matched, which an empty Plan could not tell from --site not being given.
    bool With_Site = false;
    QList<TSite_Configuration> Plan;
};

// The verdict on what the device said.
struct TIdentify_Verdict {
    QList<Bacnet::TExpect_Difference> Differences;
    QList<Bacnet::TUnread> Not_Compared; // with --expect
    QList<Bacnet::TPlan_Match> Matches;  // with --site
    // Derived from differences and unread fields by Decide_Identify. Matches have no influence on
    // it.
    int Exit = Exit_Ok;
};

// Gathers the request; an exit code when it cannot be had (already said).
std::optional<int> Gather_Identify(const TTool_Args &args, TTool_IO &io,
                                   TIdentify_Request *request) {
    QString problem;
    Bacnet::TTarget &target = request->Target;
    // args.Paths must already hold the address, since first() does not check for an empty list.
    if (!Read_Address(args, args.Paths.first(), &target.Address, &target.Port, &problem))
        return io.Usage(problem);
    // True when exactly one of the two was given. A routed target needs both, and either alone
    // would leave half a route.
    if (args.Given("--network") != args.Given("--mac"))
        return io.Usage(QStringLiteral("--network and --mac go together"));
    if (args.Given("--network")) {
        int network = 0;
        // Remote networks run from 1 to 65534, because 65535 means all networks in BACnet and a
        // question to one device must not carry it. The MAC goes straight into the route; the
        // network follows once both parts were read.
        if (!Read_Number(args, "--network", 1, 65534, &network, &problem) ||
            !Bacnet::Parse_Mac(args.Value("--mac"), &target.Route.Mac, &problem))
            return io.Usage(problem);
        target.Route.Network = quint16(network);
    }
    // Has to come after the route is filled in: Routed() picks the default, so reading the timing
    // earlier would give a device behind a router the shorter time-out.
    if (!Read_Timing(args, target.Route.Routed(), &request->Timing, &problem))
        return io.Usage(problem);
    request->Json = args.Has("--json");
    request->Expect_Path = args.Value("--expect");
    if (args.Given("--expect")) {
        // A copy, so that ParGen.xml can be appended for a folder while Expect_Path keeps what the
        // user wrote.
        QString file = request->Expect_Path;
        if (QFileInfo(file).isDir()) file += QStringLiteral("/ParGen.xml");
        TImage_Input input;
        QString error;
        if (!Load_Image_Input(file, &input, &error)) return io.Fail(Exit_Unusable, file, error);
        TBin_Record record{};
        // The bytes go over as a bare pointer without a length, so this relies on a successful
        // Load_Image_Input having delivered a whole image. The record starts zeroed.
        Record_From_Image(reinterpret_cast<const uint8_t *>(input.Image.constData()), &record);
        request->Expected = record;
    }
    request->With_Site = args.Given("--site");
    // Load_Plan has written its own message, so the code is returned without another one.
    if (request->With_Site && !Load_Plan(args.Value("--site"), &request->Plan, io))
        return Exit_Unusable;
    // No value means "go ahead". Tool_Identify opens its socket only after this, so a wrong option
    // or an unreadable file ends the run before anything is sent.
    return std::nullopt;
}

// Works on data already gathered and sends nothing. Both renderers get the same verdict, so text
// and JSON cannot disagree about the outcome.
TIdentify_Verdict Decide_Identify(const TIdentify_Request &request, const Bacnet::TIdentity &id) {
    TIdentify_Verdict verdict;
    if (request.Expected) {
        verdict.Differences = Bacnet::Compare_With_Record(*request.Expected, id);
        // The second argument asks for the unread fields that matter to the comparison.
        // Render_Identify_Text calls the same function without it to count whatever was asked and
        // not read.
        verdict.Not_Compared = Bacnet::Unread_Fields(id, true);
    }
    if (request.With_Site) verdict.Matches = Bacnet::Matching_Configurations(request.Plan, id);
    // A difference outranks a gap: a device with one difference and two unread fields gives
    // Exit_Negative, and Exit_Incomplete is left for the case where nothing read was wrong.
    // Without --expect there are no differences, so completeness alone decides.
    verdict.Exit = !verdict.Differences.isEmpty() ? Exit_Negative
                   : !id.Complete()               ? Exit_Incomplete
                                                  : Exit_Ok;
    return verdict;
}

void Render_Identify_Json(TTool_IO &io, const TIdentify_Request &request,
                          const Bacnet::TIdentity &id, const TIdentify_Verdict &verdict) {
    // The identity's fields follow "format" in their fixed order.
    TJson object = Identity_Json(id, Json_Document());
    // "expect" and "site" are added only when asked for. An absent key means not asked, whereas an
    // empty "site" list means that no configuration fits the device.
    if (request.Expected) {
        TJson list = TJson::Array();
        for (const Bacnet::TExpect_Difference &d : verdict.Differences)
            list.Append(TJson::Object()
                            .Add("rule", d.Rule)
                            .Add("field", d.Field)
                            .Add("expected", d.Expected)
                            .Add("actual", d.Actual));
        TJson notCompared = TJson::Array();
        for (const Bacnet::TUnread &u : verdict.Not_Compared)
            notCompared.Append(Bacnet::Field_Key(u.What));
        // "matches" needs both lists empty. A field that could not be compared makes it false even
        // though no difference was found, in step with the "matches" line of the text output.
        object.Add("expect", TJson::Object()
                                 .Add("path", request.Expect_Path)
                                 .Add("matches", verdict.Differences.isEmpty() &&
                                                     verdict.Not_Compared.isEmpty())
                                 .Add("differences", list)
                                 .Add("not_compared", notCompared));
    }
    if (request.With_Site) {
        TJson list = TJson::Array();
        for (const Bacnet::TPlan_Match &m : verdict.Matches)
            list.Append(TJson::Object()
                            .Add("configuration", m.Configuration)
                            .Add("device_instance", m.By_Instance)
                            .Add("device_name", m.By_Name));
        object.Add("site", list);
    }
    io.Out << object.Text();
}

void Render_Identify_Text(TTool_IO &io, const TIdentify_Request &request,
                          const Bacnet::TIdentity &id, const TIdentify_Verdict &verdict) {
    Print_Identity(io.Out, id);
    const QString path = Escaped(request.Expect_Path);
    for (const Bacnet::TExpect_Difference &d : verdict.Differences) {
        // A device name is free text and goes in quotes, so leading or trailing blanks can be
        // seen. The other fields are printed bare.
        const bool text = d.Field == QLatin1String("device_name");
        io.Out << "difference: " << d.Field << ": " << path << " has "
               << (text ? Quoted(d.Expected) : Escaped(d.Expected)) << ", the device "
               << (text ? Quoted(d.Actual) : Escaped(d.Actual)) << '\n';
    }
    for (const Bacnet::TUnread &u : verdict.Not_Compared)
        io.Out << "not compared: " << Escaped(u.Text()) << '\n';
    if (request.Expected && verdict.Differences.isEmpty() && verdict.Not_Compared.isEmpty())
        io.Out << "matches " << path << '\n';
    for (const Bacnet::TPlan_Match &m : verdict.Matches) {
        // A configuration can match by instance, by name or by both; the last gives "(device
        // instance and device name)".
        QStringList by;
        if (m.By_Instance) by << QStringLiteral("device instance");
        if (m.By_Name) by << QStringLiteral("device name");
        io.Out << "site: configuration " << Quoted(m.Configuration) << " ("
               << by.join(QStringLiteral(" and ")) << ")\n";
    }
    if (request.With_Site && verdict.Matches.isEmpty())
        io.Out << "site: no configuration has this device\n";
    // Counts everything asked and not read, with or without --expect, so the number can be larger
    // than that of the "not compared" lines above.
    const int unread = int(Bacnet::Unread_Fields(id).size());
    if (unread) io.Out << "incomplete: " << unread << " of the things asked could not be read\n";
    io.Out << "answered in " << id.Elapsed_Ms << " ms\n";
}

// ---- survey --------------------------------------------------------------------

// Exit code of a survey: a problem, else anything incomplete, else fine.
int Survey_Exit(const QList<Bacnet::TIdentity> &devices, const QList<Bacnet::TFinding> &findings) {
    // Silence is a problem from the start: with no device at all the survey ends in Exit_Negative
    // even when there are no findings. With one device read in part and no problem finding it is
    // Exit_Incomplete, and a single problem finding turns that into Exit_Negative.
    bool problem = devices.isEmpty(), incomplete = false;
    for (const Bacnet::TFinding &f : findings) {
        problem = problem || f.Problem;
        incomplete = incomplete || f.Incomplete;
    }
    for (const Bacnet::TIdentity &id : devices)
        incomplete = incomplete || !id.Complete();
    return problem ? Exit_Negative : incomplete ? Exit_Incomplete : Exit_Ok;
}

int Count_Incomplete(const QList<Bacnet::TIdentity> &devices) {
    int n = 0;
    for (const Bacnet::TIdentity &id : devices)
        n += id.Complete() ? 0 : 1;
    return n;
}

// The summary's "findings against the plan" is this count. Findings without Problem are printed as
// lines of their own but do not add to it.
int Count_Problems(const QList<Bacnet::TFinding> &findings) {
    int n = 0;
    for (const Bacnet::TFinding &f : findings)
        n += f.Problem ? 1 : 0;
    return n;
}

// survey --behind ADDRESS: the devices on the router's networks.
int Survey_Behind(const TTool_Args &args, TTool_IO &io) {
    QString problem;
    quint32 router = 0;
    quint16 port = Bacnet::Default_Port;
    if (!args.Paths.isEmpty())
        return io.Usage(QStringLiteral("survey takes a RANGE or --behind ADDRESS, not both"));
    // Given the value of --behind in place of a positional argument; the rule about naming the
    // port once applies here as well.
    if (!Read_Address(args, args.Value("--behind"), &router, &port, &problem))
        return io.Usage(problem);
    Bacnet::TTiming timing;
    // Stays 0 when --network is absent. Zero is free to mean that because Read_Number accepts
    // nothing below 1 here.
    int network = 0;
    // Timed as routed from the start, because the devices asked about sit behind the router and
    // their replies take the longer way.
    if (!Read_Timing(args, true, &timing, &problem) ||
        !Read_Number(args, "--network", 1, 65534, &network, &problem))
        return io.Usage(problem);
    // The reverse is allowed: --devices without --site compares the trunk with no configuration
    // for the router, and Compare_Trunk then gets a null pointer.
    if (args.Given("--site") && !args.Given("--devices"))
        return io.Usage(QStringLiteral("--behind with --site needs --devices FILE, the planned "
                                       "trunk"));
    QList<TSite_Configuration> plan;
    if (args.Given("--site") && !Load_Plan(args.Value("--site"), &plan, io)) return Exit_Unusable;
    QList<TSite_Device> planned;
    if (args.Given("--devices")) {
        QByteArray bytes;
        QString error;
        // Parsing runs only if reading worked, so `error` belongs to whichever step failed and one
        // Fail call serves both.
        if (!Read_Input(args.Value("--devices"), &bytes, &error) ||
            !Parse_Site_Devices(bytes, &planned, &error))
            return io.Fail(Exit_Unusable, args.Value("--devices"), error);
    }
    const std::unique_ptr<Bacnet::TClient> client = Open_Client(args, io, port, timing);
    if (!client) return Exit_Unusable;

    QElapsedTimer timer;
    timer.start();
    const QString address = Bacnet::Dotted_Address(router);
    QList<quint16> networks;
    if (network) {
        // A named network is taken as it is, and the router is not asked for its list. That also
        // serves a router that does not answer Who-Is-Router-To-Network.
        networks = {quint16(network)};
    } else {
        // An empty list has two causes, and this flag tells them apart in the message: the router
        // answered and named no network, or it did not answer. Either way there is nothing to
        // survey.
        bool answered = false;
        networks = client->Router_Networks(router, port, &answered);
        if (networks.isEmpty())
            return io.Fail(Exit_Negative, address,
                           QStringLiteral("no network behind port %1: %2 (give --network N)")
                               .arg(port)
                               .arg(answered ? QStringLiteral("the router names none")
                                             : QStringLiteral("no answer to "
                                                              "Who-Is-Router-To-Network")));
    }
    QList<Bacnet::TIdentity> devices;
    {
        // The block ends the progress line's life as soon as the survey is done, so the line is
        // wiped before any result is written.
        TProgress_Line line(io, "survey");
        // Depth Name is enough here, since the text output shows just instance, name, network and
        // MAC. The survey of a range asks with depth Full.
        devices = client->Survey_Behind(router, port, networks, Bacnet::Identify_Depth::Name,
                                        line.Function());
    }
    // Points into `plan`, so the list must not change until Compare_Trunk is done. It stays null
    // without --site or when no configuration has this address and port; when several have them,
    // the last one is taken.
    const TSite_Configuration *configuration = nullptr;
    for (const TSite_Configuration &c : plan)
        if (c.Surveyed() && Dotted_Address(c.Record.IP_Address) == address &&
            c.Record.IP_Port == port)
            configuration = &c;
    // Hangs on --devices and not on --site, because the planned trunk is what the answers are set
    // against.
    const QList<Bacnet::TFinding> findings =
        args.Given("--devices")
            ? Bacnet::Compare_Trunk(configuration, planned, networks, address, devices)
            : QList<Bacnet::TFinding>();

    if (args.Has("--json")) {
        TJson list = TJson::Array();
        for (const Bacnet::TIdentity &id : devices)
            list.Append(Identity_Json(id));
        TJson networkList = TJson::Array();
        for (quint16 n : networks)
            networkList.Append(int(n));
        TJson object = Json_Document();
        object.Add("behind", address)
            .Add("port", int(port))
            .Add("networks", networkList)
            .Add("devices", list);
        // The key is missing when no comparison was asked for, which differs from an empty list
        // after a comparison without findings.
        if (args.Given("--devices")) object.Add("findings", Findings_Json(findings));
        io.Out << object.Add("elapsed_ms", qint64(timer.elapsed())).Text();
    } else {
        // Shows network and MAC instead of the address, since the devices here share the router's
        // address. That address appears once, in the closing line.
        for (const Bacnet::TIdentity &id : devices)
            io.Out << "network " << id.Route.Network << " MAC " << Bacnet::Mac_Text(id.Route.Mac)
                   << ": device " << id.Device_Instance << ' '
                   << Property_Text(id.Device_Name, id.Outcome(Bacnet::Field::Device_Name)) << '\n';
        for (const Bacnet::TFinding &f : findings)
            io.Out << f.Rule << ": " << Escaped(f.Text) << '\n';
        QStringList numbers;
        for (quint16 n : networks)
            numbers << QString::number(n);
        io.Out << devices.size() << " devices answered on network " << numbers.join(u", ")
               << " behind " << address << " port " << port;
        if (args.Given("--devices"))
            io.Out << ", " << Count_Problems(findings) << " findings against the plan";
        io.Out << " in " << timer.elapsed() << " ms\n";
    }
    return Survey_Exit(devices, findings);
}

// RANGE[:PORT] with --port.
bool Read_Range(const TTool_Args &args, QList<quint32> *addresses, quint16 *port,
                QString *problem) {
    // A copy, because the port is cut off its end below. The list of paths must not be empty;
    // Tool_Survey checks that before calling.
    QString range = args.Paths.first();
    int portOption = Bacnet::Default_Port;
    if (!Read_Number(args, "--port", 1, 65535, &portOption, problem)) return false;
    *port = quint16(portOption);
    // Looks for the last colon, as the port can only stand at the end. RANGE:47809 sets the port
    // to 47809 and leaves RANGE for Parse_Range.
    const qsizetype colon = range.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        const uint n = range.mid(colon + 1).toUInt(&ok);
        // An empty or non-numeric text after the colon clears ok. The cast to int is reached only
        // once n is known to be at most 65535, and it compares with portOption only if --port was
        // given, as the default would otherwise contradict a port in the text.
        if (!ok || n < 1 || n > 65535 || (args.Given("--port") && int(n) != portOption)) {
            *problem = QStringLiteral("\"%1\": the port after \":\" is a number from 1 to 65535 "
                                      "(and agrees with --port)")
                           .arg(Escaped(range));
            return false;
        }
        *port = quint16(n);
        range.truncate(colon);
    }
    // The limit goes in with the text, so an over-large range is refused while parsing, before a
    // socket is opened.
    return Bacnet::Parse_Range(range, Survey_Max_Addresses, addresses, problem);
}

// ---- verify --------------------------------------------------------------------

// A compared value as the text output shows it: a device name in quotes, an
// empty answer as "(none)".
QString Verify_Value_Text(Bacnet::Verify_Item item, const QString &value) {
    // Tested before the empty case, so an empty device name shows as "" and not as "(none)".
    if (item == Bacnet::Verify_Item::Device_Name) return Quoted(value);
    return value.isEmpty() ? QStringLiteral("(none)") : Escaped(value);
}

TJson Octets_Json(const std::optional<QByteArray> &octets, bool dotted) {
    if (!octets) return TJson();
    // Dotted form needs exactly four octets. An answer of another length falls through to
    // Mac_Text, so that an odd reply can still be seen. The quint8 casts make an octet such as
    // 0xC0 print as 192; a plain char could come out negative or as a character.
    if (dotted && octets->size() == 4)
        return TJson(QStringLiteral("%1.%2.%3.%4")
                         .arg(quint8(octets->at(0)))
                         .arg(quint8(octets->at(1)))
                         .arg(quint8(octets->at(2)))
                         .arg(quint8(octets->at(3))));
    return TJson(Bacnet::Mac_Text(*octets));
}

TJson Number_Json(const std::optional<quint32> &n) {
    // Widened to 64 bits so that the upper half of the quint32 range stays positive.
    return n ? TJson(qint64(*n)) : TJson();
}

// The verification's fields in the history record's order, then the ports read.
TJson Verify_Json(const Bacnet::TVerify_Result &r, TJson object) {
    // The callers put "configuration" into `object` beforehand, so it comes first: the folder in
    // Tool_Verify, the configuration's name in Tool_Survey.
    TJson values = TJson::Array(), notRead = TJson::Array(), ports = TJson::Array();
    for (const Bacnet::TVerify_Value &v : r.Values)
        values.Append(TJson::Object()
                          .Add("key", v.Key())
                          .Add("planned", v.Planned)
                          .Add("device", v.Device)
                          .Add("same", v.Same));
    for (const Bacnet::TVerify_Unread &u : r.Not_Read)
        notRead.Append(TJson::Object().Add("key", u.Key()).Add("why", u.Why));
    // The ports as the device reported them, whether or not a planned value was compared with
    // them. A property the device did not give is null.
    for (const Bacnet::TVerify_Port &p : r.Answers.Ports)
        ports.Append(TJson::Object()
                         .Add("instance", qint64(p.Instance))
                         .Add("network_type", Number_Json(p.Network_Type))
                         .Add("network_number", Number_Json(p.Network_Number))
                         .Add("mac_address", Octets_Json(p.Mac_Address, false))
                         .Add("ip_address", Octets_Json(p.Ip_Address, true))
                         .Add("subnet_mask", Octets_Json(p.Subnet_Mask, true))
                         .Add("default_gateway", Octets_Json(p.Default_Gateway, true))
                         .Add("udp_port", Number_Json(p.Udp_Port))
                         .Add("link_speed", p.Link_Speed ? TJson(*p.Link_Speed) : TJson())
                         .Add("max_master", Number_Json(p.Max_Master))
                         .Add("max_info_frames", Number_Json(p.Max_Info_Frames)));
    // Why is shown just for the two outcomes that Verify_Result_Text also explains with it; for
    // the others the key is null.
    const bool why = r.Outcome == Bacnet::Verify_Outcome::Not_Possible ||
                     r.Outcome == Bacnet::Verify_Outcome::Not_Back;
    // The seconds are rounded to thousandths by way of whole milliseconds: 1.23456 becomes
    // 1234.56, then 1235, then 1.235. Optional values that are absent come out as null, so the set
    // of keys stays the same.
    return object.Add("address", r.Address)
        .Add("port", int(r.Port))
        .Add("planned_address", r.Planned_Address)
        .Add("flashed_address", r.Flashed_Address ? TJson(*r.Flashed_Address) : TJson())
        .Add("old_address_answers", r.Old_Address_Answers ? TJson(*r.Old_Address_Answers) : TJson())
        .Add("result", Bacnet::Verify_Outcome_Key(r.Outcome))
        .Add("values", values)
        .Add("not_read", notRead)
        .Add("seconds", std::round(r.Seconds * 1000) / 1000)
        .Add("waited_seconds", r.Wait_Seconds)
        .Add("why", why ? TJson(r.Why) : TJson())
        .Add("ports", ports);
}

// "as planned", "different", ... with the time taken.
QString Verify_Result_Text(const Bacnet::TVerify_Result &r) {
    switch (r.Outcome) {
    case Bacnet::Verify_Outcome::As_Planned:
        return QStringLiteral("as planned");
    case Bacnet::Verify_Outcome::Different:
        // Counts against the values that were compared. Values not read are in Not_Read and do not
        // enter either number.
        return QStringLiteral("different (%1 of %2 values)")
            .arg(r.Differences().size())
            .arg(r.Values.size());
    case Bacnet::Verify_Outcome::Incomplete:
        return QStringLiteral("incomplete (%1 values not read)").arg(r.Not_Read.size());
    case Bacnet::Verify_Outcome::Not_Back:
        return QStringLiteral("not back within %1 s (%2)").arg(r.Wait_Seconds).arg(Escaped(r.Why));
    case Bacnet::Verify_Outcome::Not_Possible:
        // Shares the return after the switch, so an outcome without a case of its own also yields
        // a text.
        break;
    }
    return QStringLiteral("not possible (%1)").arg(Escaped(r.Why));
}

void Print_Verification(QTextStream &out, const Bacnet::TVerify_Result &r) {
    // Identity and Waited describe a reply, so they are printed only when there was one.
    if (r.Answered) {
        const Bacnet::TIdentity &id = r.Answers.Identity;
        out << r.Address << " port " << r.Port << ": device " << id.Device_Instance
            << " answered after " << QString::number(r.Waited, 'f', 1) << " s\n";
    }
    for (const Bacnet::TVerify_Value &v : r.Values) {
        // An equal value is printed once; a differing one shows both sides, each through
        // Verify_Value_Text so that names are quoted alike.
        if (v.Same)
            out << "same: " << v.Key() << ' ' << Verify_Value_Text(v.Item, v.Device) << '\n';
        else
            out << "different: " << v.Key() << ": planned " << Verify_Value_Text(v.Item, v.Planned)
                << ", device " << Verify_Value_Text(v.Item, v.Device) << '\n';
    }
    for (const Bacnet::TVerify_Unread &u : r.Not_Read)
        out << "not read: " << u.Key() << ": " << Escaped(u.Why) << '\n';
    // Three states: absent means the old address was not checked and nothing is said, otherwise
    // true or false picks the wording.
    if (r.Old_Address_Answers)
        out << "flashed at " << r.Flashed_Address.value_or(QString()) << ": "
            << (*r.Old_Address_Answers ? "still answers" : "no longer answers") << '\n';
    // Seconds is the time for the whole verification, while Waited above is the time until the
    // router first answered.
    out << "result: " << Verify_Result_Text(r) << " in " << QString::number(r.Seconds, 'f', 2)
        << " s\n";
}

int Verify_Exit(const Bacnet::TVerify_Result &r) {
    switch (r.Outcome) {
    case Bacnet::Verify_Outcome::As_Planned:
        return Exit_Ok;
    case Bacnet::Verify_Outcome::Different:
        return Exit_Negative;
    case Bacnet::Verify_Outcome::Incomplete:
    case Bacnet::Verify_Outcome::Not_Back:
        // A router that stayed away has shown no difference, so it counts as incomplete and not as
        // Exit_Negative.
        return Exit_Incomplete;
    case Bacnet::Verify_Outcome::Not_Possible:
        break;
    }
    return Exit_Unusable;
}

// The worse of two exit codes: a problem, then incomplete, then fine.
int Worse_Exit(int a, int b) {
    // The codes are not numbered by severity: the help gives 1 for a difference and 3 for
    // incomplete, so taking the larger number would let an unread value hide a difference. The
    // ranks put unusable first, then negative, then incomplete; any other code ranks with success.
    const auto rank = [](int code) {
        return code == Exit_Unusable     ? 3
               : code == Exit_Negative   ? 2
               : code == Exit_Incomplete ? 1
                                         : 0;
    };
    // On a tie `a` is returned, so folding a list keeps the code found first.
    return rank(a) >= rank(b) ? a : b;
}

// Shows the seconds waited on stderr while it is a terminal, once a second.
Bacnet::TVerify_Hooks Terminal_Hooks(TTool_IO &io, const QString &address, bool *written) {
    Bacnet::TVerify_Hooks hooks;
    // Without a terminal the hooks stay empty and *written is left as the caller set it.
    if (::isatty(STDERR_FILENO) != 1) return hooks;
    // Shared so that copies of the callback agree on the last second shown. It starts at -1 so
    // that second 0 is already shown.
    auto shown = std::make_shared<int>(-1);
    // Holds io by reference and `written` as a pointer, so both must outlive the verification; the
    // address is copied.
    hooks.Progress = [&io, address, written, shown](double seconds, Bacnet::Verify_Stage stage) {
        // Cutting to whole seconds limits the line to one write a second: 2.0 and 2.9 both give 2.
        // A change of stage within a second becomes visible with the next one.
        if (int(seconds) == *shown) return;
        *shown = int(seconds);
        io.Err << "\rverify: "
               << (stage == Bacnet::Verify_Stage::Waiting ? "waiting for " : "asking ") << address
               << ": " << *shown << " s\x1b[K";
        io.Err.flush();
        *written = true;
    };
    return hooks;
}

} // namespace

int Tool_Identify(const TTool_Args &args, TTool_IO &io) {
    TIdentify_Request request;
    // A value here is an exit code whose message is already written, so it is passed on as it is.
    if (const std::optional<int> failed = Gather_Identify(args, io, &request)) return *failed;
    const std::unique_ptr<Bacnet::TClient> client =
        Open_Client(args, io, request.Target.Port, request.Timing);
    if (!client) return Exit_Unusable;

    Bacnet::TIdentity id;
    QString error;
    // False means there is no identity to judge or print. Both forms then end in Exit_Negative;
    // the JSON object carries "answered": false and the error in place of the identity's fields.
    if (!client->Identify(request.Target, Bacnet::Identify_Depth::Full, &id, &error)) {
        const QString dotted = Bacnet::Dotted_Address(request.Target.Address);
        if (request.Json)
            io.Out << Json_Document()
                          .Add("address", dotted)
                          .Add("port", int(request.Target.Port))
                          .Add("answered", false)
                          .Add("error", error)
                          .Text();
        else
            io.Fail(Exit_Negative, dotted, error);
        return Exit_Negative;
    }
    const TIdentify_Verdict verdict = Decide_Identify(request, id);
    if (request.Json)
        Render_Identify_Json(io, request, id, verdict);
    else
        Render_Identify_Text(io, request, id, verdict);
    return verdict.Exit;
}

int Tool_Survey(const TTool_Args &args, TTool_IO &io) {
    // Comes before the check for a missing argument, because --behind takes its address as an
    // option and refuses a positional RANGE.
    if (args.Given("--behind")) return Survey_Behind(args, io);
    QString problem;
    if (args.Paths.isEmpty()) return io.Usage(QStringLiteral("missing argument"));
    // Refused here instead of being ignored, so nobody takes a plain survey for one of the trunk.
    if (args.Given("--devices") || args.Given("--network"))
        return io.Usage(QStringLiteral("--devices and --network go with --behind"));
    QList<quint32> addresses;
    quint16 port = Bacnet::Default_Port;
    Bacnet::TTiming timing;
    if (!Read_Range(args, &addresses, &port, &problem) ||
        !Read_Timing(args, false, &timing, &problem))
        return io.Usage(problem);
    const bool json = args.Has("--json");
    QList<TSite_Configuration> plan;
    const bool withSite = args.Given("--site");
    const bool verify = args.Has("--verify");
    // Checked before the plan is loaded and any packet is sent, so a wrong call costs no survey.
    if (verify && !withSite)
        return io.Usage(
            QStringLiteral("--verify needs --site PROJECTS, the plan to verify against"));
    if (withSite && !Load_Plan(args.Value("--site"), &plan, io)) return Exit_Unusable;

    const std::unique_ptr<Bacnet::TClient> client = Open_Client(args, io, port, timing);
    if (!client) return Exit_Unusable;
    // Set before Survey runs, as it governs how many devices are asked at once. Survey_Behind
    // leaves the client's own setting.
    client->Set_Parallel(Survey_Parallel_Devices);

    QElapsedTimer timer;
    timer.start();
    QList<Bacnet::TIdentity> devices;
    {
        // In a block of its own so that the line is wiped before the verifications and the output
        // begin.
        TProgress_Line line(io, "survey");
        devices = client->Survey(addresses, port, Bacnet::Identify_Depth::Full, line.Function());
    }
    const QList<Bacnet::TFinding> findings =
        withSite ? Bacnet::Compare_Survey(plan, addresses, port, devices)
                 : QList<Bacnet::TFinding>();
    // Each planned router that answered at its planned address and port, verified.
    QList<std::pair<QString, Bacnet::TVerify_Result>> verified;
    // Runs after the survey with the same client, one router at a time, so no second socket is
    // needed.
    if (verify) {
        // Holds addresses as text, which is why the planned address is turned into dotted text
        // before the lookup.
        QSet<QString> answered;
        for (const Bacnet::TIdentity &id : std::as_const(devices))
            answered.insert(id.Address);
        for (const TSite_Configuration &c : std::as_const(plan)) {
            const QString address = Dotted_Address(c.Record.IP_Address);
            // Skips configurations whose settings were not surveyed, that plan another port than
            // the one asked, or whose address stayed silent. Skipped ones get no verify line and
            // no history entry; a silent router is left to the survey's findings.
            if (!c.Surveyed() || c.Record.IP_Port != port || !answered.contains(address)) continue;
            const QString folder = Join_Path(args.Value("--site"), c.Name);
            Bacnet::TVerify_Options options;
            options.Timing = timing;
            // A wait worked out from the request timing replaces the long one of the verify
            // command, since these routers have just answered and are not restarting.
            options.Wait_Seconds = Bacnet::Answering_Wait_Seconds(timing);
            // Read before this run's result is recorded in the same folder below.
            options.Flashed_Address = Bacnet::Last_Flashed_Address(folder);
            const Bacnet::TVerify_Result result =
                Bacnet::Verify_Router(*client, Bacnet::Verify_Plan_From_Values(c.Values), options);
            // Recorded whatever the outcome, before any output and before the next router is
            // asked.
            Bacnet::Record_Update_Verified(folder, result);
            verified.append({c.Name, result});
        }
    }

    if (json) {
        TJson deviceList = TJson::Array();
        for (const Bacnet::TIdentity &id : devices)
            deviceList.Append(Identity_Json(id));
        TJson object = Json_Document();
        object.Add("range", args.Paths.first())
            .Add("port", int(port))
            .Add("addresses", int(addresses.size()))
            .Add("devices", deviceList);
        if (withSite) object.Add("findings", Findings_Json(findings));
        // With --verify the list is written even when no router qualified, so an empty one means
        // that nothing could be verified.
        if (verify) {
            TJson list = TJson::Array();
            for (const auto &[name, result] : std::as_const(verified))
                list.Append(Verify_Json(result, TJson::Object().Add("configuration", name)));
            object.Add("verifications", list);
        }
        // Read after the verifications, so the time covers them as well as the survey.
        object.Add("elapsed_ms", qint64(timer.elapsed()));
        io.Out << object.Text();
    } else {
        for (const Bacnet::TIdentity &id : devices)
            Print_Identity(io.Out, id);
        for (const Bacnet::TFinding &f : findings)
            io.Out << f.Rule << ": " << Escaped(f.Text) << '\n';
        // Differences and unread values are joined to the same line with "; ", which keeps the
        // text output at one line for one router.
        for (const auto &[name, result] : std::as_const(verified)) {
            io.Out << "verify: " << Quoted(name) << ' ' << result.Address << ": "
                   << Bacnet::Verify_Outcome_Key(result.Outcome);
            for (const Bacnet::TVerify_Value &v : result.Differences())
                io.Out << "; " << v.Key() << " planned " << Verify_Value_Text(v.Item, v.Planned)
                       << ", device " << Verify_Value_Text(v.Item, v.Device);
            for (const Bacnet::TVerify_Unread &u : result.Not_Read)
                io.Out << "; not read: " << u.Key() << " (" << Escaped(u.Why) << ')';
            io.Out << '\n';
        }
        io.Out << addresses.size() << " addresses asked, " << devices.size() << " devices answered";
        // The part in brackets appears only when the count is not zero.
        if (const int incomplete = Count_Incomplete(devices))
            io.Out << " (" << incomplete << " incompletely)";
        if (withSite) io.Out << ", " << Count_Problems(findings) << " findings against the plan";
        io.Out << " in " << timer.elapsed() << " ms\n";
    }
    // Starts from the survey's own code, and each verification can only make it worse: an
    // incomplete survey stays incomplete beside a router as planned, and becomes Exit_Negative
    // beside one that differs.
    int exit = Survey_Exit(devices, findings);
    for (const auto &[name, result] : std::as_const(verified))
        exit = Worse_Exit(exit, Verify_Exit(result));
    return exit;
}

int Tool_Verify(const TTool_Args &args, TTool_IO &io) {
    const QString folder = args.Paths.at(0);
    QString problem;
    Bacnet::TVerify_Options options;
    // Wait_Seconds keeps the value TVerify_Options starts with when --wait is absent. The timing
    // is that of a direct request, as the router itself is asked.
    if (!Read_Timing(args, false, &options.Timing, &problem) ||
        !Read_Number(args, "--wait", 1, Max_Verify_Wait_Seconds, &options.Wait_Seconds, &problem))
        return io.Usage(problem);
    const QFileInfo info(folder);
    if (!info.isDir())
        return io.Fail(Exit_Unusable, folder,
                       info.exists() ? QStringLiteral("not a folder")
                                     : QStringLiteral("no such folder"));
    const TSite_Configuration c = Read_Site_Configuration(info.absolutePath(), info.fileName());
    // Told apart from settings that exist but give no values, which are reported below with the
    // configuration's own message.
    if (c.State == TSite_Configuration::Status::No_Settings)
        return io.Fail(Exit_Unusable, folder, QStringLiteral("no ParGen.xml: nothing is planned"));
    if (!c.Has_Values()) return io.Fail(Exit_Unusable, folder, c.Message);
    // A failed check does not stop the run: the values are there and can be compared. The warning
    // tells the user that a match is a match with questionable settings.
    if (c.State == TSite_Configuration::Status::Check_Failed)
        io.Warn(folder, QStringLiteral("its settings fail a check (%1); the router is verified "
                                       "against them as they stand")
                            .arg(c.Message));
    const Bacnet::TVerify_Plan plan = Bacnet::Verify_Plan_From_Values(c.Values);
    // The planned address and port serve as defaults, which a second argument replaces. The plan
    // is not touched, so a router asked at another address is still compared with the planned one.
    quint32 address = plan.Address;
    quint16 port = plan.Port;
    if (args.Paths.size() > 1 &&
        !Bacnet::Parse_Address_Port(args.Paths.at(1), &address, &port, &problem))
        return io.Usage(problem);
    options.Address = address;
    options.Port = port;
    options.Local_Port = port;
    // Taken before Record_Update_Verified adds this run to the history. It lets the verification
    // note whether the address flashed at still answers.
    options.Flashed_Address = Bacnet::Last_Flashed_Address(folder);

    Bacnet::TVerify_Result result;
    if (const std::unique_ptr<Bacnet::TClient> client =
            Open_Client(args, io, port, options.Timing)) {
        // Set by the progress callback. It is declared before the call that uses it because the
        // hooks keep its address.
        bool written = false;
        result = Bacnet::Verify_Router(
            *client, plan, options, Terminal_Hooks(io, Bacnet::Dotted_Address(address), &written));
        // Wipes the progress line only if one was written, so a redirected stderr gets no control
        // characters.
        if (written) {
            io.Err << "\r\x1b[K";
            io.Err.flush();
        }
    } else {
        // No socket: recorded as a verification that was not possible.
        result = Bacnet::Verify_Router(plan, options);
    }
    // Stands after both branches so that a run without a socket is recorded too, and before the
    // output so that the entry does not depend on printing.
    Bacnet::Record_Update_Verified(folder, result);
    if (args.Has("--json"))
        io.Out << Verify_Json(result, Json_Document().Add("configuration", folder)).Text();
    else
        Print_Verification(io.Out, result);
    return Verify_Exit(result);
}

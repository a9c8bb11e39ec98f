// rk40913-tool identify: who the BACnet device at an address is, and whether it
// is what a configuration plans.
#include "Network.h"

#include "image/ImageDiff.h"
#include "image/USaveBincc.h"
#include "site/Site.h"
#include "state/UComon.h"

// Asks one BACnet device who it is and judges the answer against a planned configuration, a whole
// site, or neither. The work runs in fixed stages: the request is gathered and its files are
// loaded, the client is opened, the device is asked, a verdict is reached, and one of two
// renderers prints it. Bad arguments and unreadable files thus end the run before a packet is
// sent. The renderers only print what the verdict holds, so text and JSON share one exit code.
const char Identify_Help[] =
    "usage: rk40913-tool identify ADDRESS[:PORT] [--port N] [--network N --mac M]\n"
    "       [--timeout MS] [--retries N] [--json] [--expect PATH] [--site PROJECTS]\n"
    "       [--bbmd ADDRESS[:PORT]] [--verbose]\n"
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
    "What ties the device to its box follows: its Serial_Number, read once it has\n"
    "answered a read and shown only where the device object has one (a refusal is\n"
    "no finding: many devices have none), and its Ethernet MAC from this PC's\n"
    "neighbour table, only for a device that answered directly at ADDRESS (not one\n"
    "behind a router) and only where the table holds it (never on loopback), as\n"
    "verify records them.\n"
    "--network N --mac M asks the device with MAC M (a number, or hex octets joined\n"
    "by \":\") on network N behind the router at ADDRESS (DNET/DADR); no router\n"
    "question then. A device at ADDRESS that answers from a network of its own (a\n"
    "gateway's virtual network) is read there the same way.\n"
    "Who-Is-Router-To-Network and Initialize-Routing-Table without entries (a\n"
    "read-only question a router answers to the asker alone) go with the Who-Is: a\n"
    "router without a Device object is reported as \"router without a Device\n"
    "object, routes to ...\". What a router routes to is read, refused (with the\n"
    "reason) or not heard: I-Am-Router-To-Network is broadcast on the router's own\n"
    "subnet, which cannot be heard from another subnet without --bbmd. With\n"
    "--network N, a router that routes elsewhere, refuses (Reject-Message-To-Network)\n"
    "or is no router is said at once.\n"
    "Ports, BBMDs and other programs: every packet is unicast; nothing is broadcast.\n"
    "The packets leave from the BACnet port when no program here uses it, else from\n"
    "an ephemeral port, and the replies that devices and routers send by broadcast\n"
    "are heard on the BACnet port shared with that program (SO_REUSEADDR), on the\n"
    "real broadcast addresses only (an interface without one, as a /31, /32 or\n"
    "point-to-point link, is named), which keeps every packet sent to it alone.\n"
    "When the port is held without sharing, broadcast answers cannot be heard and\n"
    "the tool says so. --bbmd ADDRESS[:PORT] registers the tool with that BBMD as a\n"
    "foreign device for the run (and deletes the entry after), so that broadcasts\n"
    "of other subnets are heard; only the Forwarded-NPDUs of that BBMD count, and\n"
    "only for I-Am and the network layer. An answer counts only from the station\n"
    "asked: an I-Am from its address (without SNET, or from the network and MAC\n"
    "asked behind a router), a reply to a read by unicast from it alone. A send the\n"
    "system refuses (a broadcast address) is said at once. --verbose says which\n"
    "ports and broadcast addresses are used.\n"
    "--expect PATH (a configuration folder, its ParGen.xml or a bank.bin) compares\n"
    "device instance, device name, UDP port and the routed MS/TP network number, as\n"
    "far as they were read, and prints each difference and what could not be\n"
    "compared. --site PROJECTS names the configurations whose device instance or\n"
    "device name the device answers with.\n"
    "--json prints one object: {\"address\", \"port\", \"network\", \"mac\", \"answered\",\n"
    "\"device_object\", \"device_instance\", \"device_name\", \"vendor_id\",\n"
    "\"vendor_name\", \"model_name\", \"firmware_revision\",\n"
    "\"application_software_version\", \"serial_number\", \"ethernet_mac\", \"max_apdu\",\n"
    "\"segmentation\", \"networks\", \"unread\": [{\"field\", \"state\", \"reason\"}],\n"
    "\"elapsed_ms\"}, with \"expect\" {\"path\", \"matches\", \"differences\": [{\"rule\",\n"
    "\"field\", \"expected\", \"actual\"}], \"not_compared\": [field]} and \"site\"\n"
    "[{\"configuration\", \"device_instance\", \"device_name\"}] when asked; absent\n"
    "values are null.\n"
    "Exit codes: 0 the device answered with everything asked (and matches\n"
    "--expect); 1 no BACnet answer, or a difference; 2 usage error or a file that\n"
    "cannot be read; 3 incomplete: no difference, but something asked could not be\n"
    "read.\n";

namespace {

// What identify was asked, read before anything is sent.
struct TIdentify_Request {
    // Address and port, plus the route, which is filled in only with --network and --mac.
    Bacnet::TTarget Target;
    // Read after the route, because the default wait depends on it.
    Bacnet::TTiming Timing;
    bool Json = false;
    // Empty without --expect; the code below tests this, not the path, to know whether a
    // comparison was asked for.
    std::optional<TBin_Record> Expected;
    // The path as the user typed it, for the output. For a folder it lacks the /ParGen.xml that is
    // actually opened.
    QString Expect_Path;
    // Kept apart from Plan, since a site may have been asked for and hold no configurations.
    bool With_Site = false;
    QList<TSite_Configuration> Plan;
};

// The verdict on what the device said.
struct TIdentify_Verdict {
    // Empty without --expect as well, so an empty list alone does not mean that the device
    // matches.
    QList<Bacnet::TExpect_Difference> Differences;
    QList<Bacnet::TUnread> Not_Compared; // with --expect
    QList<Bacnet::TPlan_Match> Matches;  // with --site
    // Settled by Decide_Identify from the differences and the completeness of the answer.
    int Exit = Exit_Ok;
};

// Gathers the request; an exit code when it cannot be had (already said).
std::optional<int> Gather_Identify(const TTool_Args &args, TTool_IO &io,
                                   TIdentify_Request *request) {
    // Shared by the argument readers below; each return hands on the text set by the reader that
    // has just failed.
    QString problem;
    Bacnet::TTarget &target = request->Target;
    if (!Read_Address(args, args.Paths.first(), &target.Address, &target.Port, &problem))
        return io.Usage(problem);
    // Unequal means that just one of the two was given: a network without a MAC names no device,
    // and a MAC without a network no route.
    if (args.Given("--network") != args.Given("--mac"))
        return io.Usage(QStringLiteral("--network and --mac go together"));
    if (args.Given("--network")) {
        int network = 0;
        // The range leaves out 0 and 65535, which BACnet reserves for the local network and the
        // global broadcast. The MAC is not parsed when the number is bad, so problem keeps the
        // first complaint.
        if (!Read_Number(args, "--network", 1, 65534, &network, &problem) ||
            !Bacnet::Parse_Mac(args.Value("--mac"), &target.Route.Mac, &problem))
            return io.Usage(problem);
        // Cannot lose anything: the number is at most 65534 and quint16 holds up to 65535.
        target.Route.Network = quint16(network);
    }
    // Has to come after the route is set, since Routed() chooses between the default waits: 500 ms
    // for a direct device, 2000 ms behind a router.
    if (!Read_Timing(args, target.Route.Routed(), &request->Timing, &problem))
        return io.Usage(problem);
    request->Json = args.Has("--json");
    request->Expect_Path = args.Value("--expect");
    if (args.Given("--expect")) {
        // A copy, so that --expect PROJECTS/a opens PROJECTS/a/ParGen.xml while the output goes on
        // naming PROJECTS/a.
        QString file = request->Expect_Path;
        if (QFileInfo(file).isDir()) file += QStringLiteral("/ParGen.xml");
        TImage_Input input;
        QString error;
        // A settings file and a bank.bin both arrive here as an image, so one decoding into a
        // record serves both.
        if (!Load_Image_Input(file, &input, &error)) return io.Fail(Exit_Unusable, file, error);
        TBin_Record record{};
        Record_From_Image(reinterpret_cast<const uint8_t *>(input.Image.constData()), &record);
        request->Expected = record;
    }
    request->With_Site = args.Given("--site");
    // Load_Plan is given io and runs only when --site was given; a false from it ends the run with
    // exit 2.
    if (request->With_Site && !Load_Plan(args.Value("--site"), &request->Plan, io))
        return Exit_Unusable;
    // No value means success here: an exit code is returned only when the run must stop.
    return std::nullopt;
}

// Whether the device answered any of its reads, with a value or a refusal: one
// that answered none is not asked its serial number, which would only wait as
// long again.
bool Answered_A_Read(const Bacnet::TIdentity &id) {
    using Bacnet::Field;
    // Only the five property reads count, not the Who-Is or the router question. One refused
    // Vendor_Name with the other four unanswered is enough for true, because a refusal is a reply
    // too.
    for (Field f : {Field::Device_Name, Field::Vendor_Name, Field::Model_Name,
                    Field::Firmware_Revision, Field::Application_Software_Version}) {
        const Bacnet::Read_State state = id.Outcome(f).State;
        if (state == Bacnet::Read_State::Read || state == Bacnet::Read_State::Refused) return true;
    }
    return false;
}

// Works on the gathered request and the answer alone, without sending or printing, so both output
// formats rest on the same judgement.
TIdentify_Verdict Decide_Identify(const TIdentify_Request &request, const Bacnet::TIdentity &id) {
    TIdentify_Verdict verdict;
    if (request.Expected) {
        verdict.Differences = Bacnet::Compare_With_Record(*request.Expected, id);
        verdict.Not_Compared = Bacnet::Unread_Fields(id, true);
    }
    if (request.With_Site) verdict.Matches = Bacnet::Matching_Configurations(request.Plan, id);
    // A difference outweighs a gap: a wrong device name together with an unread Model_Name gives
    // exit 1, not 3. Without a difference, the gap gives 3. The site matches play no part, so a
    // device that no configuration knows can still end with 0.
    verdict.Exit = !verdict.Differences.isEmpty() ? Exit_Negative
                   : !id.Complete()               ? Exit_Incomplete
                                                  : Exit_Ok;
    return verdict;
}

// Builds one object, starting with the identity. The keys "expect" and "site" are added only when
// asked for, so a reader can tell "not asked" from "asked, nothing found".
void Render_Identify_Json(TTool_IO &io, const TIdentify_Request &request,
                          const Bacnet::TIdentity &id, const Bacnet::TBox_Tie &box,
                          const TIdentify_Verdict &verdict) {
    // The identity's fields follow "format" in their fixed order.
    TJson object = Identity_Json(id, Json_Document(), &box);
    if (request.Expected) {
        TJson list = TJson::Array();
        for (const Bacnet::TExpect_Difference &d : verdict.Differences)
            list.Append(TJson::Object()
                            .Add("rule", d.Rule)
                            .Add("field", d.Field)
                            .Add("expected", d.Expected)
                            .Add("actual", d.Actual));
        // Only the keys of the fields are listed here; the text output gives the wording of each
        // instead.
        TJson notCompared = TJson::Array();
        for (const Bacnet::TUnread &u : verdict.Not_Compared)
            notCompared.Append(Bacnet::Field_Key(u.What));
        // "matches" needs both lists empty: a device whose name could not be read has no
        // difference there, yet is not reported as a match.
        object.Add("expect", TJson::Object()
                                 .Add("path", request.Expect_Path)
                                 .Add("matches", verdict.Differences.isEmpty() &&
                                                     verdict.Not_Compared.isEmpty())
                                 .Add("differences", list)
                                 .Add("not_compared", notCompared));
    }
    // Added even when no configuration matched, then with an empty array.
    if (request.With_Site) {
        TJson list = TJson::Array();
        // Each match carries all its flags, so a script sees whether the instance, the name or the
        // address led to it, or several of them at once.
        for (const Bacnet::TPlan_Match &m : verdict.Matches)
            list.Append(TJson::Object()
                            .Add("configuration", m.Configuration)
                            .Add("device_instance", m.By_Instance)
                            .Add("device_name", m.By_Name)
                            .Add("planned_address", m.By_Address));
        object.Add("site", list);
    }
    io.Out << object.Text();
}

// Prints the identity first, then the comparison, the site and the closing lines. The loops need
// no test of what was asked, since their lists stay empty without the option.
void Render_Identify_Text(TTool_IO &io, const TIdentify_Request &request,
                          const Bacnet::TIdentity &id, const Bacnet::TBox_Tie &box,
                          const TIdentify_Verdict &verdict) {
    Print_Identity(io.Out, id, &box);
    const QString path = Escaped(request.Expect_Path);
    for (const Bacnet::TExpect_Difference &d : verdict.Differences) {
        // A device name is free text, so it is quoted to show where it begins and ends; the other
        // values are just escaped.
        const bool text = d.Field == QLatin1String("device_name");
        io.Out << "difference: " << d.Field << ": " << path << " has "
               << (text ? Quoted(d.Expected) : Escaped(d.Expected)) << ", the device "
               << (text ? Quoted(d.Actual) : Escaped(d.Actual)) << '\n';
    }
    for (const Bacnet::TUnread &u : verdict.Not_Compared)
        io.Out << "not compared: " << Escaped(u.Text()) << '\n';
    // Expected has to be tested too: without --expect both lists are empty, and the line would
    // claim a match with an empty path.
    if (request.Expected && verdict.Differences.isEmpty() && verdict.Not_Compared.isEmpty())
        io.Out << "matches " << path << '\n';
    for (const Bacnet::TPlan_Match &m : verdict.Matches) {
        // Collects the reasons for the match; one found by instance and name reads "(device
        // instance and device name)".
        QStringList by;
        if (m.By_Instance) by << QStringLiteral("device instance");
        if (m.By_Name) by << QStringLiteral("device name");
        if (m.By_Address) by << QStringLiteral("planned address");
        io.Out << "site: configuration " << Quoted(m.Configuration) << " ("
               << by.join(QStringLiteral(" and ")) << ")\n";
    }
    // With --site the answer is said either way, so silence is not mistaken for a match.
    if (request.With_Site && verdict.Matches.isEmpty())
        io.Out << "site: no configuration has this device\n";
    // Counts everything unread, with or without --expect, so this line can also appear after a
    // difference, when the exit code is 1 and not 3.
    const int unread = int(Bacnet::Unread_Fields(id).size());
    if (unread) io.Out << "incomplete: " << unread << " of the things asked could not be read\n";
    io.Out << "answered in " << id.Elapsed_Ms << " ms\n";
}

} // namespace

// Runs the stages in order and stops at the first that fails: 2 for a bad request or a client that
// could not be opened, 1 when the device could not be identified. After that the verdict supplies
// the exit code.
int Tool_Identify(const TTool_Args &args, TTool_IO &io) {
    TIdentify_Request request;
    // The optional holds a value only on failure, and the complaint has been made by then.
    if (const std::optional<int> failed = Gather_Identify(args, io, &request)) return *failed;
    const std::unique_ptr<Bacnet::TClient> client =
        Open_Client(args, io, request.Target.Port, request.Timing);
    // Nothing can be asked without a client, so this counts as unusable, not as a device that gave
    // no answer.
    if (!client) return Exit_Unusable;

    Bacnet::TIdentity id;
    QString error;
    // From here on id is used only when Identify succeeded; on failure just the address asked and
    // the error are reported.
    if (!client->Identify(request.Target, Bacnet::Identify_Depth::Full, &id, &error)) {
        const QString dotted = Bacnet::Dotted_Address(request.Target.Address);
        // With --json a script still gets an object on standard output, with "answered" false and
        // the reason; without it the reason goes to stderr. Both ways end with exit 1.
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
    // What ties it to its box: a refused serial number is no finding.
    const Bacnet::TBox_Tie box = Bacnet::Read_Box_Tie(*client, id, Answered_A_Read(id));
    // Taken from the identity alone: the box's serial number and MAC are shown but do not affect
    // the exit code.
    const TIdentify_Verdict verdict = Decide_Identify(request, id);
    if (request.Json)
        Render_Identify_Json(io, request, id, box, verdict);
    else
        Render_Identify_Text(io, request, id, box, verdict);
    return verdict.Exit;
}

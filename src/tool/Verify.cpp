// rk40913-tool verify: a router after an update, against its configuration.
#include "Network.h"

#include "base/FileIO.h"
#include "history/History.h"
#include "report/Report.h"
#include "site/Site.h"
#include "state/UComon.h"

#include <QFileInfo>

#include <memory>
#include <unistd.h>

namespace {

// Tool_Verify accepts --wait from 1 up to this. The options are copied for each router, so under
// --site the limit applies per router: ten routers that stay away can take ten times the wait.
constexpr int Max_Verify_Wait_Seconds = 3600;

} // namespace

// The numbers and words in this text are typed by hand. The default wait of 120, the timeout of
// 500, the 2 retries, the JSON keys and the exit codes are decided in code, so a change there has
// to be repeated here.
const char Verify_Help[] =
    "usage: rk40913-tool verify CONFIGURATION_FOLDER [ADDRESS[:PORT]] [--wait SECONDS]\n"
    "       [--timeout MS] [--retries N] [--bbmd ADDRESS[:PORT]] [--json] [--verbose]\n"
    "       rk40913-tool verify --site PROJECTS [--wait SECONDS] [...]\n"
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
    "every --timeout MS. The wait bounds the whole verification: what a slow router\n"
    "has not answered by then is not read, and the result is incomplete. A router\n"
    "without a Device object is compared as far as its network layer and address\n"
    "tell (the rest: \"the router has no Device object\"); a Network Port that does\n"
    "not know its network number (0, quality unknown) is not compared.\n"
    "--bbmd as identify has it. On a terminal, stderr shows the seconds waited.\n"
    "Every verification is recorded in the configuration's history as\n"
    "update-verified (address, each value planned and read, what could not be\n"
    "read, seconds taken).\n"
    "Prints one line per value (\"same: KEY VALUE\", \"different: KEY: planned X,\n"
    "device Y\", \"not read: KEY: WHY\") and the result: as planned, different,\n"
    "incomplete, not back within N s, or not possible. Not back says why: no\n"
    "BACnet answer, or the requests could not be sent (no route, the send\n"
    "refused: the router was not asked).\n"
    "--json prints one object: {\"configuration\", \"address\", \"port\",\n"
    "\"planned_address\", \"flashed_address\", \"old_address_answers\", \"result\"\n"
    "(as-planned, different, incomplete, not-back, not-possible), \"values\":\n"
    "[{\"key\", \"planned\", \"device\", \"same\"}], \"not_read\": [{\"key\", \"why\"}],\n"
    "\"seconds\", \"waited_seconds\" (the wait allowed), \"why\", \"ports\": [{\"instance\",\n"
    "\"network_type\", ...}]}.\n"
    "What ties the record to the box is kept with it: the Device object's vendor and\n"
    "model names, Firmware_Revision, Application_Software_Version and Serial_Number\n"
    "(where it has one), and the box's Ethernet MAC from this PC's neighbour table\n"
    "for the address asked (\"box\" in --json).\n"
    "An ADDRESS that another configuration of the folder plans is warned of: the box\n"
    "there is meant for that one. When the old address still answers after the\n"
    "flash, that is said as an open item and counts as a difference: another box may\n"
    "hold the image meant for this one.\n"
    "Where the site declaration names a devices list, the router's trunk is asked\n"
    "as survey --behind does and recorded as trunk-surveyed: a trunk that answers as\n"
    "another configuration's (the box holds another router's image) is not as\n"
    "planned, exit 1.\n"
    "--site PROJECTS verifies every configuration of the site, each at its own\n"
    "planned address and port, one after the other (\"verify N of M: NAME\" on\n"
    "stderr), each recorded in its history; with --json one object {\"site\",\n"
    "\"verifications\": [{\"configuration\", then the fields above}]}.\n"
    "Exit codes: 0 as planned; 1 a difference, or the old address still answers; 2\n"
    "usage error, a configuration without readable settings, or no UDP socket; 3\n"
    "incomplete, or the router did not answer within the wait (with --site, the\n"
    "worst of the routers').\n";

namespace {

// Shows the seconds waited on stderr while it is a terminal, once a second.
Bacnet::TVerify_Hooks Terminal_Hooks(TTool_IO &io, const QString &address, bool *written) {
    // Returned without a Progress hook when stderr is redirected, so a log file gets no carriage
    // returns or escape sequences.
    Bacnet::TVerify_Hooks hooks;
    if (::isatty(STDERR_FILENO) != 1) return hooks;
    // The last second shown outlives this function because the lambda holds it by shared pointer,
    // and copies of the hook share the one count. Starting at -1 lets second 0 be printed.
    auto shown = std::make_shared<int>(-1);
    // io is held by reference and written by pointer, so both must live as long as the hooks are
    // called; Verify_One keeps them on its stack around the Verify_Router call. The address is
    // copied.
    hooks.Progress = [&io, address, written, shown](double seconds, Bacnet::Verify_Stage stage) {
        // The fraction is cut off, so calls at 3.2 and 3.9 seconds print one line between them.
        if (int(seconds) == *shown) return;
        *shown = int(seconds);
        // The carriage return writes over the previous text, and the escape sequence at the end
        // erases what is left of it, which matters when "waiting for" gives way to the shorter
        // "asking".
        io.Err << "\rverify: "
               << (stage == Bacnet::Verify_Stage::Waiting ? "waiting for " : "asking ") << address
               << ": " << *shown << " s\x1b[K";
        // The line has no newline and is rewritten in place, so without the flush it would sit in
        // the stream's buffer instead of counting on the screen.
        io.Err.flush();
        *written = true;
    };
    return hooks;
}

} // namespace

namespace {

// The configuration other than `name` whose plan gives `address`, or empty.
QString Planned_Elsewhere(const QList<TSite_Configuration> &plan, const QString &name,
                          quint32 address) {
    // The first match in the plan's order is returned, even if several configurations share the
    // address. One without values is passed over before its address is looked at.
    for (const TSite_Configuration &c : plan)
        if (c.Name != name && c.Has_Values() && Ipv4_Value(c.Record.IP_Address) == address)
            return c.Name;
    return {};
}

// The router's trunk, where the site has a devices list: what
// answers on its planned MS/TP network through it, recorded as trunk-surveyed;
// a trunk that answers as another configuration's (a box holding another
// router's image routes its own network number onto that router's wire) is an
// open item, exit 1. The exit code.
int Verify_Trunk(TTool_IO &io, Bacnet::TClient &client, const TSite_Configuration &c,
                 const QString &projects, const QString &folder, quint32 address, quint16 port) {
    // Runs after the router itself has been verified and recorded, since the survey goes through
    // that router. Three exit codes are possible: incomplete when the devices list cannot be read,
    // negative when an answer belongs to another configuration, otherwise success.
    QString error;
    QList<TSite_Device> devices;
    if (!Read_Site_Devices(projects, &devices, &error)) {
        io.Warn(folder, QStringLiteral("its trunk is not checked: %1").arg(error));
        return Exit_Incomplete;
    }
    // An empty list leaves nothing to compare with, so nothing is sent, no trunk-surveyed record
    // is written and the router's own result stands.
    if (devices.isEmpty()) return Exit_Ok;
    // The planned network alone is asked, whatever networks the router says it reaches. The same
    // list goes to the survey, the comparison and the record, so that the three speak of one set.
    const QList<quint16> networks{c.Record.MSTP_Network};
    const QString dotted = Bacnet::Dotted_Address(address);
    const QList<Bacnet::TIdentity> found =
        client.Survey_Behind(address, port, networks, Bacnet::Identify_Depth::Name);
    const QList<Bacnet::TFinding> findings =
        Bacnet::Compare_Trunk(&c, devices, networks, dotted, found);
    const TTrunk_Survey survey =
        Bacnet::Trunk_Survey_Of(dotted, port, networks, found, findings, true);
    // Recorded before the answers are weighed against other configurations, so the history holds
    // the survey whichever exit code follows.
    Record_Trunk_Surveyed(folder, survey);
    TSite_Report site;
    Survey_Site(projects, {}, &site, &error);
    // An answer is set against the devices and configurations of the whole site here, whereas
    // Compare_Trunk above was given this one router.
    const QStringList elsewhere =
        Trunk_Answers_Elsewhere(survey, c.Record.MSTP_Network, devices, site.Configurations);
    // The count of findings is information and does not change the exit code. A trunk with one
    // finding and no answer that belongs elsewhere prints "1 finding" and still returns success.
    io.Note(folder, QStringLiteral("trunk %1: %2 answered, %3 against the plan; trunk-surveyed "
                                   "recorded in its history")
                        .arg(c.Record.MSTP_Network)
                        .arg(found.size() == 1 ? QStringLiteral("1 device")
                                               : QStringLiteral("%1 devices").arg(found.size()))
                        .arg(survey.Problems() == 1
                                 ? QStringLiteral("1 finding")
                                 : QStringLiteral("%1 findings").arg(survey.Problems())));
    for (const QString &line : elsewhere)
        io.Warn(folder, QStringLiteral("open: not as planned: its trunk: %1").arg(line));
    return elsewhere.isEmpty() ? Exit_Ok : Exit_Negative;
}

// Verifies one configuration's router, records and prints it; the exit code.
// `json` collects the result instead of printing it (verify --site).
int Verify_One(const TTool_Args &args, TTool_IO &io, const QString &folder,
               const QString &addressText, Bacnet::TVerify_Options options, TJson *json) {
    // The order is: read the plan, choose the address, ask the router, record, print, then ask the
    // trunk. The early returns before the record leave no verification in the history, so a
    // configuration without a plan is reported but not recorded.
    QString problem;
    const QFileInfo info(folder);
    if (!info.isDir())
        return io.Fail(Exit_Unusable, folder,
                       info.exists() ? QStringLiteral("not a folder")
                                     : QStringLiteral("no such folder"));
    // The verification and the trunk's survey are recorded in its history.
    Tidy_Before_Writing(folder, io);
    // QFileInfo splits the path: for PROJECTS/Plant3 the absolute path is the PROJECTS folder and
    // the file name is Plant3, which serves as the configuration's name from here on.
    const TSite_Configuration c = Read_Site_Configuration(info.absolutePath(), info.fileName());
    // Tested before Has_Values so that a folder without settings gets this plain message instead
    // of the reader's own.
    if (c.State == TSite_Configuration::Status::No_Settings)
        return io.Fail(Exit_Unusable, folder, QStringLiteral("no ParGen.xml: nothing is planned"));
    if (!c.Has_Values()) return io.Fail(Exit_Unusable, folder, c.Message);
    // A failed check does not stop the run, because the values were read and the router can still
    // be compared with them.
    if (c.State == TSite_Configuration::Status::Check_Failed)
        io.Warn(folder, QStringLiteral("its settings fail a check (%1); the router is verified "
                                       "against them as they stand")
                            .arg(c.Message));
    const Bacnet::TVerify_Plan plan = Bacnet::Verify_Plan_From_Values(c.Values);
    quint32 address = plan.Address;
    quint16 port = plan.Port;
    if (!addressText.isEmpty()) {
        if (!Bacnet::Parse_Address_Port(addressText, &address, &port, &problem))
            return io.Usage(problem);
        // The box at another configuration's planned address is meant for that one.
        TSite_Report site;
        // Kept apart from problem because a site that cannot be surveyed is no reason to stop; the
        // warning is merely left out.
        QString error;
        if (Survey_Site(info.absolutePath(), {}, &site, &error))
            if (const QString other = Planned_Elsewhere(site.Configurations, c.Name, address);
                !other.isEmpty())
                io.Warn(folder, QStringLiteral("%1 is the planned address of configuration %2: "
                                               "the box there is meant for that one")
                                    .arg(Bacnet::Dotted_Address(address), other));
    }
    // options is this call's own copy, so under --site one router's address and port do not carry
    // over to the next.
    options.Address = address;
    options.Port = port;
    options.Local_Port = port;
    // Read before this run adds its own record to the history.
    options.Flashed_Address = Bacnet::Last_Flashed_Address(folder);

    Bacnet::TVerify_Result result;
    const std::unique_ptr<Bacnet::TClient> client = Open_Client(args, io, port, options.Timing);
    if (client) {
        bool written = false;
        result = Bacnet::Verify_Router(
            *client, plan, options, Terminal_Hooks(io, Bacnet::Dotted_Address(address), &written));
        // Clears the progress line, if one was drawn, so that the results do not start behind its
        // remains.
        if (written) {
            io.Err << "\r\x1b[K";
            io.Err.flush();
        }
    } else if (args.Given("--bbmd")) {
        return Exit_Unusable; // the registration asked for failed (said): nothing verified
    } else {
        // No socket: recorded as a verification that was not possible.
        result = Bacnet::Verify_Router(plan, options);
    }
    // Both ways of getting a result meet here, so a verification without a socket is recorded too.
    // Recording comes before printing and before the trunk is asked.
    Bacnet::Record_Update_Verified(folder, result);
    // A list is passed only under --site with --json, and its entries carry the configuration's
    // name; a single run prints its own document with the folder as typed. The JSON is finished
    // before the trunk is surveyed, so the trunk shows in the notes, the history and the exit code
    // but not in this object.
    if (json)
        json->Append(Verify_Json(result, TJson::Object().Add("configuration", c.Name)));
    else if (args.Has("--json"))
        io.Out << Verify_Json(result, Json_Document().Add("configuration", folder)).Text();
    else
        Print_Verification(io.Out, result);
    // The flashed address is dereferenced below, so its presence is part of the condition.
    if (result.Old_Address_Answers == true && result.Flashed_Address)
        io.Warn(folder, QStringLiteral("open: the old address %1 still answers after the flash: "
                                       "another box may hold the image meant for this one")
                            .arg(*result.Flashed_Address));
    int exit = Verify_Exit(result);
    // A router that did not answer cannot pass requests on to its trunk, so the trunk is left
    // alone then. The worse of the two codes is kept, so a good trunk cannot hide a difference in
    // the router.
    if (client && result.Answered)
        exit = Worse_Exit(exit,
                          Verify_Trunk(io, *client, c, info.absolutePath(), folder, address, port));
    return exit;
}

} // namespace

int Tool_Verify(const TTool_Args &args, TTool_IO &io) {
    QString problem;
    Bacnet::TVerify_Options options;
    // The numbers are checked before any folder is looked at; the first one that fails leaves its
    // text in problem and the second is then not read.
    if (!Read_Timing(args, false, &options.Timing, &problem) ||
        !Read_Number(args, "--wait", 1, Max_Verify_Wait_Seconds, &options.Wait_Seconds, &problem))
        return io.Usage(problem);
    if (!args.Given("--site")) {
        if (args.Paths.isEmpty())
            return io.Usage(
                QStringLiteral("verify needs a CONFIGURATION_FOLDER or --site PROJECTS"));
        // value(1) gives an empty string when no second word was typed, which Verify_One takes as
        // the planned address.
        return Verify_One(args, io, args.Paths.at(0), args.Paths.value(1), options, nullptr);
    }
    if (!args.Paths.isEmpty())
        return io.Usage(
            QStringLiteral("verify --site takes no CONFIGURATION_FOLDER: each router is "
                           "asked at its own planned address"));
    const QString projects = args.Value("--site");
    QList<TSite_Configuration> plan;
    if (!Load_Plan(projects, &plan, io)) return Exit_Unusable;
    // These pointers lead into plan, so plan must not change while the loop below uses them.
    QList<const TSite_Configuration *> routers;
    for (const TSite_Configuration &c : plan)
        if (c.Has_Values()) routers << &c;
    if (routers.isEmpty())
        return io.Fail(Exit_Unusable, projects, QStringLiteral("no configuration has settings"));
    int exit = Exit_Ok;
    TJson list = TJson::Array();
    for (int i = 0; i < routers.size(); ++i) {
        io.Note(routers.at(i)->Name,
                QStringLiteral("verify %1 of %2").arg(i + 1).arg(routers.size()));
        // Verify_One reads the configuration again from its folder; the plan loaded here supplies
        // the names and the count. When it returns early it appends nothing, so the JSON list can
        // be shorter than the number of routers.
        const int one = Verify_One(args, io, Join_Path(projects, routers.at(i)->Name), {}, options,
                                   args.Has("--json") ? &list : nullptr);
        // A router that fails does not end the loop; the worst code so far is carried to the end.
        exit = Worse_Exit(exit, one);
    }
    if (args.Has("--json"))
        io.Out << Json_Document().Add("site", projects).Add("verifications", list).Text();
    return exit;
}

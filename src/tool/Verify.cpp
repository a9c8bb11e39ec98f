// rk40913-tool verify: a router after an update, against its configuration.
#include "Network.h"

#include "base/FileIO.h"
#include "history/History.h"

#include <QFileInfo>

#include <memory>
#include <unistd.h>

namespace {

constexpr int Max_Verify_Wait_Seconds = 3600;

} // namespace

const char Verify_Help[] =
    "usage: rk40913-tool verify CONFIGURATION_FOLDER [ADDRESS[:PORT]] [--wait SECONDS]\n"
    "       [--timeout MS] [--retries N] [--bbmd ADDRESS[:PORT]] [--json] [--verbose]\n"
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

// Shows the seconds waited on stderr while it is a terminal, once a second.
Bacnet::TVerify_Hooks Terminal_Hooks(TTool_IO &io, const QString &address, bool *written) {
    Bacnet::TVerify_Hooks hooks;
    if (::isatty(STDERR_FILENO) != 1) return hooks;
    auto shown = std::make_shared<int>(-1);
    hooks.Progress = [&io, address, written, shown](double seconds, Bacnet::Verify_Stage stage) {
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

int Tool_Verify(const TTool_Args &args, TTool_IO &io) {
    const QString folder = args.Paths.at(0);
    QString problem;
    Bacnet::TVerify_Options options;
    if (!Read_Timing(args, false, &options.Timing, &problem) ||
        !Read_Number(args, "--wait", 1, Max_Verify_Wait_Seconds, &options.Wait_Seconds, &problem))
        return io.Usage(problem);
    const QFileInfo info(folder);
    if (!info.isDir())
        return io.Fail(Exit_Unusable, folder,
                       info.exists() ? QStringLiteral("not a folder")
                                     : QStringLiteral("no such folder"));
    const TSite_Configuration c = Read_Site_Configuration(info.absolutePath(), info.fileName());
    if (c.State == TSite_Configuration::Status::No_Settings)
        return io.Fail(Exit_Unusable, folder, QStringLiteral("no ParGen.xml: nothing is planned"));
    if (!c.Has_Values()) return io.Fail(Exit_Unusable, folder, c.Message);
    if (c.State == TSite_Configuration::Status::Check_Failed)
        io.Warn(folder, QStringLiteral("its settings fail a check (%1); the router is verified "
                                       "against them as they stand")
                            .arg(c.Message));
    const Bacnet::TVerify_Plan plan = Bacnet::Verify_Plan_From_Values(c.Values);
    quint32 address = plan.Address;
    quint16 port = plan.Port;
    if (args.Paths.size() > 1 &&
        !Bacnet::Parse_Address_Port(args.Paths.at(1), &address, &port, &problem))
        return io.Usage(problem);
    options.Address = address;
    options.Port = port;
    options.Local_Port = port;
    options.Flashed_Address = Bacnet::Last_Flashed_Address(folder);

    Bacnet::TVerify_Result result;
    if (const std::unique_ptr<Bacnet::TClient> client =
            Open_Client(args, io, port, options.Timing)) {
        bool written = false;
        result = Bacnet::Verify_Router(
            *client, plan, options, Terminal_Hooks(io, Bacnet::Dotted_Address(address), &written));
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
    Bacnet::Record_Update_Verified(folder, result);
    if (args.Has("--json"))
        io.Out << Verify_Json(result, Json_Document().Add("configuration", folder)).Text();
    else
        Print_Verification(io.Out, result);
    return Verify_Exit(result);
}

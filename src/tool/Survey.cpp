// rk40913-tool survey: the BACnet devices of a range, or behind a router, set
// against the site's plan and its planned trunks.
#include "Network.h"
#include "Printers.h"

#include "bacnet/BbmdCheck.h"
#include "history/TrunkSurvey.h"
#include "site/Site.h"
#include "state/UComon.h"

#include <QSet>

namespace {

using Bacnet::Survey_Max_Range;
using Bacnet::Survey_Parallel_Devices;
// Equals four full /16 blocks (4 x 65536). Read_Targets and Site_Targets both test with "greater
// than", so a run of exactly 262144 addresses still goes ahead and 262145 is refused.
constexpr int Survey_Max_Addresses = 262144; // in one run, all ranges together
// Stations taken from a network behind a router: every MS/TP MAC, every other.
constexpr int Max_Stations_Mstp = 255;
// Survey_Behind hands both limits to the client through Set_Station_Cap before it asks anything.
// They must be set by then, as a client serves one trunk survey and is then dropped.
constexpr int Max_Stations_Other = 65535;

} // namespace

// Scripts and users rely on the rule names, JSON keys and exit codes promised here. A change to
// Survey_Exit, to the objects built in Survey_Trunk and Tool_Survey, or to a usage check below
// needs the same change in this text.
const char Survey_Help[] =
    "usage: rk40913-tool survey RANGE[:PORT]... [--port N] [--site PROJECTS] [--timeout MS]\n"
    "       [--retries N] [--bbmd ADDRESS[:PORT]] [--json] [--verbose]\n"
    "       rk40913-tool survey RANGE[:PORT]... --site PROJECTS --verify [...]\n"
    "       rk40913-tool survey --site PROJECTS [--verify] [...]\n"
    "       rk40913-tool survey --behind ADDRESS[:PORT]|CONFIGURATION [--network N]\n"
    "       [--site PROJECTS [--devices FILE]] [--timeout MS] [--retries N] [--json]\n"
    "       rk40913-tool survey --trunks --site PROJECTS [--devices FILE] [...]\n"
    "       rk40913-tool survey --bdt --site PROJECTS [--timeout MS] [--retries N]\n"
    "       [--json]\n"
    "\n"
    "Without a RANGE, --site PROJECTS surveys the site's own subnets, each on the UDP\n"
    "port its routers use.\n"
    "Sends a unicast Who-Is to each address of each RANGE (A.B.C.D-E.F.G.H, a CIDR\n"
    "block A.B.C.D/N without its network and broadcast addresses, or one address;\n"
    "up to a /16 each) on UDP port 47808 unless :PORT or --port, 500 a second at\n"
    "most and never faster than the socket takes them (a send the system refuses\n"
    "is counted, named with its address and in the summary), each with its own\n"
    "--timeout and --retries as identify has them; every device that answers is\n"
    "asked who it is as identify does, as many at once as answer. The router\n"
    "question goes with each Who-Is, so routers without a Device object are listed\n"
    "too. Nothing is broadcast; ports and BBMDs as identify says (--bbmd). One\n"
    "device instance from two places is always a problem (instance-duplicate). On\n"
    "a terminal, stderr shows how far it has got; --verbose also lists the devices\n"
    "heard that were not asked (another client's broadcast answers).\n"
    "--site PROJECTS sets the answers against the plan, one finding a line, each\n"
    "with its rule: router-found (a planned router answers at its address as itself\n"
    "and everything compared is as planned), router-differs (it answers as itself\n"
    "but something identify --expect compares differs), router-unread (nothing read\n"
    "differs, but not everything could be read), router-missing (asked, no\n"
    "answer), router-not-sent (the Who-Is to its address could not be sent, e.g.\n"
    "no route: nothing was asked, incomplete), identity-other-configuration (the\n"
    "device at a planned address answers as another configuration),\n"
    "identity-unplanned, identity-other-address (a configuration's device answers\n"
    "elsewhere), unplanned-device, network-elsewhere\n"
    "(a device routes to a network number the plan gives to another configuration),\n"
    "instance-duplicate (one device instance answers from two places),\n"
    "router-without-device (a router without a Device object where none is planned;\n"
    "at a planned address its networks are compared).\n"
    "With --site, and alone with --bdt, each BBMD the site declaration plans\n"
    "(site --bdt) is asked for its two tables (Read-Broadcast-Distribution-Table\n"
    "and Read-Foreign-Device-Table, Annex J) on its own port: bbmd-as-planned (its\n"
    "table holds exactly the planned entries), bdt-entry-missing, bdt-entry-extra,\n"
    "bdt-entry-mask (an entry with another mask), bbmd-refused (a NAK: it keeps no\n"
    "table), bbmd-silent (no answer: incomplete), bbmd-not-sent (the requests\n"
    "could not be sent, e.g. no route: incomplete), foreign-device (each device\n"
    "registered with it; no problem). Each check is recorded (bdt-checked) in the\n"
    "history of the configuration that is the BBMD, else in PROJECTS/history.jsonl.\n"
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
    "own MAC), trunk-mac-duplicate (two devices answer from one MAC: said with or\n"
    "without a plan), trunk-instance-clash (a planned instance at another MAC),\n"
    "trunk-max-master (the router's Max Master lies below a master MAC that answers).\n"
    "With --site, --behind also takes a configuration's name for its planned address\n"
    "and port, the devices list is the site declaration's \"devices\" file unless\n"
    "--devices gives one, and what answered, with every finding, is recorded as\n"
    "trunk-surveyed in the history of the router's configuration (the report's\n"
    "trunk tables read it). --trunks --site PROJECTS surveys the trunk of every\n"
    "configuration, each behind its planned address and port on its MS/TP network,\n"
    "one after the other; with --json one object {\"site\", \"trunks\":\n"
    "[{\"configuration\", then the fields of --behind}]}.\n"
    "At most 255 stations a network of one-octet MACs (MS/TP), 65535 on other\n"
    "links, are taken; where more answer, the survey says it stopped.\n"
    "--json prints one object: {\"range\", \"port\", \"addresses\", \"devices\": [as\n"
    "identify, without serial number and MAC], \"findings\": [{\"rule\", \"address\",\n"
    "\"configurations\", \"problem\", \"incomplete\", \"text\"}], \"not_sent\":\n"
    "[{\"address\", \"port\", \"count\", \"reason\"}], \"elapsed_ms\"}; with --behind\n"
    "\"behind\" and \"networks\" in place of \"range\" and \"addresses\", and\n"
    "\"capped_networks\"; with --verify \"verifications\": [{\"configuration\", then\n"
    "the fields of verify --json}]; with --bdt only \"findings\" and \"elapsed_ms\".\n"
    "Exit codes: 0 a device answered, everything asked was read and no finding is a\n"
    "problem (and every router verified as planned); 1 nothing answered, or a\n"
    "finding is a problem (or a verification found a difference); 2 usage error or\n"
    "a file that cannot be read; 3 incomplete: no problem, but something asked of a\n"
    "device could not be read, or a planned router or BBMD could not be asked (its\n"
    "requests could not be sent).\n";

namespace {

// Exit code of a survey: a problem, else anything incomplete, else fine.
int Survey_Exit(const QList<Bacnet::TIdentity> &devices, const QList<Bacnet::TFinding> &findings) {
    // An empty device list counts as a problem by itself, so a survey that nothing answered ends
    // in Exit_Negative even when no finding says so.
    bool problem = devices.isEmpty(), incomplete = false;
    for (const Bacnet::TFinding &f : findings) {
        problem = problem || f.Problem;
        incomplete = incomplete || f.Incomplete;
    }
    // A device can be read only in part without any finding about it, so the identities are looked
    // at as well as the findings.
    for (const Bacnet::TIdentity &id : devices)
        incomplete = incomplete || !id.Complete();
    // A problem outranks incompleteness: with one problem finding and two devices read in part the
    // result is Exit_Negative. Exit_Incomplete is left for runs whose only flaw is something
    // unread.
    return problem ? Exit_Negative : incomplete ? Exit_Incomplete : Exit_Ok;
}

// Serves the summary line of Tool_Survey only. Survey_Exit makes its own test with the same
// Complete(), so the count shown and the exit code agree.
int Count_Incomplete(const QList<Bacnet::TIdentity> &devices) {
    int n = 0;
    for (const Bacnet::TIdentity &id : devices)
        n += id.Complete() ? 0 : 1;
    return n;
}

// "1 finding", "2 findings".
QString Counted(qsizetype n, const char *one, const char *many) {
    // Only exactly 1 takes the singular, so an empty list reads "0 findings". Both words go
    // through QLatin1String and must therefore stay within Latin-1.
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// ", 3 findings (1 a problem)" of the findings printed.
QString Findings_Summary(const QList<Bacnet::TFinding> &findings, bool withPlan) {
    // The text starts with a comma because it is appended to a summary line already begun. Three
    // findings with one problem and a plan give ", 3 findings against the plan (1 a problem)"; no
    // findings leave the bracket out, while findings without a problem say "(0 problems)".
    const int problems = Bacnet::Problem_Count(findings);
    QString text = QStringLiteral(", ") + Counted(findings.size(), "finding", "findings");
    if (withPlan) text += QStringLiteral(" against the plan");
    if (!findings.isEmpty())
        text += problems == 1 ? QStringLiteral(" (1 a problem)")
                              : QStringLiteral(" (%1 problems)").arg(problems);
    return text;
}

// The sends the system refused, a line each, and their count for the summary.
QString Print_Refused_Sends(TTool_IO &io, const Bacnet::TClient &client) {
    // The lines go out at once, but the count is returned for later use. A caller must therefore
    // call this before it starts its summary line, or the refused sends would land in the middle
    // of it.
    for (const Bacnet::TSend_Failure &f : client.Send_Failures())
        io.Out << "not sent: " << Bacnet::Dotted_Address(f.Address) << " port " << f.Port << ": "
               << Counted(f.Count, "request", "requests") << " (" << f.Reason << ")\n";
    // The count is part of the summary even when nothing was refused: ", 0 requests could not be
    // sent".
    return QStringLiteral(", ") + Counted(client.Refused_Sends(), "request", "requests") +
           QStringLiteral(" could not be sent");
}

// Gives the same failures as Print_Refused_Sends in JSON form. With none the result is an empty
// array, so "not_sent" is present in every object that uses it.
TJson Refused_Sends_Json(const Bacnet::TClient &client) {
    TJson list = TJson::Array();
    for (const Bacnet::TSend_Failure &f : client.Send_Failures())
        list.Append(TJson::Object()
                        .Add("address", Bacnet::Dotted_Address(f.Address))
                        .Add("port", int(f.Port))
                        .Add("count", f.Count)
                        .Add("reason", f.Reason));
    return list;
}

// What one trunk survey asks: the router, and what it is set against.
struct TTrunk_Ask {
    quint32 Router = 0;
    quint16 Port = Bacnet::Default_Port;
    QList<quint16> Networks;                            // empty: those the router names
    // Borrowed from the plan list in Survey_Behind, which must outlive the ask and not change
    // meanwhile. Null means that no history is written. It can be null while Planned is set, when
    // --behind names an address that matches no surveyed configuration, and Compare_Trunk then
    // receives the null.
    const TSite_Configuration *Configuration = nullptr; // the router's, when the plan has it
    // Borrowed too, from the extras in Survey_Behind. Null makes Survey_Trunk look for duplicates
    // only, instead of comparing with a planned trunk.
    const QList<TSite_Device> *Planned = nullptr;       // the devices list, when there is one
    // Read only when Configuration is set, since the history folder is this path joined with the
    // configuration's name.
    QString Projects;                                   // where the history is recorded
};

// Surveys one trunk, prints it, and records it in its router's history; the
// exit code. `jsonList` collects the object instead of printing it.
int Survey_Trunk(const TTool_Args &args, TTool_IO &io, Bacnet::TClient &client,
                 const TTrunk_Ask &ask, TJson *jsonList) {
    // Started before the router is asked for its networks, so the time reported covers that
    // question, the survey and the writing of the history.
    QElapsedTimer timer;
    timer.start();
    const QString address = Bacnet::Dotted_Address(ask.Router);
    const quint16 port = ask.Port;
    QList<quint16> networks = ask.Networks;
    // Reached with an empty list only when --behind gave an address and no --network. Asks built
    // from a configuration carry their planned network, so the router is not asked which networks
    // it has.
    if (networks.isEmpty()) {
        // Tells apart two reasons for an empty list, a router that replied without naming a
        // network and one that did not reply, so that the message can say which it was.
        bool answered = false;
        networks = client.Router_Networks(ask.Router, port, &answered);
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
        // The inner block ends the life of the progress line as soon as the survey returns, before
        // warnings, notes and results are written.
        TProgress_Line line(io, "survey");
        // Name depth is enough here, where Tool_Survey uses Full: the listing shows just the
        // instance and name, next to the network and MAC the answer came from.
        devices = client.Survey_Behind(ask.Router, port, networks, Bacnet::Identify_Depth::Name,
                                       line.Function());
    }
    // Duplicates are said with or without a plan.
    const QList<Bacnet::TFinding> findings =
        ask.Planned
            ? Bacnet::Compare_Trunk(ask.Configuration, *ask.Planned, networks, address, devices)
            : Bacnet::Trunk_Duplicates(devices) + Bacnet::Duplicate_Findings({}, devices);
    for (quint16 n : client.Capped_Networks())
        io.Warn(QStringLiteral("network %1").arg(n),
                QStringLiteral("stopped taking stations after %1: more answered than the network "
                               "can hold")
                    .arg(Max_Stations_Mstp));
    // What answered becomes evidence in the router's history; a survey whose
    // requests could not even be sent is no evidence of a silent trunk.
    const bool recorded = ask.Configuration && (!devices.isEmpty() || client.Refused_Sends() == 0);
    // Has to run before Record_Trunk_Surveyed writes into the same folder. Example for the
    // condition: no devices and no refused sends is recorded as a trunk that stayed silent; no
    // devices and two refused sends is not; one device is recorded whatever was refused.
    if (recorded) Tidy_Before_Writing(Join_Path(ask.Projects, ask.Configuration->Name), io);
    // The recording itself happens inside the second condition, so it runs only when there is a
    // configuration and the first branch was not taken. The success note depends on its return
    // value, and without a configuration neither branch does anything.
    if (ask.Configuration && !recorded)
        io.Note(ask.Configuration->Name,
                QStringLiteral("trunk-surveyed not recorded: the requests could not be sent"));
    else if (ask.Configuration &&
             Record_Trunk_Surveyed(Join_Path(ask.Projects, ask.Configuration->Name),
                                   Bacnet::Trunk_Survey_Of(address, port, networks, devices,
                                                           findings, ask.Planned != nullptr)))
        io.Note(ask.Configuration->Name, QStringLiteral("trunk-surveyed recorded in its history"));

    if (args.Has("--json")) {
        TJson list = TJson::Array();
        for (const Bacnet::TIdentity &id : devices)
            list.Append(Identity_Json(id));
        TJson networkList = TJson::Array();
        for (quint16 n : networks)
            networkList.Append(int(n));
        // A single survey prints its own document, while a trunk of --trunks becomes a plain
        // object inside the array that Survey_Behind wraps in one document at the end.
        TJson object = jsonList ? TJson::Object() : Json_Document();
        // Set only for --trunks, where several objects share one array and a reader needs to know
        // whose trunk each one is.
        if (jsonList)
            object.Add("configuration",
                       ask.Configuration ? TJson(ask.Configuration->Name) : TJson());
        object.Add("behind", address)
            .Add("port", int(port))
            .Add("networks", networkList)
            .Add("devices", list);
        // Lists the networks where the client stopped taking stations, so that a reader of the
        // JSON can tell a cut device list from a whole one without seeing the warning.
        TJson capped = TJson::Array();
        for (quint16 n : client.Capped_Networks())
            capped.Append(int(n));
        object.Add("findings", Findings_Json(findings))
            .Add("capped_networks", capped)
            .Add("not_sent", Refused_Sends_Json(client));
        object.Add("elapsed_ms", qint64(timer.elapsed()));
        // With --trunks nothing is printed here. The caller's list collects the objects so that
        // the output stays one JSON document however many trunks there are.
        if (jsonList)
            jsonList->Append(object);
        else
            io.Out << object.Text();
    } else {
        for (const Bacnet::TIdentity &id : devices)
            io.Out << "network " << id.Route.Network << " MAC " << Bacnet::Mac_Text(id.Route.Mac)
                   << ": device " << id.Device_Instance << ' '
                   << Property_Text(id.Device_Name, id.Outcome(Bacnet::Field::Device_Name)) << '\n';
        for (const Bacnet::TFinding &f : findings)
            io.Out << f.Rule << ": " << Escaped(f.Text) << '\n';
        QStringList numbers;
        for (quint16 n : networks)
            numbers << QString::number(n);
        // Fetched before the summary begins, because the call prints a line for each failure
        // itself.
        const QString refused = Print_Refused_Sends(io, client);
        io.Out << Counted(devices.size(), "device", "devices") << " answered on network "
               << numbers.join(u", ") << " behind " << address << " port " << port
               << Findings_Summary(findings, ask.Planned != nullptr) << refused << " in "
               << timer.elapsed() << " ms\n";
    }
    return Survey_Exit(devices, findings);
}

// The configuration of the plan named `name`, or null.
const TSite_Configuration *Named(const QList<TSite_Configuration> &plan, const QString &name) {
    // The loop must go by reference: the address of the element is returned and kept in a
    // TTrunk_Ask. The pointer holds only as long as the list is neither changed nor destroyed. The
    // first match wins.
    for (const TSite_Configuration &c : plan)
        if (c.Name == name) return &c;
    return nullptr;
}

// survey --behind ADDRESS|CONFIGURATION, or --trunks: the devices on the
// routers' networks.
int Survey_Behind(const TTool_Args &args, TTool_IO &io) {
    QString problem;
    const bool trunks = args.Has("--trunks");
    // Conflicting arguments are turned down before any file is read or socket opened, so a usage
    // error has no side effects.
    if (!args.Paths.isEmpty())
        return io.Usage(trunks
                            ? QStringLiteral("survey takes a RANGE or --trunks, not both")
                            : QStringLiteral("survey takes a RANGE or --behind ADDRESS, not both"));
    if (trunks && !args.Given("--site"))
        return io.Usage(QStringLiteral("--trunks needs --site PROJECTS"));
    if (trunks && args.Given("--behind"))
        return io.Usage(QStringLiteral("--trunks surveys every router's trunk: no --behind"));
    Bacnet::TTiming timing;
    // Stays 0 when --network is absent. The accepted range starts at 1, so 0 can safely mean "not
    // given" in the tests below. BACnet keeps 0 for the local network and 65535 for the global
    // broadcast, hence the upper end of 65534.
    int network = 0;
    if (!Read_Timing(args, true, &timing, &problem) ||
        !Read_Number(args, "--network", 1, 65534, &network, &problem))
        return io.Usage(problem);
    // Each trunk's network comes from its own configuration, and one number for all of them would
    // override every plan entry.
    if (trunks && network) return io.Usage(QStringLiteral("--trunks takes each router's network"));
    const QString projects = args.Value("--site");
    // The devices list: given, or the one the site declaration names.
    TSite_Extras extras;
    if (!Read_Extras(args, io, projects, &extras)) return Exit_Unusable;
    // A list given with --devices counts even if it is empty, and the trunk is then compared with
    // a plan of no devices. An empty list without that option means there is nothing to compare
    // with.
    const bool compared = args.Given("--devices") || !extras.Devices.isEmpty();
    if (args.Given("--site") && !compared)
        return io.Usage(QStringLiteral("--behind with --site needs --devices FILE, the planned "
                                       "trunk (or a devices line in its site.conf)"));
    // The asks built below hold pointers into this list and into extras.Devices. Neither may be
    // resized or go out of scope before the last trunk has been surveyed.
    QList<TSite_Configuration> plan;
    // Without --site the plan stays empty, so no name can match below and the value of --behind
    // has to be an address.
    if (args.Given("--site") && !Load_Plan(projects, &plan, io)) return Exit_Unusable;

    QList<TTrunk_Ask> asks;
    // The parameter must be a reference, because the address of the configuration is stored in the
    // ask. The one planned network makes Survey_Trunk skip its question to the router.
    auto planned = [](const TSite_Configuration &c) {
        TTrunk_Ask ask;
        ask.Router = Ipv4_Value(c.Record.IP_Address);
        ask.Port = c.Record.IP_Port;
        ask.Networks = {c.Record.MSTP_Network};
        ask.Configuration = &c;
        return ask;
    };
    if (trunks) {
        for (const TSite_Configuration &c : plan)
            if (c.Surveyed()) asks << planned(c);
    } else {
        TTrunk_Ask ask;
        const QString behind = args.Value("--behind");
        // A configuration's name stands for its planned address and port.
        if (const TSite_Configuration *c = Named(plan, behind); c && c->Surveyed()) {
            // Takes address, port, network and configuration from the plan together. A name whose
            // configuration is not Surveyed() does not get here; it goes on to Read_Address and is
            // treated as address text.
            ask = planned(*c);
        } else if (!Read_Address(args, behind, &ask.Router, &ask.Port, &problem)) {
            return io.Usage(problem);
        } else {
            const QString address = Bacnet::Dotted_Address(ask.Router);
            // Looks for the plan entry behind a typed address, by address and port together, so
            // that the result can go into its history. Only Configuration is set: unlike with a
            // name, the networks still come from --network or from the router itself.
            for (const TSite_Configuration &p : plan)
                if (p.Surveyed() && Dotted_Address(p.Record.IP_Address) == address &&
                    p.Record.IP_Port == ask.Port)
                    ask.Configuration = &p;
        }
        // Comes after both branches, so an explicit --network also replaces the planned network of
        // a named configuration. The cast loses nothing, as Read_Number allowed 65534 at most.
        if (network) ask.Networks = {quint16(network)};
        asks << ask;
    }
    // Gathers the worst result over all trunks. One silent or differing trunk does not stop the
    // others; only a client that cannot be opened ends the run early.
    int exit = Exit_Ok;
    TJson list = TJson::Array();
    for (int i = 0; i < asks.size(); ++i) {
        TTrunk_Ask &ask = asks[i];
        ask.Planned = compared ? &extras.Devices : nullptr;
        ask.Projects = projects;
        if (trunks)
            io.Note(ask.Configuration->Name, QStringLiteral("trunk %1 of %2 behind %3")
                                                 .arg(i + 1)
                                                 .arg(asks.size())
                                                 .arg(Bacnet::Dotted_Address(ask.Router)));
        // Each ask gets a client of its own on its planned port, so the capped networks and
        // refused sends that Survey_Trunk reports belong to that trunk alone. The client is
        // destroyed at the end of the pass, before the next one is opened, possibly on the same
        // port.
        const std::unique_ptr<Bacnet::TClient> client = Open_Client(args, io, ask.Port, timing);
        if (!client) return Exit_Unusable;
        client->Set_Station_Cap(Max_Stations_Mstp, Max_Stations_Other);
        exit = Worse_Exit(exit, Survey_Trunk(args, io, *client, ask, trunks ? &list : nullptr));
    }
    // Printed after the loop, when each survey has added its object. In text mode each trunk has
    // already printed its own lines.
    if (trunks && args.Has("--json"))
        io.Out << Json_Document().Add("site", projects).Add("trunks", list).Text();
    return exit;
}

// Each RANGE[:PORT] or ADDRESS[:PORT] given, with --port for those without one:
// the targets in the order given, each once.
bool Read_Targets(const TTool_Args &args, QList<Bacnet::TTarget> *targets, QString *problem) {
    int portOption = Bacnet::Default_Port;
    if (!Read_Number(args, "--port", 1, 65535, &portOption, problem)) return false;
    QSet<quint64> seen;
    // Taken by value because the port is cut off the text below, while args.Paths must stay as
    // given.
    for (QString text : args.Paths) {
        quint16 port = quint16(portOption);
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            bool ok = false;
            const uint n = text.mid(colon + 1).toUInt(&ok);
            // A port in the argument may repeat --port but not contradict it: with --port 47809,
            // ":47809" passes and ":47808" is refused. An empty or non-numeric port fails through
            // ok.
            if (!ok || n < 1 || n > 65535 || (args.Given("--port") && int(n) != portOption)) {
                *problem = QStringLiteral("\"%1\": the port after \":\" is a number from 1 to "
                                          "65535 (and agrees with --port)")
                               .arg(Escaped(text));
                return false;
            }
            port = quint16(n);
            text.truncate(colon);
        }
        QList<quint32> addresses;
        if (!Bacnet::Parse_Range(text, Survey_Max_Range, &addresses, problem)) {
            *problem = Escaped(*problem);
            return false;
        }
        for (quint32 a : std::as_const(addresses)) {
            const quint64 key = (quint64(a) << 16) | port;
            // Overlapping ranges are normal input. A repeated address is skipped quietly and keeps
            // the place of its first mention.
            if (seen.contains(key)) continue;
            seen.insert(key);
            targets->append({a, port, {}});
        }
        // Tested after each range rather than at the end, so a long list of ranges is not expanded
        // much beyond the limit. Repeated addresses were not added and do not count.
        if (targets->size() > Survey_Max_Addresses) {
            *problem = QStringLiteral("%1 addresses in all; at most %2 are surveyed in one run")
                           .arg(targets->size())
                           .arg(Survey_Max_Addresses);
            return false;
        }
    }
    return true;
}

// Every host address of the subnets the site's routers are on, each on the UDP
// port its routers use, in the plan's order; false with *problem when the plan
// has none or they are more than a survey takes.
bool Site_Targets(const QList<TSite_Configuration> &plan, QList<Bacnet::TTarget> *targets,
                  QString *problem) {
    QSet<quint64> seen;
    // One entry for each subnet and port pair, kept in a list to preserve the plan's order. Ten
    // routers in one subnet on one port give one segment; a second port there adds another.
    QList<std::pair<TIpv4_Subnet, quint16>> segments;
    for (const TSite_Configuration &c : plan) {
        // A configuration without values has no address or mask to derive a subnet from.
        if (!c.Has_Values()) continue;
        const TIpv4_Subnet subnet =
            TIpv4_Subnet::Of_Address(Ipv4_Value(c.Record.IP_Address), Ipv4_Value(c.Record.IP_Mask));
        if (!segments.contains(std::pair{subnet, c.Record.IP_Port}))
            segments.append({subnet, c.Record.IP_Port});
    }
    if (segments.isEmpty()) {
        *problem = QStringLiteral("no configuration with settings: give a RANGE");
        return false;
    }
    for (const auto &[subnet, port] : segments) {
        const quint32 last = subnet.Network | ~subnet.Mask;
        // A /31 or /32 has no network and broadcast address to leave out.
        const bool hosts = subnet.Prefix() >= 0 && subnet.Prefix() < 31;
        for (quint64 a = subnet.Network + (hosts ? 1 : 0); a <= quint64(last) - (hosts ? 1 : 0);
             ++a) {
            if ((quint32(a) & subnet.Mask) != subnet.Network) continue;
            const quint64 key = (a << 16) | port;
            // Two configurations can give different masks for overlapping subnets, which makes
            // separate segments that share addresses.
            if (seen.contains(key)) continue;
            seen.insert(key);
            targets->append({quint32(a), port, {}});
            if (targets->size() > Survey_Max_Addresses) {
                *problem = QStringLiteral("the site's subnets hold more than %1 addresses: give "
                                          "the RANGE to survey")
                               .arg(Survey_Max_Addresses);
                return false;
            }
        }
    }
    return true;
}

} // namespace

// survey --bdt --site PROJECTS: the planned BBMDs' tables only.
int Survey_Bdt(const TTool_Args &args, TTool_IO &io) {
    if (!args.Paths.isEmpty() || args.Given("--behind") || args.Has("--verify"))
        return io.Usage(QStringLiteral("--bdt takes no RANGE, --behind or --verify"));
    if (!args.Given("--site"))
        return io.Usage(QStringLiteral("--bdt needs --site PROJECTS, the plan of the BBMDs"));
    Bacnet::TTiming timing;
    QString problem;
    if (!Read_Timing(args, false, &timing, &problem)) return io.Usage(problem);
    QList<TSite_Configuration> plan;
    TBdt_Plan broadcast;
    const QString projects = args.Value("--site");
    // The configurations are loaded along with it, but this mode works only from the broadcast
    // plan that Load_Plan fills in.
    if (!Load_Plan(projects, &plan, io, &broadcast)) return Exit_Unusable;
    const std::unique_ptr<Bacnet::TClient> client =
        Open_Client(args, io, Bacnet::Default_Port, timing);
    if (!client) return Exit_Unusable;
    QElapsedTimer timer;
    timer.start();
    // The tables are asked for once, and the history, the findings and the summary all work from
    // this one list.
    const QList<Bacnet::TBbmd_Check> checks = Bacnet::Check_Bbmds(*client, broadcast);
    Bacnet::Record_Bbmd_Checks(projects, checks,
                               [&io](const QString &folder) { Tidy_Before_Writing(folder, io); });
    const QList<Bacnet::TFinding> findings = Bacnet::Bbmd_Findings(checks);
    if (args.Has("--json")) {
        io.Out << Json_Document()
                      .Add("findings", Findings_Json(findings))
                      .Add("elapsed_ms", qint64(timer.elapsed()))
                      .Text();
    } else {
        for (const Bacnet::TFinding &f : findings)
            io.Out << f.Rule << ": " << Escaped(f.Text) << '\n';
        // A BBMD whose requests the system refused was not asked.
        const int notSent = int(std::count_if(checks.cbegin(), checks.cend(),
                                              [](const auto &c) { return !c.Not_Sent.isEmpty(); }));
        // Three planned BBMDs of which one could not be sent to give "2 BBMDs asked (1 not sent
        // to)".
        io.Out << Counted(checks.size() - notSent, "BBMD", "BBMDs") << " asked"
               << (notSent > 0 ? QStringLiteral(" (%1 not sent to)").arg(notSent) : QString())
               << Findings_Summary(findings, true) << " in " << timer.elapsed() << " ms\n";
    }
    if (checks.isEmpty()) io.Note(projects, QStringLiteral("the site declaration plans no BBMD"));
    int exit = Exit_Ok;
    // A problem sets Exit_Negative from any state, while an incomplete finding only raises
    // Exit_Ok. Incomplete, problem, incomplete therefore goes to Exit_Incomplete, then
    // Exit_Negative, and stays there. Survey_Exit does not fit here, as it treats an empty device
    // list as a problem.
    for (const Bacnet::TFinding &f : findings)
        exit = f.Problem ? Exit_Negative : f.Incomplete && exit == Exit_Ok ? Exit_Incomplete : exit;
    return exit;
}

// Hands --bdt, --behind and --trunks to their own functions and does the address survey itself:
// targets from the ranges or the site's subnets, one client for all questions, then findings, BBMD
// checks and verifications. Output is held back until all of that is done, so the JSON object and
// the summary can cover the whole run.
int Tool_Survey(const TTool_Args &args, TTool_IO &io) {
    // Tested first, so that --bdt together with --behind reaches the usage message in Survey_Bdt
    // instead of starting a trunk survey.
    if (args.Has("--bdt")) return Survey_Bdt(args, io);
    if (args.Given("--behind") || args.Has("--trunks")) return Survey_Behind(args, io);
    QString problem;
    const bool withSite = args.Given("--site");
    if (args.Paths.isEmpty() && !withSite)
        return io.Usage(QStringLiteral("missing argument: a RANGE, or --site PROJECTS"));
    // The trunk modes have returned by now, so either option here would have no effect and is
    // refused rather than ignored.
    if (args.Given("--devices") || args.Given("--network"))
        return io.Usage(QStringLiteral("--devices and --network go with --behind"));
    QList<Bacnet::TTarget> targets;
    Bacnet::TTiming timing;
    // Without ranges Read_Targets is skipped and the list stays empty, which later is the sign to
    // take the site's subnets. That has to wait until the plan is loaded.
    if ((!args.Paths.isEmpty() && !Read_Targets(args, &targets, &problem)) ||
        !Read_Timing(args, false, &timing, &problem))
        return io.Usage(problem);
    const bool json = args.Has("--json");
    QList<TSite_Configuration> plan;
    TBdt_Plan broadcast;
    const bool verify = args.Has("--verify");
    if (verify && !withSite)
        return io.Usage(
            QStringLiteral("--verify needs --site PROJECTS, the plan to verify against"));
    if (withSite && !Load_Plan(args.Value("--site"), &plan, io, &broadcast)) return Exit_Unusable;
    // No range: the site's own subnets, each on the UDP port its routers use.
    if (targets.isEmpty() && !Site_Targets(plan, &targets, &problem))
        return io.Fail(Exit_Unusable, args.Value("--site"), problem);
    // The client sits on the port of the first target (the BACnet port, as a rule).
    const quint16 port = targets.first().Port;

    // The port here is only the one the client is opened on. Each target carries its own port, so
    // ranges on other ports are still asked there.
    const std::unique_ptr<Bacnet::TClient> client = Open_Client(args, io, port, timing);
    if (!client) return Exit_Unusable;
    client->Set_Parallel(Survey_Parallel_Devices);

    QElapsedTimer timer;
    timer.start();
    QList<Bacnet::TIdentity> devices;
    {
        TProgress_Line line(io, "survey");
        devices = client->Survey(targets, Bacnet::Identify_Depth::Full, line.Function());
    }
    // One instance from two places is a problem with or without a plan.
    QList<Bacnet::TFinding> findings =
        withSite ? Bacnet::Compare_Survey(plan, targets, devices, client->Send_Failures())
                 : Bacnet::Duplicate_Findings({}, devices);
    // The planned BBMDs' tables against the plan's.
    if (withSite) {
        // Uses the same client once the survey is over. The findings are added to the survey's
        // own, so they count in the summary and in the exit code.
        const QList<Bacnet::TBbmd_Check> checks = Bacnet::Check_Bbmds(*client, broadcast);
        Bacnet::Record_Bbmd_Checks(args.Value("--site"), checks, [&io](const QString &folder) {
            Tidy_Before_Writing(folder, io);
        });
        findings << Bacnet::Bbmd_Findings(checks);
    }
    // Each planned router that answered at its planned address and port, verified.
    QList<std::pair<QString, Bacnet::TVerify_Result>> verified;
    if (verify) {
        // Holds "address:port" texts, so a router that answers at its planned address but on
        // another port is not verified as planned.
        QSet<QString> answered;
        for (const Bacnet::TIdentity &id : std::as_const(devices))
            answered.insert(id.Address + u':' + QString::number(id.Port));
        for (const TSite_Configuration &c : std::as_const(plan)) {
            const QString address = Dotted_Address(c.Record.IP_Address);
            // A planned router that did not answer is passed over: there is nothing to read from
            // it, and Compare_Survey has already dealt with its absence.
            if (!c.Surveyed() ||
                !answered.contains(address + u':' + QString::number(c.Record.IP_Port)))
                continue;
            const QString folder = Join_Path(args.Value("--site"), c.Name);
            Tidy_Before_Writing(folder, io); // the verification goes into its history
            Bacnet::TVerify_Options options;
            options.Timing = timing;
            options.Address = Ipv4_Value(c.Record.IP_Address);
            options.Port = c.Record.IP_Port;
            // The router has answered moments ago, so the wait is derived from the request timing
            // rather than left at the default of the options.
            options.Wait_Seconds = Bacnet::Answering_Wait_Seconds(timing);
            options.Flashed_Address = Bacnet::Last_Flashed_Address(folder);
            const Bacnet::TVerify_Result result =
                Bacnet::Verify_Router(*client, Bacnet::Verify_Plan_From_Values(c.Values), options);
            Bacnet::Record_Update_Verified(folder, result);
            // Stored whatever the outcome, in plan order, for the output and for the exit code.
            verified.append({c.Name, result});
        }
    }

    if (json) {
        TJson deviceList = TJson::Array();
        for (const Bacnet::TIdentity &id : devices)
            deviceList.Append(Identity_Json(id));
        TJson object = Json_Document();
        // Empty when the site's own subnets were surveyed, as no range was typed. "port" is that
        // of the first target even if others differ, and "addresses" counts targets after
        // duplicates were dropped.
        object.Add("range", args.Paths.join(u' '))
            .Add("port", int(port))
            .Add("addresses", int(targets.size()))
            .Add("devices", deviceList)
            .Add("findings", Findings_Json(findings))
            .Add("not_sent", Refused_Sends_Json(*client));
        // The key depends on the option, not on the results: --verify with no router to verify
        // gives an empty array, and a run without it has no such key.
        if (verify) {
            TJson list = TJson::Array();
            for (const auto &[name, result] : std::as_const(verified))
                list.Append(Verify_Json(result, TJson::Object().Add("configuration", name)));
            object.Add("verifications", list);
        }
        object.Add("elapsed_ms", qint64(timer.elapsed()));
        io.Out << object.Text();
    } else {
        for (const Bacnet::TIdentity &id : devices)
            Print_Identity(io.Out, id);
        for (const Bacnet::TFinding &f : findings)
            io.Out << f.Rule << ": " << Escaped(f.Text) << '\n';
        // Builds one output line a router: the outcome first, then each difference and each unread
        // value after a semicolon. The line break is written only after both loops, so the line
        // can be searched as a whole.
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
        if (args.Has("--verbose"))
            for (const Bacnet::TSeen_Device &s : client->Others_Seen())
                io.Out << "also heard: device " << s.Instance << " at "
                       << Bacnet::Dotted_Address(s.Address) << " port " << s.Port
                       << (s.Route.Routed() ? QStringLiteral(" network %1 MAC %2")
                                                  .arg(s.Route.Network)
                                                  .arg(Bacnet::Mac_Text(s.Route.Mac))
                                            : QString())
                       << " (" << s.How << ", not asked)\n";
        const QString refused = Print_Refused_Sends(io, *client);
        int routersOnly = 0;
        // Routers without a Device object sit in the device list like the rest. With five entries
        // of which one is such a router, the summary says "5 devices answered (1 router without a
        // Device object)".
        for (const Bacnet::TIdentity &id : std::as_const(devices))
            routersOnly += id.Has_Device_Object ? 0 : 1;
        io.Out << Counted(targets.size(), "address", "addresses") << " asked, "
               << Counted(devices.size(), "device", "devices") << " answered";
        if (const int incomplete = Count_Incomplete(devices))
            io.Out << " (" << incomplete << " incompletely)";
        if (routersOnly)
            io.Out << " (" << Counted(routersOnly, "router", "routers")
                   << " without a Device object)";
        io.Out << Findings_Summary(findings, withSite);
        if (verify) {
            int asPlanned = 0;
            for (const auto &[name, result] : std::as_const(verified))
                asPlanned += result.Outcome == Bacnet::Verify_Outcome::As_Planned ? 1 : 0;
            io.Out << ", " << Counted(verified.size(), "verification", "verifications") << " ("
                   << asPlanned << " as planned)";
        }
        io.Out << refused << " in " << timer.elapsed() << " ms\n";
    }
    // The survey's own result comes first and each verification can only make it worse, so a
    // router found as planned does not hide a problem elsewhere.
    int exit = Survey_Exit(devices, findings);
    for (const auto &[name, result] : std::as_const(verified))
        exit = Worse_Exit(exit, Verify_Exit(result));
    return exit;
}

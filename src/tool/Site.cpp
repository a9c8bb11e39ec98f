// rk40913-tool site: the checks across all configurations of a site, its
// declaration, its next free numbers and its sheet.
#include "Commands.h"
#include "Printers.h"

#include "base/FileIO.h"
#include "history/History.h"
#include "site/Csv.h"

#include <QFileInfo>

#include <algorithm>

#include <optional>

// Runs the checks over a folder of configurations and the jobs built on them. Tool_Site settles
// the options before it reads a file, then takes one of two roads: a sheet import that returns on
// its own, or one survey whose report feeds the next free numbers, the BBMD tables, the sheet and
// the full report. An edit of the declaration comes before the survey, so that the report already
// follows it. The printing helpers work on finished results, as text or as one JSON object.
// Helpers that can fail say why through io and return false, which leaves the caller just the exit
// code.
const char Site_Help[] =
    "usage: rk40913-tool site PROJECTS [--json] [--reserved FILE] [--devices FILE]\n"
    "       [--join SUBNETS | --unjoin SUBNETS]\n"
    "       [--csv FILE [--separator SEP] [--force]]\n"
    "       | site PROJECTS --bdt [--json]\n"
    "       | site PROJECTS --import FILE [--dry-run] [--force] [--partial]\n"
    "       | site PROJECTS --next KIND [--from N] [--count N]\n"
    "\n"
    "Reads every configuration folder of PROJECTS as the configurator lists them\n"
    "and reports per configuration the range checks of the communication settings\n"
    "(\"OK\" or the first failing check's message) with its warnings, then every\n"
    "clash across configurations, one line each \"clash [RULE]: ...\", the site's\n"
    "warnings, \"warning [RULE]: ...\", its notes, \"note [RULE]: ...\", and a\n"
    "summary line that counts each of them. A configuration without ParGen.xml,\n"
    "whose ParGen.xml is not well-formed, or whose settings fail a range check is\n"
    "named with its state and left out of the checks across configurations; a\n"
    "configuration folder or ParGen.xml that cannot be read is an error (exit 2).\n"
    "\n"
    "Clashes (each makes the exit code 1):\n"
    "  device-instance     a device instance used twice (configurations, --devices\n"
    "                      and --reserved together)\n"
    "  device-name         a device name used twice (configurations and --devices)\n"
    "  device-name-empty   an empty or blank device name\n"
    "  mstp-network        an MS/TP network number used twice\n"
    "  ip-mstp-network     a number that is a BACnet/IP network and an MS/TP network\n"
    "  ip-network          one BACnet/IP network number on different IP segments\n"
    "                      that no join of the site declaration makes one\n"
    "  segment-network     one IP segment (subnet, mask, UDP port) with different\n"
    "                      BACnet/IP network numbers\n"
    "  joined-network      joined subnets (the join's UDP port) with different\n"
    "                      BACnet/IP network numbers\n"
    "  mask-mismatch       overlapping subnets under different masks\n"
    "  ip-address          an IP address used twice\n"
    "  ip-address-reserved an address in 0/8, 127/8, 224/4 or 240/4\n"
    "  ip-address-subnet   an address that is its subnet's network or broadcast\n"
    "                      address (check reports it too)\n"
    "  mask-zero           subnet mask 0.0.0.0\n"
    "  gateway-subnet      a gateway in use outside the device's subnet\n"
    "  gateway-address     a gateway in use that is its subnet's network or\n"
    "                      broadcast address\n"
    "  port-zero           UDP port 0\n"
    "  mstp-mac            a MAC address used twice on one MS/TP network\n"
    "  max-master          a Max Master below the highest master MAC on its trunk\n"
    "  devices-ip-network  --devices lines on a BACnet/IP network of the site\n"
    "  devices-no-router   --devices lines on an MS/TP network no router leads to\n"
    "  bbmd-outside        a bbmd line whose address is in none of its join's subnets\n"
    "  bbmd-port           a bbmd line on another UDP port than its join\n"
    "  bbmd-twice          two BBMDs for one joined subnet and port\n"
    "Warnings (never change the exit code): device-name-case (names differing only\n"
    "in letter case), bbmd-missing (a joined subnet whose BBMD the declaration does\n"
    "not name), join-port (a router on a joined subnet with another port than the\n"
    "join's: it forms a network of its own there; it takes the place of its\n"
    "port-not-47808), the trunk timing (below), mask-noncontiguous, gateway-self,\n"
    "port-privileged, image-stale (bin/bank.bin is not the image ParGen.xml builds\n"
    "today), mac-above-max-master, max-info-frames-1, parity-not-none,\n"
    "port-not-47808, baud-115200, device-name-cut (a name longer than the 15\n"
    "characters the image keeps).\n"
    "Notes: bbmd (per join and UDP port: its BACnet/IP network and its BBMDs).\n"
    "A configuration named in a clash is listed with its clashes, never as \"OK\".\n"
    "\n"
    "The site declaration PROJECTS/site.conf says which IP subnets form one\n"
    "BACnet/IP network through BBMDs, one line \"join SUBNET,SUBNET[,...] [port N]\"\n"
    "each (UDP port 47808 when none is given); the routers on them with that port\n"
    "share one BACnet/IP network number. Below a join, \"bbmd ADDRESS[:PORT]\n"
    "[directed]\" names the BBMD of one of its subnets (a router of the site or\n"
    "another device; the join's port when none is given; \"directed\": IP routers\n"
    "forward directed broadcasts to that subnet).\n"
    "--bdt             prints, per join and port, the Broadcast Distribution Table\n"
    "                  every BBMD of it must hold, in the order a BBMD's page or a\n"
    "                  Write-Broadcast-Distribution-Table takes it: one entry per\n"
    "                  BBMD of the network, its own included, by address, each\n"
    "                  with mask 255.255.255.255 (two-hop: the BBMD there\n"
    "                  broadcasts again) or, for a subnet marked directed, the\n"
    "                  subnet's mask (one-hop: sent to its directed broadcast\n"
    "                  address); then the BBMD findings. Exit 1 on a BBMD clash.\n"
    "                  survey --site reads each BBMD's live table against it.\n"
    "\n"
    "Trunk timing, per trunk the --devices list describes (the router and every\n"
    "device on its MS/TP network, each a master unless its role is slave or its MAC\n"
    "above 127, every master taken to use the router's Max Master, every device to\n"
    "send one frame a token): a bit is 1/baud s, an octet 10 bits, a Token and a\n"
    "Poll-For-Master 8 octets; a token pass is its frame and T_turnaround (40\n"
    "bits), the idle round one pass per master; every N_poll (50) tokens a master\n"
    "polls one unused address between itself and the next master (up to Max\n"
    "Master), each unanswered poll its frame, T_turnaround and T_usage_timeout (20\n"
    "ms); the loaded round adds every master's Max Info Frames of the longest\n"
    "frame (8 + 501 + 2 octets, and T_turnaround). Warnings with their figures:\n"
    "  mstp-baud           the token alone (idle round and polls) takes more than\n"
    "                      half a second: the least baud rate that does not\n"
    "  mstp-round          else, the loaded round exceeds 1 s (every device should\n"
    "                      get the token once a second)\n"
    "  max-master-high     Max Master more than 8 above the highest master\n"
    "  mstp-max-info-frames the router's Max Info Frames (2 or more) below the\n"
    "                      number of devices on its trunk\n"
    "  mstp-unit-loads     more than 32 RS-485 unit loads (a device without a\n"
    "                      figure, and the router, count 1)\n"
    "--join SUBNETS    adds the subnets (\"10.1.0.0/22,10.2.0.0/24\") to the\n"
    "                  declaration as one network (merged with a join that names\n"
    "                  one of them, its bbmd lines kept), then checks the site\n"
    "--unjoin SUBNETS  takes the subnets out of the declaration (a bbmd line of a\n"
    "                  subnet taken out stays as a comment), then checks\n"
    "--reserved FILE   device instances in use elsewhere, one a line, \"#\" comments\n"
    "--devices FILE    the devices on the MS/TP trunks, one a line as\n"
    "                  mstp_network,mac,instance[,name[,unit_loads[,role]]]\n"
    "                  (unit loads such as 1, 0.5 or 1/8, empty when not known;\n"
    "                  role master or slave), \"#\" comments; without it, the\n"
    "                  site's own list PROJECTS/devices.csv when there is one\n"
    "--csv FILE        also writes the sheet: a header (Name and the 23 keys) and one\n"
    "                  row per configuration with a well-formed ParGen.xml, the baud\n"
    "                  rate in bit/s and the parity by name (NONE, ODD, EVEN); text\n"
    "                  that a spreadsheet would take for a formula, a number, a date,\n"
    "                  a time or a percentage gets a leading \"'\". FILE is replaced\n"
    "                  only when it is such a sheet already, another file only with\n"
    "                  --force, never a folder or a configuration's own file\n"
    "--separator SEP   \",\" (default) or \";\" between the sheet's fields\n"
    "--import FILE     creates or updates configurations from such a sheet (comma or\n"
    "                  semicolon, any subset of the key columns with Name, other\n"
    "                  columns not read, old list positions for baud and parity\n"
    "                  accepted) through the dialog's checks and writer; device names\n"
    "                  are stored in lower case and cut to 15 characters, a name\n"
    "                  outside Latin-1 is refused; blanks around a cell not marked\n"
    "                  with \"'\" are taken off. A sheet with a refused row, or whose\n"
    "                  result has a new clash with a configuration it creates or\n"
    "                  changes, writes nothing\n"
    "--force           with --import: writes a sheet with new clashes all the same;\n"
    "                  with --csv: replaces a file that is not a sheet\n"
    "--partial         with --import: writes the rows that pass when others are\n"
    "                  refused\n"
    "--dry-run         with --import: prints each value that would change (old ->\n"
    "                  new, as the sheet shows it), what only a spreadsheet would have\n"
    "                  changed, and every clash the sheet would create, and writes\n"
    "                  nothing\n"
    "--next KIND       prints the next free device instance (instance) or network\n"
    "                  number (mstp-network, ip-network) above the highest the\n"
    "                  configurations use, never one in use by another kind,\n"
    "                  --devices or --reserved; --from N starts at N instead;\n"
    "                  --count N prints N of them\n"
    "--json            prints one JSON object instead of the lines (docs/tool.md)\n"
    "\n"
    "Exit codes: 0 every configuration passes and nothing clashes, or every row was\n"
    "(or would be) imported without a clash; 1 a check fails, a ParGen.xml is not\n"
    "well-formed, something clashes, or a row was refused; 2 usage error, or a\n"
    "folder or file that cannot be read or written.\n";

namespace {

// Gives the word for an outcome. The text lines and the JSON rows both take it from here, so a
// changed word changes in both and may break readers of either.
QString Outcome_Text(TSheet_Row_Result::Outcome outcome) {
    switch (outcome) {
    case TSheet_Row_Result::Outcome::Created:
        return QStringLiteral("created");
    case TSheet_Row_Result::Outcome::Updated:
        return QStringLiteral("updated");
    case TSheet_Row_Result::Outcome::Unchanged:
        return QStringLiteral("unchanged");
    case TSheet_Row_Result::Outcome::Refused:
        return QStringLiteral("refused");
    }
    // The switch has no default, so a compiler that checks enum switches can point out an outcome
    // added later. A value without a case ends here with an empty text.
    return {};
}

// Writes one line per finding, with kind as its first words: "clash", "site clash", "warning" or
// "note". A device instance used twice comes out as "clash [device-instance]: ..." and the text.
// An empty list prints nothing, so callers need no test of their own.
void Print_Clashes(TTool_IO &io, const QList<TSite_Clash> &clashes, const char *kind) {
    for (const TSite_Clash &clash : clashes) {
        io.Out << kind << " [" << clash.Rule << "]: " << Escaped(clash.Text);
        // Existing tells a clash that the import found already there from one the sheet brings;
        // without the mark both would read as the sheet's doing.
        if (clash.Existing) io.Out << " (there before the sheet)";
        io.Out << '\n';
    }
}

// Builds the JSON object of one sheet row, with its changes as a list of key, old and new. The
// values go in as they are, without the Escaped that the text lines put them through.
TJson Import_Row_Json(const TSheet_Row_Result &row) {
    TJson changes = TJson::Array();
    for (const TSheet_Change &change : row.Changes)
        changes.Append(
            TJson::Object().Add("key", change.Key).Add("old", change.Old).Add("new", change.New));
    return TJson::Object()
        .Add("line", row.Line)
        .Add("name", row.Name)
        .Add("outcome", Outcome_Text(row.Result))
        .Add("message", TJson::Text_Or_Null(row.Message))
        .Add("changes", changes)
        .Add("notes", Strings_Json(row.Notes))
        .Add("spreadsheet", Strings_Json(row.Spreadsheet));
}

// Prints the whole import as one JSON object. Unlike the text form, it gives site_clashes for a
// real import as well as for a dry run, and does not take out those that clashes lists too; a
// reader who adds up the two lists counts such a clash twice.
void Print_Import_Json(TTool_IO &io, const QString &projects, const TSheet_Import_Options &options,
                       const TSheet_Import &result) {
    TJson rows = TJson::Array();
    for (const TSheet_Row_Result &row : result.Rows)
        rows.Append(Import_Row_Json(row));
    TJson clashes = TJson::Array();
    // The "existing" field is added to these clashes alone; the entries of site_clashes come from
    // Clashes_Json without it being added here.
    for (const TSite_Clash &clash : result.Clashes)
        clashes.Append(Clash_Json(clash).Add("existing", clash.Existing));
    io.Out << Json_Document()
                  .Add("projects", projects)
                  .Add("dry_run", options.Dry_Run)
                  .Add("written", result.Written)
                  .Add("rows", rows)
                  .Add("clashes", clashes)
                  .Add("refused", result.Refused())
                  .Add("new_clashes", result.New_Clashes())
                  .Add("notes", Strings_Json(result.Notes))
                  .Add("site_clashes", Clashes_Json(result.Site_Clashes))
                  .Text();
}

void Print_Import_Text(TTool_IO &io, const TSheet_Import &result, bool dryRun) {
    // Held back (a new clash, a refused row): a row says what it would have been,
    // never "created" or "updated" as if it were.
    const bool heldBack = !dryRun && !result.Written;
    for (const TSheet_Row_Result &row : result.Rows) {
        const bool writes = row.Result == TSheet_Row_Result::Outcome::Created ||
                            row.Result == TSheet_Row_Result::Outcome::Updated;
        io.Out << "line " << row.Line << ": \"" << Escaped(row.Name)
               << "\": " << (heldBack && writes ? QStringLiteral("would be ") : QString())
               << Outcome_Text(row.Result);
        if (row.Result == TSheet_Row_Result::Outcome::Refused)
            io.Out << ": " << Escaped(row.Message);
        io.Out << '\n';
        // The changes are listed whatever the outcome, one line each as "  key: old -> new". An
        // unchanged row with an empty list adds no lines.
        for (const TSheet_Change &change : row.Changes)
            io.Out << "  " << change.Key << ": " << Escaped(change.Old) << " -> "
                   << Escaped(change.New) << '\n';
        for (const QString &note : row.Notes)
            io.Out << "  note: " << Escaped(note) << '\n';
        for (const QString &flag : row.Spreadsheet)
            io.Out << "  spreadsheet: " << Escaped(flag) << '\n';
    }
    Print_Clashes(io, result.Clashes, "clash");
    // A dry run shows the whole site as it will be, the clashes no row touches too.
    if (dryRun) {
        // The site's clashes less those just printed, so that none appears under both headings.
        // Two count as the same when rule and value agree; the text is not compared. If the
        // sheet's list has device-instance 1201 and the site's has that one and mstp-network 5,
        // only the second is printed as "site clash".
        QList<TSite_Clash> others;
        for (const TSite_Clash &c : result.Site_Clashes)
            if (std::none_of(
                    result.Clashes.cbegin(), result.Clashes.cend(),
                    [&c](const TSite_Clash &t) { return t.Rule == c.Rule && t.Value == c.Value; }))
                others << c;
        Print_Clashes(io, others, "site clash");
        // This counts the whole site list, not just the lines above it: in a case with one clash
        // printed as "clash" and one more as "site clash", both from the site's list, it says 2
        // clashes.
        io.Out << "the site after the import: " << result.Site_Clashes.size()
               << (result.Site_Clashes.size() == 1 ? " clash" : " clashes") << '\n';
    }
}

// What was written, and why not, on stderr.
void Import_Notes(TTool_IO &io, const QString &csvPath, const TSheet_Import_Options &options,
                  const TSheet_Import &result) {
    for (const QString &note : result.Notes)
        io.Note(csvPath, note);
    const int refused = result.Refused();
    const int fresh = result.New_Clashes();
    // What is not new was there before: 5 clashes of which 2 are new leave 3. The cast brings the
    // list's size to the int that the counts use.
    const int existing = int(result.Clashes.size()) - fresh;
    // A write that failed after others were made is told in the notes above,
    // row by row: "nothing" is said only when it is true.
    const QString nothing = options.Dry_Run ? QStringLiteral("the import would write nothing")
                            : result.Written
                                ? QStringLiteral("only the rows listed as written were written")
                                : QStringLiteral("nothing was written");
    // With --partial the refused rows need no note here, since holding back the others is what the
    // note explains. The rows themselves were printed with their messages by the text or JSON
    // output.
    if (refused > 0 && !options.Partial)
        io.Note(csvPath, QStringLiteral("%1 row(s) refused: %2 (--partial writes the other rows)")
                             .arg(refused)
                             .arg(nothing));
    // New clashes without --force get the note that says what became of the sheet. With --force,
    // or when all the clashes are old ones, the branch below gives the two counts without a
    // verdict.
    if (fresh > 0 && !options.Force)
        io.Note(csvPath, QStringLiteral("the sheet would add %1 new clash(es) beside %2 already "
                                        "there: %3 (--force writes it all the same)")
                             .arg(fresh)
                             .arg(existing)
                             .arg(nothing));
    else if (!result.Clashes.isEmpty())
        io.Note(
            csvPath,
            QStringLiteral("%1 new clash(es) beside %2 already there").arg(fresh).arg(existing));
    // Comes last and stands alone, so a dry run without refusals or clashes says it too.
    if (options.Dry_Run) io.Note(csvPath, QStringLiteral("dry run: nothing was written"));
}

// Runs an import from reading the sheet to the exit code. Import_Site_Sheet gets the options
// whole, among them the reserved instances and devices that Tool_Site read into Extras. Results
// are printed first, then the notes that explain them.
int Site_Import(const TTool_Args &args, TTool_IO &io, const TSheet_Import_Options &options) {
    const QString &projects = args.Paths.first();
    const QString csvPath = args.Value("--import");
    QByteArray bytes;
    QString error;
    // The sheet is read in full before the import starts, so a file that cannot be read ends with
    // exit 2 and no configuration touched.
    if (!Read_Input(csvPath, &bytes, &error)) return io.Fail(Exit_Unusable, csvPath, error);
    TSheet_Import result;
    // False means that the sheet as a whole could not be used, which is exit 2. Refused rows and
    // clashes are not failures in this sense: they come back inside result and are printed.
    if (!Import_Site_Sheet(bytes, projects, options, &result, &error))
        return io.Fail(Exit_Unusable, csvPath, error + QStringLiteral("; nothing was written"));
    if (args.Has("--json"))
        Print_Import_Json(io, projects, options, result);
    else
        Print_Import_Text(io, result, options.Dry_Run);
    Import_Notes(io, csvPath, options, result);
    // A refused row or a clash gives exit 1, even when --partial or --force had the sheet written,
    // and even when the clash was there before. No refused rows and one old clash is still 1; a
    // script that needs to tell these apart must read the JSON.
    return result.Refused() || !result.Clashes.isEmpty() ? Exit_Negative : Exit_Ok;
}

// What --next asks for, read from its options before anything else.
struct TNext_Ask {
    TSite_Next Kind = TSite_Next::Instance;
    // Empty when --from was not given. It cannot be a plain number with 0 for "none", because
    // --from 0 is accepted as a real start.
    std::optional<quint32> From;
    int Count = 1;
};

// Why --next, --from or --count cannot be used, or empty.
QString Parse_Next(const TTool_Args &args, TNext_Ask *ask) {
    // Parse_Next fills ask as it goes, so after a returned message ask may hold part of the
    // request and must not be used. The kind has to be settled first, because the limit for --from
    // depends on it.
    const QString what = args.Value("--next");
    if (what == QLatin1String("instance"))
        ask->Kind = TSite_Next::Instance;
    else if (what == QLatin1String("mstp-network"))
        ask->Kind = TSite_Next::MSTP_Network;
    else if (what == QLatin1String("ip-network"))
        ask->Kind = TSite_Next::IP_Network;
    else
        return QStringLiteral("--next takes instance, mstp-network or ip-network");
    if (args.Given("--from")) {
        bool ok = false;
        // toUInt clears ok for text that is no number, for a negative one and for one too large
        // for the type, so these get the same message as a number above the limit.
        const uint value = args.Value("--from").toUInt(&ok);
        // The limit follows the kind: --from 70000 passes for instance but is refused for
        // mstp-network, where 65534 is the last number taken. The message below names the limit
        // that applies.
        const uint last = ask->Kind == TSite_Next::Instance ? 4194302 : 65534;
        if (!ok || value > last)
            return QStringLiteral("--from takes a number from 0 to %1").arg(last);
        ask->From = value;
    }
    if (args.Given("--count")) {
        bool ok = false;
        // toInt gives 0 and clears ok when the text is no number. Negative text does parse here,
        // and the test for less than 1 is what refuses it. The value lands in ask before the test,
        // which is harmless as long as callers stop on a message.
        ask->Count = args.Value("--count").toInt(&ok);
        if (!ok || ask->Count < 1 || ask->Count > 65534)
            return QStringLiteral("--count takes a number from 1 to 65534");
    }
    return {};
}

// Prints the numbers found, one a line or as a JSON list. They come from the surveyed
// configurations and the extras together, so extras must be the ones the survey was made with.
int Site_Next(const TTool_Args &args, TTool_IO &io, const TNext_Ask &ask,
              const TSite_Report &report, const TSite_Extras &extras) {
    const QList<quint32> values =
        Site_Next_Free(report.Configurations, extras, ask.Kind, ask.Count, ask.From);
    if (args.Has("--json")) {
        TJson list = TJson::Array();
        for (quint32 v : values)
            list.Append(v);
        // "from" gets an empty TJson() when --from was not given, which keeps that apart from a
        // start at 0. The cast to qint64 holds any quint32 without loss.
        io.Out << Json_Document()
                      .Add("projects", args.Paths.first())
                      .Add("next", args.Value("--next"))
                      .Add("values", list)
                      .Add("from", ask.From ? TJson(qint64(*ask.From)) : TJson())
                      .Text();
    } else {
        for (quint32 v : values)
            io.Out << v << '\n';
    }
    // Checked after the printing, so a short answer is still given: with --count 5 and two numbers
    // found, both are printed, then the message says that only 2 are left and the exit code is 1.
    if (values.size() < ask.Count)
        return io.Fail(Exit_Negative, args.Paths.first(),
                       QStringLiteral("only %1 free values left from where the numbering goes on")
                           .arg(values.size()));
    return Exit_Ok;
}

// Why the options do not go together, or empty.
QString Site_Option_Problem(const TTool_Args &args) {
    // Given is asked for options that carry a value and Has for plain switches. The checks below
    // run in order and the first that fails is the one reported, so the user sees one problem at a
    // time.
    const bool importing = args.Given("--import");
    const bool next = args.Given("--next");
    const bool csv = args.Given("--csv");
    // Both edits of the declaration count as one here; that they also exclude one another is
    // checked further down.
    const bool declaring = args.Given("--join") || args.Given("--unjoin");
    if (importing && (csv || next || declaring))
        return QStringLiteral("--import takes no --csv, --next, --join or --unjoin");
    // The import is not named again, because the check above has already turned away --import with
    // --next. Moving these checks about means looking at what each leaves to the one before it.
    if (next && (csv || declaring))
        return QStringLiteral("--next takes no --csv, --join or --unjoin");
    if (args.Has("--bdt") && (importing || next || csv || declaring))
        return QStringLiteral("--bdt takes no --import, --next, --csv, --join or --unjoin");
    if (args.Given("--join") && args.Given("--unjoin"))
        return QStringLiteral("--join and --unjoin go one at a time");
    if (!importing && (args.Has("--dry-run") || args.Has("--partial")))
        return QStringLiteral("--dry-run and --partial go with --import");
    // --force serves two jobs, the import and the replacing of a file by --csv, and is refused
    // where it would have no effect.
    if (args.Has("--force") && !importing && !csv)
        return QStringLiteral("--force goes with --import or --csv");
    if ((args.Given("--count") || args.Given("--from")) && !next)
        return QStringLiteral("--count and --from go with --next");
    if (args.Given("--separator") && !csv) return QStringLiteral("--separator goes with --csv");
    // The value is judged only when the option was given, so leaving it out is no error. An empty
    // separator that was given is refused, which lets Write_Sheet read an empty value as "not
    // given".
    const QString separator = args.Value("--separator");
    if (args.Given("--separator") && separator != QLatin1String(",") &&
        separator != QLatin1String(";"))
        return QStringLiteral("--separator takes \",\" or \";\"");
    return {};
}

// --join or --unjoin: the declaration rewritten in one step; false after saying why.
bool Edit_Declaration(const TTool_Args &args, TTool_IO &io) {
    const QString &projects = args.Paths.first();
    // Site_Option_Problem has refused the two options together and Tool_Site calls this only when
    // one was given, so no --join means --unjoin.
    const bool join = args.Given("--join");
    const QString list = args.Value(join ? "--join" : "--unjoin");
    const QString path = projects + u'/' + QLatin1String(Site_Declaration_Name);
    QList<TSite_Subnet> subnets;
    QString error;
    // The list is parsed before any file is opened. A bad one is a mistake on the command line and
    // gets the usage message, while the failures further down are told as failures of the folder
    // or the declaration.
    if (!Parse_Subnet_List(list, &subnets, &error)) {
        io.Usage(QStringLiteral("%1 %2").arg(
            join ? QStringLiteral("--join") : QStringLiteral("--unjoin"), Escaped(error)));
        return false;
    }
    // Tested before the declaration is read, so that a wrong PROJECTS is reported as a missing
    // folder and not as trouble with the declaration inside it.
    if (!QFileInfo(projects).isDir()) {
        io.Fail(Exit_Unusable, projects, QStringLiteral("no such folder"));
        return false;
    }
    QByteArray current, updated;
    if (!Read_Site_Declaration_File(projects, &current, &error)) {
        io.Fail(Exit_Unusable, path, error);
        return false;
    }
    QList<TSite_Join> joins;
    // The parse is there as a check: its joins are not used, but a declaration that does not parse
    // stops here instead of being edited. The edit itself works on the bytes just read and puts
    // its result in updated, so current stays as it was.
    if (!Parse_Site_Declaration(current, &joins, &error) ||
        !(join ? Join_In_Declaration(current, subnets, &updated, &error)
               : Unjoin_In_Declaration(current, subnets, &updated, &error))) {
        io.Fail(Exit_Unusable, path, error + QStringLiteral("; nothing was written"));
        return false;
    }
    // This is the one write of the edit. The returns above come before it and leave the
    // declaration as it was; once it succeeds the change stays, even if the survey that follows
    // fails.
    if (!Write_File_Atomic(path, updated, &error)) {
        io.Fail(Exit_Unusable, path, QStringLiteral("cannot write: %1").arg(error));
        return false;
    }
    QStringList texts;
    // The note names the subnets as they were parsed, through Text(), and not as they were typed.
    for (const TSite_Subnet &subnet : subnets)
        texts << subnet.Text();
    io.Note(path, join
                      ? QStringLiteral("joined %1 into one BACnet/IP network").arg(texts.join(u','))
                      : QStringLiteral("took %1 out of their joins").arg(texts.join(u',')));
    return true;
}

// --csv: the sheet, where it may go; false after saying why not.
bool Write_Sheet(const TTool_Args &args, TTool_IO &io, const TSite_Report &report) {
    const QString path = args.Value("--csv");
    const QString separator = args.Value("--separator");
    // The target is judged before the sheet is built or written, with the projects folder at hand
    // so that the answer can depend on where the path lies. An empty answer means that the file
    // may be written.
    if (const QString problem = Sheet_Target_Problem(path, args.Paths.first(), args.Has("--force"));
        !problem.isEmpty()) {
        io.Fail(Exit_Unusable, path, problem);
        return false;
    }
    // An empty value means that --separator was not given, and a comma is used. Otherwise the
    // option check has made sure that the text is exactly one character, so front() takes all of
    // it.
    const QChar sep = separator.isEmpty() ? QChar(u',') : separator.front();
    QString error;
    if (!Write_File_Atomic(path, Site_Sheet(report.Configurations, sep), &error)) {
        io.Fail(Exit_Unusable, path, QStringLiteral("cannot write: %1").arg(error));
        return false;
    }
    // Said once the sheet is written: a configuration without values has no row, and without this
    // note its absence could pass for its not existing. The message in brackets is the state the
    // survey gave it. It does not make the write a failure.
    for (const TSite_Configuration &c : report.Configurations)
        if (!c.Has_Values())
            io.Note(c.Name, QStringLiteral("no row in %1 (%2)").arg(path, c.Message));
    return true;
}

// Builds the summary as numbers. "ok" leaves out the configurations in a clash, although their own
// checks pass: 39 with status OK, of which 1 clashes, give ok 38 and in_clash 1. Summary_Text
// reckons the same way, and the two must be changed together.
TJson Summary_Json(const TSite_Report &report) {
    using Status = TSite_Configuration::Status;
    return TJson::Object()
        .Add("configurations", int(report.Configurations.size()))
        .Add("ok", report.Count(Status::OK) - report.In_Clash())
        .Add("in_clash", report.In_Clash())
        .Add("check_failed", report.Count(Status::Check_Failed))
        .Add("no_settings", report.Count(Status::No_Settings))
        .Add("unreadable", report.Count(Status::Unreadable))
        .Add("cannot_read", report.Count(Status::Cannot_Read))
        .Add("clashes", int(report.Clashes.size()))
        .Add("site_warnings", int(report.Warnings.size()))
        .Add("configuration_warnings", report.Configuration_Warnings())
        .Add("notes", int(report.Notes.size()));
}

// "40 configurations (38 ok, ...); clashes: 2; warnings: 3 (...); notes: 1".
QString Summary_Text(const TSite_Report &report) {
    using Status = TSite_Configuration::Status;
    // The count of "ok" is always shown, even as 0; the other states join the list only when there
    // is something to count, which keeps the line short for a site in order.
    QStringList states{QStringLiteral("%1 ok").arg(report.Count(Status::OK) - report.In_Clash())};
    if (const int n = report.In_Clash(); n > 0) states << QStringLiteral("%1 in a clash").arg(n);
    // The order of this table is the order of the words in the line. A new status needs an entry
    // here and in Summary_Json, or its configurations count in the total without being accounted
    // for.
    const std::pair<Status, const char *> others[] = {
        {Status::Check_Failed, "failing a check"},
        {Status::No_Settings, "without ParGen.xml"},
        {Status::Unreadable, "with a ParGen.xml that is not well-formed"},
        {Status::Cannot_Read, "that cannot be read"}};
    for (const auto &[status, words] : others)
        if (const int n = report.Count(status); n > 0)
            states << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(words));
    const int site = int(report.Warnings.size());
    const int own = report.Configuration_Warnings();
    // The total of warnings is put together from its two parts: 2 across configurations and 1 of a
    // single one read "warnings: 3 (2 across configurations, 1 of single configurations)". The
    // arguments fill %1 to %7 in turn, so their order must follow the numbers.
    return QStringLiteral("%1 configurations (%2); clashes: %3; warnings: %4 (%5 across "
                          "configurations, %6 of single configurations); notes: %7")
        .arg(report.Configurations.size())
        .arg(states.join(QStringLiteral(", ")))
        .arg(report.Clashes.size())
        .arg(site + own)
        .arg(site)
        .arg(own)
        .arg(report.Notes.size());
}

// Prints the full report as one JSON object. All configurations are listed, also those left out of
// the checks across the site, with their status and message to tell why.
void Print_Site_Json(TTool_IO &io, const QString &projects, const TSite_Report &report) {
    TJson configurations = TJson::Array();
    for (const TSite_Configuration &c : report.Configurations) {
        TJson warnings = TJson::Array();
        for (const TBin_Warning &w : c.Warnings)
            warnings.Append(TJson::Object().Add("rule", w.Rule).Add("text", w.Text));
        // "entry" and "device" get an empty TJson() where there is no failing entry or no values,
        // so the keys are present for every configuration. The record is read only after
        // Has_Values() says that it holds something. The clashes are looked up by the
        // configuration's name and listed by rule; their texts are in the site's list below.
        configurations.Append(
            TJson::Object()
                .Add("name", c.Name)
                .Add("status", Status_Text(c.State))
                .Add("message", c.Message)
                .Add("entry", c.Failing_Entry ? TJson(int(*c.Failing_Entry)) : TJson())
                .Add("device", c.Has_Values() ? Record_Json(c.Record, true) : TJson())
                .Add("warnings", warnings)
                .Add("clashes", Strings_Json(report.Clash_Rules(c.Name)))
                .Add("last_update", Last_Update_Json(c)));
    }
    TJson trunks = TJson::Array();
    for (const TSite_Trunk &t : report.Trunks) {
        // A reference into the trunk's estimate, which lives in report and so outlasts the loop
        // body. The fields ending in _s below are taken from those ending in _S without
        // conversion.
        const Mstp::TRound &r = t.Estimate.Round;
        trunks.Append(TJson::Object()
                          .Add("network", qint64(t.Plan.Network))
                          .Add("router", t.Plan.Router)
                          .Add("baud", t.Plan.Baud)
                          .Add("masters", r.Masters)
                          .Add("slaves", r.Slaves)
                          .Add("idle_round_s", r.Idle_S)
                          .Add("poll_round_s", r.Poll_Round_S)
                          .Add("loaded_round_s", r.Loaded_S)
                          .Add("sweep_s", r.Sweep_S)
                          .Add("unit_loads", t.Estimate.Unit_Loads)
                          .Add("baud_needed",
                               t.Estimate.Baud_Needed ? TJson(*t.Estimate.Baud_Needed) : TJson()));
    }
    // "clean" is the same Clean() that Tool_Site turns into exit 0 or 1. A configuration that
    // cannot be read makes the exit code 2 whatever "clean" says.
    io.Out << Json_Document()
                  .Add("projects", projects)
                  .Add("configurations", configurations)
                  .Add("trunks", trunks)
                  .Add("clashes", Clashes_Json(report.Clashes))
                  .Add("warnings", Clashes_Json(report.Warnings))
                  .Add("clean", report.Clean())
                  .Add("notes", Clashes_Json(report.Notes))
                  .Add("summary", Summary_Json(report))
                  .Text();
}

// --bdt: per BACnet/IP network joined by BBMDs, each BBMD's table in the order
// a Write-Broadcast-Distribution-Table takes it, then the faults of the BBMDs.
bool Is_Bdt_Rule(const QString &rule) {
    // The prefix takes in bbmd-outside, bbmd-port, bbmd-twice and bbmd-missing, and any rule added
    // later under that prefix. join-port has to be named because the prefix does not match it;
    // joined-network is not taken in.
    return rule.startsWith(QLatin1String("bbmd")) || rule == QLatin1String("join-port");
}

// Picks the findings that concern BBMDs and keeps their order. The printers and the exit code of
// --bdt both go through here, so what is shown as a clash is also what makes the exit code 1.
QList<TSite_Clash> Bdt_Findings(const QList<TSite_Clash> &findings) {
    QList<TSite_Clash> out;
    for (const TSite_Clash &c : findings)
        if (Is_Bdt_Rule(c.Rule)) out << c;
    return out;
}

QString Bbmd_Name(const TBdt_Bbmd &b) {
    return QStringLiteral("%1:%2").arg(Dotted_Address(b.Address)).arg(b.Port);
}

// Prints the tables to be entered by hand, network by network, then the BBMD clashes and warnings.
// The report's notes and its other findings are not shown in this mode.
void Print_Bdt_Text(TTool_IO &io, const TSite_Report &report) {
    for (const TBdt_Network &n : report.Broadcast.Networks) {
        QStringList subnets, numbers;
        for (const TSite_Subnet &s : n.Subnets)
            subnets << s.Text();
        for (quint32 number : n.Networks)
            numbers << QString::number(number);
        // A join can have no network number, when no router of the site is on it, or more than
        // one, when its routers disagree. The first case is put in words, so that the line does
        // not show a blank; in the second the numbers are listed with commas between them.
        io.Out << "BACnet/IP network "
               << (numbers.isEmpty() ? QStringLiteral("(no router of the site)")
                                     : numbers.join(QStringLiteral(", ")))
               << ", UDP port " << n.Port << ": " << subnets.join(QStringLiteral(", ")) << " (line "
               << n.Join_Line << " of " << Site_Declaration_Name << ")\n";
        // A network without BBMDs keeps its heading and gets this line. The loop below then prints
        // nothing, so its table is not shown.
        if (n.Bbmds.isEmpty()) io.Out << "  no BBMD named\n";
        for (const TBdt_Bbmd &b : n.Bbmds) {
            // An empty Configuration marks a BBMD whose address is no router of the site, such as
            // another device named in the declaration.
            io.Out << "  BBMD " << Bbmd_Name(b) << " on " << b.Subnet.Text() << " ("
                   << (b.Configuration.isEmpty()
                           ? QStringLiteral("not a router of the site")
                           : QStringLiteral("router ") + Escaped(b.Configuration))
                   << "):\n";
            // The same table of the network is printed under each of its BBMDs, the BBMD's own
            // entry included, because they must all hold the same one. Rows are numbered from 1
            // for the reader: index 0 is printed as 1.
            for (int i = 0; i < n.Table.size(); ++i)
                io.Out << "    " << (i + 1) << "  "
                       << QStringLiteral("%1:%2")
                              .arg(Dotted_Address(n.Table.at(i).Address))
                              .arg(n.Table.at(i).Port)
                       << "  " << Dotted_Address(n.Table.at(i).Mask) << '\n';
        }
    }
    // Without this line a site that declares no join would print no table and give no reason.
    if (report.Broadcast.Networks.isEmpty())
        io.Out << "no join in " << Site_Declaration_Name << ": no BBMD is needed\n";
    Print_Clashes(io, Bdt_Findings(report.Clashes), "clash");
    Print_Clashes(io, Bdt_Findings(report.Warnings), "warning");
}

void Print_Bdt_Json(TTool_IO &io, const QString &projects, const TSite_Report &report) {
    // Turns a table into a JSON list, with addresses and masks as dotted text. It keeps the order
    // of the entries, which is part of what a table means here.
    auto entries = [](const QList<TBdt_Entry> &table) {
        TJson list = TJson::Array();
        for (const TBdt_Entry &e : table)
            list.Append(TJson::Object()
                            .Add("address", Dotted_Address(e.Address))
                            .Add("port", int(e.Port))
                            .Add("mask", Dotted_Address(e.Mask)));
        return list;
    };
    TJson networks = TJson::Array();
    for (const TBdt_Network &n : report.Broadcast.Networks) {
        TJson subnets = TJson::Array(), numbers = TJson::Array(), routers = TJson::Array(),
              bbmds = TJson::Array();
        for (const TSite_Subnet &s : n.Subnets)
            subnets.Append(s.Text());
        for (quint32 number : n.Networks)
            numbers.Append(qint64(number));
        for (const QString &r : n.Routers)
            routers.Append(r);
        // Each BBMD carries the whole table of its network, so a reader can configure one device
        // from its object alone. A network without BBMDs has an empty list and so shows no table,
        // as in the text form.
        for (const TBdt_Bbmd &b : n.Bbmds)
            bbmds.Append(TJson::Object()
                             .Add("address", Dotted_Address(b.Address))
                             .Add("port", int(b.Port))
                             .Add("subnet", b.Subnet.Text())
                             .Add("directed", b.Directed)
                             .Add("line", b.Line)
                             .Add("configuration", TJson::Text_Or_Null(b.Configuration))
                             .Add("table", entries(n.Table)));
        networks.Append(TJson::Object()
                            .Add("line", n.Join_Line)
                            .Add("port", int(n.Port))
                            .Add("subnets", subnets)
                            .Add("networks", numbers)
                            .Add("routers", routers)
                            .Add("bbmds", bbmds));
    }
    // The findings are filtered as in the text form. The clashes listed here are the ones that
    // decide the exit code; the warnings do not.
    io.Out << Json_Document()
                  .Add("projects", projects)
                  .Add("networks", networks)
                  .Add("clashes", Clashes_Json(Bdt_Findings(report.Clashes)))
                  .Add("warnings", Clashes_Json(Bdt_Findings(report.Warnings)))
                  .Text();
}

// Prints the configurations first, then the trunks, then the findings, and the summary as the last
// line.
void Print_Site_Text(TTool_IO &io, const TSite_Report &report) {
    for (const TSite_Configuration &c : report.Configurations) {
        // When a configuration takes part in a clash, this takes the place of its message, which
        // would otherwise read "OK" although the site does not work as a whole. Two rules come out
        // as "its checks pass, but it clashes (device-instance, mstp-mac)".
        const QStringList rules = report.Clash_Rules(c.Name);
        io.Out << Escaped(c.Name) << ": "
               << (rules.isEmpty() ? Escaped(c.Message)
                                   : QStringLiteral("its checks pass, but it clashes (%1)")
                                         .arg(rules.join(QStringLiteral(", "))));
        // Tells the reader that a silence about clashes means nothing for this configuration,
        // since it was not compared with the others.
        if (!c.Surveyed()) io.Out << " (left out of the checks across configurations)";
        io.Out << '\n';
        for (const TBin_Warning &w : c.Warnings)
            io.Out << "  warning [" << w.Rule << "]: " << Escaped(w.Text) << '\n';
        // A configuration that could not be read gets no line about its last update; its message
        // already says what is wrong.
        if (c.State != TSite_Configuration::Status::Cannot_Read)
            io.Out << "  last update: " << Escaped(Last_Update_Text(c)) << '\n';
    }
    for (const TSite_Trunk &t : report.Trunks)
        io.Out << "trunk " << t.Plan.Network << " of " << Escaped(t.Plan.Router) << ": "
               << Estimate_Text(t.Estimate, t.Plan.Baud) << '\n';
    // The three lists have the same type and differ by the word in front. Clashes come first
    // because they are the ones that count for the exit code.
    Print_Clashes(io, report.Clashes, "clash");
    Print_Clashes(io, report.Warnings, "warning");
    Print_Clashes(io, report.Notes, "note");
    io.Out << "summary: " << Summary_Text(report) << '\n';
}

} // namespace

int Tool_Site(const TTool_Args &args, TTool_IO &io) {
    const QString &projects = args.Paths.first();
    // Comes before any reading or writing, so a wrong mix of options leaves the site and its
    // declaration untouched.
    if (const QString problem = Site_Option_Problem(args); !problem.isEmpty())
        return io.Usage(problem);
    TNext_Ask ask;
    // The request is read here although it is used only after the survey: a mistyped kind or
    // number should not cost the reading of a whole site first. Without --next, ask keeps its
    // defaults and is not looked at.
    if (args.Given("--next"))
        if (const QString problem = Parse_Next(args, &ask); !problem.isEmpty())
            return io.Usage(problem);
    TSite_Extras extras;
    // Read for every mode, the import included, since its clashes are also reckoned against
    // reserved instances and devices. Read_Extras is handed io, so this line returns the exit code
    // without a message of its own.
    if (!Read_Extras(args, io, projects, &extras)) return Exit_Unusable;
    // The import leaves before the survey below, so no other mode's output is mixed with it. The
    // options are copied into its own structure because Site_Import passes them on as one.
    if (args.Given("--import")) {
        TSheet_Import_Options options;
        options.Dry_Run = args.Has("--dry-run");
        options.Force = args.Has("--force");
        options.Partial = args.Has("--partial");
        options.Extras = extras;
        return Site_Import(args, io, options);
    }
    // The declaration is changed before Survey_Site runs; the other way round the report would
    // judge the site by the old joins. The && keeps Edit_Declaration from running when neither
    // option was given.
    if ((args.Given("--join") || args.Given("--unjoin")) && !Edit_Declaration(args, io))
        return Exit_Unusable;

    TSite_Report report;
    QString error;
    if (!Survey_Site(projects, extras, &report, &error))
        return io.Fail(Exit_Unusable, projects, error);
    // Answers before the report is printed, so the output holds just the numbers. Clashes or
    // failed checks in the site do not change the exit code here; too few free numbers do.
    if (args.Given("--next")) return Site_Next(args, io, ask, report, extras);
    if (args.Has("--bdt")) {
        if (args.Has("--json"))
            Print_Bdt_Json(io, projects, report);
        else
            Print_Bdt_Text(io, report);
        // Only BBMD clashes make this 1. A missing BBMD is a warning and leaves it at 0, and so
        // does a clash of another kind, such as a device instance used twice, which this mode does
        // not print.
        return Bdt_Findings(report.Clashes).isEmpty() ? Exit_Ok : Exit_Negative;
    }
    // The sheet goes out before the report. If it cannot be written the command ends with 2 and
    // prints no report; if it can, the report follows as usual, with or without --json.
    if (args.Given("--csv") && !Write_Sheet(args, io, report)) return Exit_Unusable;

    History_Warnings(projects, report.Configurations, io);
    if (args.Has("--json"))
        Print_Site_Json(io, projects, report);
    else
        Print_Site_Text(io, report);
    // A folder or file that cannot be read hides what it holds: the report is
    // not the whole site.
    bool unusable = false;
    // Runs after the report is printed and goes through the whole list without stopping at the
    // first, so that all the folders to be looked into are named in one run. The value Fail
    // returns is not needed here; unusable remembers that it happened.
    for (const TSite_Configuration &c : report.Configurations)
        if (c.State == TSite_Configuration::Status::Cannot_Read) {
            io.Fail(Exit_Unusable, c.Name, c.Message);
            unusable = true;
        }
    // Exit 2 goes before 1: with an unreadable folder and a clash together the caller learns first
    // that the report is not complete.
    if (unusable) return Exit_Unusable;
    // Reached only when everything could be read.
    return report.Clean() ? Exit_Ok : Exit_Negative;
}

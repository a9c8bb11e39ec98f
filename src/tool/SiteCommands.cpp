// rk40913-tool diff and site: comparing configurations and images, and the
// checks across all configurations of a site, with its sheet.
#include "Commands.h"

#include "base/FileIO.h"
#include "image/ImageDiff.h"
#include "projects/Csv.h"
#include "projects/History.h"
#include "projects/Site.h"

// Two entry points turn parsed arguments into output and an exit code, and leave reading the
// formats, comparing and checking to the image and projects code. Tool_Diff loads both inputs as
// images, compares those and prints the differences. Tool_Site first refuses options that do not
// fit together, then reads the extra lists, and from there either hands over to Site_Import or
// surveys the site, which feeds Site_Next or the report with its optional sheet. Results go to
// io.Out as lines or as one JSON object, remarks and failures through io.Warn, io.Note and
// io.Fail, so a JSON document stays whole.
const char Diff_Help[] =
    "usage: rk40913-tool diff A B [--json]\n"
    "\n"
    "Compares two configurations as the device sees them. A and B are each a\n"
    "settings file (ParGen.xml) or a device image (bank.bin), in any pairing, told\n"
    "apart by their content: a file of 2048 bytes whose checksum is right is an\n"
    "image; otherwise a well-formed XML file is a settings file, counted as the\n"
    "image the configurator builds from it; any other file of 2048 bytes is an\n"
    "image whose checksum is wrong (a warning on stderr says so). A settings file\n"
    "and the image built from it therefore compare equal, and so do two settings\n"
    "files whose images are the same.\n"
    "Prints one line per field that differs: its name, its byte offset in the image\n"
    "and both values (A first), e.g. \"Device_Instance (offset 352): 5 vs 6\";\n"
    "addresses dotted, Device_Name as a quoted text, MSTP_Baud in bit/s.\n"
    "Arrays are compared element by element (\"Fixed_020[1]\"), the addresses and\n"
    "Device_Name whole; Bin_Checksum follows from the other bytes. Nothing is\n"
    "printed when they agree. \"-\" reads one of them from standard input.\n"
    "--json prints one object: {\"format\": 1, \"equal\", \"a\" and \"b\": {\"file\",\n"
    "\"kind\" (\"settings\" or \"image\"), \"checksum_ok\"}, \"differences\": [{\"field\",\n"
    "\"offset\", \"length\", \"a\", \"b\"}]}, fields by their image names.\n"
    "Exit codes: 0 equal; 1 they differ; 2 usage error or a file that cannot be\n"
    "read or is neither a settings file nor an image.\n";

// The option rules told here are enforced by hand in Tool_Site, Site_Import and Site_Next, so a
// changed option needs both the text and the checks edited. The literals join into one string,
// which is why each line carries its own \n.
const char Site_Help[] =
    "usage: rk40913-tool site PROJECTS [--json] [--reserved FILE] [--devices FILE]\n"
    "       [--csv FILE [--separator SEP]] | site PROJECTS --import FILE [--dry-run]\n"
    "       [--force] | site PROJECTS --next instance|mstp-network|ip-network [--count N]\n"
    "\n"
    "Reads every configuration folder of PROJECTS as the configurator lists them\n"
    "and reports per configuration the range checks of the communication settings\n"
    "(\"OK\" or the first failing check's message) with its warnings, then every\n"
    "clash across configurations, one line each \"clash [RULE]: ...\", and the site's\n"
    "warnings, \"warning [RULE]: ...\". A configuration without ParGen.xml, whose\n"
    "ParGen.xml cannot be read, or whose settings fail a range check is named with\n"
    "its state and left out of the checks across configurations.\n"
    "\n"
    "Clashes (each makes the exit code 1):\n"
    "  device-instance  a device instance used twice (configurations, --devices and\n"
    "                   --reserved together)\n"
    "  device-name      a device name used twice (configurations and --devices)\n"
    "  mstp-network     an MS/TP network number used twice\n"
    "  ip-mstp-network  a number that is a BACnet/IP network and an MS/TP network\n"
    "  ip-network       one BACnet/IP network number on different IP segments\n"
    "  segment-network  one IP segment (subnet, mask, UDP port) with different\n"
    "                   BACnet/IP network numbers\n"
    "  mask-mismatch    overlapping subnets under different masks\n"
    "  ip-address       an IP address used twice\n"
    "  gateway-subnet   a gateway in use outside the device's subnet\n"
    "  mstp-mac         a MAC address used twice on one MS/TP network\n"
    "  max-master       a Max Master below the highest master MAC on its trunk\n"
    "Warnings (never change the exit code): device-name-case (names differing only\n"
    "in letter case), ip-network-address, ip-broadcast-address, mask-noncontiguous,\n"
    "gateway-self, port-privileged, image-stale (bin/bank.bin is not the image\n"
    "ParGen.xml builds today), mac-above-max-master, max-info-frames-1,\n"
    "parity-not-none, port-not-47808, baud-115200.\n"
    "\n"
    "--reserved FILE   device instances in use elsewhere, one a line, \"#\" comments\n"
    "--devices FILE    the devices on the MS/TP trunks, one a line as\n"
    "                  mstp_network,mac,instance[,name], \"#\" comments\n"
    "--csv FILE        also writes the sheet: a header (Name and the 23 keys) and one\n"
    "                  row per configuration with a readable ParGen.xml, the baud rate\n"
    "                  in bit/s and the parity by name (NONE, ODD, EVEN); text that a\n"
    "                  spreadsheet would take for a formula gets a leading \"'\"\n"
    "--separator SEP   \",\" (default) or \";\" between the sheet's fields\n"
    "--import FILE     creates or updates configurations from such a sheet (comma or\n"
    "                  semicolon, any subset of the key columns with Name, old list\n"
    "                  positions for baud and parity accepted) through the dialog's\n"
    "                  checks and writer; device names are stored in lower case and\n"
    "                  cut to 15 characters, a name outside Latin-1 is refused. A\n"
    "                  sheet whose result clashes with a configuration it creates or\n"
    "                  changes writes nothing, unless --force\n"
    "--dry-run         with --import: prints each value that would change (old -> new)\n"
    "                  and every clash the sheet would create, and writes nothing\n"
    "--next WHAT       prints the lowest free device instance or network number,\n"
    "                  counting configurations, --devices and --reserved; --count N\n"
    "                  prints N of them\n"
    "--json            prints one JSON object instead of the lines (see the README)\n"
    "\n"
    "Exit codes: 0 every configuration passes and nothing clashes, or every row was\n"
    "(or would be) imported without a clash; 1 a check fails, a ParGen.xml cannot be\n"
    "read, something clashes, or a row was refused; 2 usage error, or a folder or\n"
    "file that cannot be read or written.\n";

namespace {

// These words are the "status" values of the JSON report, so scripts may depend on them; the lines
// for a person print the configuration's Message instead. The switch has no default, which lets a
// compiler that warns about unhandled enumerators point at a newly added state.
QString Status_Text(TSite_Configuration::Status status) {
    switch (status) {
    case TSite_Configuration::Status::OK:
        return QStringLiteral("ok");
    case TSite_Configuration::Status::Check_Failed:
        return QStringLiteral("check_failed");
    case TSite_Configuration::Status::No_Settings:
        return QStringLiteral("no_settings");
    case TSite_Configuration::Status::Unreadable:
        return QStringLiteral("unreadable");
    }
    // Reached only by a value outside the cases above; the result is then a null QString.
    return {};
}

// Both forms of the import report use these words, so rewording one changes the JSON "outcome" and
// the printed line together.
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
    return {};
}

// Starting from TJson::Array() makes an empty list come out as an empty array, not as the default
// TJson() used elsewhere here for an absent value.
TJson Strings_Json(const QStringList &texts) {
    TJson list = TJson::Array();
    for (const QString &text : texts)
        list.Append(text);
    return list;
}

// Serves site warnings as well as clashes, since both are TSite_Clash. Text is handed over as it
// stands; only the printed form in Print_Clashes passes it through Escaped.
TJson Clash_Json(const TSite_Clash &clash) {
    TJson devices = TJson::Array();
    for (int line : clash.Devices)
        devices.Append(line);
    return TJson::Object()
        .Add("rule", clash.Rule)
        .Add("value", clash.Value)
        .Add("configurations", Strings_Json(clash.Configurations))
        .Add("devices", devices)
        .Add("reserved", clash.Reserved)
        .Add("text", clash.Text);
}

TJson Clashes_Json(const QList<TSite_Clash> &clashes) {
    TJson list = TJson::Array();
    for (const TSite_Clash &clash : clashes)
        list.Append(Clash_Json(clash));
    return list;
}

// The kind is the leading word of the line and the only thing that tells a clash from a warning:
// kind "clash" with rule "ip-address" prints "clash [ip-address]: " and the text.
void Print_Clashes(TTool_IO &io, const QList<TSite_Clash> &clashes, const char *kind) {
    for (const TSite_Clash &clash : clashes)
        io.Out << kind << " [" << clash.Rule << "]: " << Escaped(clash.Text) << '\n';
}

// Reads a list file of --reserved or --devices into extras; false after saying why.
bool Read_Extras(const TTool_Args &args, TTool_IO &io, TSite_Extras *extras) {
    // Both options fill the same extras, --reserved first, and the first failure ends the loop. An
    // option that was not given leaves its list as it was, so the caller passes in a fresh, empty
    // TSite_Extras.
    for (const char *option : {"--reserved", "--devices"}) {
        if (!args.Given(option)) continue;
        const QString path = args.Value(option);
        QByteArray bytes;
        QString error;
        // The && keeps the parser from running on bytes that were never read, and error then holds
        // the message of whichever step failed. qstrcmp is needed because option is a const char
        // *, where == would compare pointers instead of text.
        const bool ok = Read_Input(path, &bytes, &error) &&
                        (qstrcmp(option, "--reserved") == 0
                             ? Parse_Reserved_Instances(bytes, &extras->Reserved, &error)
                             : Parse_Site_Devices(bytes, &extras->Devices, &error));
        // The code io.Fail returns is dropped here because this function answers with a bool;
        // Tool_Site returns Exit_Unusable itself, so the two must stay the same.
        if (!ok) {
            io.Fail(Exit_Unusable, path, error);
            return false;
        }
    }
    return true;
}

// Import_Site_Sheet does all the checking and writing; this function only reports what came back.
// A false return is told to the user as "nothing was written", so that function must not fail
// after it has changed a configuration.
int Site_Import(const TTool_Args &args, TTool_IO &io, const TSheet_Import_Options &options) {
    const QString &projects = args.Paths.first();
    const QString csvPath = args.Value("--import");
    QByteArray bytes;
    QString error;
    if (!Read_Input(csvPath, &bytes, &error)) return io.Fail(Exit_Unusable, csvPath, error);
    TSheet_Import result;
    if (!Import_Site_Sheet(bytes, projects, options, &result, &error))
        return io.Fail(Exit_Unusable, csvPath, error + QStringLiteral("; nothing was written"));

    // A refused row does not end the report: it is counted, listed with the others, and makes the
    // exit code negative at the end.
    int refused = 0;
    for (const TSheet_Row_Result &row : result.Rows)
        if (row.Result == TSheet_Row_Result::Outcome::Refused) ++refused;
    // This decides nothing about writing, it only picks the closing note, so it has to agree with
    // the rule Import_Site_Sheet applies. With 2 clashes, no --dry-run and no --force it is true;
    // with --force it is false although the clashes are still listed.
    const bool blocked = !options.Dry_Run && !result.Clashes.isEmpty() && !options.Force;
    if (args.Has("--json")) {
        TJson rows = TJson::Array();
        for (const TSheet_Row_Result &row : result.Rows) {
            TJson changes = TJson::Array();
            for (const TSheet_Change &change : row.Changes)
                changes.Append(TJson::Object()
                                   .Add("key", change.Key)
                                   .Add("old", change.Old)
                                   .Add("new", change.New));
            rows.Append(TJson::Object()
                            .Add("line", row.Line)
                            .Add("name", row.Name)
                            .Add("outcome", Outcome_Text(row.Result))
                            .Add("message", TJson::Text_Or_Null(row.Message))
                            .Add("changes", changes)
                            .Add("notes", Strings_Json(row.Notes)));
        }
        // "written" is taken from the result and not worked out from the options, so it tells what
        // the import did. "clashes" is filled in a dry run and with --force too.
        io.Out << Json_Document()
                      .Add("projects", projects)
                      .Add("dry_run", options.Dry_Run)
                      .Add("written", result.Written)
                      .Add("rows", rows)
                      .Add("clashes", Clashes_Json(result.Clashes))
                      .Add("refused", refused)
                      .Text();
    } else {
        for (const TSheet_Row_Result &row : result.Rows) {
            io.Out << "line " << row.Line << ": \"" << Escaped(row.Name)
                   << "\": " << Outcome_Text(row.Result);
            // Only a refused row prints its message here, while the JSON form carries the message
            // of a row with any outcome.
            if (row.Result == TSheet_Row_Result::Outcome::Refused)
                io.Out << ": " << Escaped(row.Message);
            io.Out << '\n';
            for (const TSheet_Change &change : row.Changes)
                io.Out << "  " << change.Key << ": " << Escaped(change.Old) << " -> "
                       << Escaped(change.New) << '\n';
            for (const QString &note : row.Notes)
                io.Out << "  note: " << Escaped(note) << '\n';
        }
        Print_Clashes(io, result.Clashes, "clash");
    }
    // The dry run is tested first because a dry run with clashes would not be blocked by them: it
    // writes nothing in any case. A real import that went through gets no note.
    if (options.Dry_Run)
        io.Note(csvPath, QStringLiteral("dry run: nothing was written"));
    else if (blocked)
        io.Note(csvPath, QStringLiteral("the sheet would create %1 clash(es): nothing was written "
                                        "(--force writes it all the same)")
                             .arg(result.Clashes.size()));
    // The conditional operator binds weaker than ||, so the whole "refused or clashes" test
    // chooses the code. Clashes give Exit_Negative even when --force had the sheet written.
    return refused || !result.Clashes.isEmpty() ? Exit_Negative : Exit_Ok;
}

// Answers --next from the survey already made by Tool_Site together with the extras, so numbers
// listed in --devices and --reserved count as taken.
int Site_Next(const TTool_Args &args, TTool_IO &io, const TSite_Report &report,
              const TSite_Extras &extras) {
    const QString what = args.Value("--next");
    // Left without a value on purpose of the chain below: each branch either sets it or returns,
    // so a new branch must do one of the two before Site_Next_Free is reached.
    TSite_Next kind;
    if (what == QLatin1String("instance"))
        kind = TSite_Next::Instance;
    else if (what == QLatin1String("mstp-network"))
        kind = TSite_Next::MSTP_Network;
    else if (what == QLatin1String("ip-network"))
        kind = TSite_Next::IP_Network;
    else
        return io.Usage(QStringLiteral("--next takes instance, mstp-network or ip-network"));
    int count = 1;
    if (args.Given("--count")) {
        bool ok = false;
        // toInt clears ok for an empty text, for anything that is not a number and for one too
        // large for an int, so ok is tested along with the range: 1 and 65534 pass, 0 and 65535
        // are refused.
        count = args.Value("--count").toInt(&ok);
        if (!ok || count < 1 || count > 65534)
            return io.Usage(QStringLiteral("--count takes a number from 1 to 65534"));
    }
    // The list may hold fewer than count values when the free numbers run out; the check after the
    // output deals with that.
    const QList<quint32> values = Site_Next_Free(report.Configurations, extras, kind, count);
    if (args.Has("--json")) {
        TJson list = TJson::Array();
        for (quint32 v : values)
            list.Append(v);
        io.Out << Json_Document()
                      .Add("projects", args.Paths.first())
                      .Add("next", what)
                      .Add("values", list)
                      .Text();
    } else {
        for (quint32 v : values)
            io.Out << v << '\n';
    }
    // Comes after the output so that the values found are not lost. With --count 5 and three free
    // numbers, the three are printed, then "only 3 free values left" is reported and the exit code
    // is negative.
    if (values.size() < count)
        return io.Fail(Exit_Negative, args.Paths.first(),
                       QStringLiteral("only %1 free values left").arg(values.size()));
    return Exit_Ok;
}

} // namespace

// Needs two entries in args.Paths, which at(0) and at(1) take for granted; the number of paths
// must be settled before the call.
int Tool_Diff(const TTool_Args &args, TTool_IO &io) {
    // Standard input can be read through only once, so a second "-" would find it already at its
    // end.
    if (args.Paths.at(0) == QLatin1String("-") && args.Paths.at(1) == QLatin1String("-"))
        return io.Usage(QStringLiteral("only one of A and B can be standard input"));
    TImage_Input inputs[2];
    // A is read before B and the first failure returns, so an error in B shows only once A loads.
    for (int i = 0; i < 2; ++i) {
        QString error;
        QByteArray bytes;
        if (!Read_Input(args.Paths.at(i), &bytes, &error) ||
            !Image_Input_From_Bytes(bytes, &inputs[i], &error))
            return io.Fail(Exit_Unusable, args.Paths.at(i), error);
    }
    // Runs after both inputs have loaded, so a failed load is not mixed with checksum warnings. A
    // wrong checksum does not stop the comparison and does not by itself change the exit code.
    for (int i = 0; i < 2; ++i)
        if (!inputs[i].Checksum_Ok)
            io.Warn(args.Paths.at(i),
                    QStringLiteral("the stored checksum does not match the image's bytes (a "
                                   "damaged image)"));

    // The order of the arguments fixes the sides: the first path supplies Text_A and Json_A, the
    // second Text_B and Json_B.
    const QList<TImage_Difference> differences = Diff_Images(inputs[0].Image, inputs[1].Image);
    if (args.Has("--json")) {
        TJson list = TJson::Array();
        for (const TImage_Difference &d : differences)
            list.Append(TJson::Object()
                            .Add("field", d.Field)
                            .Add("offset", d.Offset)
                            .Add("length", d.Length)
                            .Add("a", TJson::From(d.Json_A))
                            .Add("b", TJson::From(d.Json_B)));
        // Captures by reference, which holds because it is called only below, while inputs and
        // args still exist. For a settings file "checksum_ok" is the empty TJson(), since there is
        // no stored checksum to judge; false is kept for an image that fails.
        auto side = [&](int i) {
            const bool image = inputs[i].Type == TImage_Input::Kind::Image;
            return TJson::Object()
                .Add("file", args.Paths.at(i))
                .Add("kind", image ? "image" : "settings")
                .Add("checksum_ok", image ? TJson(inputs[i].Checksum_Ok) : TJson());
        };
        io.Out << Json_Document()
                      .Add("equal", differences.isEmpty())
                      .Add("a", side(0))
                      .Add("b", side(1))
                      .Add("differences", list)
                      .Text();
    } else {
        for (const TImage_Difference &d : differences)
            // Device_Name comes as a JSON string: its control characters are escaped.
            io.Out << d.Field << " (offset " << d.Offset << "): " << d.Text_A << " vs " << d.Text_B
                   << '\n';
    }
    return differences.isEmpty() ? Exit_Ok : Exit_Negative;
}

namespace {

// The last update a configuration's history records, for a person and a script.
QString Match_Text(const std::optional<bool> &matches) {
    // There are three answers, so presence is tested before the value: an optional<bool> holding
    // false is itself true in a condition, and testing matches alone would report changed settings
    // as matching.
    if (!matches) return QStringLiteral("whether today's settings build that image is not known");
    return *matches ? QStringLiteral("the image matches today's settings")
                    : QStringLiteral("the settings have changed since (today's image differs)");
}

QString Last_Update_Text(const TSite_Configuration &c) {
    if (!c.Last_Update) return QStringLiteral("none recorded");
    const THistory_Last_Update &u = *c.Last_Update;
    // The arg overload with several strings replaces all the markers in one pass, so a "%1" inside
    // an address or outcome is not taken for a marker, as it could be with chained calls.
    return QStringLiteral("%1 to %2, %3; %4")
        .arg(u.Time, u.Address, u.Outcome_Text(), Match_Text(u.Matches_Today));
}

TJson Last_Update_Json(const TSite_Configuration &c) {
    // Without a recorded update the whole "last_update" value is the empty TJson(), not an object
    // with empty members.
    if (!c.Last_Update) return TJson();
    const THistory_Last_Update &u = *c.Last_Update;
    // "exit_code" and "matches_today" are tested for presence, not for truth, so an exit code of 0
    // and a match of false are written as such and differ from a value that is not known.
    TJson object = TJson::Object();
    object.Add("time", u.Time)
        .Add("address", u.Address)
        .Add("sha256", TJson::Text_Or_Null(u.Sha256.isEmpty() ? QString() : u.Sha256))
        .Add("finished", u.Finished)
        .Add("exit_code", u.Exit_Code ? TJson(*u.Exit_Code) : TJson())
        .Add("timed_out", u.Timed_Out)
        .Add("seconds", TJson::From(QJsonValue(u.Seconds)))
        .Add("outcome", u.Outcome_Text())
        .Add("matches_today", u.Matches_Today ? TJson(*u.Matches_Today) : TJson());
    // "error" is the one key added only when there is something to say, so a reader of the JSON
    // must be ready for it to be absent.
    if (!u.Start_Error.isEmpty()) object.Add("error", u.Start_Error);
    return object;
}

// Torn or damaged lines of the histories, and histories that cannot be read.
void History_Warnings(const QString &projects, const QList<TSite_Configuration> &configurations,
                      TTool_IO &io) {
    for (const TSite_Configuration &c : configurations) {
        // The path is built only to name the file in the warnings. Nothing is opened here: the
        // survey left the read error and the skipped lines in the configuration.
        const QString file = projects + u'/' + c.Name + u'/' + History_File_Name;
        if (!c.History_Error.isEmpty())
            io.Warn(file, QStringLiteral("the history cannot be read: %1").arg(c.History_Error));
        for (const QString &warning : c.History_Skipped.Warnings())
            io.Warn(file, warning);
    }
}

} // namespace

// The order matters: the option checks come before any file is read, the extras before both paths
// that use them, and the import leaves before the survey. A refused combination of options
// therefore writes nothing.
int Tool_Site(const TTool_Args &args, TTool_IO &io) {
    const QString &projects = args.Paths.first();
    const bool json = args.Has("--json");
    const bool importing = args.Given("--import");
    const bool next = args.Given("--next");
    if (importing && (args.Given("--csv") || next))
        return io.Usage(QStringLiteral("--import takes no --csv or --next"));
    if (next && args.Given("--csv")) return io.Usage(QStringLiteral("--next takes no --csv"));
    if (!importing && (args.Has("--dry-run") || args.Has("--force")))
        return io.Usage(QStringLiteral("--dry-run and --force go with --import"));
    if (args.Given("--count") && !next) return io.Usage(QStringLiteral("--count goes with --next"));
    if (args.Given("--separator") && !args.Given("--csv"))
        return io.Usage(QStringLiteral("--separator goes with --csv"));
    const QString separator = args.Value("--separator");
    // An empty separator that was given is refused here as well, so an empty one further down can
    // only mean that the option was left out.
    if (args.Given("--separator") && separator != QLatin1String(",") &&
        separator != QLatin1String(";"))
        return io.Usage(QStringLiteral("--separator takes \",\" or \";\""));

    TSite_Extras extras;
    // Read_Extras has already told the user what failed, so no second message is given.
    if (!Read_Extras(args, io, &extras)) return Exit_Unusable;
    if (importing) {
        TSheet_Import_Options options;
        options.Dry_Run = args.Has("--dry-run");
        options.Force = args.Has("--force");
        options.Extras = extras;
        return Site_Import(args, io, options);
    }

    TSite_Report report;
    QString error;
    // Only a failure of the survey as a whole ends here. A single configuration with missing or
    // unreadable settings comes back in the report with its own state.
    if (!Survey_Site(projects, extras, &report, &error))
        return io.Fail(Exit_Unusable, projects, error);
    // Leaves before the history warnings and the report, so failing configurations and clashes do
    // not affect the exit code of --next.
    if (next) return Site_Next(args, io, report, extras);
    if (args.Given("--csv")) {
        const QString path = args.Value("--csv");
        const QChar sep = separator.isEmpty() ? QChar(u',') : separator.front();
        // The sheet is written before the report is printed, so when it cannot be written the
        // command ends without a report.
        if (!Write_File_Atomic(path, Site_Sheet(report.Configurations, sep), &error))
            return io.Fail(Exit_Unusable, path, QStringLiteral("cannot write: %1").arg(error));
        // Tells which configurations the sheet lacks and why. The test is Has_Values and not
        // Surveyed: settings that fail a range check are left out of the cross checks but can
        // still have a row.
        for (const TSite_Configuration &c : report.Configurations)
            if (!c.Has_Values())
                io.Note(c.Name, QStringLiteral("no row in %1 (%2)").arg(path, c.Message));
    }

    History_Warnings(projects, report.Configurations, io);
    if (json) {
        TJson configurations = TJson::Array();
        for (const TSite_Configuration &c : report.Configurations) {
            TJson warnings = TJson::Array();
            for (const TBin_Warning &w : c.Warnings)
                warnings.Append(TJson::Object().Add("rule", w.Rule).Add("text", w.Text));
            // "entry" is tested for presence, so a failing entry numbered 0 is still written as 0.
            // "device" is filled whenever values were read, even if the status is not "ok".
            configurations.Append(
                TJson::Object()
                    .Add("name", c.Name)
                    .Add("status", Status_Text(c.State))
                    .Add("message", c.Message)
                    .Add("entry", c.Failing_Entry ? TJson(int(*c.Failing_Entry)) : TJson())
                    .Add("device", c.Has_Values() ? Record_Json(c.Record, true) : TJson())
                    .Add("warnings", warnings)
                    .Add("last_update", Last_Update_Json(c)));
        }
        // "clean" comes from the same Clean() that chooses the exit code below, so the document
        // and the code cannot disagree.
        io.Out << Json_Document()
                      .Add("projects", projects)
                      .Add("configurations", configurations)
                      .Add("clashes", Clashes_Json(report.Clashes))
                      .Add("warnings", Clashes_Json(report.Warnings))
                      .Add("clean", report.Clean())
                      .Text();
    } else {
        for (const TSite_Configuration &c : report.Configurations) {
            io.Out << Escaped(c.Name) << ": " << Escaped(c.Message);
            // Surveyed tells whether the configuration took part in the cross checks; without this
            // remark a reader could take the absence of clashes for a result that covers it.
            if (!c.Surveyed()) io.Out << " (left out of the checks across configurations)";
            io.Out << '\n';
            for (const TBin_Warning &w : c.Warnings)
                io.Out << "  warning [" << w.Rule << "]: " << Escaped(w.Text) << '\n';
            io.Out << "  last update: " << Escaped(Last_Update_Text(c)) << '\n';
        }
        Print_Clashes(io, report.Clashes, "clash");
        Print_Clashes(io, report.Warnings, "warning");
        // The first number includes configurations left out of the cross checks. The warnings
        // counted are those of the site, not the indented ones under each configuration, so "0
        // warnings" can follow lines that show some.
        io.Out << report.Configurations.size() << " configurations, " << report.Clashes.size()
               << " clashes, " << report.Warnings.size() << " warnings\n";
    }
    return report.Clean() ? Exit_Ok : Exit_Negative;
}

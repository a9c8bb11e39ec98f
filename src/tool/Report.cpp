// rk40913-tool report: the commissioning report of a site, as HTML and PDF for
// the building's owner and as JSON for other programs.
#include "Commands.h"
#include "Network.h"
#include "Printers.h"

#include "base/FileIO.h"
#include "report/Pdf.h"
#include "report/Report.h"

#include <QJsonValue>

// Gathers one site's commissioning report and writes it in up to three forms. Tool_Report checks
// the options and the targets first, then reads the list files, lets Gather_Report fill one
// TCommissioning_Report and renders each form asked for from that same object, so the forms tell
// of the same state. The helpers in the unnamed namespace each turn one part of it into JSON, and
// Report_Json nests their results. Trouble in reading or writing ends the command at once, while
// open items and unreadable configurations are counted at the end, after the forms are written.
const char Report_Help[] =
    "usage: rk40913-tool report PROJECTS [--html FILE] [--pdf FILE] [--json FILE]\n"
    "       [--title TEXT] [--reserved FILE] [--devices FILE] [--force]\n"
    "\n"
    "Writes the commissioning report of the site whose configurations are in\n"
    "PROJECTS: a title block (the site, its owner and contractor and the date of\n"
    "acceptance from the site declaration, the date, the number of routers, how\n"
    "many were flashed and how many verified as planned), the open items (a\n"
    "router never flashed or never verified since its flash, a flash that did not\n"
    "end well, settings changed since the flash, a verification not as planned, an\n"
    "old address that still answers, a trunk not as planned, a clash of the site),\n"
    "one row per configuration\n"
    "with the settings its image carries (device instance and name, IP address,\n"
    "mask, gateway, UDP port, IP and MS/TP network numbers, MAC, baud, parity, Max\n"
    "Master, Max Info Frames), the image checksum, its last flash (when, to which\n"
    "address, how the update tool ended) and its last verification (when, the\n"
    "result); a picture of the topology (subnets, routers, joined subnets, MS/TP\n"
    "networks); the site's clashes, warnings and notes as site finds them; per\n"
    "configuration its open items, its flash with the image's SHA-256, the\n"
    "differences its last verification found, its trunk (each planned device and\n"
    "whether it answered to the last survey --behind, the devices that answered\n"
    "unplanned, duplicates and clashes), its warnings and the records of its history\n"
    "that tell its story (the first settings, every flash, the last verification and\n"
    "survey); and a sign-off block. A router counts as verified as planned when its\n"
    "last verification found every value as planned, it was not flashed again since,\n"
    "its settings still build the image it was flashed with, nothing answers at the\n"
    "address it was flashed at any more, and its trunk was not found other than\n"
    "planned. Times are UTC.\n"
    "--html FILE      writes the report as one self-contained HTML file (its style\n"
    "                 inline, no script, no other file) laid out for A4 landscape\n"
    "                 pages: the table's header repeats on every page, no row is\n"
    "                 split, and it reads in black and white\n"
    "--pdf FILE       writes the same content as a PDF of A4 landscape pages, laid\n"
    "                 out and written by the tool itself (no browser needed), the\n"
    "                 tables' headers on every page and the site and \"Page N of M\"\n"
    "                 at the foot of each\n"
    "--json FILE      writes the same content as one JSON object: {\"format\": 1,\n"
    "                 \"report\": \"commissioning\", \"title\", \"projects\", \"made\",\n"
    "                 \"routers\", \"flashed\", \"verified\", \"verified_as_planned\",\n"
    "                 \"configurations\": [{\"name\", \"status\", \"message\", \"settings\"\n"
    "                 (by the keys of verify: device_instance, ..., baud, parity, ...),\n"
    "                 \"image_checksum\", \"warnings\", \"last_flashed\", \"last_verified\",\n"
    "                 \"verified_as_planned\", \"trunk\", \"open_items\", \"history\"}],\n"
    "                 \"handover\", \"open_items\", \"clashes\", \"warnings\", \"notes\"}\n"
    "                 \"-\" writes one of them to standard output\n"
    "--title TEXT     the site's name in the title (default: the site declaration's\n"
    "                 \"name\" line, else the folder's name)\n"
    "--reserved FILE  device instances in use elsewhere, as for site (default: the\n"
    "                 file of the declaration's \"reserved\" line)\n"
    "--devices FILE   the devices on the MS/TP trunks, as for site (default: the\n"
    "                 file of the declaration's \"devices\" line)\n"
    "--force          replaces a FILE that is not a report of the same kind\n"
    "A FILE is replaced whole or not at all, only when it is such a report already\n"
    "(another file only with --force), never a folder, the site declaration or a\n"
    "file inside a configuration folder.\n"
    "The site declaration (PROJECTS/site.conf) gives the hand-over lines: \"name\n"
    "TEXT\", \"owner TEXT\", \"contractor TEXT\", \"accepted DATE\", \"devices FILE\" and\n"
    "\"reserved FILE\" (a FILE beside site.conf unless absolute).\n"
    "Exit codes: 0 written, nothing open; 1 written, with open items (each also on\n"
    "stderr); 2 usage error, a folder or file that cannot be read, or a report that\n"
    "cannot be written; 3 written, but a configuration folder, its settings or its\n"
    "history could not be read (the report says which).\n";

namespace {

TJson Settings_Json(const TReport_Configuration &c) {
    const QList<TReport_Setting> settings = c.Settings();
    // A configuration without settings gives null, not an empty object, so a script can tell it
    // from one whose settings are blank.
    if (settings.isEmpty()) return TJson();
    TJson object = TJson::Object();
    // The Latin-1 copy of the key is a temporary that lives to the end of the statement, so its
    // pointer is good during Add and must not be kept in a variable. An empty text is passed as a
    // null QString.
    for (const TReport_Setting &s : settings)
        object.Add(s.Key.toLatin1().constData(),
                   TJson::Text_Or_Null(s.Text.isEmpty() ? QString() : s.Text));
    return object;
}

TJson Verification_Json(const TReport_Configuration &c) {
    // No verification on record gives null for the whole of "last_verified".
    if (!c.Verification) return TJson();
    const TReport_Verification &v = *c.Verification;
    TJson values = TJson::Array();
    TJson differences = TJson::Array();
    // Each compared value goes into `values`, and one that differs goes into `differences` as
    // well. With ten values of which two differ, the lists hold ten and two entries; the second
    // spares a script from filtering on "same".
    for (const TReport_Value &value : v.Values) {
        values.Append(TJson::Object()
                          .Add("key", value.Key)
                          .Add("planned", value.Planned)
                          .Add("device", value.Device)
                          .Add("same", value.Same));
        if (!value.Same)
            differences.Append(TJson::Object()
                                   .Add("key", value.Key)
                                   .Add("planned", value.Planned)
                                   .Add("device", value.Device));
    }
    // What could not be read is listed apart with its reason, so a missing answer does not pass
    // for a difference.
    TJson notRead = TJson::Array();
    for (const TReport_Not_Read &n : v.Not_Read)
        notRead.Append(TJson::Object().Add("key", n.Key).Add("why", n.Why));
    // An unset Old_Address_Answers becomes null, which keeps "not known" apart from false, "does
    // not answer". Flashed_Address and Why are turned from empty into null texts, so that
    // Text_Or_Null treats an absent text in one way.
    return TJson::Object()
        .Add("time", v.Time)
        .Add("address", v.Address)
        .Add("port", v.Port)
        .Add("planned_address", v.Planned_Address)
        .Add("flashed_address",
             TJson::Text_Or_Null(v.Flashed_Address.isEmpty() ? QString() : v.Flashed_Address))
        .Add("old_address_answers", v.Old_Address_Answers ? TJson(*v.Old_Address_Answers) : TJson())
        .Add("result", v.Result)
        .Add("result_text", v.Result_Text())
        .Add("before_flash", v.Before_Flash)
        .Add("differences", differences)
        .Add("values", values)
        .Add("not_read", notRead)
        .Add("seconds", TJson::From(QJsonValue(v.Seconds)))
        .Add("waited_seconds", v.Wait_Allowed_Seconds)
        .Add("why", TJson::Text_Or_Null(v.Why.isEmpty() ? QString() : v.Why))
        .Add("box", Box_Json(v.Box));
}

TJson History_Json(const TReport_Configuration &c) {
    TJson milestones = TJson::Array();
    for (const TReport_Event &e : c.Milestones)
        milestones.Append(
            TJson::Object()
                .Add("time", e.Time)
                .Add("event", e.Event)
                .Add("gist", TJson::Text_Or_Null(e.Gist.isEmpty() ? QString() : e.Gist)));
    // "records" comes from c.Events and not from the size of the milestones, which are a selection
    // of the history; the two may differ. "skipped" counts the lines of the history that were
    // passed over, and "error" tells of a history that could not be read.
    return TJson::Object()
        .Add("records", c.Events)
        .Add("milestones", milestones)
        .Add("skipped", c.History_Skipped.Count)
        .Add("error", TJson::Text_Or_Null(c.History_Error.isEmpty() ? QString() : c.History_Error));
}

// Serves both the items of one configuration and the list of the whole report. An item that
// belongs to the site has no configuration name; Tool_Report shows such an item under the projects
// folder.
TJson Open_Items_Json(const QList<TReport_Open_Item> &items) {
    TJson list = TJson::Array();
    for (const TReport_Open_Item &i : items)
        list.Append(TJson::Object()
                        .Add("kind", i.Kind)
                        .Add("configuration", TJson::Text_Or_Null(i.Configuration))
                        .Add("text", i.Text));
    return list;
}

TJson Trunk_Json(const TReport_Trunk &t) {
    // Network 0 stands for no MS/TP trunk to report, and the configuration's "trunk" is null.
    if (!t.Network) return TJson();
    TJson devices = TJson::Array();
    // A negative MAC means the address is not known and becomes null, while 0 is a real MAC and
    // stays 0. "answered" is null as long as no survey has a time; false then means that a survey
    // was made and the device did not answer.
    for (const TReport_Trunk_Device &d : t.Devices)
        devices.Append(TJson::Object()
                           .Add("mac", d.MAC >= 0 ? TJson(d.MAC) : TJson())
                           .Add("instance", qint64(d.Instance))
                           .Add("name", d.Name)
                           .Add("planned", d.Planned)
                           .Add("answered", t.Surveyed_Time.isEmpty() ? TJson() : TJson(d.Answered))
                           .Add("answered_name", TJson::Text_Or_Null(d.Answered_Name))
                           .Add("finding", TJson::Text_Or_Null(d.Finding)));
    TJson problems = TJson::Array();
    for (const QString &p : t.Problems)
        problems.Append(TJson(p));
    // The three counts come from the trunk's own methods rather than from the loop above, so a
    // change to what counts as planned or unplanned belongs there.
    return TJson::Object()
        .Add("network", int(t.Network))
        .Add("surveyed", TJson::Text_Or_Null(t.Surveyed_Time))
        .Add("surveyed_from", TJson::Text_Or_Null(t.Surveyed_From))
        .Add("planned", t.Planned())
        .Add("planned_answered", t.Planned_Answered())
        .Add("unplanned", t.Unplanned())
        .Add("devices", devices)
        .Add("problems", problems);
}

QByteArray Report_Json(const TCommissioning_Report &report) {
    TJson configurations = TJson::Array();
    for (const TReport_Configuration &c : report.Configurations) {
        TJson warnings = TJson::Array();
        // A configuration's warnings carry just a rule and a text, unlike the site's warnings
        // further down, which go through Clashes_Json with the configurations and devices
        // involved.
        for (const TBin_Warning &w : c.Site.Warnings)
            warnings.Append(TJson::Object().Add("rule", w.Rule).Add("text", w.Text));
        // The checksum is given just when the configuration has values; otherwise it is null, so
        // that a leftover number is not taken for an image's checksum. "last_flashed" comes from
        // the helper shared with other commands, so a change to its keys changes this report too.
        configurations.Append(
            TJson::Object()
                .Add("name", c.Site.Name)
                .Add("status", Status_Text(c.Site.State))
                .Add("message", c.Site.Message)
                .Add("settings", Settings_Json(c))
                .Add("image_checksum", c.Site.Has_Values() ? TJson(qint64(c.Checksum)) : TJson())
                .Add("warnings", warnings)
                .Add("last_flashed", Last_Update_Json(c.Site))
                .Add("last_verified", Verification_Json(c))
                .Add("verified_as_planned", c.Verified_As_Planned())
                .Add("trunk", Trunk_Json(c.Trunk))
                .Add("open_items", Open_Items_Json(c.Open_Items))
                .Add("history", History_Json(c))
                .Add("location", TJson::Text_Or_Null(c.Site.Notes.Location))
                .Add("remarks", TJson::Text_Or_Null(c.Site.Notes.Remarks)));
    }
    // 2: each configuration's history.recent became history.milestones.
    return Json_Document(2)
        .Add("report", "commissioning")
        .Add("title", report.Title)
        .Add("projects", report.Projects)
        .Add("made", report.Made.toString(Qt::ISODate))
        .Add("routers", int(report.Configurations.size()))
        .Add("flashed", report.Flashed())
        .Add("verified", report.Verified())
        .Add("verified_as_planned", report.Verified_As_Planned())
        .Add("handover", TJson::Object()
                             .Add("name", TJson::Text_Or_Null(report.Handover.Name))
                             .Add("owner", TJson::Text_Or_Null(report.Handover.Owner))
                             .Add("contractor", TJson::Text_Or_Null(report.Handover.Contractor))
                             .Add("accepted", TJson::Text_Or_Null(report.Handover.Accepted)))
        .Add("open_items", Open_Items_Json(report.Open_Items()))
        .Add("configurations", configurations)
        .Add("clashes", Clashes_Json(report.Site.Clashes))
        .Add("warnings", Clashes_Json(report.Site.Warnings))
        .Add("notes", Clashes_Json(report.Site.Notes))
        .Text()
        .toUtf8();
}

// Writes one form of the report to its target; false after saying why.
bool Write_Report(TTool_IO &io, const QString &target, const QByteArray &bytes) {
    // For "-" the result of Write_Out is handed on as it is, with no complaint added here; a false
    // from either way makes Tool_Report end with Exit_Unusable.
    if (target == QLatin1String("-")) return io.Write_Out(bytes);
    QString error;
    // The file is replaced in one step, so a failed write does not leave half a report in place of
    // the old one.
    if (Write_File_Atomic(target, bytes, &error)) return true;
    io.Fail(Exit_Unusable, target, QStringLiteral("cannot write: %1").arg(error));
    return false;
}

} // namespace

int Tool_Report(const TTool_Args &args, TTool_IO &io) {
    // Needs at least one path: first() on an empty list is undefined, so the number of paths must
    // be checked before this is called.
    const QString &projects = args.Paths.first();
    // The three forms, each to its own target.
    struct TTarget {
        const char *Option;
        TReport_Form Form;
        QString Path;
    };
    // The order here is also the order of checking and writing: HTML, PDF, JSON. A Path left empty
    // marks a form that was not asked for, and the loops below skip it.
    TTarget targets[] = {{"--html", TReport_Form::Html, {}},
                         {"--pdf", TReport_Form::Pdf, {}},
                         {"--json", TReport_Form::Json, {}}};
    int given = 0, toOut = 0;
    for (TTarget &t : targets)
        if (args.Given(t.Option)) {
            t.Path = args.Value(t.Option);
            ++given;
            toOut += t.Path == QLatin1String("-") ? 1 : 0;
        }
    if (!given)
        return io.Usage(QStringLiteral("report needs --html FILE, --pdf FILE or --json FILE"));
    // Two forms on standard output would run into each other: "--html - --json -" makes toOut 2
    // and is refused, while "--html - --json FILE" makes it 1 and passes.
    if (toOut > 1) return io.Usage(QStringLiteral("only one form of the report can go to \"-\""));
    // Comparing the addresses of two entries of one array takes each pair once and none with
    // itself: of the nine combinations just HTML with PDF, HTML with JSON and PDF with JSON
    // remain. Without this check the later form would overwrite the earlier one.
    for (const TTarget &a : targets)
        for (const TTarget &b : targets)
            if (&a < &b && !a.Path.isEmpty() && !b.Path.isEmpty() && a.Path != QLatin1String("-") &&
                b.Path != QLatin1String("-") && Same_File(a.Path, b.Path))
                return io.Usage(QStringLiteral("%1 and %2 need different files")
                                    .arg(QLatin1String(a.Option), QLatin1String(b.Option)));
    // A title of nothing but spaces is refused as well, since it is trimmed before the test;
    // leaving the option out is allowed.
    if (args.Given("--title") && args.Value("--title").trimmed().isEmpty())
        return io.Usage(QStringLiteral("--title needs a text"));
    // Every target is checked before anything is read or written.
    for (const TTarget &t : targets) {
        if (t.Path.isEmpty() || t.Path == QLatin1String("-")) continue;
        // An empty text means the target may be written. --force is handed to the check instead of
        // skipping it, so that the check can still refuse targets that are not to be replaced even
        // then.
        if (const QString problem =
                Report_Target_Problem(t.Path, projects, t.Form, args.Has("--force"));
            !problem.isEmpty())
            return io.Fail(Exit_Unusable, t.Path, problem);
    }
    TReport_Options options;
    options.Title = args.Value("--title");
    // Read_Extras has already told why it failed, so just the status is returned here;
    // Gather_Report below hands its error back, and this function must report it.
    if (!Read_Extras(args, io, projects, &options.Extras)) return Exit_Unusable;
    TCommissioning_Report report;
    QString error;
    if (!Gather_Report(projects, options, &report, &error))
        return io.Fail(Exit_Unusable, projects, error);
    // These warnings go out before a form is written and do not set the exit status themselves;
    // that is settled at the end.
    History_Warnings(projects, report.Site.Configurations, io);
    // A failure ends the command but does not undo earlier forms: if the PDF cannot be made, an
    // HTML file asked for with it is already written.
    for (const TTarget &t : targets) {
        if (t.Path.isEmpty()) continue;
        // A form is built whole in memory before its target is touched, so a PDF that cannot be
        // laid out leaves the old file as it was.
        QByteArray bytes;
        if (t.Form == TReport_Form::Html) {
            bytes = Report_Html(report);
        } else if (t.Form == TReport_Form::Json) {
            bytes = Report_Json(report);
        } else if (!Report_Pdf(report, &bytes, &error)) {
            return io.Fail(Exit_Unusable, t.Path, error);
        }
        if (!Write_Report(io, t.Path, bytes)) return Exit_Unusable;
    }
    bool incomplete = false;
    // Cannot_Read is the one state that sets the flag in this loop; a failed check or missing
    // settings do not.
    for (const TReport_Configuration &c : report.Configurations)
        if (c.Site.State == TSite_Configuration::Status::Cannot_Read) {
            io.Warn(c.Site.Name, c.Site.Message);
            incomplete = true;
        }
    const QList<TReport_Open_Item> open = report.Open_Items();
    // Each open item goes to stderr, so standard output carries nothing but the report when a form
    // is sent to "-".
    for (const TReport_Open_Item &i : open)
        io.Warn(i.Configuration.isEmpty() ? projects : i.Configuration,
                QStringLiteral("open: ") + i.Text);
    // Incomplete is tested first: one unreadable configuration and five open items give 3, not 1.
    // Worse_Exit ranks these two the other way round, so it cannot stand in for this line.
    if (incomplete || report.Incomplete()) return Exit_Incomplete;
    // Open items give Exit_Negative although the report has been written, so a script must not
    // take 1 for a failed write.
    return open.isEmpty() ? Exit_Ok : Exit_Negative;
}

// rk40913-tool report: the commissioning report of a site, as HTML for the
// building's owner and as JSON for other programs.
#include "Commands.h"
#include "Printers.h"

#include "base/FileIO.h"
#include "report/Report.h"

#include <QJsonValue>

const char Report_Help[] =
    "usage: rk40913-tool report PROJECTS [--html FILE] [--json FILE] [--title TEXT]\n"
    "       [--reserved FILE] [--devices FILE] [--force]\n"
    "\n"
    "Writes the commissioning report of the site whose configurations are in\n"
    "PROJECTS: a title block (the site, the date, the number of routers, how many\n"
    "were flashed and how many verified as planned), one row per configuration\n"
    "with the settings its image carries (device instance and name, IP address,\n"
    "mask, gateway, UDP port, IP and MS/TP network numbers, MAC, baud, parity, Max\n"
    "Master, Max Info Frames), the image checksum, its last flash (when, to which\n"
    "address, how the update tool ended) and its last verification (when, the\n"
    "result); then the site's clashes, warnings and notes as site finds them, and\n"
    "per configuration its warnings, the differences its last verification found\n"
    "and its last records of history. A router counts as verified as planned when\n"
    "its last verification found every value as planned, it was not flashed again\n"
    "since, and its settings still build the image it was flashed with. Times are\n"
    "UTC.\n"
    "--html FILE      writes the report as one self-contained HTML file (its style\n"
    "                 inline, no script, no other file) laid out for A4 landscape\n"
    "                 pages: the table's header repeats on every page, no row is\n"
    "                 split, and it reads in black and white\n"
    "--json FILE      writes the same content as one JSON object: {\"format\": 1,\n"
    "                 \"report\": \"commissioning\", \"title\", \"projects\", \"made\",\n"
    "                 \"routers\", \"flashed\", \"verified\", \"verified_as_planned\",\n"
    "                 \"configurations\": [{\"name\", \"status\", \"message\", \"settings\"\n"
    "                 (by the keys of verify: device_instance, ..., baud, parity, ...),\n"
    "                 \"image_checksum\", \"warnings\", \"last_flashed\", \"last_verified\",\n"
    "                 \"verified_as_planned\", \"history\"}], \"clashes\", \"warnings\",\n"
    "                 \"notes\"}\n"
    "                 \"-\" writes either to standard output (one of them at a time)\n"
    "--title TEXT     the site's name in the title (default: the folder's name)\n"
    "--reserved FILE  device instances in use elsewhere, as for site\n"
    "--devices FILE   the devices on the MS/TP trunks, as for site\n"
    "--force          replaces a FILE that is not a report of the same kind\n"
    "A FILE is replaced whole or not at all, only when it is such a report already\n"
    "(another file only with --force), never a folder, the site declaration or a\n"
    "file inside a configuration folder.\n"
    "Exit codes: 0 written; 2 usage error, a folder or file that cannot be read, or\n"
    "a report that cannot be written; 3 written, but a configuration folder, its\n"
    "settings or its history could not be read (the report says which).\n";

namespace {

TJson Settings_Json(const TReport_Configuration &c) {
    const QList<TReport_Setting> settings = c.Settings();
    if (settings.isEmpty()) return TJson();
    TJson object = TJson::Object();
    for (const TReport_Setting &s : settings)
        object.Add(s.Key.toLatin1().constData(),
                   TJson::Text_Or_Null(s.Text.isEmpty() ? QString() : s.Text));
    return object;
}

TJson Verification_Json(const TReport_Configuration &c) {
    if (!c.Verification) return TJson();
    const TReport_Verification &v = *c.Verification;
    TJson values = TJson::Array();
    TJson differences = TJson::Array();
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
    TJson notRead = TJson::Array();
    for (const TReport_Not_Read &n : v.Not_Read)
        notRead.Append(TJson::Object().Add("key", n.Key).Add("why", n.Why));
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
        .Add("why", TJson::Text_Or_Null(v.Why.isEmpty() ? QString() : v.Why));
}

TJson History_Json(const TReport_Configuration &c) {
    TJson recent = TJson::Array();
    for (const TReport_Event &e : c.Recent)
        recent.Append(TJson::Object()
                          .Add("time", e.Time)
                          .Add("event", e.Event)
                          .Add("gist", TJson::Text_Or_Null(e.Gist.isEmpty() ? QString() : e.Gist)));
    return TJson::Object()
        .Add("records", c.Events)
        .Add("recent", recent)
        .Add("skipped", c.History_Skipped.Count)
        .Add("error", TJson::Text_Or_Null(c.History_Error.isEmpty() ? QString() : c.History_Error));
}

QByteArray Report_Json(const TCommissioning_Report &report) {
    TJson configurations = TJson::Array();
    for (const TReport_Configuration &c : report.Configurations) {
        TJson warnings = TJson::Array();
        for (const TBin_Warning &w : c.Site.Warnings)
            warnings.Append(TJson::Object().Add("rule", w.Rule).Add("text", w.Text));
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
                .Add("history", History_Json(c)));
    }
    return Json_Document()
        .Add("report", "commissioning")
        .Add("title", report.Title)
        .Add("projects", report.Projects)
        .Add("made", report.Made.toString(Qt::ISODate))
        .Add("routers", int(report.Configurations.size()))
        .Add("flashed", report.Flashed())
        .Add("verified", report.Verified())
        .Add("verified_as_planned", report.Verified_As_Planned())
        .Add("configurations", configurations)
        .Add("clashes", Clashes_Json(report.Site.Clashes))
        .Add("warnings", Clashes_Json(report.Site.Warnings))
        .Add("notes", Clashes_Json(report.Site.Notes))
        .Text()
        .toUtf8();
}

// Writes one form of the report to its target; false after saying why.
bool Write_Report(TTool_IO &io, const QString &target, const QByteArray &bytes) {
    if (target == QLatin1String("-")) return io.Write_Out(bytes);
    QString error;
    if (Write_File_Atomic(target, bytes, &error)) return true;
    io.Fail(Exit_Unusable, target, QStringLiteral("cannot write: %1").arg(error));
    return false;
}

} // namespace

int Tool_Report(const TTool_Args &args, TTool_IO &io) {
    const QString &projects = args.Paths.first();
    const QString html = args.Value("--html");
    const QString json = args.Value("--json");
    if (!args.Given("--html") && !args.Given("--json"))
        return io.Usage(QStringLiteral("report needs --html FILE, --json FILE or both"));
    if (args.Given("--html") && args.Given("--json") && Same_File(html, json))
        return io.Usage(QStringLiteral("--html and --json need different files"));
    if (args.Given("--title") && args.Value("--title").trimmed().isEmpty())
        return io.Usage(QStringLiteral("--title needs a text"));
    // Both targets are checked before anything is read or written.
    const std::pair<const QString *, TReport_Form> targets[] = {{&html, TReport_Form::Html},
                                                                {&json, TReport_Form::Json}};
    for (const auto &[target, form] : targets) {
        if (target->isEmpty() || *target == QLatin1String("-")) continue;
        if (const QString problem =
                Report_Target_Problem(*target, projects, form, args.Has("--force"));
            !problem.isEmpty())
            return io.Fail(Exit_Unusable, *target, problem);
    }
    TReport_Options options;
    options.Title = args.Value("--title");
    if (!Read_Extras(args, io, &options.Extras)) return Exit_Unusable;
    TCommissioning_Report report;
    QString error;
    if (!Gather_Report(projects, options, &report, &error))
        return io.Fail(Exit_Unusable, projects, error);
    History_Warnings(projects, report.Site.Configurations, io);
    if (args.Given("--html") && !Write_Report(io, html, Report_Html(report))) return Exit_Unusable;
    if (args.Given("--json") && !Write_Report(io, json, Report_Json(report))) return Exit_Unusable;
    bool incomplete = false;
    for (const TReport_Configuration &c : report.Configurations)
        if (c.Site.State == TSite_Configuration::Status::Cannot_Read) {
            io.Warn(c.Site.Name, c.Site.Message);
            incomplete = true;
        }
    return incomplete || report.Incomplete() ? Exit_Incomplete : Exit_Ok;
}

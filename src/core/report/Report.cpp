// The commissioning report: gathered from the site survey and the histories,
// written as one HTML page.
#include "report/Report.h"

#include "base/Ipv4.h"
#include "comm/ParGenFile.h"
#include "image/USaveBincc.h"
#include "projects/Projects.h"
#include "report/PlanSections.h"
#include "state/UComon.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The keys of the plan and of a verification, in the report's order, with the
// names a person reads.
struct TKey_Name {
    const char *Key;
    const char *Name;
    bool Number; // set right in a table column
};
constexpr TKey_Name Key_Names[] = {
    {"device_instance", "device instance", true},
    {"device_name", "device name", false},
    {"ip_address", "IP address", false},
    {"subnet_mask", "subnet mask", false},
    {"default_gateway", "gateway", false},
    {"udp_port", "UDP port", true},
    {"ip_network", "IP network", true},
    {"mstp_network", "MS/TP network", true},
    {"mstp_mac", "MAC", true},
    {"baud", "baud", true},
    {"parity", "parity", false},
    {"max_master", "Max Master", true},
    {"max_info_frames", "Max Info Frames", true},
};

bool Key_Is_Number(const QString &key) {
    for (const TKey_Name &k : Key_Names)
        if (key == QLatin1String(k.Key)) return k.Number;
    return false;
}

// Every text from the folder escaped for HTML, and its control and
// bidirectional characters written out, so that a name reads as what it is.
QString Esc(const QString &text) {
    return Shown_Name(text).toHtmlEscaped();
}

QString Plural(qsizetype n, const char *one, const char *many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString Seconds_Text(double seconds) {
    return seconds < 10 ? QString::number(seconds, 'f', 1) + QStringLiteral(" s")
                        : QStringLiteral("%1 s").arg(qRound64(seconds));
}

// The configuration's state when its settings are not plain OK.
QString State_Text(const TSite_Configuration &c) {
    using Status = TSite_Configuration::Status;
    switch (c.State) {
    case Status::OK:
        return {};
    case Status::Check_Failed:
        return QStringLiteral("fails a range check: ") + c.Message;
    case Status::No_Settings:
        return QStringLiteral("no settings yet (no ParGen.xml)");
    case Status::Unreadable:
    case Status::Cannot_Read:
        return c.Message;
    }
    return {};
}

// The last flash in a few words: "to 192.168.0.17, exit 0".
QString Flash_Short(const THistory_Last_Update &u) {
    QString outcome;
    if (!u.Finished)
        outcome = QStringLiteral("no end recorded");
    else if (!u.Start_Error.isEmpty())
        outcome = QStringLiteral("tool not started");
    else if (u.Timed_Out)
        outcome = QStringLiteral("wait ended, tool running");
    else if (u.Exit_Code)
        outcome = QStringLiteral("exit\u00A0%1").arg(*u.Exit_Code); // kept on one line
    else
        outcome = QStringLiteral("no exit code");
    return QStringLiteral("to %1, %2").arg(u.Address, outcome);
}

// Whether the last flash needs a second look: it did not end with exit 0.
bool Flash_Failed(const THistory_Last_Update &u) {
    return !u.Finished || !u.Start_Error.isEmpty() || u.Timed_Out || u.Exit_Code != 0;
}

// A text as a CSS string: every character but letters, digits and blanks as
// its code point, so no title can end the string or the style sheet.
QString Css_String(const QString &text) {
    QString css = QStringLiteral("\"");
    for (const char32_t c : text.toUcs4()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            c == u' ')
            css += QChar(char16_t(c));
        else
            css += QStringLiteral("\\%1 ").arg(uint(c), 0, 16);
    }
    return css + u'"';
}

QString Style_Sheet(const TCommissioning_Report &report) {
    // A4 landscape: the summary keeps one router on one row of a few short
    // lines, its seventeen columns side by side; portrait would wrap each
    // address and halve the rows a page holds. Black on white, marks in words
    // and bold type: a grey print loses nothing.
    return QStringLiteral(
               "@page { size: A4 landscape; margin: 10mm 9mm 11mm 9mm;\n"
               "  @bottom-left { content: %1; font-family: 'DejaVu Sans', sans-serif; "
               "font-size: 7pt; }\n"
               "  @bottom-right { content: \"Page \" counter(page) \" of \" counter(pages); "
               "font-family: 'DejaVu Sans', sans-serif; font-size: 7pt; } }\n"
               "html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }\n"
               "body { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, sans-serif; "
               "font-size: 7.5pt; line-height: 1.15; color: #000; background: #fff; margin: 0; }\n"
               "@media screen { body { margin: 6mm; } }\n"
               "h1 { font-size: 15pt; margin: 0 0 1.5mm 0; }\n"
               "h2 { font-size: 11pt; margin: 5mm 0 1.5mm 0; padding-bottom: 0.5mm; "
               "border-bottom: 1.2pt solid #000; break-after: avoid; }\n"
               "h3 { font-size: 9pt; margin: 0 0 1mm 0; break-after: avoid; }\n"
               "table { border-collapse: collapse; }\n"
               "thead { display: table-header-group; }\n"
               "tr { break-inside: avoid; }\n"
               "th, td { border: 0.5pt solid #000; padding: 0.3mm 0.8mm; text-align: left; "
               "vertical-align: top; }\n"
               "th { background: #e4e4e4; font-weight: bold; }\n"
               "td.n { text-align: right; }\n"
               "table.title { margin-bottom: 3mm; font-size: 9pt; }\n"
               "table.title th { background: none; border: none; padding: 0.2mm 3mm 0.2mm 0; "
               "font-weight: normal; }\n"
               "table.title td { border: none; padding: 0.2mm 10mm 0.2mm 0; font-weight: bold; }\n"
               "table.summary { width: 100%; }\n"
               "table.summary td { white-space: nowrap; }\n"
               "table.summary td.name { white-space: normal; overflow-wrap: anywhere; "
               "max-width: 32mm; font-weight: bold; }\n"
               "table.summary td.when { white-space: normal; min-width: 30mm; }\n"
               "table.summary tbody tr:nth-child(even) td { background: #f2f2f2; }\n"
               ".sub { display: block; font-weight: normal; }\n"
               ".mark { font-weight: bold; text-decoration: underline; }\n"
               ".none { color: #000; font-style: italic; }\n"
               "ul { margin: 0.5mm 0 1mm 0; padding-left: 5mm; }\n"
               "li { break-inside: avoid; }\n"
               "div.configs { display: grid; grid-template-columns: 1fr 1fr; column-gap: 4mm; "
               "align-items: start; }\n"
               "div.config { break-inside: avoid; margin: 0 0 2.5mm 0; padding: 1mm 1.5mm; "
               "border: 0.5pt solid #000; }\n"
               "div.config p { margin: 0.4mm 0; }\n"
               "table.diff { margin: 0.8mm 0 1mm 0; }\n"
               "table.history td { border: none; padding: 0 2mm 0 0; }\n"
               "table.history td:nth-child(-n+2) { white-space: nowrap; }\n"
               "p.foot { margin-top: 3mm; font-size: 7pt; }\n")
        .arg(Css_String(QStringLiteral("Commissioning report: ") + report.Title +
                        report.Made.toString(QStringLiteral(", yyyy-MM-dd"))));
}

} // namespace

// ---- Gathering -------------------------------------------------------------------

bool TReport_Configuration::Verified_As_Planned() const {
    return Verification && !Verification->Before_Flash &&
           Verification->Result == QLatin1String("as-planned") && !Settings_Changed_Since_Flash();
}

bool TReport_Configuration::Settings_Changed_Since_Flash() const {
    return Site.Last_Update && Site.Last_Update->Matches_Today == false;
}

QList<TReport_Setting> TReport_Configuration::Settings() const {
    if (!Site.Has_Values()) return {};
    const TBin_Record &r = Site.Record;
    const QString parity = Parity_List.value(r.MSTP_Parity, QString::number(r.MSTP_Parity));
    return {
        {QStringLiteral("device_instance"), QString::number(r.Device_Instance)},
        {QStringLiteral("device_name"), Record_Device_Name(r)},
        {QStringLiteral("ip_address"), Dotted_Address(r.IP_Address)},
        {QStringLiteral("subnet_mask"), Dotted_Address(r.IP_Mask)},
        {QStringLiteral("default_gateway"),
         Site.Gateway_In_Use ? Dotted_Address(r.IP_Gateway) : QString()},
        {QStringLiteral("udp_port"), QString::number(r.IP_Port)},
        {QStringLiteral("ip_network"), QString::number(r.IP_Network)},
        {QStringLiteral("mstp_network"), QString::number(r.MSTP_Network)},
        {QStringLiteral("mstp_mac"), QString::number(r.MSTP_MAC)},
        {QStringLiteral("baud"), QString::number(r.MSTP_Baud)},
        {QStringLiteral("parity"), parity},
        {QStringLiteral("max_master"), QString::number(r.MSTP_Max_Master)},
        {QStringLiteral("max_info_frames"), QString::number(r.MSTP_Max_Info_Frames)},
    };
}

int TCommissioning_Report::Flashed() const {
    return int(std::count_if(
        Configurations.cbegin(), Configurations.cend(),
        [](const TReport_Configuration &c) { return c.Site.Last_Update.has_value(); }));
}

int TCommissioning_Report::Verified() const {
    return int(
        std::count_if(Configurations.cbegin(), Configurations.cend(),
                      [](const TReport_Configuration &c) { return c.Verification.has_value(); }));
}

int TCommissioning_Report::Verified_As_Planned() const {
    return int(
        std::count_if(Configurations.cbegin(), Configurations.cend(),
                      [](const TReport_Configuration &c) { return c.Verified_As_Planned(); }));
}

bool TCommissioning_Report::Incomplete() const {
    return std::any_of(Configurations.cbegin(), Configurations.cend(),
                       [](const TReport_Configuration &c) {
                           return c.Site.State == TSite_Configuration::Status::Cannot_Read ||
                                  !c.History_Error.isEmpty();
                       });
}

namespace {

// The whole history of one configuration, a record at a time: its last
// verification and its last records with their gists.
void Read_Report_History(const QString &projects, TReport_Configuration *c) {
    if (c->Site.State == TSite_Configuration::Status::Cannot_Read) return;
    THistory_Gists gists;
    QJsonObject verified;
    auto take = [&](const QJsonObject &record) {
        const QString event = record.value(QStringLiteral("event")).toString();
        // Every record goes through the gists, which pair an update's end with its start.
        const QString gist = gists.Next(record);
        ++c->Events;
        c->Recent.append({record.value(QStringLiteral("time")).toString(), event, gist});
        if (c->Recent.size() > Report_Recent_Events) c->Recent.removeFirst();
        if (event == History_Event::Update_Verified) verified = record;
    };
    if (!Read_History_Records(Join_Path(projects, c->Site.Name), take, &c->History_Skipped,
                              &c->History_Error))
        return;
    if (!verified.isEmpty())
        if (auto v = Verification_From_Record(verified)) c->Verification = TReport_Verification{*v};
    // What an interrupted run left beyond its temporary files (which the survey
    // lists): kept files no record names, settings no record holds.
    THistory_Untidy untidy = Find_Untidy(Join_Path(projects, c->Site.Name));
    untidy.Temporary.clear();
    for (const QString &note : untidy.Notes())
        c->Site.Warnings.append({QStringLiteral("interrupted-write"), note});
    // A verification older than the last flash is not about the image on the device.
    if (c->Verification && c->Site.Last_Update)
        c->Verification->Before_Flash = c->Verification->Time < c->Site.Last_Update->Time;
}

} // namespace

bool Gather_Report(const QString &projects, const TReport_Options &options,
                   TCommissioning_Report *reportOut, QString *error) {
    TCommissioning_Report report;
    // Each configuration's history is read as soon as the survey has read the
    // configuration, so that a reader of options.Each sees it whole.
    auto gather = [&](const TSite_Configuration &s, int done, int total) {
        TReport_Configuration c;
        c.Site = s;
        if (s.Has_Values()) {
            const QByteArray image = Record_Image(s.Record);
            c.Checksum = Stored_Checksum(reinterpret_cast<const uint8_t *>(image.constData()));
        }
        Read_Report_History(projects, &c);
        report.Configurations << c;
        return !options.Each || options.Each(report.Configurations.last(), done, total);
    };
    if (!Survey_Site(projects, options.Extras, &report.Site, error, gather)) return false;
    report.Projects = projects;
    report.Title =
        options.Title.isEmpty()
            ? QFileInfo(QDir::cleanPath(QFileInfo(projects).absoluteFilePath())).fileName()
            : options.Title;
    report.Made = (options.Made.isValid() ? options.Made : QDateTime::currentDateTimeUtc()).toUTC();
    if (reportOut) *reportOut = std::move(report);
    return true;
}

// ---- Texts --------------------------------------------------------------------------

QString Report_Time_Text(const QString &recordTime) {
    const QDateTime t = QDateTime::fromString(recordTime, Qt::ISODate);
    if (!t.isValid()) return recordTime;
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString Report_Key_Text(const QString &key) {
    for (const TKey_Name &k : Key_Names)
        if (key == QLatin1String(k.Key)) return QLatin1String(k.Name);
    return key;
}

// ---- HTML -----------------------------------------------------------------------------

namespace {

const char Html_Generator[] = "<meta name=\"generator\" content=\"rk40913-tool report\">";

void Title_Block(const TCommissioning_Report &report, QString &html) {
    const int routers = int(report.Configurations.size());
    html += QStringLiteral("<h1>Commissioning report: %1</h1>\n").arg(Esc(report.Title));
    // Two pairs a line: the page keeps its height for the routers.
    const std::pair<QString, QString> facts[] = {
        {QStringLiteral("Site"), Esc(report.Title)},
        {QStringLiteral("Routers"), QString::number(routers)},
        {QStringLiteral("Configurations folder"), Esc(report.Projects)},
        {QStringLiteral("Verified as planned"),
         QStringLiteral("%1 of %2").arg(report.Verified_As_Planned()).arg(routers)},
        {QStringLiteral("Date"),
         Esc(report.Made.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")))},
        {QStringLiteral("Flashed"), QStringLiteral("%1 of %2").arg(report.Flashed()).arg(routers)},
        {QStringLiteral("Clashes across the site"), QString::number(report.Site.Clashes.size())},
        {QStringLiteral("Warnings"),
         QStringLiteral("%1 across the site, %2 of single configurations")
             .arg(report.Site.Warnings.size())
             .arg(report.Site.Configuration_Warnings())},
    };
    html += QStringLiteral("<table class=\"title\">\n");
    for (size_t i = 0; i < std::size(facts); i += 2)
        html += QStringLiteral("<tr><th>%1</th><td>%2</td><th>%3</th><td>%4</td></tr>\n")
                    .arg(facts[i].first, facts[i].second, facts[i + 1].first, facts[i + 1].second);
    html += QStringLiteral("</table>\n");
}

void Summary_Table(const TCommissioning_Report &report, QString &html) {
    html += QStringLiteral(
        "<h2>Routers</h2>\n"
        "<table class=\"summary\">\n<thead>\n"
        "<tr><th rowspan=\"2\">Configuration</th><th colspan=\"2\">Device</th>"
        "<th colspan=\"5\">BACnet/IP</th><th colspan=\"6\">MS/TP</th>"
        "<th rowspan=\"2\">Image<br>checksum</th><th rowspan=\"2\">Last flashed</th>"
        "<th rowspan=\"2\">Last verified</th></tr>\n"
        "<tr><th>Instance</th><th>Name</th><th>Address</th><th>Mask</th><th>Gateway</th>"
        "<th>Port</th><th>Network</th><th>Network</th><th>MAC</th><th>Baud</th>"
        "<th>Parity</th><th>Max<br>Master</th><th>Max Info<br>Frames</th></tr>\n"
        "</thead>\n<tbody>\n");
    const QString none = QStringLiteral("<span class=\"none\">none</span>");
    for (const TReport_Configuration &c : report.Configurations) {
        html += QStringLiteral("<tr><td class=\"name\">%1").arg(Esc(c.Site.Name));
        if (const QString state = State_Text(c.Site); !state.isEmpty())
            html +=
                QStringLiteral("<span class=\"sub mark\">%1</span>")
                    .arg(Esc(c.Site.Has_Values() ? QStringLiteral("fails a range check") : state));
        html += QStringLiteral("</td>");
        const QList<TReport_Setting> settings = c.Settings();
        if (settings.isEmpty()) {
            html += QStringLiteral("<td colspan=\"14\">%1</td>").arg(none);
        } else {
            for (const TReport_Setting &s : settings) {
                html += QStringLiteral("<td%1>%2</td>")
                            .arg(Key_Is_Number(s.Key) ? QStringLiteral(" class=\"n\"") : QString(),
                                 s.Text.isEmpty() ? none : Esc(s.Text));
            }
            html += QStringLiteral("<td class=\"n\">%1</td>").arg(c.Checksum);
        }
        if (const auto &u = c.Site.Last_Update) {
            const QString text = Esc(Flash_Short(*u));
            html += QStringLiteral("<td class=\"when\">%1<span class=\"sub%2\">%3</span>")
                        .arg(Esc(Report_Time_Text(u->Time)),
                             Flash_Failed(*u) ? QStringLiteral(" mark") : QString(), text);
            if (u->Matches_Today == false)
                html += QStringLiteral("<span class=\"sub mark\">settings changed since</span>");
            html += QStringLiteral("</td>");
        } else {
            html += QStringLiteral("<td><span class=\"none\">never</span></td>");
        }
        if (const auto &v = c.Verification) {
            const bool mark = !c.Verified_As_Planned();
            html += QStringLiteral("<td class=\"when\">%1<span class=\"sub%2\">%3</span>")
                        .arg(Esc(Report_Time_Text(v->Time)),
                             mark ? QStringLiteral(" mark") : QString(), Esc(v->Result_Text()));
            if (v->Before_Flash)
                html += QStringLiteral("<span class=\"sub mark\">before the last flash</span>");
            else if (c.Settings_Changed_Since_Flash())
                html += QStringLiteral("<span class=\"sub mark\">settings changed since</span>");
            html += QStringLiteral("</td>");
        } else {
            html += QStringLiteral("<td><span class=\"none\">not verified</span></td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n");
}

void Site_Findings(const TCommissioning_Report &report, QString &html) {
    html += QStringLiteral("<h2>Clashes and warnings of the site</h2>\n");
    const TSite_Report &site = report.Site;
    if (site.Clashes.isEmpty() && site.Warnings.isEmpty() && site.Notes.isEmpty()) {
        html += QStringLiteral("<p>No clashes, warnings or notes across the configurations.</p>\n");
        return;
    }
    if (site.Clashes.isEmpty()) html += QStringLiteral("<p>No clashes.</p>\n");
    html += QStringLiteral("<ul>\n");
    auto list = [&html](const QList<TSite_Clash> &items, const QString &kind) {
        for (const TSite_Clash &c : items)
            html +=
                QStringLiteral("<li><b>%1</b> [%2]: %3</li>\n").arg(kind, Esc(c.Rule), Esc(c.Text));
    };
    list(site.Clashes, QStringLiteral("Clash"));
    list(site.Warnings, QStringLiteral("Warning"));
    list(site.Notes, QStringLiteral("Note"));
    html += QStringLiteral("</ul>\n");
}

void Verification_Details(const TReport_Verification &v, QString &html) {
    QString line = QStringLiteral("<b>Last verified:</b> %1 at %2")
                       .arg(Esc(Report_Time_Text(v.Time)), Esc(v.Address));
    if (v.Port > 0) line += QStringLiteral(" port %1").arg(v.Port);
    line += v.Result == QLatin1String("as-planned")
                ? QStringLiteral(": ") + Esc(v.Result_Text())
                : QStringLiteral(": <span class=\"mark\">%1</span>").arg(Esc(v.Result_Text()));
    if (!v.Values.isEmpty() && v.Differences() == 0)
        line += QStringLiteral(" (%1 compared)").arg(Plural(v.Values.size(), "value", "values"));
    if (!v.Why.isEmpty()) line += QStringLiteral(" (%1)").arg(Esc(v.Why));
    line += QStringLiteral("; took %1").arg(Seconds_Text(v.Seconds));
    if (!v.Flashed_Address.isEmpty() && v.Flashed_Address != v.Planned_Address)
        line += QStringLiteral("; flashed at %1").arg(Esc(v.Flashed_Address));
    if (v.Old_Address_Answers)
        line += *v.Old_Address_Answers ? QStringLiteral("; the old address still answers")
                                       : QStringLiteral("; the old address no longer answers");
    if (v.Before_Flash)
        line += QStringLiteral(" <span class=\"mark\">(before the last flash: the device "
                               "holds a newer image)</span>");
    html += QStringLiteral("<p>%1</p>\n").arg(line);
    QList<const TReport_Value *> different;
    for (const TReport_Value &value : v.Values)
        if (!value.Same) different << &value;
    if (!different.isEmpty()) {
        html += QStringLiteral("<table class=\"diff\"><thead><tr><th>Differs</th><th>Planned</th>"
                               "<th>Device</th></tr></thead><tbody>\n");
        for (const TReport_Value *value : different)
            html +=
                QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                    .arg(Esc(Report_Key_Text(value->Key)), Esc(value->Planned), Esc(value->Device));
        html += QStringLiteral("</tbody></table>\n");
    }
    for (const TReport_Not_Read &n : v.Not_Read)
        html += QStringLiteral("<p>Not read: %1 (%2)</p>\n")
                    .arg(Esc(Report_Key_Text(n.Key)), Esc(n.Why));
}

void Configuration_Details(const TReport_Configuration &c, QString &html) {
    html += QStringLiteral("<div class=\"config\">\n<h3>%1</h3>\n").arg(Esc(c.Site.Name));
    if (const QString state = State_Text(c.Site); !state.isEmpty())
        html += QStringLiteral("<p class=\"mark\">%1</p>\n").arg(Esc(state));
    if (const auto &u = c.Site.Last_Update) {
        QString line =
            QStringLiteral("<b>Last flashed:</b> %1, image %2 to %3: %4")
                .arg(Esc(Report_Time_Text(u->Time)),
                     Esc(u->Sha256.isEmpty() ? QStringLiteral("(unknown)") : u->Sha256.left(16)),
                     Esc(u->Address), Esc(u->Outcome_Text()));
        if (u->Matches_Today)
            line += *u->Matches_Today
                        ? QStringLiteral("; the image matches today's settings")
                        : QStringLiteral("; <span class=\"mark\">the settings have changed since "
                                         "(today's image differs)</span>");
        html += QStringLiteral("<p>%1</p>\n").arg(line);
    } else {
        html += QStringLiteral("<p><b>Last flashed:</b> never</p>\n");
    }
    if (c.Verification)
        Verification_Details(*c.Verification, html);
    else
        html += QStringLiteral("<p><b>Last verified:</b> never</p>\n");
    if (!c.Site.Warnings.isEmpty()) {
        html += QStringLiteral("<ul>\n");
        for (const TBin_Warning &w : c.Site.Warnings)
            html +=
                QStringLiteral("<li><b>Warning</b> [%1]: %2</li>\n").arg(Esc(w.Rule), Esc(w.Text));
        html += QStringLiteral("</ul>\n");
    }
    if (!c.History_Error.isEmpty()) {
        html += QStringLiteral("<p class=\"mark\">The history cannot be read: %1</p>\n")
                    .arg(Esc(c.History_Error));
    } else if (c.Events > 0) {
        html += c.Events > c.Recent.size()
                    ? QStringLiteral("<p><b>History</b> (the last %1 of %2 records):</p>\n")
                          .arg(c.Recent.size())
                          .arg(c.Events)
                    : QStringLiteral("<p><b>History:</b></p>\n");
        html += QStringLiteral("<table class=\"history\"><tbody>\n");
        for (const TReport_Event &e : c.Recent)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                        .arg(Esc(Report_Time_Text(e.Time)), Esc(e.Event), Esc(e.Gist));
        html += QStringLiteral("</tbody></table>\n");
    } else if (c.Site.State != TSite_Configuration::Status::Cannot_Read) {
        html += QStringLiteral("<p><b>History:</b> none recorded</p>\n");
    }
    for (const QString &warning : c.History_Skipped.Warnings())
        html += QStringLiteral("<p>History: %1</p>\n").arg(Esc(warning));
    html += QStringLiteral("</div>\n");
}

} // namespace

QByteArray Report_Html(const TCommissioning_Report &report) {
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                                  "<meta charset=\"utf-8\">\n") +
                   QLatin1String(Html_Generator) +
                   QStringLiteral("\n<title>Commissioning report: %1</title>\n<style>\n")
                       .arg(Esc(report.Title)) +
                   Style_Sheet(report) + QStringLiteral("</style>\n</head>\n<body>\n");
    Title_Block(report, html);
    Summary_Table(report, html);
    Site_Findings(report, html);
    Plan_Sections(report.Site, html);
    html += QStringLiteral("<h2>Configurations</h2>\n<div class=\"configs\">\n");
    for (const TReport_Configuration &c : report.Configurations)
        Configuration_Details(c, html);
    html += QStringLiteral("</div>\n");
    html += QStringLiteral("<p class=\"foot\">Times in UTC. Written by rk40913-tool %1 from the "
                           "configurations' settings (ParGen.xml) and histories. A router counts "
                           "as verified as planned when its last verification found every value "
                           "as planned, it was not flashed again since, and its settings still "
                           "build the image it was flashed with.</p>\n")
                .arg(SW_Version);
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}

// ---- Where it goes ---------------------------------------------------------------

bool Is_Report(const QByteArray &bytes, TReport_Form form) {
    if (form == TReport_Form::Html)
        return bytes.startsWith("<!DOCTYPE html>") && bytes.left(512).contains(Html_Generator);
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    return o.value(QStringLiteral("report")).toString() == QLatin1String("commissioning");
}

QString Report_Target_Problem(const QString &target, const QString &projects, TReport_Form form,
                              bool force) {
    const bool html = form == TReport_Form::Html;
    return Site_Output_Problem(
        target, projects, QStringLiteral("the report"), force,
        [form](const QByteArray &bytes) { return Is_Report(bytes, form); },
        html ? QStringLiteral("a report of rk40913-tool report --html")
             : QStringLiteral("a report of rk40913-tool report --json"));
}

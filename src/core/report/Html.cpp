// The commissioning report as one HTML page: the title block, the open items
// first, the routers' table, the topology, the site's findings, each router
// with its identity, evidence, trunk and milestones, and the sign-off.
#include "report/Report.h"

#include "projects/Projects.h"
#include "report/PlanSections.h"
#include "state/UComon.h"

#include <algorithm>

namespace {

// The keys of the plan and of a verification, in the report's order, with the
// names a person reads.
struct TKey_Name {
    // Compared byte for byte with the key of a setting or a verified value, so a spelling that
    // differs by one letter finds no entry.
    const char *Key;
    // Read back through QLatin1String, so the name must stay within Latin-1. It comes out as plain
    // text, and the callers escape it with Esc.
    const char *Name;
    bool Number; // set right in a table column
};
// Both lookups walk this table from the top. A key without an entry here still prints, but under
// its raw spelling and aligned to the left, so a new setting needs a line here as well as a column
// in Summary_Table.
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

// Decides the "n" class, which aligns a cell to the right. "udp_port" gives true, while
// "ip_address" gives false because dotted addresses do not line up as numbers; an unknown key
// counts as text.
bool Key_Is_Number(const QString &key) {
    for (const TKey_Name &k : Key_Names)
        if (key == QLatin1String(k.Key)) return k.Number;
    return false;
}

// Every text from the folder escaped for HTML, and its control and
// bidirectional characters written out, so that a name reads as what it is.
QString Esc(const QString &text) {
    // The HTML escaping comes last, so whatever Shown_Name writes in place of a character is
    // escaped too. Apply it exactly once to each text: a second pass would turn "&amp;" into
    // "&amp;amp;" and the page would show the entity instead of the sign.
    return Shown_Name(text).toHtmlEscaped();
}

// Only exactly 1 takes the singular, so 0 gives "0 devices". Both words are read as Latin-1 and
// are not escaped, which is fine for the literals passed here.
QString Plural(qsizetype n, const char *one, const char *many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// One decimal below ten seconds, whole seconds from there on: 3.24 gives "3.2 s" and 12.6 gives
// "13 s". The limit is tested before rounding, so 9.97 still takes the first branch and reads
// "10.0 s".
QString Seconds_Text(double seconds) {
    return seconds < 10 ? QString::number(seconds, 'f', 1) + QStringLiteral(" s")
                        : QStringLiteral("%1 s").arg(qRound64(seconds));
}

// The configuration's state when its settings are not plain OK.
QString State_Text(const TSite_Configuration &c) {
    using Status = TSite_Configuration::Status;
    // No default label, so a compiler can warn when a new status has no case here. The message
    // texts are returned raw, and the callers pass them through Esc.
    switch (c.State) {
    case Status::OK:
        // An empty text is the sign for "nothing to report": Summary_Table and
        // Configuration_Details test for it and then leave their line out.
        return {};
    case Status::Check_Failed:
        return QStringLiteral("fails a range check: ") + c.Message;
    case Status::No_Settings:
        return QStringLiteral("no settings yet (no ParGen.xml)");
    case Status::Unreadable:
    // Both failures to read carry their whole explanation in Message, so no prefix is added.
    case Status::Cannot_Read:
        return c.Message;
    }
    // Reached only by a value outside the enumeration; it then reads like a configuration with
    // nothing to report.
    return {};
}

// The last flash in a few words: "to 192.168.0.17, exit 0".
QString Flash_Short(const THistory_Last_Update &u) {
    // The order of the tests matters, as each one assumes that those before it did not apply. A
    // record without an end has no outcome to trust, and an exit code is looked at only after a
    // failed start and an ended wait are ruled out.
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
    // Both texts go into one arg call, which fills the places in a single pass. With two chained
    // calls, a "%2" inside the address would be taken for a place to fill.
    return QStringLiteral("to %1, %2").arg(u.Address, outcome);
}

// Whether the last flash needs a second look: it did not end with exit 0.
bool Flash_Failed(const THistory_Last_Update &u) {
    // Exit_Code is an optional, and an empty optional compares unequal to 0. A finished update
    // without any exit code is therefore marked as well, in step with the "no exit code" text of
    // Flash_Short.
    return !u.Finished || !u.Start_Error.isEmpty() || u.Timed_Out || u.Exit_Code != 0;
}

// A text as a CSS string: every character but letters, digits and blanks as
// its code point, so no title can end the string or the style sheet.
QString Css_String(const QString &text) {
    // The quotes belong to the result, so Browser_Style puts it straight after "content:". The
    // string ends up inside the style element, where HTML escaping does not apply; that is why Esc
    // is not used for it.
    QString css = QStringLiteral("\"");
    // Going by UCS-4 keeps a character outside the basic plane in one piece: U+1F600 becomes
    // "\1f600 " and not two surrogate halves, which CSS would not read as that character.
    for (const char32_t c : text.toUcs4()) {
        // The blank after each code point ends the escape and is swallowed by CSS. "A-b" becomes
        // "A\2d b"; without the blank, "\2db" would be read as one other character. Letters beyond
        // plain ASCII, such as "é", take the escape too.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            c == u' ')
            css += QChar(char16_t(c));
        else
            css += QStringLiteral("\\%1 ").arg(uint(c), 0, 16);
    }
    // The closing quote is the only bare one after the opening quote, since a quote in the title
    // has become "\22 ".
    return css + u'"';
}

// The style both layouts share: black on white, marks in words and bold type,
// so a grey print loses nothing.
const char Common_Style[] =
    "body { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, sans-serif; "
    "font-size: 7.5pt; color: #000; background: #fff; }\n"
    "h1 { font-size: 15pt; margin: 0 0 1.5mm 0; }\n"
    "h2 { font-size: 11pt; margin: 5mm 0 1.5mm 0; }\n"
    "h3 { font-size: 9pt; margin: 0 0 1mm 0; }\n"
    "th { background: #e4e4e4; font-weight: bold; }\n"
    "td.n { text-align: right; }\n"
    "table.title th { background: none; font-weight: normal; }\n"
    "table.title td { font-weight: bold; }\n"
    ".mark { font-weight: bold; text-decoration: underline; }\n"
    ".none { font-style: italic; }\n"
    "p.foot { font-size: 7pt; }\n";

// What only a browser reads: its pages, their foot lines, the grid of routers.
QString Browser_Style(const TCommissioning_Report &report) {
    // A4 landscape: the summary keeps one router on one row of a few short
    // lines, its seventeen columns side by side; portrait would wrap each
    // address and halve the rows a page holds.
    return QStringLiteral(
               "@page { size: A4 landscape; margin: 10mm 9mm 11mm 9mm;\n"
               "  @bottom-left { content: %1; font-family: 'DejaVu Sans', sans-serif; "
               "font-size: 7pt; }\n"
               "  @bottom-right { content: \"Page \" counter(page) \" of \" counter(pages); "
               "font-family: 'DejaVu Sans', sans-serif; font-size: 7pt; } }\n"
               "html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }\n"
               "body { line-height: 1.15; margin: 0; }\n"
               "@media screen { body { margin: 6mm; } }\n"
               "h2 { padding-bottom: 0.5mm; border-bottom: 1.2pt solid #000; "
               "break-after: avoid; }\n"
               "h3 { break-after: avoid; }\n"
               "table { border-collapse: collapse; }\n"
               "thead { display: table-header-group; }\n"
               "tr { break-inside: avoid; }\n"
               "th, td { border: 0.5pt solid #000; padding: 0.3mm 0.8mm; text-align: left; "
               "vertical-align: top; }\n"
               "td.n { text-align: right; }\n"
               "table.title { margin-bottom: 3mm; font-size: 9pt; }\n"
               "table.title th { border: none; padding: 0.2mm 3mm 0.2mm 0; }\n"
               "table.title td { border: none; padding: 0.2mm 10mm 0.2mm 0; }\n"
               "table.summary { width: 100%; }\n"
               "table.summary td { white-space: nowrap; }\n"
               "table.summary td.name { white-space: normal; overflow-wrap: anywhere; "
               "max-width: 32mm; font-weight: bold; }\n"
               "table.summary td.when { white-space: normal; min-width: 30mm; }\n"
               "table.summary tbody tr:nth-child(even) td { background: #f2f2f2; }\n"
               ".sub { font-weight: normal; }\n"
               "ul { margin: 0.5mm 0 1mm 0; padding-left: 5mm; }\n"
               "li { break-inside: avoid; }\n"
               "div.picture { break-inside: avoid; }\n"
               "div.picture svg { width: 100%; height: auto; max-height: 180mm; }\n"
               "div.configs { display: grid; grid-template-columns: 1fr 1fr; column-gap: 4mm; "
               "align-items: start; }\n"
               "div.config { break-inside: avoid; margin: 0 0 2.5mm 0; padding: 1mm 1.5mm; "
               "border: 0.5pt solid #000; }\n"
               "div.config p { margin: 0.4mm 0; }\n"
               "table.diff, table.trunk { margin: 0.8mm 0 1mm 0; }\n"
               "table.history td { border: none; padding: 0 2mm 0 0; }\n"
               "table.history td:nth-child(-n+2) { white-space: nowrap; }\n"
               "table.signoff { width: 100%; break-inside: avoid; margin-top: 2mm; }\n"
               "table.signoff td { height: 14mm; }\n"
               "p.foot { margin-top: 3mm; }\n")
        .arg(Css_String(Report_Foot_Text(report)));
}

// What Qt's text layout reads: tables draw their own borders (border and
// cellpadding on each table), pages and foot lines are drawn by the PDF writer.
const char Text_Document_Style[] = "table.title td { padding-right: 10mm; }\n"
                                   "table.summary td { white-space: nowrap; }\n"
                                   "table.history td { padding-right: 2mm; }\n";

// The caller closes the table itself. `extra` goes unescaped into the opening tag and needs its
// own leading blank, as in " width=\"100%\"".
QString Table_Open(TReport_Layout layout, const char *cls, bool bordered = true,
                   const char *extra = "") {
    // `bordered` has no effect in this layout: the browser's style sheet draws every cell's border
    // and takes it off again for the title and history tables. A new table without borders needs
    // such a rule there as well as `false` here.
    if (layout == TReport_Layout::Browser)
        return QStringLiteral("<table class=\"%1\"%2>")
            .arg(QLatin1String(cls), QLatin1String(extra));
    // Here the attributes of the tag carry the border, so this is where `bordered` counts: "1"
    // draws the lines and "0" leaves them out.
    return QStringLiteral("<table class=\"%1\" border=\"%2\" cellspacing=\"0\" cellpadding=\"2\" "
                          "style=\"border-collapse: collapse; border-style: solid; "
                          "border-color: #000;\"%3>")
        .arg(QLatin1String(cls))
        .arg(bordered ? QStringLiteral("1") : QStringLiteral("0"))
        .arg(QLatin1String(extra));
}

// Adds a further line inside an open table cell. `text` goes in as markup, so anything read from
// the folder must pass through Esc first. With `mark` the class becomes "sub mark", which brings
// the bold underlined style of Common_Style.
QString Sub(const QString &text, bool mark = false) {
    return QStringLiteral("<br><span class=\"sub%1\">%2</span>")
        .arg(mark ? QStringLiteral(" mark") : QString(), text);
}

} // namespace

// ---- Texts --------------------------------------------------------------------------

QString Report_Time_Text(const QString &recordTime) {
    // Qt honours an offset in the text, so "2024-05-01T10:30:00+02:00" comes out as "2024-05-01
    // 08:30". A text with no offset is taken as local time before it is turned to UTC.
    const QDateTime t = QDateTime::fromString(recordTime, Qt::ISODate);
    // A time that cannot be parsed is shown as recorded rather than dropped. The result can thus
    // be any text, so callers must still escape it.
    if (!t.isValid()) return recordTime;
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString Report_Key_Text(const QString &key) {
    for (const TKey_Name &k : Key_Names)
        if (key == QLatin1String(k.Key)) return QLatin1String(k.Name);
    // An unknown key stands for itself, so a value is never shown without a label.
    return key;
}

// Plain text, shared by the heading, the page title and the foot line. Each use escapes it in its
// own way: Esc for HTML, Css_String for the style sheet.
QString Report_Title_Text(const TCommissioning_Report &report) {
    return QStringLiteral("Commissioning report: ") + report.Title;
}

QString Report_Foot_Text(const TCommissioning_Report &report) {
    // Only the date follows the title; the comma and the blank are part of the date format and
    // pass through it unchanged.
    return Report_Title_Text(report) + report.Made.toString(QStringLiteral(", yyyy-MM-dd"));
}

// ---- HTML -----------------------------------------------------------------------------

namespace {

void Title_Block(const TCommissioning_Report &report, TReport_Layout layout, QString &html) {
    const int routers = int(report.Configurations.size());
    const TSite_Handover &h = report.Handover;
    html += QStringLiteral("<h1>%1</h1>\n").arg(Esc(Report_Title_Text(report)));
    // Ready markup, so `given` must return it as it is and escape only the texts that were filled
    // in.
    const QString blank = QStringLiteral("<span class=\"none\">(not given)</span>");
    auto given = [&blank](const QString &text) { return text.isEmpty() ? blank : Esc(text); };
    // Title_Block, Open_Items and Sign_Off each ask the report for this list again. The three
    // agree because the report is const throughout the writing.
    const int open = int(report.Open_Items().size());
    // Two pairs a line: the page keeps its height for the routers.
    const std::pair<QString, QString> facts[] = {
        {QStringLiteral("Site"), Esc(report.Title)},
        {QStringLiteral("Routers"), QString::number(routers)},
        {QStringLiteral("Owner"), given(h.Owner)},
        {QStringLiteral("Flashed"), QStringLiteral("%1 of %2").arg(report.Flashed()).arg(routers)},
        {QStringLiteral("Contractor"), given(h.Contractor)},
        {QStringLiteral("Verified as planned"),
         QStringLiteral("%1 of %2").arg(report.Verified_As_Planned()).arg(routers)},
        {QStringLiteral("Date of acceptance"),
         h.Accepted.isEmpty() ? QStringLiteral("<span class=\"none\">(at sign-off)</span>")
                              : Esc(h.Accepted)},
        {QStringLiteral("Open items"),
         open ? QStringLiteral("<span class=\"mark\">%1</span>").arg(open)
              : QStringLiteral("none")},
        {QStringLiteral("Report made"),
         Esc(report.Made.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")))},
        {QStringLiteral("Clashes across the site"), QString::number(report.Site.Clashes.size())},
        {QStringLiteral("Configurations folder"), Esc(report.Projects)},
        {QStringLiteral("Warnings"),
         QStringLiteral("%1 across the site, %2 of single configurations")
             .arg(report.Site.Warnings.size())
             .arg(report.Site.Configuration_Warnings())},
    };
    // Without borders in either layout: the `false` serves the text layout, and the "title" rules
    // of the style sheet serve the browser.
    html += Table_Open(layout, "title", false) + u'\n';
    // Two neighbouring facts make one row, so the twelve entries give six rows. The number of
    // entries must stay even: with an odd one, `i + 1` would read past the end of the array in the
    // last round.
    for (size_t i = 0; i < std::size(facts); i += 2)
        html += QStringLiteral("<tr><th>%1</th><td>%2</td><th>%3</th><td>%4</td></tr>\n")
                    .arg(facts[i].first, facts[i].second, facts[i + 1].first, facts[i + 1].second);
    html += QStringLiteral("</table>\n");
}

void Open_Items(const TCommissioning_Report &report, QString &html) {
    html += QStringLiteral("<h2>Open items</h2>\n");
    // The report's own list, holding the items of the site as well as those of single routers; the
    // free function of the same name only prints it.
    const QList<TReport_Open_Item> items = report.Open_Items();
    if (items.isEmpty()) {
        html += QStringLiteral("<p>None: every router is flashed and verified as planned, and "
                               "the site has no clash.</p>\n");
        return;
    }
    html += QStringLiteral("<ul>\n");
    // An empty Configuration means that the item concerns the site as a whole, and it is then
    // labelled "Site" in place of a router's name.
    for (const TReport_Open_Item &i : items)
        html +=
            i.Configuration.isEmpty()
                ? QStringLiteral("<li><b>Site</b>: %1</li>\n").arg(Esc(i.Text))
                : QStringLiteral("<li><b>%1</b>: %2</li>\n").arg(Esc(i.Configuration), Esc(i.Text));
    html += QStringLiteral("</ul>\n");
}

void Summary_Table(const TCommissioning_Report &report, TReport_Layout layout, QString &html) {
    // The two header rows span seventeen columns: the name, 2 for the device, 5 for BACnet/IP, 6
    // for MS/TP, and 3 more for checksum, flash and verification. Each body row has to fill the
    // same seventeen, so a column added here needs its cell below and a new colspan.
    html += QStringLiteral("<h2>Routers</h2>\n") +
            Table_Open(layout, "summary", true, " width=\"100%\"") +
            QStringLiteral(
                "\n<thead>\n"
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
        html += QStringLiteral("<tr><td class=\"name\"><b>%1</b>").arg(Esc(c.Site.Name));
        if (!c.Site.Notes.Location.isEmpty()) html += Sub(Esc(c.Site.Notes.Location));
        // For a failed range check the table gives only the short phrase, since the full message
        // would stretch the row; Configuration_Details prints it whole. The other states have no
        // settings to show and keep their own text.
        if (const QString state = State_Text(c.Site); !state.isEmpty())
            html +=
                Sub(Esc(c.Site.Has_Values() ? QStringLiteral("fails a range check") : state), true);
        if (!c.Open_Items.isEmpty())
            html += Sub(c.Open_Items.size() == 1
                            ? QStringLiteral("1 open item")
                            : QStringLiteral("%1 open items").arg(c.Open_Items.size()),
                        true);
        html += QStringLiteral("</td>");
        const QList<TReport_Setting> settings = c.Settings();
        // Without settings one cell stands for the 13 setting columns and the checksum, hence the
        // colspan of 14. With the name before it and the two time columns after it the row still
        // comes to 17.
        if (settings.isEmpty()) {
            html += QStringLiteral("<td colspan=\"14\">%1</td>").arg(none);
        } else {
            // The cells carry no link to the headings but their order. Settings() has to give
            // thirteen entries in the order of the second header row, or every later cell slides
            // under a wrong heading.
            for (const TReport_Setting &s : settings) {
                // A setting without a text shows "none" in italics, so that an empty cell is not
                // mistaken for a printing fault. `none` is markup already and must not go through
                // Esc.
                html += QStringLiteral("<td%1>%2</td>")
                            .arg(Key_Is_Number(s.Key) ? QStringLiteral(" class=\"n\"") : QString(),
                                 s.Text.isEmpty() ? none : Esc(s.Text));
            }
            html += QStringLiteral("<td class=\"n\">%1</td>").arg(c.Checksum);
        }
        if (const auto &u = c.Site.Last_Update) {
            // Flashed at the address another configuration plans: its box, maybe.
            const bool elsewhere =
                std::any_of(c.Open_Items.cbegin(), c.Open_Items.cend(), [](const auto &i) {
                    return i.Kind == QLatin1String("flashed-at-other-address");
                });
            // The outcome is marked for a failed flash, and also for a good one that went to
            // another router's planned address, where exit 0 alone would look right.
            html += QStringLiteral("<td class=\"when\">%1").arg(Esc(Report_Time_Text(u->Time))) +
                    Sub(Esc(Flash_Short(*u)), Flash_Failed(*u) || elsewhere);
            if (elsewhere) html += Sub(QStringLiteral("another's planned address"), true);
            // Matches_Today is an optional, and an empty one is not equal to false. The line
            // appears only when the images are known to differ; when that could not be told, the
            // table stays silent.
            if (u->Matches_Today == false)
                html += Sub(QStringLiteral("settings changed since"), true);
            html += QStringLiteral("</td>");
        } else {
            html += QStringLiteral("<td><span class=\"none mark\">never</span></td>");
        }
        if (const auto &v = c.Verification) {
            // The mark follows the router's overall verdict and not the result alone. A result
            // that reads well is still underlined when something else speaks against it, and the
            // lines below it name such reasons.
            html += QStringLiteral("<td class=\"when\">%1").arg(Esc(Report_Time_Text(v->Time))) +
                    Sub(Esc(v->Result_Text()), !c.Verified_As_Planned());
            // A flash after the verification outweighs changed settings, so only one of the two
            // lines is shown. The findings belong to the image that was on the device before.
            if (v->Before_Flash)
                html += Sub(QStringLiteral("before the last flash"), true);
            else if (c.Settings_Changed_Since_Flash())
                html += Sub(QStringLiteral("settings changed since"), true);
            // Compared with true because the answer is an optional: empty means it is not known,
            // and then nothing is claimed. A finding from before the last flash is left out, as it
            // speaks of an earlier address change.
            if (!v->Before_Flash && v->Old_Address_Answers == true)
                html += Sub(QStringLiteral("old address answers"), true);
            if (c.Trunk_Not_As_Planned()) html += Sub(QStringLiteral("trunk not as planned"), true);
            html += QStringLiteral("</td>");
        } else {
            html += QStringLiteral("<td><span class=\"none\">not verified</span></td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n");
}

void Topology(const TCommissioning_Report &report, TReport_Layout layout, QString &html) {
    html += QStringLiteral("<h2>Topology</h2>\n<div class=\"picture\">\n");
    // The browser gets the drawing as SVG markup within the page, so it must not be escaped. The
    // text layout gets only an image reference, and whoever lays the document out must supply a
    // picture under the name Report_Topology_Name.
    if (layout == TReport_Layout::Browser)
        html += QString::fromUtf8(Report_Topology_Svg(report));
    else
        html +=
            QStringLiteral("<p><img src=\"%1\"></p>\n").arg(QLatin1String(Report_Topology_Name));
    html += QStringLiteral("</div>\n");
}

void Site_Findings(const TCommissioning_Report &report, QString &html) {
    html += QStringLiteral("<h2>Clashes and warnings of the site</h2>\n");
    const TSite_Report &site = report.Site;
    // Past this return at least one of the three lists has an entry, so the list opened below is
    // never empty.
    if (site.Clashes.isEmpty() && site.Warnings.isEmpty() && site.Notes.isEmpty()) {
        html += QStringLiteral("<p>No clashes, warnings or notes across the configurations.</p>\n");
        return;
    }
    // Said separately because warnings or notes alone also lead here, and a reader looks for
    // clashes first.
    if (site.Clashes.isEmpty()) html += QStringLiteral("<p>No clashes.</p>\n");
    html += QStringLiteral("<ul>\n");
    // One lambda serves all three lists, as they share the type TSite_Clash. `kind` is a literal
    // of this function and goes in unescaped, while the rule and its text are escaped.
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

// What the box said of itself: "vendor V, model M, firmware 2.1, application
// 1.4, serial S, Ethernet MAC 00:1a:..."; empty when nothing was learnt.
QString Box_Text(const THistory_Box &box) {
    // Pointers to the members spare copying the strings; they hold as long as `box`, which
    // outlives the loop. The order here is the order in the sentence.
    const std::pair<const char *, const QString *> parts[] = {
        {"vendor", &box.Vendor_Name},          {"model", &box.Model_Name},
        {"firmware", &box.Firmware_Revision},  {"application", &box.Application_Software_Version},
        {"serial number", &box.Serial_Number}, {"Ethernet MAC", &box.Ethernet_Mac},
    };
    QStringList texts;
    for (const auto &[name, value] : parts)
        if (!value->isEmpty()) texts << QLatin1String(name) + u' ' + *value;
    // This return has to come before the serial number is looked at. Otherwise a box that told
    // nothing would read "no serial number", as if it had answered. With a vendor "V" and a model
    // "M" alone the text is "vendor V, model M, no serial number".
    if (texts.isEmpty()) return {};
    if (box.Serial_Number.isEmpty()) texts << QStringLiteral("no serial number");
    return texts.join(QLatin1String(", "));
}

// Builds one paragraph piece by piece in `line`, which holds markup from the start. Each text from
// outside is therefore escaped as it is added, and the whole is not escaped again at the end.
void Verification_Details(const TReport_Verification &v, TReport_Layout layout, QString &html) {
    QString line = QStringLiteral("<b>Last verified:</b> %1 at %2")
                       .arg(Esc(Report_Time_Text(v.Time)), Esc(v.Address));
    // A port of 0 or less counts as not recorded and is left out.
    if (v.Port > 0) line += QStringLiteral(" port %1").arg(v.Port);
    // The mark here depends on the result alone; a flash since then gets its own remark further
    // down. The summary instead marks by the overall verdict, so the two can differ for one
    // router.
    line += v.Result == QLatin1String("as-planned")
                ? QStringLiteral(": ") + Esc(v.Result_Text())
                : QStringLiteral(": <span class=\"mark\">%1</span>").arg(Esc(v.Result_Text()));
    // The number of compared values is given only when all agree, to show how much the good result
    // rests on. With differences the table below says more, and with no values there is nothing to
    // count.
    if (!v.Values.isEmpty() && v.Differences() == 0)
        line += QStringLiteral(" (%1 compared)").arg(Plural(v.Values.size(), "value", "values"));
    if (!v.Why.isEmpty()) line += QStringLiteral(" (%1)").arg(Esc(v.Why));
    line += QStringLiteral("; took %1").arg(Seconds_Text(v.Seconds));
    // Worth a word only when the device was flashed at another address than the planned one, as
    // when the update itself gives it a new address.
    if (!v.Flashed_Address.isEmpty() && v.Flashed_Address != v.Planned_Address)
        line += QStringLiteral("; flashed at %1").arg(Esc(v.Flashed_Address));
    // The optional has three states: empty prints nothing, true a marked warning, and false the
    // good news that the old address has gone quiet.
    if (v.Old_Address_Answers)
        line += *v.Old_Address_Answers
                    ? QStringLiteral("; <span class=\"mark\">the old address still answers</span>")
                    : QStringLiteral("; the old address no longer answers");
    if (v.Before_Flash)
        line += QStringLiteral(" <span class=\"mark\">(before the last flash: the device "
                               "holds a newer image)</span>");
    html += QStringLiteral("<p>%1</p>\n").arg(line);
    if (const QString box = Box_Text(v.Box); !box.isEmpty())
        html += QStringLiteral("<p><b>The box:</b> %1</p>\n").arg(Esc(box));
    // The pointers lead into v.Values, which is const here and outlives the list. Collecting them
    // first avoids an empty table when every value agrees.
    QList<const TReport_Value *> different;
    for (const TReport_Value &value : v.Values)
        if (!value.Same) different << &value;
    if (!different.isEmpty()) {
        html += Table_Open(layout, "diff") +
                QStringLiteral("<thead><tr><th>Differs</th><th>Planned</th>"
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

void Trunk_Details(const TReport_Trunk &t, TReport_Layout layout, QString &html) {
    // Network 0 stands for no trunk, so such a router gets no trunk paragraph at all.
    if (!t.Network) return;
    QString line = QStringLiteral("<b>Trunk %1:</b> ").arg(t.Network);
    // "No devices planned" is said only when the trunk was never surveyed either. After a survey
    // the count is given even if it is 0, so that the number of answers after it has something to
    // refer to.
    line += t.Devices.isEmpty() && t.Surveyed_Time.isEmpty()
                ? QStringLiteral("no devices planned")
                : QStringLiteral("%1 planned").arg(Plural(t.Planned(), "device", "devices"));
    if (t.Surveyed_Time.isEmpty()) {
        line += QStringLiteral(", never surveyed");
    } else {
        line += QStringLiteral(", %1 of them answered to the survey of %2 through %3")
                    .arg(t.Planned_Answered())
                    .arg(Esc(Report_Time_Text(t.Surveyed_Time)), Esc(t.Surveyed_From));
        // Devices that answered without being planned are counted apart, since the numbers before
        // speak of planned ones only.
        if (t.Unplanned())
            line += QStringLiteral(", <span class=\"mark\">%1 not planned there</span>")
                        .arg(Plural(t.Unplanned(), "device", "devices"));
    }
    html += QStringLiteral("<p>%1</p>\n").arg(line);
    for (const QString &p : t.Problems)
        html += QStringLiteral("<p class=\"mark\">%1</p>\n").arg(Esc(p));
    if (t.Devices.isEmpty()) return;
    html += Table_Open(layout, "trunk") +
            QStringLiteral("<thead><tr><th>MAC</th><th>Instance</th><th>Name</th><th>Planned</th>"
                           "<th>Answered</th><th>Finding</th></tr></thead><tbody>\n");
    // Without a survey every device would have Answered false, and the table would blame it with a
    // marked "no". This flag turns that into a neutral "not surveyed".
    const bool surveyed = !t.Surveyed_Time.isEmpty();
    for (const TReport_Trunk_Device &d : t.Devices) {
        QString name = Esc(d.Name);
        // Answered_Name stands beside the planned name and is marked, so both can be compared in
        // one cell.
        if (!d.Answered_Name.isEmpty())
            name += QStringLiteral(" <span class=\"mark\">(answers \"%1\")</span>")
                        .arg(Esc(d.Answered_Name));
        const QString answered = !surveyed
                                     ? QStringLiteral("<span class=\"none\">not surveyed</span>")
                                 : d.Answered ? QStringLiteral("yes")
                                              : QStringLiteral("<span class=\"mark\">no</span>");
        // The two numbers are filled in first and the texts together in the last call. A device
        // name holding "%4" thus stays as it is, because no later arg call searches the row again.
        // A negative MAC means unknown and shows as "?".
        html +=
            QStringLiteral("<tr><td class=\"n\">%1</td><td class=\"n\">%2</td><td>%3</td>"
                           "<td>%4</td><td>%5</td><td>%6</td></tr>\n")
                .arg(d.MAC >= 0 ? QString::number(d.MAC) : QStringLiteral("?"))
                .arg(d.Instance)
                .arg(name,
                     d.Planned ? QStringLiteral("yes")
                               : QStringLiteral("<span class=\"mark\">no</span>"),
                     answered,
                     d.Finding.isEmpty()
                         ? QString()
                         : QStringLiteral("<span class=\"mark\">%1</span>").arg(Esc(d.Finding)));
    }
    html += QStringLiteral("</tbody></table>\n");
    for (const QString &f : t.Findings)
        html += QStringLiteral("<p>Survey: %1</p>\n").arg(Esc(f));
}

// Both layouts use this block, one call for each router; only the tables inside it depend on the
// layout. It opens a div that is closed at the very end, so an early return would leave the page
// unbalanced.
void Configuration_Details(const TReport_Configuration &c, TReport_Layout layout, QString &html) {
    html += QStringLiteral("<div class=\"config\">\n<h3>%1</h3>\n").arg(Esc(c.Site.Name));
    if (!c.Site.Notes.Location.isEmpty())
        html += QStringLiteral("<p><b>Location:</b> %1</p>\n").arg(Esc(c.Site.Notes.Location));
    if (!c.Site.Notes.Remarks.isEmpty())
        html += QStringLiteral("<p><b>Remarks:</b> %1</p>\n").arg(Esc(c.Site.Notes.Remarks));
    if (const QString state = State_Text(c.Site); !state.isEmpty())
        html += QStringLiteral("<p class=\"mark\">%1</p>\n").arg(Esc(state));
    for (const TReport_Open_Item &i : c.Open_Items)
        html += QStringLiteral("<p class=\"mark\">Open: %1</p>\n").arg(Esc(i.Text));
    // The long form of the summary's cell, with both SHA-256 sums as evidence. A sum that was not
    // recorded reads "(unknown)", so a gap in the record can be seen.
    if (const auto &u = c.Site.Last_Update) {
        QString line =
            QStringLiteral("<b>Last flashed:</b> %1 to %2: %3; image SHA-256 %4; update file "
                           "SHA-256 %5")
                .arg(Esc(Report_Time_Text(u->Time)), Esc(u->Address), Esc(u->Outcome_Text()),
                     Esc(u->Sha256.isEmpty() ? QStringLiteral("(unknown)") : u->Sha256),
                     Esc(u->Update_File_Sha256.isEmpty() ? QStringLiteral("(unknown)")
                                                         : u->Update_File_Sha256));
        // Tested for a value first and then dereferenced: without one neither sentence is printed,
        // while the summary mentions only the mismatch.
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
        Verification_Details(*c.Verification, layout, html);
    else
        html += QStringLiteral("<p><b>Last verified:</b> never</p>\n");
    Trunk_Details(c.Trunk, layout, html);
    if (!c.Site.Warnings.isEmpty()) {
        html += QStringLiteral("<ul>\n");
        for (const TBin_Warning &w : c.Site.Warnings)
            html +=
                QStringLiteral("<li><b>Warning</b> [%1]: %2</li>\n").arg(Esc(w.Rule), Esc(w.Text));
        html += QStringLiteral("</ul>\n");
    }
    // One of four cases at most: an unreadable history, its milestones, records without a
    // milestone, or no record. The error has to come first, because empty lists would otherwise
    // read as "none recorded".
    if (!c.History_Error.isEmpty()) {
        html += QStringLiteral("<p class=\"mark\">The history cannot be read: %1</p>\n")
                    .arg(Esc(c.History_Error));
    } else if (!c.Milestones.isEmpty()) {
        // Milestones are a choice from the history, and Events counts all records. "3 of 12
        // records" tells the reader that nine more are not printed.
        html += QStringLiteral("<p><b>History</b> (%1 of %2 records):</p>\n")
                    .arg(c.Milestones.size())
                    .arg(c.Events);
        html += Table_Open(layout, "history", false) + QStringLiteral("<tbody>\n");
        for (const TReport_Event &e : c.Milestones)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>\n")
                        .arg(Esc(Report_Time_Text(e.Time)), Esc(e.Gist));
        html += QStringLiteral("</tbody></table>\n");
    } else if (c.Events > 0) {
        html += QStringLiteral("<p><b>History:</b> %1, none of them a flash, a verification or "
                               "a survey</p>\n")
                    .arg(Plural(c.Events, "record", "records"));
    } else if (c.Site.State != TSite_Configuration::Status::Cannot_Read) {
        html += QStringLiteral("<p><b>History:</b> none recorded</p>\n");
    }
    // Outside the chain above, so skipped lines are reported whichever case applied, also beside a
    // list of milestones that looks complete.
    for (const QString &warning : c.History_Skipped.Warnings())
        html += QStringLiteral("<p>History: %1</p>\n").arg(Esc(warning));
    html += QStringLiteral("</div>\n");
}

void Configurations(const TCommissioning_Report &report, TReport_Layout layout, QString &html) {
    html += QStringLiteral("<h2>Configurations</h2>\n");
    if (layout == TReport_Layout::Browser) {
        html += QStringLiteral("<div class=\"configs\">\n");
        for (const TReport_Configuration &c : report.Configurations)
            Configuration_Details(c, layout, html);
        html += QStringLiteral("</div>\n");
        return;
    }
    // Two routers side by side, as the browser's grid sets them.
    html += Table_Open(layout, "configs", true, " width=\"100%\"") + u'\n';
    // Steps by two routers to a row. With five routers the rows begin at 0, 2 and 4, and in the
    // last one `j` reaches 5.
    for (int i = 0; i < report.Configurations.size(); i += 2) {
        html += QStringLiteral("<tr>");
        for (int j = i; j < i + 2; ++j) {
            html += QStringLiteral("<td width=\"50%\">");
            // Guards the call to at() when the number of routers is odd. The cell is written all
            // the same, so that the last row keeps its two halves.
            if (j < report.Configurations.size())
                Configuration_Details(report.Configurations.at(j), layout, html);
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");
}

void Sign_Off(const TCommissioning_Report &report, TReport_Layout layout, QString &html) {
    const TSite_Handover &h = report.Handover;
    html += QStringLiteral("<h2>Sign-off</h2>\n");
    // The wording commits the signers to the open items, so the count comes from the same list
    // that Open_Items printed.
    const int open = int(report.Open_Items().size());
    html += open
                ? QStringLiteral("<p>Accepted with the %1 open items listed above.</p>\n").arg(open)
                : QStringLiteral("<p>Accepted as reported above.</p>\n");
    html += Table_Open(layout, "signoff", true, " width=\"100%\"") +
            QStringLiteral("\n<thead><tr><th>Role</th><th>Name</th><th>Date</th>"
                           "<th>Signature</th></tr></thead>\n<tbody>\n");
    // A name that was not given leaves its cell empty, to be filled in by hand on the printed
    // page, unlike the "(not given)" of the title block.
    const std::pair<const char *, QString> roles[] = {{"Contractor", h.Contractor},
                                                      {"Owner", h.Owner}};
    // The date of acceptance goes to the owner's row only; the contractor's stays blank for the
    // signature. `role` is a plain C string, so qstrcmp is needed: == would compare addresses and
    // not letters.
    for (const auto &[role, name] : roles)
        html += QStringLiteral("<tr><td width=\"15%\">%1<br><br></td><td width=\"30%\">%2</td>"
                               "<td width=\"15%\">%3</td><td></td></tr>\n")
                    .arg(QLatin1String(role), Esc(name),
                         qstrcmp(role, "Owner") == 0 ? Esc(h.Accepted) : QString());
    html += QStringLiteral("</tbody></table>\n");
}

} // namespace

// Each section appends to the one string, so the order of the calls below is the order on the
// page. The layout has to match the reader of the result, as it selects the style sheet, the
// tables' borders and the form of the topology picture.
QByteArray Report_Html(const TCommissioning_Report &report, TReport_Layout layout) {
    const bool browser = layout == TReport_Layout::Browser;
    // Common_Style comes before the layout's own rules, so that of two rules of equal weight the
    // layout's wins. The generator line goes in as markup and is not escaped.
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                       "<meta charset=\"utf-8\">\n") +
        QLatin1String(Report_Html_Generator) +
        QStringLiteral("\n<title>%1</title>\n<style>\n").arg(Esc(Report_Title_Text(report))) +
        QLatin1String(Common_Style) +
        (browser ? Browser_Style(report) : QLatin1String(Text_Document_Style)) +
        QStringLiteral("</style>\n</head>\n<body>\n");
    Title_Block(report, layout, html);
    Open_Items(report, html);
    Summary_Table(report, layout, html);
    Topology(report, layout, html);
    Site_Findings(report, html);
    Plan_Sections(report.Site, html);
    Configurations(report, layout, html);
    Sign_Off(report, layout, html);
    // This paragraph explains the count "Verified as planned" to the reader. It repeats in words
    // what the report's Verified_As_Planned decides, so a change to that rule has to be made here
    // too.
    html += QStringLiteral("<p class=\"foot\">Times in UTC. Written by rk40913-tool %1 from the "
                           "configurations' settings (ParGen.xml), histories and the site "
                           "declaration. A router counts as verified as planned when its last "
                           "verification found every value as planned, it was not flashed again "
                           "since, its settings still build the image it was flashed with, "
                           "nothing answers at the address it was flashed at any more, and its "
                           "trunk was not found other than planned.</p>\n")
                .arg(SW_Version);
    html += QStringLiteral("</body>\n</html>\n");
    // The bytes must be UTF-8 because the head of the page declares that charset.
    return html.toUtf8();
}

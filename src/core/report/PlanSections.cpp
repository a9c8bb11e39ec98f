// The report's sections on the BBMDs' tables and the trunks' timing.
#include "report/PlanSections.h"

#include "base/Ipv4.h"

namespace {

// Each network gets a paragraph from three lists joined into text, followed by a table of its
// entries. Text is only appended to `html`, so a plan without networks leaves it untouched,
// heading included.
void Bdt_Section(const TBdt_Plan &plan, QString &html) {
    if (plan.Networks.isEmpty()) return;
    html += QStringLiteral("<h2>Broadcast Distribution Tables</h2>\n");
    for (const TBdt_Network &n : plan.Networks) {
        QStringList subnets, numbers, bbmds;
        for (const TSite_Subnet &s : n.Subnets)
            subnets << s.Text();
        for (quint32 number : n.Networks)
            numbers << QString::number(number);
        for (const TBdt_Bbmd &b : n.Bbmds)
            bbmds << QStringLiteral("%1:%2%3")
                         .arg(Dotted_Address(b.Address))
                         .arg(b.Port)
                         .arg(b.Configuration.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" (%1)").arg(b.Configuration.toHtmlEscaped()));
        // The last two texts go in through one arg call, which fills %3 and %4 in a single pass,
        // so a percent sign with a digit in a configuration's name is not taken for a place
        // marker.
        html += QStringLiteral("<p><b>BACnet/IP network %1, UDP port %2</b>: %3. Every BBMD "
                               "holds this table: %4.</p>\n")
                    .arg(numbers.isEmpty() ? QStringLiteral("(no router)") : numbers.join(u','))
                    .arg(n.Port)
                    .arg(subnets.join(QStringLiteral(", ")),
                         bbmds.isEmpty() ? QStringLiteral("none named") : bbmds.join(u' '));
        // A network without entries keeps its paragraph but gets no empty table.
        if (n.Table.isEmpty()) continue;
        html += QStringLiteral("<table>\n<thead><tr><th>#</th><th>BBMD</th><th>Port</th>"
                               "<th>Broadcast distribution mask</th></tr></thead>\n<tbody>\n");
        // Rows are numbered from 1, so entry 0 of the table is shown as 1.
        for (int i = 0; i < n.Table.size(); ++i)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>\n")
                        .arg(i + 1)
                        .arg(Dotted_Address(n.Table.at(i).Address))
                        .arg(n.Table.at(i).Port)
                        .arg(Dotted_Address(n.Table.at(i).Mask));
        html += QStringLiteral("</tbody>\n</table>\n");
    }
}

// One row for each trunk, with the figures taken from its estimate; no heading or closing note is
// written when there are no trunks.
void Trunk_Section(const QList<TSite_Trunk> &trunks, QString &html) {
    if (trunks.isEmpty()) return;
    html += QStringLiteral(
        "<h2>MS/TP trunks</h2>\n<table>\n<thead><tr><th>Network</th><th>Router</th>"
        "<th>Baud</th><th>Masters</th><th>Slaves</th><th>Round, no data</th><th>With "
        "polls</th><th>Loaded</th><th>Unit loads</th></tr></thead>\n<tbody>\n");
    for (const TSite_Trunk &t : trunks) {
        const Mstp::TRound &r = t.Estimate.Round;
        // The nine values must stay in the order of the header cells above. Unit loads are shown
        // to four significant digits, so 31.627 becomes 31.63.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                               "<td>%6</td><td>%7</td><td>%8</td><td>%9</td></tr>\n")
                    .arg(t.Plan.Network)
                    .arg(t.Plan.Router.toHtmlEscaped())
                    .arg(t.Plan.Baud)
                    .arg(r.Masters)
                    .arg(r.Slaves)
                    .arg(Mstp::Seconds_Text(r.Idle_S), Mstp::Seconds_Text(r.Poll_Round_S),
                         Mstp::Seconds_Text(r.Loaded_S),
                         QString::number(t.Estimate.Unit_Loads, 'g', 4));
    }
    // These figures are fixed text, not read from the estimate, so a change to what the estimate
    // assumes has to be made here too.
    html += QStringLiteral("</tbody>\n</table>\n<p>The least the wire allows: token and "
                           "Poll-For-Master frames of 8 octets, T_turnaround 40 bit times, "
                           "T_usage_timeout 20 ms, one poll every 50 tokens; loaded: every "
                           "master sending its Max Info Frames of the longest frame (511 "
                           "octets).</p>\n");
}

} // namespace

// The order of the calls is the order of the sections on the page.
void Plan_Sections(const TSite_Report &site, QString &html) {
    Bdt_Section(site.Broadcast, html);
    Trunk_Section(site.Trunks, html);
}

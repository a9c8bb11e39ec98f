// The site's topology for the commissioning report: its IP subnets, the routers
// on each, the subnets BBMDs join and each router's MS/TP network, drawn as one
// SVG document.
#include "report/Report.h"

#include "base/Ipv4.h"
#include "projects/Projects.h"

#include <QMap>

#include <algorithm>

namespace {

// The picture's grid, in the SVG's own units (the page scales it).
constexpr int Width = 1000;
constexpr int Left = 34; // room for the brackets of joined subnets
constexpr int Box_Width = 110;
constexpr int Box_Height = 40;
constexpr int Gap = 10;
constexpr int Per_Row = (Width - Left + Gap) / (Box_Width + Gap);
constexpr int Header = 30; // a subnet's title line and its segment line
constexpr int Font = 9;

// A name as the rest of the report shows it: control and bidirectional
// characters written out, then escaped for XML.
QString Esc(const QString &text) {
    return Shown_Name(text).toHtmlEscaped();
}

// One IP segment: a subnet and a UDP port, with the routers on it.
struct TSegment {
    TIpv4_Subnet Subnet;
    int Port = 0;
    QList<const TReport_Configuration *> Routers;
};

QList<TSegment> Segments(const TCommissioning_Report &report) {
    QMap<std::pair<TIpv4_Subnet, int>, TSegment> segments;
    for (const TReport_Configuration &c : report.Configurations) {
        if (!c.Site.Has_Values()) continue;
        const TBin_Record &r = c.Site.Record;
        const TIpv4_Subnet subnet =
            TIpv4_Subnet::Of_Address(Ipv4_Value(r.IP_Address), Ipv4_Value(r.IP_Mask));
        TSegment &s = segments[{subnet, r.IP_Port}];
        s.Subnet = subnet;
        s.Port = r.IP_Port;
        s.Routers << &c;
    }
    return segments.values();
}

// The join of the declaration that holds the segment's subnet on its port, or null.
const TSite_Join *Join_Of(const TSegment &segment, const QList<TSite_Join> &joins) {
    for (const TSite_Join &j : joins)
        if (j.Port == segment.Port)
            for (const TSite_Subnet &s : j.Subnets)
                if (s == segment.Subnet) return &j;
    return nullptr;
}

// The BBMDs the join plans on the segment: "BBMD 10.42.1.5", or that it needs one.
QString Bbmd_Text(const TSegment &segment, const TSite_Join &join) {
    QStringList bbmds;
    for (const TSite_Bbmd &b : join.Bbmds)
        if (segment.Subnet.Contains(b.Address)) bbmds << Dotted_Address(b.Address);
    return bbmds.isEmpty() ? QStringLiteral("joined: no BBMD planned here")
                           : QStringLiteral("BBMD ") + bbmds.join(QLatin1String(", "));
}

QString Networks_Text(const TSegment &segment) {
    QList<int> numbers;
    for (const TReport_Configuration *c : segment.Routers)
        if (!numbers.contains(c->Site.Record.IP_Network)) numbers << c->Site.Record.IP_Network;
    std::sort(numbers.begin(), numbers.end());
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return (numbers.size() == 1 ? QStringLiteral("BACnet/IP network ")
                                : QStringLiteral("BACnet/IP networks ")) +
           texts.join(QLatin1String(", "));
}

QString Text_At(int x, int y, const QString &text, const char *extra = "") {
    return QStringLiteral("<text x=\"%1\" y=\"%2\"%3>%4</text>\n")
        .arg(x)
        .arg(y)
        .arg(QLatin1String(extra), Esc(text));
}

} // namespace

QByteArray Report_Topology_Svg(const TCommissioning_Report &report) {
    const QList<TSegment> segments = Segments(report);
    QMap<int, int> devices; // MS/TP network: devices planned on it
    for (const TSite_Device &d : report.Extras.Devices)
        ++devices[d.Network];
    QString body;
    int y = 4;
    QMap<int, QList<int>> joined; // join line: the middle height of each of its segments
    for (const TSegment &s : segments) {
        const int rows = int((s.Routers.size() + Per_Row - 1) / Per_Row);
        const int height = Header + rows * (Box_Height + Gap);
        const TSite_Join *join = Join_Of(s, report.Extras.Joins);
        if (join) joined[join->Line] << y + Header / 2;
        body += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                               "fill=\"none\" stroke=\"#000\" stroke-width=\"1\"/>\n")
                    .arg(Left - 6)
                    .arg(y)
                    .arg(Width - Left + 4)
                    .arg(height);
        body += Text_At(Left, y + 13,
                        QStringLiteral("Subnet %1, UDP port %2, %3: %4")
                            .arg(s.Subnet.Text())
                            .arg(s.Port)
                            .arg(Networks_Text(s))
                            .arg(s.Routers.size() == 1
                                     ? QStringLiteral("1 router")
                                     : QStringLiteral("%1 routers").arg(s.Routers.size())),
                        " font-weight=\"bold\"");
        if (join)
            body += Text_At(Width - 210, y + 13, Bbmd_Text(s, *join), " font-weight=\"bold\"");
        // The segment itself, each router hanging from it.
        const int line = y + Header - 8;
        body += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#000\" "
                               "stroke-width=\"2\"/>\n")
                    .arg(Left)
                    .arg(line)
                    .arg(Width - 8);
        for (int i = 0; i < s.Routers.size(); ++i) {
            const TReport_Configuration &c = *s.Routers.at(i);
            const TBin_Record &r = c.Site.Record;
            const int x = Left + (i % Per_Row) * (Box_Width + Gap);
            const int top = y + Header + (i / Per_Row) * (Box_Height + Gap);
            body += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#000\" "
                                   "stroke-width=\"0.7\"/>\n")
                        .arg(x + Box_Width / 2)
                        .arg(i < Per_Row ? line : top - Gap)
                        .arg(top);
            body += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                                   "fill=\"#fff\" stroke=\"#000\" stroke-width=\"%5\"/>\n")
                        .arg(x)
                        .arg(top)
                        .arg(Box_Width)
                        .arg(Box_Height)
                        .arg(c.Open_Items.isEmpty() ? QStringLiteral("0.7") : QStringLiteral("2"));
            body += Text_At(x + 4, top + 11, c.Site.Name, " font-weight=\"bold\"");
            body += Text_At(x + 4, top + 23, Dotted_Address(r.IP_Address));
            const int planned = devices.value(r.MSTP_Network);
            body += Text_At(
                x + 4, top + 35,
                planned ? QStringLiteral("MS/TP %1: %2 dev.").arg(r.MSTP_Network).arg(planned)
                        : QStringLiteral("MS/TP %1").arg(r.MSTP_Network));
        }
        y += height + 8;
    }
    // The subnets one join line names form one BACnet/IP network: a bracket
    // at the left links them.
    for (const QList<int> &ys : std::as_const(joined)) {
        if (ys.size() < 2) continue;
        const int x = 8;
        body += QStringLiteral("<polyline points=\"");
        body += QStringLiteral("%1,%2 %3,%2 %3,%4 %1,%4")
                    .arg(Left - 6)
                    .arg(ys.first())
                    .arg(x)
                    .arg(ys.last());
        body += QStringLiteral("\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.5\" "
                               "stroke-dasharray=\"4 2\"/>\n");
        for (int middle : ys.mid(1, ys.size() - 2))
            body += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#000\" "
                                   "stroke-width=\"1.5\" stroke-dasharray=\"4 2\"/>\n")
                        .arg(x)
                        .arg(middle)
                        .arg(Left - 6);
    }
    if (segments.isEmpty()) body += Text_At(Left, 16, QStringLiteral("No router with settings."));
    const int height = std::max(y, 24);
    return (QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                           "viewBox=\"0 0 %1 %2\" font-family=\"DejaVu Sans, sans-serif\" "
                           "font-size=\"%3\">\n")
                .arg(Width)
                .arg(height)
                .arg(Font) +
            body + QStringLiteral("</svg>\n"))
        .toUtf8();
}

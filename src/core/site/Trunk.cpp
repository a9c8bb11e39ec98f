// The estimate of one MS/TP trunk of the site and the findings it gives.
#include "site/Trunk.h"

#include "comm/ParGenFile.h"

#include <QMap>

#include <algorithm>

using Mstp::Seconds_Text;

// Estimates how long the token takes to go round an MS/TP trunk and words what is wrong with it. A
// plan joins the router's settings with the listed devices on its network; Trunk_Model turns it
// into stations for the timing model, Estimate_Trunk adds the loads and the least sufficient rate,
// and Trunk_Findings compares these with the limits. Findings need the plan and the estimate made
// from that same plan. Site_Trunks does the first steps for a whole site but leaves the findings
// to its caller.
TTrunk_Plan Site_Trunk_Plan(const TSite_Configuration &c, const QList<TSite_Device> &devices) {
    return Site_Trunk_Plan(c.Name, c.Record, devices);
}

TTrunk_Plan Site_Trunk_Plan(const QString &router, const TBin_Record &r,
                            const QList<TSite_Device> &devices) {
    TTrunk_Plan plan;
    plan.Network = r.MSTP_Network;
    plan.Router = router;
    plan.Baud = int(r.MSTP_Baud);
    plan.Mac = r.MSTP_MAC;
    plan.Max_Master = r.MSTP_Max_Master;
    plan.Max_Info_Frames = r.MSTP_Max_Info_Frames;
    // The network number alone ties a device to the trunk. A router with no listed devices still
    // gets a plan, with an empty device list.
    for (const TSite_Device &d : devices)
        if (d.Network == r.MSTP_Network)
            plan.Devices << TTrunk_Device{d.Line, d.MAC, d.Master(), d.Unit_Loads};
    return plan;
}

Mstp::TTrunk Trunk_Model(const TTrunk_Plan &plan) {
    Mstp::TTrunk trunk;
    trunk.Baud = plan.Baud;
    // The router is a master in every model, so the trunk has at least one, and it alone keeps its
    // own Max Info Frames.
    trunk.Stations << Mstp::TStation{plan.Mac, true, plan.Max_Master, plan.Max_Info_Frames};
    // A MAC above Max_Master_Address cannot take part in token passing, so such a station is
    // modelled as a slave even if its flag says master.
    for (const TTrunk_Device &d : plan.Devices)
        trunk.Stations << Mstp::TStation{d.Mac, d.Master && d.Mac <= Mstp::Max_Master_Address,
                                         plan.Max_Master, 1};
    return trunk;
}

TTrunk_Estimate Estimate_Trunk(const TTrunk_Plan &plan, const QList<int> &rates) {
    TTrunk_Estimate e;
    Mstp::TTrunk trunk = Trunk_Model(plan);
    // Must come before the loop over the rates, which overwrites trunk.Baud.
    e.Round = Mstp::Round(trunk);
    for (const Mstp::TStation &s : trunk.Stations)
        if (s.Master) e.Highest_Master = std::max(e.Highest_Master, s.Mac);
    e.Unit_Loads = Unknown_Unit_Loads; // the router's own transceiver
    for (const TTrunk_Device &d : plan.Devices) {
        // The sum starts with the router's own load. Two devices, one of 0.25 and one without a
        // figure, give 1 + 0.25 + 1 = 2.25 unit loads and one unknown.
        e.Unit_Loads += d.Unit_Loads.value_or(Unknown_Unit_Loads);
        if (!d.Unit_Loads) ++e.Unknown_Loads;
    }
    QList<int> sorted = rates;
    // Ascending order makes the first rate that passes the lowest one; the caller's list may come
    // in any order.
    std::sort(sorted.begin(), sorted.end());
    for (int rate : sorted) {
        trunk.Baud = rate;
        // The limit is 0.5 * 1.0 s, so a round of exactly half a second passes. Only the polls and
        // the token count here, not the data. If no rate passes, Baud_Needed stays empty and the
        // finding advises splitting the trunk.
        if (Mstp::Round(trunk).Poll_Round_S <= Token_Share * Round_Limit_S) {
            e.Baud_Needed = rate;
            break;
        }
    }
    return e;
}

namespace {

// Four significant digits without trailing zeros: 33 gives "33" and 32.25 gives "32.25".
QString Loads_Text(double loads) {
    return QString::number(loads, 'g', 4);
}

QList<int> Lines(const TTrunk_Plan &plan) {
    QList<int> lines;
    for (const TTrunk_Device &d : plan.Devices)
        lines << d.Line;
    return lines;
}

QString Loaded_Text(const Mstp::TRound &r) {
    return QStringLiteral("%1 with every master sending its Max Info Frames of %2 octets (%3 "
                          "frames of %4 each)")
        .arg(Seconds_Text(r.Loaded_S))
        .arg(Mstp::Max_Npdu_Octets)
        .arg(r.Frames)
        .arg(Seconds_Text(r.Frame_S));
}

} // namespace

QList<TTrunk_Finding> Trunk_Findings(const TTrunk_Plan &plan, const TTrunk_Estimate &e) {
    QList<TTrunk_Finding> findings;
    const Mstp::TRound &r = e.Round;
    // Without a master no token goes round, so nothing is judged, the unit loads included.
    if (r.Masters == 0) return findings;
    const QString where =
        QStringLiteral("MS/TP network %1 of %2").arg(plan.Network).arg(plan.Router);
    const QList<int> all = Lines(plan);
    // When the token alone is too slow, the loaded round below is not reported as well: its figure
    // is already part of this text.
    if (r.Poll_Round_S > Token_Share * Round_Limit_S) {
        const QString remedy =
            e.Baud_Needed ? QStringLiteral("%1 bit/s is the least rate at which it takes half "
                                           "a second or less")
                                .arg(*e.Baud_Needed)
                          : QStringLiteral("no rate of the list brings it to half a second: the "
                                           "trunk needs splitting");
        // Each arg call fills the lowest-numbered markers still left, so the calls must stay in
        // the order of the markers. The time for polls is the round with polls less the idle
        // round.
        findings << TTrunk_Finding{
            QStringLiteral("mstp-baud"),
            QStringLiteral("at %1 bit/s the token alone takes %2 a round on %3 (%4 masters, %5 "
                           "each, %6 for polls nobody answers), more than half of the %7 in "
                           "which every device should get it; %8; %9")
                .arg(plan.Baud)
                .arg(Seconds_Text(r.Poll_Round_S), where)
                .arg(r.Masters)
                .arg(Seconds_Text(r.Token_Pass_S), Seconds_Text(r.Poll_Round_S - r.Idle_S),
                     Seconds_Text(Round_Limit_S), Loaded_Text(r), remedy),
            all};
    } else if (r.Loaded_S > Round_Limit_S) {
        // Here the token alone keeps within its share, and it is the data that takes the round
        // past one second.
        findings << TTrunk_Finding{
            QStringLiteral("mstp-round"),
            QStringLiteral("the token round on %1 at %2 bit/s is %3 with no data but %4: over "
                           "the %5 in which every device should get the token")
                .arg(where)
                .arg(plan.Baud)
                .arg(Seconds_Text(r.Idle_S), Loaded_Text(r), Seconds_Text(Round_Limit_S)),
            all};
    }
    // With Max Master 127 and the highest master at 12 the gap is 115 and is reported; with the
    // highest at 119 it is 8 and passes. A Max Master below the highest master gives a negative
    // gap and no finding. The finding lists no devices, since the setting is the router's.
    if (plan.Max_Master - e.Highest_Master > Max_Master_Headroom) {
        const int unused = plan.Max_Master - e.Highest_Master;
        findings << TTrunk_Finding{
            QStringLiteral("max-master-high"),
            QStringLiteral("Max Master %1 of %2 is %3 above the highest master (MAC %4) on MS/TP "
                           "network %5: each of the %6 addresses between is polled in turn, %7 "
                           "a poll nobody answers, one every %8 tokens, so a master added there "
                           "is found only after up to %9")
                .arg(plan.Max_Master)
                .arg(plan.Router)
                .arg(unused)
                .arg(e.Highest_Master)
                .arg(plan.Network)
                .arg(r.Widest_Gap)
                .arg(Seconds_Text(r.Poll_S))
                .arg(Mstp::N_Poll)
                .arg(Seconds_Text(r.Sweep_S)),
            {}};
    }
    const int others = int(plan.Devices.size());
    // The lower bound of 2 also keeps the division below from dividing by zero.
    if (plan.Max_Info_Frames >= 2 && others > plan.Max_Info_Frames) {
        // Division rounded up: 25 devices at 10 frames a token need (25 + 9) / 10 = 3 rounds.
        const int rounds = (others + plan.Max_Info_Frames - 1) / plan.Max_Info_Frames;
        // %3 stands twice in the text, and one arg call fills both places.
        findings << TTrunk_Finding{
            QStringLiteral("mstp-max-info-frames"),
            QStringLiteral("Max Info Frames %1 of %2 is below the %3 devices on MS/TP network %4: "
                           "a request to each of them from the IP side takes %5 token rounds "
                           "(at least %6 each, %7 in all); %3 passes each one frame a round")
                .arg(plan.Max_Info_Frames)
                .arg(plan.Router)
                .arg(others)
                .arg(plan.Network)
                .arg(rounds)
                .arg(Seconds_Text(r.Average_S), Seconds_Text(rounds * r.Average_S)),
            all};
    }
    // A load exactly at the segment's limit gives no finding.
    if (e.Unit_Loads > Mstp::Segment_Unit_Loads) {
        // Tells the reader how much of the sum is assumed; empty when every device has a figure.
        const QString unknown =
            e.Unknown_Loads == 0
                ? QString()
                : QStringLiteral(", %1 of the devices counted as %2 unit load for want of a figure")
                      .arg(e.Unknown_Loads)
                      .arg(Loads_Text(Unknown_Unit_Loads));
        findings << TTrunk_Finding{
            QStringLiteral("mstp-unit-loads"),
            QStringLiteral("MS/TP network %1 of %2 carries %3 unit loads (the router and %4 "
                           "devices%5): an RS-485 segment carries %6 without a repeater")
                .arg(plan.Network)
                .arg(plan.Router, Loads_Text(e.Unit_Loads))
                .arg(others)
                .arg(unknown)
                .arg(Mstp::Segment_Unit_Loads),
            all};
    }
    return findings;
}

QList<int> Router_Baud_Rates() {
    QList<int> rates;
    // The rates keep the order of the router's baud list; Estimate_Trunk sorts its own copy.
    for (int p = 0; p < Baud_List.size(); ++p)
        rates << int(Baud_Rates(p));
    return rates;
}

QList<TSite_Trunk> Site_Trunks(const QList<const TSite_Configuration *> &surveyed,
                               const QList<TSite_Device> &devices) {
    const QList<int> rates = Router_Baud_Rates();
    QMap<quint32, int> routers; // MS/TP network -> how many lead to it
    // A full pass of its own, because whether a network has a single router is known only once
    // every configuration has been counted. Networks 101, 101 and 102 leave only the router of 102
    // below.
    for (const TSite_Configuration *c : surveyed)
        ++routers[c->Record.MSTP_Network];
    QList<TSite_Trunk> trunks;
    for (const TSite_Configuration *c : surveyed) {
        if (routers.value(c->Record.MSTP_Network) != 1) continue;
        TSite_Trunk t{Site_Trunk_Plan(*c, devices), {}};
        // Without listed devices only the router would be estimated, so the trunk is left out.
        if (t.Plan.Devices.isEmpty()) continue;
        t.Estimate = Estimate_Trunk(t.Plan, rates);
        trunks << t;
    }
    return trunks;
}

// `baud` is only printed. It must be the rate of the plan the estimate was made from, or the times
// shown belong to another rate.
QString Estimate_Text(const TTrunk_Estimate &e, int baud) {
    const Mstp::TRound &r = e.Round;
    return QStringLiteral("%1 masters at %2 bit/s: token round %3 with no data, %4 with polls, %5 "
                          "with every master sending its Max Info Frames")
        .arg(r.Masters)
        .arg(baud)
        .arg(Seconds_Text(r.Idle_S), Seconds_Text(r.Poll_Round_S), Seconds_Text(r.Loaded_S));
}

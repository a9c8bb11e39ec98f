// The Broadcast Distribution Tables the site's joins call for, and their checks.
#include "site/Bbmd.h"

#include "base/Ipv4.h"
#include "site/Names.h"

#include <QMap>
#include <QSet>

#include <algorithm>

// Works out, for each join of subnets, the broadcast distribution table its BBMDs share, and tells
// how a table that was found differs from a planned one. Configurations are first reduced to plain
// routers; then each join is planned by itself, appending its network, a note and its warnings
// straight to the plan. Clashes take another path: they gather in buckets keyed by rule, shared by
// the joins, and reach the plan only after the last join. The comparison of tables stands apart
// from the planning and works on two lists of entries, whose differences are put into words here.
QString TBdt_Difference::Text() const {
    switch (Type) {
    case Kind::Missing:
        return QStringLiteral("missing %1").arg(Planned.Text());
    case Kind::Extra:
        return QStringLiteral("extra %1").arg(Found.Text());
    case Kind::Other_Mask:
        return QStringLiteral("%1:%2 has mask %3 instead of %4")
            .arg(Dotted_Address(Planned.Address))
            .arg(Planned.Port)
            .arg(Dotted_Address(Found.Mask), Dotted_Address(Planned.Mask));
    }
    // Reached only for a Type that none of the cases names, since each case returns.
    return {};
}

namespace {

using Site_Names::Name_List;

QString Subnets_Text(const QList<TSite_Subnet> &subnets) {
    QStringList texts;
    for (const TSite_Subnet &s : subnets)
        texts << s.Text();
    return Name_List(texts);
}

QString Line_Text(int line) {
    return QStringLiteral("line %1 of %2").arg(line).arg(QLatin1String(Site_Declaration_Name));
}

QString Address_Text(quint32 address, quint16 port) {
    return QStringLiteral("%1:%2").arg(Dotted_Address(address)).arg(port);
}

// Takes the configurations by value because it edits them: Router_Of gives an empty name for an
// address no router has, and that name is dropped here so callers can pass its result unchecked. A
// router named twice is listed once.
TBdt_Finding Finding(const QString &rule, const QString &value, QStringList configurations,
                     const QString &text) {
    configurations.removeAll(QString());
    return {rule, value, Site_Names::Sorted_Unique(configurations), text};
}

// The routers on `subnet` (any port).
QList<const TBdt_Router *> On_Subnet(const QList<TBdt_Router> &routers,
                                     const TSite_Subnet &subnet) {
    // The pointers lead into the caller's list, so they hold only while that list lives and is not
    // changed.
    QList<const TBdt_Router *> on;
    for (const TBdt_Router &r : routers)
        if (subnet.Contains(r.Address)) on << &r;
    return on;
}

// Both address and port must match, and the first match wins. The result is empty when no router
// has them.
QString Router_Of(const QList<TBdt_Router> &routers, quint32 address, quint16 port) {
    for (const TBdt_Router &r : routers)
        if (r.Address == address && r.Port == port) return r.Name;
    return {};
}

// One join: its network, and the faults of its BBMDs.
void Plan_Join(const TSite_Join &join, const QList<TBdt_Router> &routers, TBdt_Plan *plan,
               QMap<int, QList<TBdt_Finding>> *clashes) {
    TBdt_Network net;
    net.Join_Line = join.Line;
    net.Port = join.Port;
    net.Subnets = join.Subnets;
    const QString joinText = Subnets_Text(join.Subnets);
    // Holds only BBMDs that passed the checks below, at most one for each subnet index; the
    // pointers lead into join.Bbmds.
    QMap<int, const TSite_Bbmd *> bySubnet; // subnet index -> its BBMD
    QSet<int> named;                        // subnets some bbmd line names, right or wrong
    for (const TSite_Bbmd &b : join.Bbmds) {
        const QString address = Address_Text(b.Address, b.Port);
        int subnet = -1;
        // The search ends at the first subnet that holds the address, so if subnets overlap, the
        // one listed first takes the BBMD. The index stays -1 when none does.
        for (int i = 0; i < join.Subnets.size() && subnet < 0; ++i)
            if (join.Subnets.at(i).Contains(b.Address)) subnet = i;
        const QString router = Router_Of(routers, b.Address, b.Port);
        // Must come before the port check: a BBMD on the wrong port still marks its subnet as
        // named, which keeps the second loop from also warning that the subnet has none.
        if (subnet >= 0) named.insert(subnet);
        if (subnet < 0) {
            (*clashes)[0] << Finding(
                QStringLiteral("bbmd-outside"), address, {router},
                QStringLiteral("BBMD %1 (%2) lies in none of the subnets its join (%3) names: "
                               "%4")
                    .arg(address, Line_Text(b.Line), Line_Text(join.Line), joinText));
            continue;
        }
        if (b.Port != join.Port) {
            (*clashes)[1] << Finding(
                QStringLiteral("bbmd-port"), address, {router},
                QStringLiteral("BBMD %1 (%2) is on UDP port %3, its join (%4) on port %5: a "
                               "BBMD distributes the broadcasts of its own port only")
                    .arg(address, Line_Text(b.Line))
                    .arg(b.Port)
                    .arg(Line_Text(join.Line))
                    .arg(join.Port));
            continue;
        }
        // value() gives null for a subnet without a BBMD yet. The first accepted BBMD keeps its
        // place and goes into the table; a later one is only reported.
        if (const TSite_Bbmd *first = bySubnet.value(subnet)) {
            const TSite_Subnet &s = join.Subnets.at(subnet);
            (*clashes)[2] << Finding(
                QStringLiteral("bbmd-twice"),
                QStringLiteral("%1 port %2").arg(s.Text()).arg(b.Port),
                {Router_Of(routers, first->Address, first->Port), router},
                QStringLiteral("subnet %1, port %2, has two BBMDs, %3 (%4) and %5 (%6): every "
                               "broadcast would reach the other subnets twice; a subnet has one "
                               "BBMD a port")
                    .arg(s.Text())
                    .arg(b.Port)
                    .arg(Address_Text(first->Address, first->Port), Line_Text(first->Line), address,
                         Line_Text(b.Line)));
            continue;
        }
        bySubnet.insert(subnet, &b);
    }
    for (int i = 0; i < join.Subnets.size(); ++i) {
        const TSite_Subnet &s = join.Subnets.at(i);
        // The routers on the join's port that a missing BBMD would cut off; used only by the
        // warning below.
        QStringList names;
        for (const TBdt_Router *r : On_Subnet(routers, s))
            if (r->Port == join.Port) names << r->Name;
        if (const TSite_Bbmd *b = bySubnet.value(i)) {
            const quint32 mask = b->Directed ? s.Mask : 0xFFFFFFFF;
            net.Table << TBdt_Entry{b->Address, b->Port, mask};
            net.Bbmds << TBdt_Bbmd{b->Address,  b->Port, s,
                                   b->Directed, b->Line, Router_Of(routers, b->Address, b->Port)};
            continue;
        }
        // A BBMD named on the wrong port is that line's fault (bbmd-port), not a gap.
        if (named.contains(i)) continue;
        // A copy, so that taking this subnet out for the text leaves the join and its indexes as
        // they are.
        QList<TSite_Subnet> others = join.Subnets;
        others.removeAt(i);
        plan->Warnings << Finding(
            QStringLiteral("bbmd-missing"),
            QStringLiteral("%1 port %2").arg(s.Text()).arg(join.Port), names,
            QStringLiteral("subnet %1, joined on port %2 with %3 (%4), has no BBMD: broadcasts "
                           "(Who-Is, I-Am) neither leave nor reach it; a line \"bbmd ADDRESS\" "
                           "under the join names it")
                .arg(s.Text())
                .arg(join.Port)
                .arg(Subnets_Text(others), Line_Text(join.Line)));
    }
    // Makes the table independent of the order of the declaration's lines. The address is enough
    // as key, since every accepted entry has the join's port.
    std::sort(net.Table.begin(), net.Table.end(),
              [](const TBdt_Entry &a, const TBdt_Entry &b) { return a.Address < b.Address; });
    std::sort(net.Bbmds.begin(), net.Bbmds.end(),
              [](const TBdt_Bbmd &a, const TBdt_Bbmd &b) { return a.Address < b.Address; });
    // Serves as a sorted set: routers with networks 4202, 4201 and 4202 give the keys 4201, 4202.
    QMap<quint32, bool> numbers;
    for (const TBdt_Router &r : routers) {
        bool joined = false;
        for (const TSite_Subnet &s : join.Subnets)
            joined = joined || s.Contains(r.Address);
        if (!joined) continue;
        // A router on a joined subnet but another port gets a warning and is left out of the
        // network's routers and numbers.
        if (r.Port != join.Port) {
            plan->Warnings << Finding(
                QStringLiteral("join-port"), Address_Text(r.Address, r.Port), {r.Name},
                QStringLiteral("%1 (%2) is on a subnet that %3 joins on UDP port %4: on port %5 "
                               "its BACnet/IP network %6 stays on its own subnet, which the "
                               "join's BBMDs do not serve")
                    .arg(r.Name, Address_Text(r.Address, r.Port), Line_Text(join.Line))
                    .arg(join.Port)
                    .arg(r.Port)
                    .arg(r.Network));
            continue;
        }
        net.Routers << r.Name;
        numbers.insert(r.Network, true);
    }
    std::sort(net.Routers.begin(), net.Routers.end());
    net.Networks = numbers.keys();
    QStringList bbmds, numberTexts;
    for (const TBdt_Bbmd &b : net.Bbmds)
        bbmds << Address_Text(b.Address, b.Port);
    for (quint32 n : net.Networks)
        numberTexts << QString::number(n);
    // There is no number to name when no router sits on the joined subnets with the join's port.
    const QString network =
        numberTexts.isEmpty() ? QStringLiteral("one BACnet/IP network")
                              : QStringLiteral("BACnet/IP network %1").arg(Name_List(numberTexts));
    plan->Notes << Finding(
        QStringLiteral("bbmd"), QStringLiteral("%1 port %2").arg(joinText).arg(join.Port),
        net.Routers,
        bbmds.isEmpty()
            ? QStringLiteral("%1, port %2, form %3 through BBMDs, of which %4 names none yet")
                  .arg(joinText)
                  .arg(join.Port)
                  .arg(network, Line_Text(join.Line))
            : QStringLiteral("%1, port %2, form %3 through BBMDs %4, each holding the same "
                             "broadcast distribution table of %5 entries (site --bdt prints it)")
                  .arg(joinText)
                  .arg(join.Port)
                  .arg(network, Name_List(bbmds))
                  .arg(net.Table.size()));
    // Added even when no BBMD was accepted; its table is then empty.
    plan->Networks << net;
}

} // namespace

TBdt_Plan Plan_Broadcast_Distribution(const QList<TSite_Join> &joins,
                                      const QList<TBdt_Router> &routers) {
    TBdt_Plan plan;
    // QMap walks its keys in ascending order, so bbmd-outside (0) comes before bbmd-port (1) and
    // bbmd-twice (2) across the whole site, and within one rule the joins keep their order.
    QMap<int, QList<TBdt_Finding>> clashes; // by the order of their rules
    for (const TSite_Join &join : joins)
        Plan_Join(join, routers, &plan, &clashes);
    for (const QList<TBdt_Finding> &rule : clashes)
        plan.Clashes << rule;
    return plan;
}

// Every pointer in `surveyed` must be valid, and its Record filled, as both are read without a
// check.
TBdt_Plan Site_Broadcast_Distribution(const QList<const TSite_Configuration *> &surveyed,
                                      const QList<TSite_Join> &joins) {
    QList<TBdt_Router> routers;
    for (const TSite_Configuration *c : surveyed)
        routers << TBdt_Router{c->Name, Ipv4_Value(c->Record.IP_Address),
                               Ipv4_Value(c->Record.IP_Mask), c->Record.IP_Port,
                               c->Record.IP_Network};
    return Plan_Broadcast_Distribution(joins, routers);
}

QList<TBdt_Difference> Compare_Bdt(const QList<TBdt_Entry> &planned,
                                   const QList<TBdt_Entry> &found) {
    QList<TBdt_Difference> differences;
    // The mask is left out on purpose: an entry that differs only in its mask becomes one
    // Other_Mask, not a Missing and an Extra.
    auto same = [](const TBdt_Entry &a, const TBdt_Entry &b) {
        return a.Address == b.Address && a.Port == b.Port;
    };
    for (const TBdt_Entry &p : planned) {
        // The first found entry with this address and port decides which mask is compared.
        const auto it = std::find_if(found.cbegin(), found.cend(),
                                     [&](const TBdt_Entry &f) { return same(p, f); });
        if (it == found.cend())
            differences << TBdt_Difference{TBdt_Difference::Kind::Missing, p, {}};
        else if (it->Mask != p.Mask)
            differences << TBdt_Difference{TBdt_Difference::Kind::Other_Mask, p, *it};
    }
    // Extras follow the planned entries' differences, in the order found. An empty `found`
    // therefore gives only Missing, an empty `planned` only Extra.
    for (const TBdt_Entry &f : found)
        if (std::none_of(planned.cbegin(), planned.cend(),
                         [&](const TBdt_Entry &p) { return same(p, f); }))
            differences << TBdt_Difference{TBdt_Difference::Kind::Extra, {}, f};
    return differences;
}

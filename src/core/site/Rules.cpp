// The rules across a site's configurations and devices: what every rule looks
// at, worked out once, one function per rule and the table of them.
#include "site/Rules.h"

#include "base/Ipv4.h"
#include "site/Bbmd.h"
#include "site/Names.h"
#include "site/Trunk.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <tuple>

using namespace Site_Names;

namespace {

// How a device of the devices list is named in a clash's text.
QString Device_Text(const TSite_Device &d) {
    // A name may be shared, which is just what a clash reports, so a named device still gets its
    // line; that line is what tells two devices of one name apart.
    return d.Name.isEmpty()
               ? QStringLiteral("the device on line %1 of the devices list").arg(d.Line)
               : QStringLiteral("device \"%1\" (line %2 of the devices list)")
                     .arg(d.Name)
                     .arg(d.Line);
}

// "A and B" for configurations and devices together (at most Named_Users_Max
// named).
QString Users_Text(const QStringList &configurations, const QList<const TSite_Device *> &devices) {
    // Configurations take the places first and devices fill what is left. As parts holds at most
    // Named_Users_Max names here, the length given to mid() for the devices cannot go below 0; a
    // negative length would make mid() return the whole list.
    QStringList parts = configurations.mid(0, Named_Users_Max);
    for (const TSite_Device *d : devices.mid(0, Named_Users_Max - parts.size()))
        parts << Device_Text(*d);
    // The total comes from the uncut lists, so Name_List is told of the users that found no place
    // in parts too.
    return Name_List(parts, configurations.size() + devices.size());
}

// How a rule's text names a subnet: "subnet 10.1.0.0 mask 255.255.255.0".
QString Subnet_Words(const TIpv4_Subnet &s) {
    return QStringLiteral("subnet %1 mask %2")
        .arg(Dotted_Address(s.Network), Dotted_Address(s.Mask));
}

// Both the entries of TSite_View::Subnets and the value Subnet_Index searches for are made here.
// They have to stay the same conversion, or the search would not find a router's own subnet.
TIpv4_Subnet Subnet_Of(const TBin_Record &r) {
    return TIpv4_Subnet::Of_Address(Ipv4_Value(r.IP_Address), Ipv4_Value(r.IP_Mask));
}

// The BACnet/IP segment a device sits on: its subnet and its UDP port.
struct TSegment {
    TIpv4_Subnet Subnet;
    quint16 Port;
    // QMap takes two segments for one key when neither sorts before the other, so both fields must
    // take part here. The order also decides how segments are listed in the texts: by subnet, then
    // by port.
    bool operator<(const TSegment &o) const {
        return std::tie(Subnet, Port) < std::tie(o.Subnet, o.Port);
    }
    QString Text() const {
        return QStringLiteral("%1, port %2").arg(Subnet_Words(Subnet)).arg(Port);
    }
};

// This takes the router's own mask as it stands. Two routers whose subnets overlap under different
// masks therefore sit on two segments here, while Scope_Of counts them as one wire.
TSegment Segment_Of(const TBin_Record &r) {
    return {Subnet_Of(r), r.IP_Port};
}

// One finding, the users sorted; its rule's name is the table's.
TSite_Clash Make_Clash(const QString &value, const QStringList &names,
                       const QList<const TSite_Device *> &devices, const QString &text) {
    TSite_Clash c;
    c.Value = value;
    c.Configurations = Sorted_Unique(names);
    // A finding keeps the devices' line numbers instead of the pointers, so it stays valid after
    // the view and the devices list are gone.
    for (const TSite_Device *d : devices)
        c.Devices << d->Line;
    c.Devices = Sorted_Unique(c.Devices);
    c.Text = text;
    return c;
}

// What every rule looks at: the surveyed configurations, the devices, and the
// IP side worked out once.
struct TSite_View {
    // These pointers, like the keys of Join, lead into the list given to Site_View, and Extras
    // points at its other argument. The view may be used only while both exist and are not
    // changed.
    QList<const TSite_Configuration *> Routers;     // the surveyed configurations
    // This is filled by a test of its own, separate from Routers. Rule_Devices_No_Router is the
    // one rule that reads it.
    QList<const TSite_Configuration *> With_Values; // every one with readable values
    const TSite_Extras *Extras = nullptr;
    // The IP side: each router's subnet, the wires (subnets overlapping under
    // different masks joined), and the scope of its BACnet/IP network: the
    // declaration's join (when it holds the router's address) or the wire,
    // with the UDP port.
    QList<TIpv4_Subnet> Subnets;                 // every subnet in use, sorted
    QList<int> Wire;                             // per subnet: the first subnet of its wire
    // The value is an index into Extras->Joins. The keys are pointers, so their order means
    // nothing and the map serves for lookups, not for listing.
    QMap<const TSite_Configuration *, int> Join; // the join holding the router, or -1
    // One name is added per router, without removing doubles, so the length of a list is the
    // number of users. Rules count on that first and shorten with Sorted_Unique afterwards, for
    // the text.
    QMap<quint32, QStringList> MSTP_Networks;    // MS/TP network -> routers
    QMap<quint32, QStringList> IP_Networks;      // BACnet/IP network -> routers
    TBdt_Plan Broadcast;                         // the joins' BBMDs and tables
    // Per trunk the devices list describes: its findings.
    QList<QPair<TTrunk_Plan, TTrunk_Finding>> Trunks;
};

// The pairs (i < j, in order) of subnets that overlap under different masks.
// Only subnets under different masks can: each pair of masks looks its subnets
// up by the bits both masks cover, instead of trying every pair of subnets.
QList<QPair<int, int>> Mismatched_Pairs(const QList<TIpv4_Subnet> &subnets) {
    // Subnets holds no subnet twice, and two different subnets under one mask cannot share an
    // address. Grouping by mask thus leaves out pairs that could not match anyway.
    QMap<quint32, QList<int>> byMask;
    for (int i = 0; i < subnets.size(); ++i)
        byMask[subnets.at(i).Mask] << i;
    QList<QPair<int, int>> pairs;
    // The second mask starts after the first, so two masks meet once and a pair of subnets is
    // appended once.
    for (auto m1 = byMask.cbegin(); m1 != byMask.cend(); ++m1)
        for (auto m2 = std::next(m1); m2 != byMask.cend(); ++m2) {
            const quint32 common = m1.key() & m2.key();
            QHash<quint32, QList<int>> firsts;
            for (int i : m1.value())
                firsts[subnets.at(i).Network & common] << i;
            // A key that is not in the hash yields an empty list, so a subnet without a partner
            // adds nothing. The order of the masks says nothing about the order of the indices,
            // hence qMin and qMax to keep i < j.
            for (int j : m2.value())
                for (int i : firsts.value(subnets.at(j).Network & common))
                    pairs.append({qMin(i, j), qMax(i, j)});
        }
    // The pairs were gathered mask by mask. Sorting brings them into the order of the subnets,
    // which is the order in which Rule_Mask_Mismatch reports them.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// A binary search, so v.Subnets must already be sorted. It also has to contain the subnet, which
// holds for the configurations in v.Routers; for another one the result would be the place of the
// next larger subnet, or one past the end.
int Subnet_Index(const TSite_View &v, const TSite_Configuration *c) {
    return int(std::lower_bound(v.Subnets.cbegin(), v.Subnets.cend(), Subnet_Of(c->Record)) -
               v.Subnets.cbegin());
}

// The scope of a router's BACnet/IP network: (join or -1 - wire, UDP port).
QPair<int, quint16> Scope_Of(const TSite_View &v, const TSite_Configuration *c) {
    const int join = v.Join.value(c, -1);
    // Joins count upwards from 0 and wires downwards from -1, so one number holds either without
    // the two meeting: join 0 gives 0, wire 0 gives -1 and wire 3 gives -4.
    const int scope = join >= 0 ? join : -1 - v.Wire.at(Subnet_Index(v, c));
    // The port belongs to the scope because BACnet/IP devices on different UDP ports do not hear
    // each other, even on one wire.
    return {scope, c->Record.IP_Port};
}

// The trunks the devices list describes and their findings.
QList<QPair<TTrunk_Plan, TTrunk_Finding>> Trunk_Findings_Of(const TSite_View &v) {
    // The result is flat: a trunk with three findings stands in it three times, with a copy of its
    // plan each time, and a trunk without findings is missing. Trunk_Rule can then filter it in
    // one pass.
    QList<QPair<TTrunk_Plan, TTrunk_Finding>> found;
    for (const TSite_Trunk &t : Site_Trunks(v.Routers, v.Extras->Devices))
        for (const TTrunk_Finding &f : Trunk_Findings(t.Plan, t.Estimate))
            found.append({t.Plan, f});
    return found;
}

// The steps build on each other: routers first, then their subnets and joins, then the sorted
// subnets, then the wires that refer to them by index. Subnet_Index and Scope_Of give right
// answers only for the finished view. Both arguments must outlive the result, which points into
// them.
TSite_View Site_View(const QList<TSite_Configuration> &configurations, const TSite_Extras &extras) {
    TSite_View v;
    v.Extras = &extras;
    for (const TSite_Configuration &c : configurations) {
        // The loop variable is a reference, so &c is the address of the element in the caller's
        // list. With a copy here the stored pointers would dangle.
        if (c.Has_Values()) v.With_Values << &c;
        if (c.Surveyed()) v.Routers << &c;
    }
    for (const TSite_Configuration *c : v.Routers) {
        v.Subnets << Subnet_Of(c->Record);
        v.MSTP_Networks[c->Record.MSTP_Network] << c->Name;
        v.IP_Networks[c->Record.IP_Network] << c->Name;
        const quint32 address = Ipv4_Value(c->Record.IP_Address);
        // A join makes one network of its port only: a router on a joined subnet
        // with another port forms a network of its own there.
        int join = -1;
        // The first join in the declaration's order that holds the address on the right port wins;
        // the test of join in the loop's condition stops the search after it.
        for (int j = 0; j < extras.Joins.size() && join < 0; ++j)
            for (const TSite_Subnet &s : extras.Joins.at(j).Subnets)
                if (s.Contains(address) && extras.Joins.at(j).Port == c->Record.IP_Port) join = j;
        // Routers outside the joins are entered too, with -1. That is the same value the readers
        // pass as the default of their lookup.
        v.Join.insert(c, join);
    }
    // std::unique drops only neighbours that are equal, so the sort has to come first. The lookup
    // in Subnet_Index and the indices used below rely on this order as well, so nothing may be
    // added to Subnets afterwards.
    std::sort(v.Subnets.begin(), v.Subnets.end());
    v.Subnets.erase(std::unique(v.Subnets.begin(), v.Subnets.end()), v.Subnets.end());
    // Overlapping subnets under different masks are one wire: join them.
    QList<int> parent(v.Subnets.size());
    // Each subnet starts as a wire of its own, being its own parent. The loop over the pairs then
    // merges them in the manner of a union-find.
    std::iota(parent.begin(), parent.end(), 0);
    // Follows the parents up to the one that is its own parent, and shortens the path on the way.
    // With 0 -> 1 -> 2, asking for 0 sets its parent to 2 directly and returns 2.
    auto root = [&parent](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const auto &[i, j] : Mismatched_Pairs(v.Subnets))
        parent[root(i)] = root(j);
    // Subnets of one wire get the same number here and subnets of different wires get different
    // ones. Equality is what Scope_Of needs from it.
    for (int i = 0; i < v.Subnets.size(); ++i)
        v.Wire << root(i);
    v.Broadcast = Site_Broadcast_Distribution(v.Routers, extras.Joins);
    // This reads v.Routers and v.Extras from the view under construction, so it has to stay behind
    // the lines that fill them.
    v.Trunks = Trunk_Findings_Of(v);
    return v;
}

using TRule = void (*)(const TSite_View &, QList<TSite_Clash> *);

// Device instances: configurations, devices and the reserved list.
void Rule_Device_Instance(const TSite_View &v, QList<TSite_Clash> *clashes) {
    QMap<quint32, QStringList> names;
    QMap<quint32, QList<const TSite_Device *>> devices;
    for (const TSite_Configuration *c : v.Routers)
        names[c->Record.Device_Instance] << c->Name;
    for (const TSite_Device &d : v.Extras->Devices)
        devices[d.Instance] << &d;
    // A set, so an instance written twice in the reserved list still counts once.
    QSet<quint32> keys(v.Extras->Reserved.cbegin(), v.Extras->Reserved.cend());
    // The copy must be taken before the instances in use are added to keys. Taken later, it would
    // make each of them look reserved.
    const QSet<quint32> reserved = keys;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        keys.insert(it.key());
    for (auto it = devices.cbegin(); it != devices.cend(); ++it)
        keys.insert(it.key());
    // A QSet has no fixed order; sorting gives the findings in ascending order of the instance,
    // the same on each run.
    QList<quint32> sorted(keys.cbegin(), keys.cend());
    std::sort(sorted.begin(), sorted.end());
    for (quint32 instance : sorted) {
        const QStringList users = Sorted_Unique(names.value(instance));
        const QList<const TSite_Device *> devs = devices.value(instance);
        const bool isReserved = reserved.contains(instance);
        // Counted are the uses before doubles are removed, so two configurations of one name are
        // two uses. The reserved list counts as one more: a reserved instance with one user gives
        // 1 + 1 = 2 and is reported, a reserved one without users gives 1 and is not.
        if (names.value(instance).size() + devs.size() + (isReserved ? 1 : 0) < 2) continue;
        TSite_Clash d = Make_Clash(QString::number(instance), users, devs,
                                   QStringLiteral("device instance %1 is used by %2")
                                       .arg(instance)
                                       .arg(Users_Text(users, devs)));
        d.Reserved = isReserved;
        if (isReserved) d.Text += QStringLiteral(" and is in the reserved list");
        *clashes << d;
    }
}

// Device names used by configurations and devices, each exact spelling.
QMap<QString, QMap<QString, QPair<QStringList, QList<const TSite_Device *>>>>
Device_Names(const TSite_View &v) {
    // The outer key is the name in lower case, the inner key its exact spelling. Rule_Device_Name
    // looks at the users within one spelling, Rule_Device_Name_Case at the number of spellings
    // within one lower-case name, so both can work from this one map.
    QMap<QString, QMap<QString, QPair<QStringList, QList<const TSite_Device *>>>> byFolded;
    for (const TSite_Configuration *c : v.Routers) {
        const QString name = Record_Device_Name(c->Record);
        // Empty names are left out, or two routers without a name would clash with each other over
        // it. A name of blanks is not empty and goes in, so two routers named with the same blanks
        // are reported here and by Rule_Device_Name_Empty.
        if (!name.isEmpty()) byFolded[name.toLower()][name].first << c->Name;
    }
    for (const TSite_Device &d : v.Extras->Devices)
        if (!d.Name.isEmpty()) byFolded[d.Name.toLower()][d.Name].second << &d;
    return byFolded;
}

// Device names: exactly equal is a clash.
void Rule_Device_Name(const TSite_View &v, QList<TSite_Clash> *clashes) {
    const auto byFolded = Device_Names(v);
    for (auto folded = byFolded.cbegin(); folded != byFolded.cend(); ++folded)
        for (auto exact = folded->cbegin(); exact != folded->cend(); ++exact) {
            // Configurations and devices count together: one configuration and one listed device
            // called "AHU-1" make 2 and clash.
            if (exact->first.size() + exact->second.size() < 2) continue;
            const QStringList users = Sorted_Unique(exact->first);
            *clashes << Make_Clash(exact.key(), users, exact->second,
                                   QStringLiteral("device name \"%1\" is used by %2")
                                       .arg(exact.key(), Users_Text(users, exact->second)));
        }
}

// Device names equal but for letter case: a warning.
void Rule_Device_Name_Case(const TSite_View &v, QList<TSite_Clash> *warnings) {
    const auto byFolded = Device_Names(v);
    for (auto folded = byFolded.cbegin(); folded != byFolded.cend(); ++folded) {
        // One spelling alone is no matter of letter case, however many use it; Rule_Device_Name
        // reports that. "AHU-1" and "Ahu-1" both fold to "ahu-1", which gives two spellings and a
        // warning. If one of them is also used twice, both rules report.
        if (folded->size() < 2) continue;
        QStringList allNames, spellings;
        QList<const TSite_Device *> allDevices;
        for (auto exact = folded->cbegin(); exact != folded->cend(); ++exact) {
            allNames << exact->first;
            allDevices << exact->second;
            spellings << QStringLiteral("\"%1\"").arg(exact.key());
        }
        const QStringList users = Sorted_Unique(allNames);
        *warnings << Make_Clash(folded.key(), users, allDevices,
                                QStringLiteral("device names %1 differ only in letter case "
                                               "(%2): many front ends take them for one")
                                    .arg(Name_List(spellings), Users_Text(users, allDevices)));
    }
}

// The name is trimmed for the test, so one made of blanks is found as well, and the value is put
// in quotes so that the blanks can be seen. Devices of the list are not looked at: they may be
// listed without a name.
void Rule_Device_Name_Empty(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers)
        if (Record_Device_Name(c->Record).trimmed().isEmpty())
            *clashes << Make_Clash(QStringLiteral("\"%1\"").arg(Record_Device_Name(c->Record)),
                                   {c->Name}, {},
                                   QStringLiteral("the device name of %1 is empty or blank: a "
                                                  "BACnet device object needs a name")
                                       .arg(c->Name));
}

void Rule_MSTP_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (auto it = v.MSTP_Networks.cbegin(); it != v.MSTP_Networks.cend(); ++it) {
        // One finding covers all users of a number; three routers on one network give one finding
        // with three names, not three pairs.
        if (it.value().size() < 2) continue;
        const QStringList users = Sorted_Unique(it.value());
        *clashes << Make_Clash(
            QString::number(it.key()), users, {},
            QStringLiteral("MS/TP network %1 is used by %2").arg(it.key()).arg(Name_List(users)));
    }
}

// A BACnet/IP network number that is also an MS/TP network number.
void Rule_IP_MSTP_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (auto it = v.IP_Networks.cbegin(); it != v.IP_Networks.cend(); ++it) {
        // Unlike in the rules that count users, one use on each side is enough here, and both may
        // belong to the same configuration.
        if (!v.MSTP_Networks.contains(it.key())) continue;
        // The two groups stay apart because the text names them by their part. A configuration in
        // both groups appears in both lists of the text, while Make_Clash reduces it to one entry
        // in the finding.
        const QStringList ipUsers = Sorted_Unique(it.value());
        const QStringList mstpUsers = Sorted_Unique(v.MSTP_Networks.value(it.key()));
        *clashes << Make_Clash(QString::number(it.key()), ipUsers + mstpUsers, {},
                               QStringLiteral("network %1 is the BACnet/IP network of %2 and the "
                                              "MS/TP network of %3")
                                   .arg(it.key())
                                   .arg(Name_List(ipUsers), Name_List(mstpUsers)));
    }
}

// "A and B (subnet ... port ...); C (subnet ...)": each router with its own segment.
QString Segments_Text(const QList<const TSite_Configuration *> &routers) {
    QMap<TSegment, QStringList> bySegment;
    for (const TSite_Configuration *c : routers)
        bySegment[Segment_Of(c->Record)] << c->Name;
    QStringList parts;
    for (auto it = bySegment.cbegin(); it != bySegment.cend(); ++it)
        parts << QStringLiteral("%1 (%2)").arg(Name_List(Sorted_Unique(it.value())),
                                               it.key().Text());
    return parts.join(QStringLiteral("; "));
}

// One BACnet/IP network number on different IP segments that no join makes one.
void Rule_IP_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    // For each network number, the routers by scope. Routers in one join, or on one wire, with the
    // same port fall into one entry and may share the number.
    QMap<quint32, QMap<QPair<int, quint16>, QList<const TSite_Configuration *>>> scopes;
    for (const TSite_Configuration *c : v.Routers)
        scopes[c->Record.IP_Network][Scope_Of(v, c)] << c;
    for (auto it = scopes.cbegin(); it != scopes.cend(); ++it) {
        // A single scope is one BACnet/IP network, whatever the number of routers in it. Two
        // routers on one wire with ports 47808 and 47809 make two scopes, so the same number on
        // both is reported.
        if (it.value().size() < 2) continue;
        QList<const TSite_Configuration *> routers;
        QStringList users;
        for (const auto &scope : it.value())
            for (const TSite_Configuration *c : scope) {
                routers << c;
                users << c->Name;
            }
        *clashes << Make_Clash(QString::number(it.key()), users, {},
                               QStringLiteral("BACnet/IP network %1 is used on different IP "
                                              "segments that no BBMD join makes one: %2")
                                   .arg(it.key())
                                   .arg(Segments_Text(routers)));
    }
}

// "A and B (network 1); C (network 2)".
QString Networks_Text(const QMap<quint32, QStringList> &networks, QStringList *users) {
    QStringList parts;
    for (auto net = networks.cbegin(); net != networks.cend(); ++net) {
        // The names are sorted within their network for the text and appended to *users network by
        // network. The callers start with an empty list and leave the overall order to Make_Clash.
        const QStringList names = Sorted_Unique(net.value());
        parts << QStringLiteral("%1 (network %2)").arg(Name_List(names)).arg(net.key());
        *users << names;
    }
    return parts.join(QStringLiteral("; "));
}

// One IP segment outside any join with different BACnet/IP network numbers.
void Rule_Segment_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    // Keyed by the exact subnet and port. Routers that a join holds are left to
    // Rule_Joined_Network, so a router falls under one of the two rules; one on a joined subnet
    // with another port has join -1 and is checked here.
    QMap<TSegment, QMap<quint32, QStringList>> segments;
    for (const TSite_Configuration *c : v.Routers)
        if (v.Join.value(c, -1) < 0)
            segments[Segment_Of(c->Record)][c->Record.IP_Network] << c->Name;
    for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
        if (it.value().size() < 2) continue;
        QStringList users;
        const QString parts = Networks_Text(it.value(), &users);
        *clashes << Make_Clash(it.key().Text(), users, {},
                               QStringLiteral("the routers on %1 must share one BACnet/IP network "
                                              "number: %2")
                                   .arg(it.key().Text(), parts));
    }
}

QString Join_Text(const TSite_Join &join) {
    QStringList texts;
    for (const TSite_Subnet &s : join.Subnets)
        texts << s.Text();
    return Name_List(texts);
}

// The routers on the subnets of one join (one UDP port) with different numbers.
void Rule_Joined_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    // Only routers with a join get in, so the first half of the key is the index of that join and
    // not the negative number of a wire. Looking the join up by it below depends on that.
    QMap<QPair<int, quint16>, QMap<quint32, QStringList>> joins;
    for (const TSite_Configuration *c : v.Routers)
        if (v.Join.value(c, -1) >= 0) joins[Scope_Of(v, c)][c->Record.IP_Network] << c->Name;
    for (auto it = joins.cbegin(); it != joins.cend(); ++it) {
        if (it.value().size() < 2) continue;
        const TSite_Join &join = v.Extras->Joins.at(it.key().first);
        QStringList users;
        const QString parts = Networks_Text(it.value(), &users);
        *clashes << Make_Clash(
            QStringLiteral("%1 port %2").arg(Join_Text(join)).arg(it.key().second), users, {},
            QStringLiteral("the routers on %1, port %2, joined into one BACnet/IP network by "
                           "BBMDs (line %3 of %4), must share one BACnet/IP network number: %5")
                .arg(Join_Text(join))
                .arg(it.key().second)
                .arg(join.Line)
                .arg(QLatin1String(Site_Declaration_Name), parts));
    }
}

void Rule_Mask_Mismatch(const TSite_View &v, QList<TSite_Clash> *clashes) {
    // Built from the same routers and the same Subnet_Of as v.Subnets, so each subnet of a pair
    // has at least one name here.
    QMap<TIpv4_Subnet, QStringList> users;
    for (const TSite_Configuration *c : v.Routers)
        users[Subnet_Of(c->Record)] << c->Name;
    // The findings are per pair of subnets, not per wire: one wide subnet over two narrow ones
    // gives two findings.
    for (const auto &[i, j] : Mismatched_Pairs(v.Subnets)) {
        const TIpv4_Subnet &a = v.Subnets.at(i);
        const TIpv4_Subnet &b = v.Subnets.at(j);
        // Mask 0.0.0.0 overlaps every subnet: that is the fault mask-zero names.
        if (a.Mask == 0 || b.Mask == 0) continue;
        const QStringList usersA = Sorted_Unique(users.value(a));
        const QStringList usersB = Sorted_Unique(users.value(b));
        *clashes << Make_Clash(
            QStringLiteral("%1/%2 %3/%4")
                .arg(Dotted_Address(a.Network), Dotted_Address(a.Mask), Dotted_Address(b.Network),
                     Dotted_Address(b.Mask)),
            usersA + usersB, {},
            QStringLiteral("%1 (%2) and %3 (%4) overlap under different masks: one of the "
                           "masks is wrong")
                .arg(Subnet_Words(a), Name_List(usersA), Subnet_Words(b), Name_List(usersB)));
    }
}

void Rule_IP_Address(const TSite_View &v, QList<TSite_Clash> *clashes) {
    // The address alone is the key. Two routers with the same address are reported even if their
    // ports or masks differ.
    QMap<quint32, QStringList> addresses;
    for (const TSite_Configuration *c : v.Routers)
        addresses[Ipv4_Value(c->Record.IP_Address)] << c->Name;
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) {
        if (it.value().size() < 2) continue;
        const QStringList users = Sorted_Unique(it.value());
        *clashes << Make_Clash(Dotted_Address(it.key()), users, {},
                               QStringLiteral("IP address %1 is used by %2")
                                   .arg(Dotted_Address(it.key()), Name_List(users)));
    }
}

// The address blocks no device can use as its own: "this network", loopback,
// multicast and the reserved block with the limited broadcast.
QString Reserved_Block(quint32 address) {
    // The first number of the dotted address, 10 for 10.1.2.3. It is enough to decide, as the
    // blocks below are whole ranges of it.
    const quint32 first = address >> 24;
    if (first == 0) return QStringLiteral("0.0.0.0/8 (this network)");
    if (first == 127) return QStringLiteral("127.0.0.0/8 (loopback)");
    if (first >= 224 && first < 240) return QStringLiteral("224.0.0.0/4 (multicast)");
    if (first >= 240) return QStringLiteral("240.0.0.0/4 (reserved, with the broadcast address)");
    // The empty string tells Rule_IP_Address_Reserved that the address is in none of these blocks.
    return {};
}

void Rule_IP_Address_Reserved(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers) {
        const quint32 address = Ipv4_Value(c->Record.IP_Address);
        const QString block = Reserved_Block(address);
        if (block.isEmpty()) continue;
        *clashes << Make_Clash(Dotted_Address(address), {c->Name}, {},
                               QStringLiteral("IP address %1 of %2 lies in %3: no device can "
                                              "use it as its own")
                                   .arg(Dotted_Address(address), c->Name, block));
    }
}

// "network" or "broadcast" when the address is its subnet's own or broadcast
// address under a contiguous mask with room for hosts; else empty.
QString Subnet_Role(quint32 address, quint32 mask) {
    const quint32 hosts = ~mask;
    if (mask == 0 || (hosts & (hosts + 1)) != 0 || hosts <= 1) return {};
    if ((address & hosts) == 0) return QStringLiteral("network");
    if ((address & hosts) == hosts) return QStringLiteral("broadcast");
    return {};
}

void Rule_IP_Address_Subnet(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers) {
        const quint32 address = Ipv4_Value(c->Record.IP_Address);
        const QString role = Subnet_Role(address, Ipv4_Value(c->Record.IP_Mask));
        if (role.isEmpty()) continue;
        *clashes << Make_Clash(
            Dotted_Address(address), {c->Name}, {},
            QStringLiteral("IP address %1 of %2 is the %3 address of its "
                           "%4: no device can carry it")
                .arg(Dotted_Address(address), c->Name, role, Subnet_Words(Subnet_Of(c->Record))));
    }
}

// The one rule that speaks up for this mask. Rule_Mask_Mismatch skips it, Subnet_Role gives no
// role for it, and in Rule_Gateway_Subnet both sides become 0, so a gateway counts as inside.
void Rule_Mask_Zero(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers)
        if (Ipv4_Value(c->Record.IP_Mask) == 0)
            *clashes << Make_Clash(QStringLiteral("0.0.0.0"), {c->Name}, {},
                                   QStringLiteral("the subnet mask of %1 is 0.0.0.0: every "
                                                  "address would be on its own wire")
                                       .arg(c->Name));
}

// Gateways outside their subnet.
void Rule_Gateway_Subnet(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers) {
        const TBin_Record &r = c->Record;
        const quint32 mask = Ipv4_Value(r.IP_Mask);
        if (!c->Gateway_In_Use ||
            (Ipv4_Value(r.IP_Gateway) & mask) == (Ipv4_Value(r.IP_Address) & mask))
            continue;
        *clashes << Make_Clash(Dotted_Address(r.IP_Gateway), {c->Name}, {},
                               QStringLiteral("gateway %1 of %2 is outside its subnet %3 mask %4")
                                   .arg(Dotted_Address(r.IP_Gateway), c->Name,
                                        Dotted_Address(Ipv4_Value(r.IP_Address) & mask),
                                        Dotted_Address(r.IP_Mask)));
    }
}

// A gateway in its subnet that is the subnet's own or broadcast address.
void Rule_Gateway_Address(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers) {
        const TBin_Record &r = c->Record;
        const quint32 mask = Ipv4_Value(r.IP_Mask);
        const quint32 gateway = Ipv4_Value(r.IP_Gateway);
        // The opposite of the test in Rule_Gateway_Subnet, so a gateway gets at most one of the
        // two findings. The role below also makes sense only for an address in this subnet.
        if (!c->Gateway_In_Use || (gateway & mask) != (Ipv4_Value(r.IP_Address) & mask)) continue;
        const QString role = Subnet_Role(gateway, mask);
        if (role.isEmpty()) continue;
        *clashes << Make_Clash(
            Dotted_Address(gateway), {c->Name}, {},
            QStringLiteral("gateway %1 of %2 is the %3 address of its %4: no "
                           "router can carry it")
                .arg(Dotted_Address(gateway), c->Name, role, Subnet_Words(Subnet_Of(r))));
    }
}

// The row of this rule in Rule_Table also names warnings it replaces. Drop_Replaced_Warnings takes
// them from the configuration, so that port 0 is reported once and not again as an unusual port.
void Rule_Port_Zero(const TSite_View &v, QList<TSite_Clash> *clashes) {
    for (const TSite_Configuration *c : v.Routers)
        if (c->Record.IP_Port == 0)
            *clashes << Make_Clash(QStringLiteral("0"), {c->Name}, {},
                                   QStringLiteral("the UDP port of %1 is 0, which no BACnet/IP "
                                                  "device can use")
                                       .arg(c->Name));
}

// The MS/TP trunks: who uses each MAC address on each network.
QMap<quint32, QMap<int, QPair<QStringList, QList<const TSite_Device *>>>>
Trunk_MACs(const TSite_View &v) {
    // Network number, then MAC address, then the routers and the devices using it. Devices go in
    // under the network they are listed on, even when no router leads there, so a double address
    // is found on such a trunk too.
    QMap<quint32, QMap<int, QPair<QStringList, QList<const TSite_Device *>>>> macs;
    for (const TSite_Configuration *c : v.Routers)
        macs[c->Record.MSTP_Network][c->Record.MSTP_MAC].first << c->Name;
    for (const TSite_Device &d : v.Extras->Devices)
        macs[d.Network][d.MAC].second << &d;
    return macs;
}

void Rule_MSTP_MAC(const TSite_View &v, QList<TSite_Clash> *clashes) {
    const auto macs = Trunk_MACs(v);
    for (auto net = macs.cbegin(); net != macs.cend(); ++net)
        for (auto mac = net->cbegin(); mac != net->cend(); ++mac) {
            // Slaves count like masters here, since an address has to be unique on the trunk for
            // either. The finding's value is network and MAC address, "5:12" for address 12 on
            // network 5.
            if (mac->first.size() + mac->second.size() < 2) continue;
            const QStringList users = Sorted_Unique(mac->first);
            *clashes << Make_Clash(QStringLiteral("%1:%2").arg(net.key()).arg(mac.key()), users,
                                   mac->second,
                                   QStringLiteral("MAC address %1 is used twice on MS/TP network "
                                                  "%2: by %3")
                                       .arg(mac.key())
                                       .arg(net.key())
                                       .arg(Users_Text(users, mac->second)));
        }
}

// Polls for masters run up to and including Max Master, so a master above it is not invited into
// the ring. The rule looks for the highest master on each router's trunk and compares it with that
// router's setting.
void Rule_Max_Master(const TSite_View &v, QList<TSite_Clash> *clashes) {
    const auto macs = Trunk_MACs(v);
    for (const TSite_Configuration *c : v.Routers) {
        const TBin_Record &r = c->Record;
        // The highest master on the trunk other than the router itself.
        int highest = -1;
        QStringList names;
        QList<const TSite_Device *> devs;
        const auto trunk = macs.value(r.MSTP_Network);
        for (auto mac = trunk.cbegin(); mac != trunk.cend(); ++mac) {
            // MS/TP keeps 0 to 127 for masters; addresses above are for slaves, which do not hold
            // the token.
            if (mac.key() > 127) continue;
            QStringList others = mac->first;
            // The router itself has to go, as it would otherwise be measured against its own
            // address. It is removed by name.
            others.removeAll(c->Name);
            QList<const TSite_Device *> masters;
            // A slave may have an address below 128 as well, so the device's kind is asked for and
            // not only its address.
            for (const TSite_Device *d : mac->second)
                if (d->Master()) masters << d;
            if (others.isEmpty() && masters.isEmpty()) continue;
            // The map runs through the addresses in ascending order, so each hit replaces the one
            // before and the last one left is the highest. An address without other masters was
            // skipped above and does not count.
            highest = mac.key();
            names = others;
            devs = masters;
        }
        // Equal is enough, since Max Master itself is still polled. With Max Master 20 and masters
        // at 5, 25 and 30 there is one finding, for 30; raising the setting to 30 takes in 25 too.
        if (highest <= int(r.MSTP_Max_Master)) continue;
        *clashes << Make_Clash(
            QString::number(highest), QStringList{c->Name} + names, devs,
            QStringLiteral("Max Master %1 of %2 is below MAC address %3 of %4 on MS/TP network %5: "
                           "that master never gets the token")
                .arg(r.MSTP_Max_Master)
                .arg(c->Name)
                .arg(highest)
                .arg(Users_Text(Sorted_Unique(names), devs))
                .arg(r.MSTP_Network));
    }
}

// A network has an entry only if a device is listed on it, so the lists in the result are not
// empty. Within a network the devices keep the order of the devices list.
QMap<quint32, QList<const TSite_Device *>> Devices_By_Network(const TSite_View &v) {
    QMap<quint32, QList<const TSite_Device *>> byNetwork;
    for (const TSite_Device &d : v.Extras->Devices)
        byNetwork[d.Network] << &d;
    return byNetwork;
}

// "the devices on lines 3 and 4 of the devices list".
QString Device_Lines_Text(const QList<const TSite_Device *> &devices) {
    QStringList lines;
    for (const TSite_Device *d : devices)
        lines << QString::number(d->Line);
    // The singular form takes the first line and therefore needs at least one device; both callers
    // pass lists from Devices_By_Network, which have one.
    return devices.size() == 1
               ? QStringLiteral("the device on line %1 of the devices list").arg(lines.first())
               : QStringLiteral("the devices on lines %1 of the devices list")
                     .arg(Name_List(lines));
}

// Devices listed on a network that is a BACnet/IP network of the site.
void Rule_Devices_IP_Network(const TSite_View &v, QList<TSite_Clash> *clashes) {
    const auto byNetwork = Devices_By_Network(v);
    for (auto it = byNetwork.cbegin(); it != byNetwork.cend(); ++it) {
        // The number is looked up among the routers' BACnet/IP networks alone. If it is an MS/TP
        // network as well, this finding still comes, beside the one of Rule_IP_MSTP_Network.
        if (!v.IP_Networks.contains(it.key())) continue;
        const QStringList users = Sorted_Unique(v.IP_Networks.value(it.key()));
        *clashes << Make_Clash(QString::number(it.key()), users, it.value(),
                               QStringLiteral("%1 %2 on network %3, which is the BACnet/IP "
                                              "network of %4, not an MS/TP trunk")
                                   .arg(Device_Lines_Text(it.value()), it.value().size() == 1
                                                                           ? QStringLiteral("is")
                                                                           : QStringLiteral("are"))
                                   .arg(it.key())
                                   .arg(Name_List(users)));
    }
}

// Devices listed on an MS/TP network that no configuration leads to (one whose
// settings fail a check still says where its router is meant to lead).
void Rule_Devices_No_Router(const TSite_View &v, QList<TSite_Clash> *clashes) {
    // Taken from With_Values and not from v.MSTP_Networks, which knows the surveyed configurations
    // only. Otherwise one faulty configuration would bring a second, misleading finding for the
    // devices behind it.
    QSet<quint32> led;
    for (const TSite_Configuration *c : v.With_Values)
        led.insert(c->Record.MSTP_Network);
    const auto byNetwork = Devices_By_Network(v);
    for (auto it = byNetwork.cbegin(); it != byNetwork.cend(); ++it) {
        // A network that is a BACnet/IP network is left to Rule_Devices_IP_Network, so the devices
        // of one network get one of the two findings. There is no configuration to blame here,
        // hence the empty list of names.
        if (led.contains(it.key()) || v.IP_Networks.contains(it.key())) continue;
        *clashes << Make_Clash(QString::number(it.key()), {}, it.value(),
                               QStringLiteral("%1 %2 on MS/TP network %3, to which no router of "
                                              "the site leads")
                                   .arg(Device_Lines_Text(it.value()), it.value().size() == 1
                                                                           ? QStringLiteral("is")
                                                                           : QStringLiteral("are"))
                                   .arg(it.key()));
    }
}

// The findings of one rule of the broadcast distribution.
void Bdt_Rule(const QList<TBdt_Finding> &findings, const char *rule, QList<TSite_Clash> *out) {
    // The text of rule must equal the one the plan's findings carry. A spelling that matches
    // nothing gives no error, just no findings.
    for (const TBdt_Finding &f : findings)
        if (f.Rule == QLatin1String(rule))
            *out << Make_Clash(f.Value, f.Configurations, {}, f.Text);
}
// TRule is a plain function pointer and cannot carry a rule name along, so each rule of the plan
// gets a small function of its own that passes the name. The list it reads, Clashes, Warnings or
// Notes, has to go with the severity in its table row.
void Rule_Bbmd_Outside(const TSite_View &v, QList<TSite_Clash> *out) {
    Bdt_Rule(v.Broadcast.Clashes, "bbmd-outside", out);
}
void Rule_Bbmd_Port(const TSite_View &v, QList<TSite_Clash> *out) {
    Bdt_Rule(v.Broadcast.Clashes, "bbmd-port", out);
}
void Rule_Bbmd_Twice(const TSite_View &v, QList<TSite_Clash> *out) {
    Bdt_Rule(v.Broadcast.Clashes, "bbmd-twice", out);
}
void Rule_Bbmd_Missing(const TSite_View &v, QList<TSite_Clash> *out) {
    Bdt_Rule(v.Broadcast.Warnings, "bbmd-missing", out);
}
void Rule_Join_Port(const TSite_View &v, QList<TSite_Clash> *out) {
    Bdt_Rule(v.Broadcast.Warnings, "join-port", out);
}
void Note_Bbmd(const TSite_View &v, QList<TSite_Clash> *out) {
    Bdt_Rule(v.Broadcast.Notes, "bbmd", out);
}

// The findings of one rule of the trunks' timing.
void Trunk_Rule(const TSite_View &v, const char *rule, QList<TSite_Clash> *out) {
    // The findings were worked out once in Site_View; the functions below each pick theirs by name
    // from the same list.
    for (const auto &[plan, f] : v.Trunks) {
        if (f.Rule != QLatin1String(rule)) continue;
        QList<const TSite_Device *> devices;
        // A finding names its devices by their line in the devices list. Going through that list
        // turns the lines back into devices, which Make_Clash expects.
        for (const TSite_Device &d : v.Extras->Devices)
            if (f.Devices.contains(d.Line)) devices << &d;
        *out << Make_Clash(QString::number(plan.Network), {plan.Router}, devices, f.Text);
    }
}
// As with the broadcast rules, these functions only supply the name for the table's function
// pointer. The limits themselves are applied where the findings are made, not here.
void Rule_Mstp_Baud(const TSite_View &v, QList<TSite_Clash> *out) {
    Trunk_Rule(v, "mstp-baud", out);
}
void Rule_Mstp_Round(const TSite_View &v, QList<TSite_Clash> *out) {
    Trunk_Rule(v, "mstp-round", out);
}
void Rule_Max_Master_High(const TSite_View &v, QList<TSite_Clash> *out) {
    Trunk_Rule(v, "max-master-high", out);
}
void Rule_Mstp_Max_Info_Frames(const TSite_View &v, QList<TSite_Clash> *out) {
    Trunk_Rule(v, "mstp-max-info-frames", out);
}
void Rule_Mstp_Unit_Loads(const TSite_View &v, QList<TSite_Clash> *out) {
    Trunk_Rule(v, "mstp-unit-loads", out);
}

// The rule table: one row per rule, in the order its findings are reported
// (clashes, then warnings, then notes, each in the table's order).
struct TRule_Row {
    TSite_Rule Rule;
    // Called with the list of the row's severity, which already holds the findings of earlier
    // rows. The function may append to it but must not remove or reorder what is there, since
    // Site_Clashes names the new findings by their position.
    TRule Find;
};

// To add a rule, write a function of type TRule and give it a row; Site_Clashes, Site_Rules and
// Drop_Replaced_Warnings all work from this table. The last, optional text of a rule lists,
// separated by spaces, the configuration warnings that its findings make superfluous.
const TRule_Row Rule_Table[] = {
    {{"device-instance", TSite_Severity::Clash,
      "a device instance used twice by configurations, devices and the reserved list together"},
     Rule_Device_Instance},
    {{"device-name", TSite_Severity::Clash,
      "a device name used twice by configurations and devices (object names are unique across "
      "the internetwork)"},
     Rule_Device_Name},
    {{"device-name-empty", TSite_Severity::Clash,
      "an empty or all-blank device name (BACnet requires an object name)"},
     Rule_Device_Name_Empty},
    {{"mstp-network", TSite_Severity::Clash, "an MS/TP network number used by two configurations"},
     Rule_MSTP_Network},
    {{"ip-mstp-network", TSite_Severity::Clash,
      "a number that is the BACnet/IP network of one configuration and the MS/TP network of the "
      "same or another one"},
     Rule_IP_MSTP_Network},
    {{"ip-network", TSite_Severity::Clash,
      "one BACnet/IP network number on different IP segments that the site declaration does not "
      "join"},
     Rule_IP_Network},
    {{"segment-network", TSite_Severity::Clash,
      "routers on one IP segment (same subnet, mask and UDP port) with different BACnet/IP "
      "network numbers; they must share one"},
     Rule_Segment_Network},
    {{"joined-network", TSite_Severity::Clash,
      "routers on subnets the site declaration joins (same UDP port) with different BACnet/IP "
      "network numbers; they must share one"},
     Rule_Joined_Network},
    {{"mask-mismatch", TSite_Severity::Clash,
      "two subnets that overlap under different masks (one wire, one wrong mask); such routers "
      "count as one segment for ip-network"},
     Rule_Mask_Mismatch},
    {{"ip-address", TSite_Severity::Clash,
      "an IP address used by two configurations (whatever the port)"},
     Rule_IP_Address},
    {{"ip-address-reserved", TSite_Severity::Clash, "an address in 0/8, 127/8, 224/4 or 240/4"},
     Rule_IP_Address_Reserved},
    {{"ip-address-subnet", TSite_Severity::Clash,
      "an address that is its subnet's network or broadcast address"},
     Rule_IP_Address_Subnet},
    {{"mask-zero", TSite_Severity::Clash, "subnet mask 0.0.0.0"}, Rule_Mask_Zero},
    {{"gateway-subnet", TSite_Severity::Clash, "a gateway in use outside the device's own subnet"},
     Rule_Gateway_Subnet},
    {{"gateway-address", TSite_Severity::Clash,
      "a gateway in use that is its subnet's network or broadcast address"},
     Rule_Gateway_Address},
    {{"port-zero", TSite_Severity::Clash, "UDP port 0", "port-not-47808 port-privileged"},
     Rule_Port_Zero},
    {{"mstp-mac", TSite_Severity::Clash,
      "a MAC address used twice on one MS/TP network (routers and devices)"},
     Rule_MSTP_MAC},
    {{"max-master", TSite_Severity::Clash,
      "a router whose Max Master lies below the highest master MAC on its MS/TP network, so the "
      "masters above it never get the token"},
     Rule_Max_Master},
    {{"devices-ip-network", TSite_Severity::Clash,
      "devices listed on a network that is a BACnet/IP network of the site"},
     Rule_Devices_IP_Network},
    {{"devices-no-router", TSite_Severity::Clash,
      "devices listed on an MS/TP network no configuration leads to"},
     Rule_Devices_No_Router},
    {{"bbmd-outside", TSite_Severity::Clash,
      "a BBMD of the declaration whose address lies in none of its join's subnets"},
     Rule_Bbmd_Outside},
    {{"bbmd-port", TSite_Severity::Clash, "a BBMD on another UDP port than its join"},
     Rule_Bbmd_Port},
    {{"bbmd-twice", TSite_Severity::Clash,
      "two BBMDs for one joined subnet and port (every broadcast would arrive twice)"},
     Rule_Bbmd_Twice},
    {{"device-name-case", TSite_Severity::Warning, "device names that differ only in letter case"},
     Rule_Device_Name_Case},
    {{"bbmd-missing", TSite_Severity::Warning,
      "a joined subnet for which the declaration names no BBMD on its join's port (without one, "
      "broadcasts neither leave nor reach it)"},
     Rule_Bbmd_Missing},
    {{"join-port", TSite_Severity::Warning,
      "a router on a joined subnet with another UDP port than its join's: its BACnet/IP network "
      "stays on its subnet",
      "port-not-47808"},
     Rule_Join_Port},
    {{"mstp-baud", TSite_Severity::Warning,
      "a trunk whose token alone (no data, with its polls) takes more than half of the second "
      "in which every device should get it, at the router's baud rate"},
     Rule_Mstp_Baud},
    {{"mstp-round", TSite_Severity::Warning,
      "a trunk whose token round with every master sending its Max Info Frames of the longest "
      "frame exceeds 1 s"},
     Rule_Mstp_Round},
    {{"max-master-high", TSite_Severity::Warning,
      "a router's Max Master more than 8 above the highest master of its trunk (polls nobody "
      "answers)"},
     Rule_Max_Master_High},
    {{"mstp-max-info-frames", TSite_Severity::Warning,
      "a router's Max Info Frames (2 or more) below the number of devices on its trunk"},
     Rule_Mstp_Max_Info_Frames},
    {{"mstp-unit-loads", TSite_Severity::Warning,
      "more than 32 RS-485 unit loads on a trunk (a device without a figure counts as 1)"},
     Rule_Mstp_Unit_Loads},
    {{"bbmd", TSite_Severity::Note,
      "per join and UDP port: its BACnet/IP network, its BBMDs and the size of their table"},
     Note_Bbmd},
};

} // namespace

// Removes from the configurations the warnings that a finding of the site already covers. It goes
// by the rule name in each finding, so it has to be given findings that Site_Clashes has filled
// in. Findings refer to configurations by name, and warnings of configurations they do not name
// stay.
void Drop_Replaced_Warnings(QList<TSite_Configuration> *configurations,
                            const QList<TSite_Clash> &findings) {
    for (const TSite_Clash &f : findings)
        for (const TRule_Row &row : Rule_Table) {
            // Rows that replace nothing are passed over before their text is read, as the pointer
            // may be null there.
            if (!row.Rule.Replaces || f.Rule != QLatin1String(row.Rule.Name)) continue;
            const QStringList replaced =
                QString::fromLatin1(row.Rule.Replaces).split(u' ', Qt::SkipEmptyParts);
            // A "join-port" finding for one router takes "port-not-47808" from that router's
            // warnings and leaves the same warning on the others.
            for (TSite_Configuration &c : *configurations)
                if (f.Configurations.contains(c.Name))
                    c.Warnings.removeIf(
                        [&](const TBin_Warning &w) { return replaced.contains(w.Rule); });
        }
}

// The rules come in the table's order, so a list made from them has the order of the findings
// within each severity.
QList<TSite_Rule> Site_Rules() {
    QList<TSite_Rule> rules;
    for (const TRule_Row &row : Rule_Table)
        rules << row.Rule;
    return rules;
}

// Builds the view once and runs the table over it. The view lives only during this call, which is
// enough because findings hold texts, names and line numbers and no pointers into it.
void Site_Clashes(const QList<TSite_Configuration> &configurations, const TSite_Extras &extras,
                  QList<TSite_Clash> *clashesOut, QList<TSite_Clash> *warningsOut,
                  QList<TSite_Clash> *notesOut) {
    const TSite_View view = Site_View(configurations, extras);
    // The severity is used as the index, so its values must be 0 to 2; a further severity needs a
    // larger array here and an output of its own below.
    QList<TSite_Clash> found[3]; // by severity
    for (const TRule_Row &row : Rule_Table) {
        QList<TSite_Clash> &list = found[int(row.Rule.Severity)];
        // Rules of one severity share a list, so the place where this rule's findings begin is
        // noted before it runs. If the list holds 4 findings and the rule adds 2, the entries 4
        // and 5 get its name and the earlier ones keep theirs.
        const qsizetype first = list.size();
        row.Find(view, &list);
        for (qsizetype i = first; i < list.size(); ++i)
            list[i].Rule = QLatin1String(row.Rule.Name);
    }
    // A caller may pass null for a list it does not want; the rules run all the same. A list that
    // is given is replaced, not added to, so findings of an earlier call do not remain in it.
    if (clashesOut) *clashesOut = found[int(TSite_Severity::Clash)];
    if (warningsOut) *warningsOut = found[int(TSite_Severity::Warning)];
    if (notesOut) *notesOut = found[int(TSite_Severity::Note)];
}

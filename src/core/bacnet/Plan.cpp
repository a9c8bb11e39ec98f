// Identities set against the site's plan: matching configurations, the survey's
// findings and a router's trunk.
#include "bacnet/Plan.h"

#include "base/Ipv4.h"
#include "image/USaveBincc.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace Bacnet {

namespace {

// Holds what devices answered against the site's plan and words each deviation or confirmation as
// a finding. Compare_Survey indexes the planned routers by address, reports the silent ones, gives
// each answered identity to Identity_Finding and Network_Findings, and ends with duplicate
// instances. There Matching_Configurations tells which configurations a device could be, and
// Compare_With_Record where it differs from one. Compare_Trunk checks the devices behind a router
// against the devices list by network and MAC. The indexes hold pointers into the plan lists, so
// those lists must stay unchanged while a comparison runs.
QString Identity_Text(const TIdentity &id) {
    QString text = QStringLiteral("device %1").arg(id.Device_Instance);
    if (id.Device_Name) text += QStringLiteral(" \"%1\"").arg(*id.Device_Name);
    return text;
}

QString Names_Text(const QStringList &names) {
    QStringList quoted;
    for (const QString &n : names)
        quoted << QStringLiteral("\"%1\"").arg(n);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

// Any one of instance, name or address is enough, so one device can match several configurations,
// each by another trait. Callers must be ready for more than one entry; the list keeps the order
// of the plan.
QList<TPlan_Match> Matching_Configurations(const QList<TSite_Configuration> &plan,
                                           const TIdentity &identity) {
    QList<TPlan_Match> matches;
    for (const TSite_Configuration &c : plan) {
        if (!c.Surveyed()) continue;
        // An empty name read from the device matches nothing; without that test it would match a
        // record whose name is empty.
        TPlan_Match m{c.Name, c.Record.Device_Instance == identity.Device_Instance,
                      identity.Device_Name && !identity.Device_Name->isEmpty() &&
                          Record_Device_Name(c.Record) == *identity.Device_Name};
        // A device behind a router answers through the router's address: not its own.
        m.By_Address = identity.Route.Network == 0 &&
                       Dotted_Address(c.Record.IP_Address) == identity.Address &&
                       c.Record.IP_Port == identity.Port;
        if (m.By_Instance || m.By_Name || m.By_Address) matches.append(m);
    }
    return matches;
}

// The name and the networks are compared only when they were read. An empty list is therefore no
// proof of a match on its own: Own_Router_Finding asks Unread_Fields as well before it calls a
// router found.
QList<TExpect_Difference> Compare_With_Record(const TBin_Record &record,
                                              const TIdentity &identity) {
    QList<TExpect_Difference> list;
    if (identity.Has_Device_Object && record.Device_Instance != identity.Device_Instance)
        list.append({QStringLiteral("expect-device-instance"), QStringLiteral("device_instance"),
                     QString::number(record.Device_Instance),
                     QString::number(identity.Device_Instance)});
    const QString name = Record_Device_Name(record);
    const TOutcome &named = identity.Outcome(Field::Device_Name);
    // A Read with a Reason has no decoded name to compare and would show up as a false difference.
    if (named.State == Read_State::Read && named.Reason.isEmpty() &&
        identity.Device_Name.value_or(QString()) != name)
        list.append({QStringLiteral("expect-device-name"), QStringLiteral("device_name"), name,
                     *identity.Device_Name});
    if (record.IP_Port != identity.Port)
        list.append({QStringLiteral("expect-port"), QStringLiteral("port"),
                     QString::number(record.IP_Port), QString::number(identity.Port)});
    // The router answers Who-Is-Router-To-Network with the networks behind it: its
    // MS/TP network (its BACnet/IP network is the one the question came on).
    // The routing table also names the network it is asked on.
    QList<quint16> routed = identity.Networks;
    // With IP_Network 1 and MSTP_Network 2001 in the record, a table naming 1 and 2001 leaves 2001
    // alone, which equals the expected list. Without the removal such a router would differ
    // although it is as planned.
    if (identity.Networks_From_Table) routed.removeAll(record.IP_Network);
    // Whole lists are compared, so a router that reaches a further network, or none at all,
    // differs too. The message shows the list as the router gave it, before the removal.
    if (identity.Outcome(Field::Networks).State == Read_State::Read &&
        routed != QList<quint16>{record.MSTP_Network})
        list.append({QStringLiteral("expect-networks"), QStringLiteral("networks"),
                     QString::number(record.MSTP_Network), Networks_Text(identity.Networks)});
    return list;
}

// Gives for instance "networks: not answered"; a Reason follows in brackets.
QString TUnread::Text() const {
    QString text = QLatin1String(Field_Key(What)) + QStringLiteral(": ") +
                   QLatin1String(State_Text(Outcome.State));
    if (!Outcome.Reason.isEmpty()) text += QStringLiteral(" (%1)").arg(Outcome.Reason);
    return text;
}

// comparedOnly keeps to the name and the networks, the two outcomes that Compare_With_Record looks
// at. Things not asked are not listed, so a short question does not look like a failed one, while
// a Read with a Reason is listed because its value is missing.
QList<TUnread> Unread_Fields(const TIdentity &identity, bool comparedOnly) {
    QList<TUnread> list;
    for (int i = 0; i < Field_Count; ++i) {
        const Field f = Field(i);
        if (comparedOnly && f != Field::Device_Name && f != Field::Networks) continue;
        const TOutcome &o = identity.Outcome(f);
        if (o.State == Read_State::Refused || o.State == Read_State::Not_Answered ||
            o.State == Read_State::Not_Heard ||
            (o.State == Read_State::Read && !o.Reason.isEmpty()))
            list.append({f, o});
    }
    return list;
}

namespace {

// The survey's plan: the surveyed configurations planned at a surveyed address
// and port, by address.
struct TPlanned_At {
    // Several configurations may be planned at one address, on different ports or by mistake, so
    // one key can hold more than one pointer.
    QMultiHash<QString, const TSite_Configuration *> By_Address;
    QStringList Names(const QString &address) const {
        QStringList names;
        for (const TSite_Configuration *c : By_Address.values(address))
            names << c->Name;
        names.sort();
        return names;
    }
};

// Packs address and port into one key, the port in the low 16 bits: 0x0A000005 with port 0xBAC0
// gives 0x0A000005BAC0. The cast must come before the shift, or the upper half of the address
// would be lost in 32 bits.
quint64 Station(quint32 address, quint16 port) {
    return (quint64(address) << 16) | port;
}

TPlanned_At Planned_At(const QList<TSite_Configuration> &plan, const QList<TTarget> &targets) {
    // A configuration counts only if its exact address and port were asked, so one outside the
    // survey is not reported as missing.
    QSet<quint64> surveyed;
    for (const TTarget &t : targets)
        surveyed.insert(Station(t.Address, t.Port));
    TPlanned_At at;
    // c must stay a reference: its address is what the index keeps, and Compare_Survey looks the
    // entry up again by that pointer.
    for (const TSite_Configuration &c : plan)
        if (c.Surveyed() &&
            surveyed.contains(Station(Ipv4_Value(c.Record.IP_Address), c.Record.IP_Port)))
            at.By_Address.insert(Dotted_Address(c.Record.IP_Address), &c);
    return at;
}

// A router that answers only in its network layer, set against what is planned
// at its address: its networks are all that can be compared.
TFinding Router_Without_Device_Finding(const TPlanned_At &at, const TIdentity &id) {
    const QString routes = Networks_Text(id.Networks);
    const QList<const TSite_Configuration *> here = at.By_Address.values(id.Address);
    for (const TSite_Configuration *c : here) {
        // The networks are the only evidence, so even a router that reaches the planned MS/TP
        // network is "router-unread" and not "router-found". In these findings the first flag says
        // that there is a problem; the second is set where something planned could not be checked.
        if (id.Networks.contains(c->Record.MSTP_Network))
            return {QStringLiteral("router-unread"),
                    id.Address,
                    {c->Name},
                    false,
                    true,
                    QStringLiteral("%1 is a router without a Device object routing to %2, as "
                                   "configuration \"%3\" plans; its device instance and name "
                                   "cannot be read")
                        .arg(id.Address, routes, c->Name)};
        return {QStringLiteral("router-differs"),
                id.Address,
                {c->Name},
                true,
                false,
                QStringLiteral("%1 is a router without a Device object routing to %2, but "
                               "configuration \"%3\" plans MS/TP network %4 there")
                    .arg(id.Address, routes, c->Name)
                    .arg(c->Record.MSTP_Network)};
    }
    return {QStringLiteral("router-without-device"),
            id.Address,
            {},
            false,
            false,
            QStringLiteral("%1 is a router without a Device object routing to %2, which no "
                           "configuration plans there")
                .arg(id.Address, routes)};
}

// The address alone does not tell two devices behind one router apart, so a routed device is named
// with its network and MAC as well. Duplicate_Findings uses this text for its places.
QString Where(const TIdentity &id) {
    return id.Route.Routed() ? QStringLiteral("%1 (network %2 MAC %3)")
                                   .arg(id.Address)
                                   .arg(id.Route.Network)
                                   .arg(Mac_Text(id.Route.Mac))
                             : id.Address;
}

// The finding of a device that answers as the configuration planned at its address.
TFinding Own_Router_Finding(const TSite_Configuration &c, const TIdentity &id, const QString &who) {
    const QList<TExpect_Difference> differences = Compare_With_Record(c.Record, id);
    const QList<TUnread> unread = Unread_Fields(id, true);
    QStringList unreadTexts;
    for (const TUnread &u : unread)
        unreadTexts << u.Text();
    // A difference outranks an unread field: it is a problem whatever else could be read, and the
    // unread fields are only added to its text. Only a device with neither counts as found.
    if (!differences.isEmpty()) {
        QStringList parts;
        for (const TExpect_Difference &d : differences)
            parts << QStringLiteral("%1: planned %2, the device %3")
                         .arg(d.Field, d.Expected, d.Actual);
        QString text = QStringLiteral("%1 answers as %2 of configuration \"%3\" but differs: %4")
                           .arg(id.Address, who, c.Name, parts.join(QStringLiteral("; ")));
        if (!unread.isEmpty())
            text += QStringLiteral("; not read: %1").arg(unreadTexts.join(QStringLiteral("; ")));
        return {QStringLiteral("router-differs"), id.Address, {c.Name}, true, false, text};
    }
    if (!unread.isEmpty())
        return {QStringLiteral("router-unread"),
                id.Address,
                {c.Name},
                false,
                true,
                QStringLiteral("%1 answers as %2 of configuration \"%3\"; not compared: %4")
                    .arg(id.Address, who, c.Name, unreadTexts.join(QStringLiteral("; ")))};
    return {QStringLiteral("router-found"),
            id.Address,
            {c.Name},
            false,
            false,
            QStringLiteral("%1 answers as %2 of configuration \"%3\", as planned")
                .arg(id.Address, who, c.Name)};
}

// What the device at its address is, set against what is planned there.
TFinding Identity_Finding(const QList<TSite_Configuration> &plan, const TPlanned_At &at,
                          const TIdentity &id) {
    QStringList matched;
    for (const TPlan_Match &m : Matching_Configurations(plan, id))
        matched << m.Configuration;
    const QStringList plannedHere = at.Names(id.Address);
    // Without a Device object the instance and name are not answers, so this must return before
    // Identity_Text words them.
    if (!id.Has_Device_Object) return Router_Without_Device_Finding(at, id);
    const QString who = Identity_Text(id);
    // A device that answers directly from the planned address and port matches by address, so it
    // is set against that configuration even when its instance and name are wrong; these then come
    // out as differences. The cases below that have something planned here are left for a device
    // behind a router or on another port.
    for (const TSite_Configuration *c : at.By_Address.values(id.Address))
        if (matched.contains(c->Name)) return Own_Router_Finding(*c, id, who);
    if (!plannedHere.isEmpty() && !matched.isEmpty())
        return {QStringLiteral("identity-other-configuration"),
                id.Address,
                plannedHere + matched,
                true,
                false,
                QStringLiteral("%1 is planned for configuration %2 but answers as %3 of "
                               "configuration %4")
                    .arg(id.Address, Names_Text(plannedHere), who, Names_Text(matched))};
    if (!plannedHere.isEmpty())
        return {QStringLiteral("identity-unplanned"),
                id.Address,
                plannedHere,
                true,
                false,
                QStringLiteral("%1 is planned for configuration %2 but answers as %3, which no "
                               "configuration has")
                    .arg(id.Address, Names_Text(plannedHere), who)};
    if (!matched.isEmpty())
        return {QStringLiteral("identity-other-address"),
                id.Address,
                matched,
                true,
                false,
                QStringLiteral("%1 answers as %2 of configuration %3, which is planned at another "
                               "address or port")
                    .arg(Where(id), who, Names_Text(matched))};
    return {QStringLiteral("unplanned-device"),
            id.Address,
            {},
            false,
            false,
            QStringLiteral("%1 answers as %2, which no configuration has").arg(Where(id), who)};
}

// Networks the device routes to that the plan gives to another configuration
// than the device's own (the one planned here that it answers as, else the one
// it answers as).
QList<TFinding> Network_Findings(const QList<TSite_Configuration> &plan, const TPlanned_At &at,
                                 const TIdentity &id) {
    QStringList matched;
    for (const TPlan_Match &m : Matching_Configurations(plan, id))
        matched << m.Configuration;
    // The configuration planned at this address takes precedence, so that another one matched only
    // by name or instance does not lend the device its networks. If none planned here matched, all
    // matches count as own; with no match at all, own stays empty.
    QStringList own;
    for (const QString &n : at.Names(id.Address))
        if (matched.contains(n)) own << n;
    if (own.isEmpty()) own = matched;
    QList<TFinding> findings;
    for (quint16 network : id.Networks) {
        QStringList elsewhere;
        bool ownNetwork = false;
        for (const TSite_Configuration &c : plan) {
            if (!c.Surveyed()) continue;
            if (own.contains(c.Name))
                ownNetwork = ownNetwork || c.Record.MSTP_Network == network;
            else if (c.Record.MSTP_Network == network || c.Record.IP_Network == network)
                elsewhere << c.Name;
        }
        // An own configuration that plans the network settles it, even if another plans it too. A
        // network that no configuration plans gives no finding here.
        if (!ownNetwork && !elsewhere.isEmpty())
            findings.append(
                {QStringLiteral("network-elsewhere"), id.Address, elsewhere, true, false,
                 QStringLiteral("%1 (%2) routes to network %3, which the plan gives to "
                                "configuration %4")
                     .arg(id.Address, id.Has_Device_Object ? Identity_Text(id)
                                                           : QStringLiteral("a router without a "
                                                                            "Device object"))
                     .arg(network)
                     .arg(Names_Text(elsewhere))});
    }
    return findings;
}

} // namespace

// Device instances answered from more than one place: they are unique across the
// internetwork.
QList<TFinding> Duplicate_Findings(const QList<TSite_Configuration> &plan,
                                   const QList<TIdentity> &answered) {
    // The map is sorted by instance, which fixes the order of the findings. Routers without a
    // Device object are left out: their instance is only the default 0 and would make them
    // duplicates of each other.
    QMap<quint32, QStringList> places;
    for (const TIdentity &id : answered)
        if (id.Has_Device_Object) places[id.Device_Instance] << Where(id);
    QList<TFinding> findings;
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        if (it->size() < 2) continue;
        QStringList configurations;
        for (const TSite_Configuration &c : plan)
            if (c.Surveyed() && c.Record.Device_Instance == it.key()) configurations << c.Name;
        findings.append({QStringLiteral("instance-duplicate"), it->first(), configurations, true,
                         false,
                         QStringLiteral("device instance %1 answers from %2; a device instance is "
                                        "unique across the internetwork")
                             .arg(it.key())
                             .arg(it->join(QStringLiteral(" and ")))});
    }
    return findings;
}

int Problem_Count(const QList<TFinding> &findings) {
    int n = 0;
    for (const TFinding &f : findings)
        n += f.Problem ? 1 : 0;
    return n;
}

QList<TFinding> Compare_Survey(const QList<TSite_Configuration> &plan,
                               const QList<quint32> &addresses, quint16 port,
                               const QList<TIdentity> &answered,
                               const QList<TSend_Failure> &refused) {
    // Puts every address on the one port, then leaves the work to the overload that takes targets.
    QList<TTarget> targets;
    for (quint32 a : addresses)
        targets.append({a, port, {}});
    return Compare_Survey(plan, targets, answered, refused);
}

QList<TFinding> Compare_Survey(const QList<TSite_Configuration> &plan,
                               const QList<TTarget> &targets, const QList<TIdentity> &answered,
                               const QList<TSend_Failure> &refused) {
    const TPlanned_At at = Planned_At(plan, targets);
    // An answer counts by its address alone: whatever port or network it came from, that address
    // is not silent, and Identity_Finding judges who answered.
    QSet<QString> heard;
    for (const TIdentity &id : answered)
        heard.insert(id.Address);
    QHash<quint64, QString> refusedWhy;
    for (const TSend_Failure &f : refused)
        refusedWhy.insert(Station(f.Address, f.Port), f.Reason);
    QList<TFinding> findings;
    for (const TSite_Configuration &c : plan) {
        const QString address = Dotted_Address(c.Record.IP_Address);
        // Address and pointer together single out this configuration among several at one address.
        // Those that are not surveyed, or whose address and port were not asked, are not in the
        // index and are passed over.
        if (!at.By_Address.contains(address, &c) || heard.contains(address)) continue;
        // A router the system would not send to was never asked: its silence is
        // no evidence that it is missing.
        const auto why =
            refusedWhy.constFind(Station(Ipv4_Value(c.Record.IP_Address), c.Record.IP_Port));
        if (why != refusedWhy.cend())
            findings.append({QStringLiteral("router-not-sent"),
                             address,
                             {c.Name},
                             false,
                             true,
                             QStringLiteral("configuration \"%1\": Who-Is to its address %2 port "
                                            "%3 could not be sent: %4")
                                 .arg(c.Name, address)
                                 .arg(c.Record.IP_Port)
                                 .arg(*why)});
        else
            findings.append({QStringLiteral("router-missing"),
                             address,
                             {c.Name},
                             true,
                             false,
                             QStringLiteral("configuration \"%1\": no BACnet answer at its address "
                                            "%2 port %3")
                                 .arg(c.Name, address)
                                 .arg(c.Record.IP_Port)});
    }
    for (const TIdentity &id : answered) {
        findings.append(Identity_Finding(plan, at, id));
        findings += Network_Findings(plan, at, id);
    }
    return findings + Duplicate_Findings(plan, answered);
}

QList<TFinding> Trunk_Duplicates(const QList<TIdentity> &found) {
    // The key holds network and MAC, so the same MAC on two networks is no duplicate. Devices
    // without routing information would all share network 0 and an empty MAC, so the list must
    // hold devices behind a router.
    QMap<std::pair<quint16, QByteArray>, QStringList> at;
    for (const TIdentity &id : found)
        at[{id.Route.Network, id.Route.Mac}] << QString::number(id.Device_Instance);
    QList<TFinding> findings;
    for (auto it = at.cbegin(); it != at.cend(); ++it) {
        if (it->size() < 2) continue;
        findings.append({QStringLiteral("trunk-mac-duplicate"),
                         QString(),
                         {},
                         true,
                         false,
                         QStringLiteral("network %1 MAC %2: devices %3 answer from one MAC")
                             .arg(it.key().first)
                             .arg(Mac_Text(it.key().second), it->join(QStringLiteral(" and ")))});
    }
    return findings;
}

TTrunk_Survey Trunk_Survey_Of(const QString &address, quint16 port, const QList<quint16> &networks,
                              const QList<TIdentity> &devices, const QList<TFinding> &findings,
                              bool compared) {
    // Flattens the result of a trunk into one record: MACs become text, and of each finding only
    // the rule, the problem flag and the text stay, since the address stands once at the top.
    TTrunk_Survey survey;
    survey.Address = address;
    survey.Port = port;
    survey.Networks = networks;
    for (const TIdentity &id : devices)
        survey.Devices.append(
            {id.Route.Network, Mac_Text(id.Route.Mac), id.Device_Instance, id.Device_Name});
    survey.Compared = compared;
    for (const TFinding &f : findings)
        survey.Findings.append({f.Rule, f.Problem, f.Text});
    return survey;
}

QList<TFinding> Compare_Trunk(const TSite_Configuration *router, const QList<TSite_Device> &planned,
                              const QList<quint16> &networks, const QString &address,
                              const QList<TIdentity> &found) {
    QList<TFinding> findings;
    // router may be null: the findings then name no configuration, and the checks against the
    // router's own MAC and Max Master are left out.
    const QStringList routerName = router ? QStringList{router->Name} : QStringList();
    auto add = [&](const char *rule, bool problem, const QString &text) {
        findings.append({QLatin1String(rule), address, routerName, problem, false, text});
    };
    // The planned devices on the networks asked, by network and MAC.
    QMap<std::pair<quint16, int>, const TSite_Device *> plannedAt;
    // Devices planned on networks that were not asked are left out, or they would be reported as
    // missing. The map holds one device for each network and MAC, so a later line replaces an
    // earlier one at the same place.
    for (const TSite_Device &d : planned)
        if (networks.contains(d.Network)) plannedAt.insert({d.Network, d.MAC}, &d);
    QSet<std::pair<quint16, int>> seen;
    int highestMaster = -1;
    for (const TFinding &f : Trunk_Duplicates(found))
        add("trunk-mac-duplicate", true, f.Text);
    for (const TIdentity &id : found) {
        // An MS/TP address is one octet, so a MAC of another length becomes -1, which cannot be
        // confused with a real one. The cast keeps high addresses positive where char is signed:
        // 200 would otherwise read as -56.
        const int mac = id.Route.Mac.size() == 1 ? quint8(id.Route.Mac.at(0)) : -1;
        const std::pair<quint16, int> place{id.Route.Network, mac};
        seen.insert(place);
        // Only 0 to 127 are master addresses in MS/TP. Slaves above them take no part in the token
        // passing that Max Master limits.
        if (mac >= 0 && mac <= 127) highestMaster = qMax(highestMaster, mac);
        const QString who =
            QStringLiteral("network %1 MAC %2: device %3%4")
                .arg(id.Route.Network)
                .arg(Mac_Text(id.Route.Mac))
                .arg(id.Device_Instance)
                .arg(id.Device_Name ? QStringLiteral(" \"%1\"").arg(*id.Device_Name) : QString());
        if (router && id.Route.Network == router->Record.MSTP_Network &&
            mac == router->Record.MSTP_MAC)
            add("trunk-mac-clash", true,
                QStringLiteral("%1 uses the MAC of the router of configuration \"%2\"")
                    .arg(who, router->Name));
        // The plan is searched by place and by instance. Say device 100 is planned at MAC 5 and
        // device 200 at MAC 6, and device 100 answers at MAC 6: here is the entry of 200 and
        // byInstance that of 100, which gives both a MAC clash and an instance clash. At an
        // unplanned MAC 7, here is null and only the instance clash follows.
        const TSite_Device *here = plannedAt.value(place, nullptr);
        const TSite_Device *byInstance = nullptr;
        for (const TSite_Device *d : std::as_const(plannedAt))
            if (d->Instance == id.Device_Instance) byInstance = d;
        if (here && here->Instance == id.Device_Instance)
            add("trunk-found", false,
                QStringLiteral("%1, as planned (line %2)").arg(who).arg(here->Line));
        else if (here)
            add("trunk-mac-clash", true,
                QStringLiteral("%1, but line %2 plans device %3 at that MAC")
                    .arg(who)
                    .arg(here->Line)
                    .arg(here->Instance));
        if (byInstance && byInstance != here)
            add("trunk-instance-clash", true,
                QStringLiteral("%1, but line %2 plans that instance at MAC %3")
                    .arg(who)
                    .arg(byInstance->Line)
                    .arg(byInstance->MAC));
        // A planned instance at another MAC is not unplanned; it has had its instance clash above.
        if (!here && !byInstance)
            add("trunk-unplanned", true,
                QStringLiteral("%1, which the devices list does not plan").arg(who));
    }
    // Missing goes by place, not by instance: a planned MAC where some other device answered is
    // not silent, but a device that moved leaves its old MAC missing.
    for (auto it = plannedAt.cbegin(); it != plannedAt.cend(); ++it)
        if (!seen.contains(it.key()))
            add("trunk-missing", true,
                QStringLiteral("network %1 MAC %2: device %3 of line %4 does not answer")
                    .arg(it.key().first)
                    .arg(it.key().second)
                    .arg((*it)->Instance)
                    .arg((*it)->Line));
    if (router && highestMaster > router->Record.MSTP_Max_Master)
        add("trunk-max-master", true,
            QStringLiteral("configuration \"%1\" has Max Master %2, below the master MAC %3 "
                           "that answers on network %4")
                .arg(router->Name)
                .arg(router->Record.MSTP_Max_Master)
                .arg(highestMaster)
                .arg(router->Record.MSTP_Network));
    return findings;
}

// Groups the addresses by port, without duplicates, and cuts each group into lists of at most
// maxCount. maxCount must be above 0, since the cutting steps forward by it.
QList<TSurvey_Range> Planned_Survey_Ranges(const QList<TSite_Configuration> &plan, int maxCount) {
    QMap<quint16, QSet<quint32>> byPort;
    for (const TSite_Configuration &c : plan) {
        if (!c.Surveyed()) continue;
        const quint32 mask = Ipv4_Value(c.Record.IP_Mask);
        const quint32 network = Ipv4_Value(c.Record.IP_Address) & mask;
        const quint64 hosts = quint64(~mask) + 1;
        QSet<quint32> &addresses = byPort[c.Record.IP_Port];
        // Added before the size is looked at, so that a router in a subnet too large to ask whole
        // is still asked itself.
        addresses.insert(Ipv4_Value(c.Record.IP_Address));
        // A small subnet is asked whole (network and broadcast addresses aside),
        // so that a router at an address the plan does not give it shows up.
        if (hosts > 2 && hosts <= quint64(maxCount))
            for (quint32 a = network + 1; a < network + quint32(hosts) - 1; ++a)
                addresses.insert(a);
    }
    QList<TSurvey_Range> ranges;
    for (auto it = byPort.cbegin(); it != byPort.cend(); ++it) {
        QList<quint32> sorted(it.value().cbegin(), it.value().cend());
        // A set has no fixed order; sorting makes the lists ascending and repeatable. 600
        // addresses with a maxCount of 256 give lists of 256, 256 and 88.
        std::sort(sorted.begin(), sorted.end());
        for (qsizetype at = 0; at < sorted.size(); at += maxCount)
            ranges.append({it.key(), sorted.mid(at, maxCount)});
    }
    return ranges;
}

} // namespace Bacnet

#include "bacnet/Plan.h"

#include "base/Ipv4.h"

#include <QSet>

namespace Bacnet {

namespace {

QString Identity_Text(const TIdentity &id) {
    QString text = QStringLiteral("device %1").arg(id.Device_Instance);
    if (id.Device_Name) text += QStringLiteral(" \"%1\"").arg(*id.Device_Name);
    return text;
}

QString Networks_Text(const QList<quint16> &networks) {
    QStringList parts;
    for (quint16 n : networks)
        parts << QString::number(n);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

QString Names_Text(const QStringList &names) {
    QStringList quoted;
    for (const QString &n : names)
        quoted << QStringLiteral("\"%1\"").arg(n);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

QList<TPlan_Match> Matching_Configurations(const QList<TSite_Configuration> &plan,
                                          const TIdentity &identity) {
    QList<TPlan_Match> matches;
    for (const TSite_Configuration &c : plan) {
        if (!c.Surveyed()) continue;
        TPlan_Match m{c.Name, c.Record.Device_Instance == identity.Device_Instance,
                      identity.Device_Name && !identity.Device_Name->isEmpty() &&
                          Record_Device_Name(c.Record) == *identity.Device_Name};
        if (m.By_Instance || m.By_Name) matches.append(m);
    }
    return matches;
}

QList<TExpect_Difference> Compare_With_Record(const TBin_Record &record,
                                              const TIdentity &identity) {
    QList<TExpect_Difference> list;
    if (record.Device_Instance != identity.Device_Instance)
        list.append({QStringLiteral("expect-device-instance"), QStringLiteral("device_instance"),
                     QString::number(record.Device_Instance),
                     QString::number(identity.Device_Instance)});
    const QString name = Record_Device_Name(record);
    if (!identity.Device_Name || *identity.Device_Name != name)
        list.append({QStringLiteral("expect-device-name"), QStringLiteral("device_name"), name,
                     identity.Device_Name ? *identity.Device_Name : QString()});
    if (record.IP_Port != identity.Port)
        list.append({QStringLiteral("expect-port"), QStringLiteral("port"),
                     QString::number(record.IP_Port), QString::number(identity.Port)});
    // The router answers Who-Is-Router-To-Network with the networks behind it: its
    // MS/TP network (its BACnet/IP network is the one the question came on).
    if (identity.Networks != QList<quint16>{record.MSTP_Network})
        list.append({QStringLiteral("expect-networks"), QStringLiteral("networks"),
                     QString::number(record.MSTP_Network), Networks_Text(identity.Networks)});
    return list;
}

QList<TFinding> Compare_Survey(const QList<TSite_Configuration> &plan,
                               const QList<quint32> &addresses, quint16 port,
                               const QList<TIdentity> &answered) {
    QList<TFinding> findings;
    const QSet<quint32> surveyed(addresses.cbegin(), addresses.cend());
    QHash<QString, const TIdentity *> byAddress;
    for (const TIdentity &id : answered)
        byAddress.insert(id.Address, &id);

    // Planned routers in the surveyed addresses, by address.
    QMultiHash<QString, const TSite_Configuration *> plannedAt;
    for (const TSite_Configuration &c : plan)
        if (c.Surveyed() && c.Record.IP_Port == port &&
            surveyed.contains(Ipv4_Value(c.Record.IP_Address)))
            plannedAt.insert(Dotted_Address(c.Record.IP_Address), &c);

    for (const TSite_Configuration &c : plan) {
        if (!c.Surveyed() || c.Record.IP_Port != port ||
            !surveyed.contains(Ipv4_Value(c.Record.IP_Address)))
            continue;
        const QString address = Dotted_Address(c.Record.IP_Address);
        if (!byAddress.contains(address))
            findings.append({QStringLiteral("router-missing"), address, {c.Name}, true,
                             QStringLiteral("configuration \"%1\": no BACnet answer at its address "
                                            "%2 port %3")
                                 .arg(c.Name, address)
                                 .arg(port)});
    }

    for (const TIdentity &id : answered) {
        const QList<TPlan_Match> matches = Matching_Configurations(plan, id);
        QStringList matched;
        for (const TPlan_Match &m : matches)
            matched << m.Configuration;
        const QList<const TSite_Configuration *> here = plannedAt.values(id.Address);
        QStringList plannedHere;
        for (const TSite_Configuration *c : here)
            plannedHere << c->Name;
        plannedHere.sort();
        const QString who = Identity_Text(id);
        bool itself = false;
        for (const QString &n : plannedHere)
            itself = itself || matched.contains(n);

        if (itself) {
            findings.append({QStringLiteral("router-found"), id.Address, plannedHere, false,
                             QStringLiteral("%1 answers as %2 of configuration %3, as planned")
                                 .arg(id.Address, who, Names_Text(plannedHere))});
        } else if (!plannedHere.isEmpty() && !matched.isEmpty()) {
            findings.append({QStringLiteral("identity-other-configuration"), id.Address,
                             plannedHere + matched, true,
                             QStringLiteral("%1 is planned for configuration %2 but answers as %3 "
                                            "of configuration %4")
                                 .arg(id.Address, Names_Text(plannedHere), who,
                                      Names_Text(matched))});
        } else if (!plannedHere.isEmpty()) {
            findings.append({QStringLiteral("identity-unplanned"), id.Address, plannedHere, true,
                             QStringLiteral("%1 is planned for configuration %2 but answers as %3, "
                                            "which no configuration has")
                                 .arg(id.Address, Names_Text(plannedHere), who)});
        } else if (!matched.isEmpty()) {
            findings.append({QStringLiteral("identity-other-address"), id.Address, matched, true,
                             QStringLiteral("%1 answers as %2 of configuration %3, which is "
                                            "planned at another address or port")
                                 .arg(id.Address, who, Names_Text(matched))});
        } else {
            findings.append({QStringLiteral("unplanned-device"), id.Address, {}, false,
                             QStringLiteral("%1 answers as %2, which no configuration has")
                                 .arg(id.Address, who)});
        }

        // The device's own configuration: the one planned here that it answers as,
        // else the one it answers as.
        QStringList own;
        for (const QString &n : plannedHere)
            if (matched.contains(n)) own << n;
        if (own.isEmpty()) own = matched;
        for (quint16 network : id.Networks) {
            QStringList elsewhere;
            bool ownNetwork = false;
            for (const TSite_Configuration &c : plan) {
                if (!c.Surveyed()) continue;
                if (own.contains(c.Name)) {
                    ownNetwork = ownNetwork || c.Record.MSTP_Network == network;
                    continue;
                }
                if (c.Record.MSTP_Network == network || c.Record.IP_Network == network)
                    elsewhere << c.Name;
            }
            if (!ownNetwork && !elsewhere.isEmpty())
                findings.append({QStringLiteral("network-elsewhere"), id.Address, elsewhere, true,
                                 QStringLiteral("%1 (%2) routes to network %3, which the plan gives "
                                                "to configuration %4")
                                     .arg(id.Address, who)
                                     .arg(network)
                                     .arg(Names_Text(elsewhere))});
        }
    }
    return findings;
}

} // namespace Bacnet

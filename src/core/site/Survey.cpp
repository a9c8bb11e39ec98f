// A site surveyed: every configuration of a PROJECTS folder read, the rules
// run over them, and the site's next free numbers.
#include "site/Survey.h"

#include "base/Ipv4.h"
#include "projects/Projects.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

// Surveys a site and works out its free numbers. Survey_Site reads the declaration and the devices
// first, then each configuration with its history, and only then runs the rules that compare
// configurations, whose clashes the report's methods look up. The two searches for free values
// need no survey: they work on a list of configurations and skip entries without values. One
// configuration that failed its check or could not be read is enough to make a report not clean,
// even with no clash.
bool TSite_Report::Clean() const {
    for (const TSite_Configuration &c : Configurations)
        if (c.State == TSite_Configuration::Status::Check_Failed ||
            c.State == TSite_Configuration::Status::Unreadable ||
            c.State == TSite_Configuration::Status::Cannot_Read)
            return false;
    return Clashes.isEmpty();
}

int TSite_Report::Count(TSite_Configuration::Status status) const {
    return int(std::count_if(Configurations.cbegin(), Configurations.cend(),
                             [status](const TSite_Configuration &c) { return c.State == status; }));
}

// These configurations have the state OK, so Count(OK) includes them too; subtract this number to
// get those that are OK and free of clashes.
int TSite_Report::In_Clash() const {
    return int(std::count_if(Configurations.cbegin(), Configurations.cend(), [this](const auto &c) {
        return c.State == TSite_Configuration::Status::OK && !Clash_Rules(c.Name).isEmpty();
    }));
}

int TSite_Report::Configuration_Warnings() const {
    int count = 0;
    for (const TSite_Configuration &c : Configurations)
        count += int(c.Warnings.size());
    return count;
}

// Two clashes of one rule give one entry: clashes of rules A, B and A that name the configuration
// return A, B.
QStringList TSite_Report::Clash_Rules(const QString &configuration) const {
    QStringList rules;
    for (const TSite_Clash &c : Clashes)
        if (c.Configurations.contains(configuration) && !rules.contains(c.Rule)) rules << c.Rule;
    return rules;
}

bool Survey_Site(const QString &projects, const TSite_Extras &extras, TSite_Report *report,
                 QString *error, const TSite_Each &each) {
    const QFileInfo info(projects);
    if (!info.isDir() || !QDir(projects).isReadable()) {
        if (error)
            *error = info.exists() ? QStringLiteral("is not a readable folder")
                                   : QStringLiteral("no such folder");
        return false;
    }
    // A copy, since the joins and perhaps the devices are filled in below while the caller's
    // extras stay as they are.
    TSite_Extras site = extras;
    if (!Read_Site_Declaration(projects, &site.Joins, error)) return false;
    // Devices passed in by the caller win; the site's own list is read only when there are none.
    if (site.Devices.isEmpty() && !Read_Site_Devices(projects, &site.Devices, error)) return false;
    TSite_Report result;
    QStringList names = List_Configurations(projects);
    // Sorted before the reading, so the progress calls, the report and the rules all take the
    // configurations in name order.
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        result.Configurations << Read_Site_Configuration(projects, name);
        Read_Site_History(projects, &result.Configurations.last());
        // Called after the append, so the count runs from 1 to the total. False stops the survey
        // even at the last configuration.
        if (each && !each(result.Configurations.last(), int(result.Configurations.size()),
                          int(names.size()))) {
            if (error) *error = QStringLiteral("stopped");
            return false;
        }
    }
    Site_Clashes(result.Configurations, site, &result.Clashes, &result.Warnings, &result.Notes);
    // Needs the finished output of Site_Clashes, so it cannot move above that call.
    Drop_Replaced_Warnings(&result.Configurations, result.Clashes + result.Warnings + result.Notes);
    // Points into result.Configurations, which must not grow or shrink while these pointers are in
    // use.
    QList<const TSite_Configuration *> surveyed;
    for (const TSite_Configuration &c : result.Configurations)
        if (c.Surveyed()) surveyed << &c;
    result.Broadcast = Site_Broadcast_Distribution(surveyed, site.Joins);
    result.Trunks = Site_Trunks(surveyed, site.Devices);
    // Reached only on success: a failed or stopped survey leaves the caller's report untouched.
    if (report) *report = result;
    return true;
}

QList<TSite_Configuration> Read_Site_Records(const QString &projects) {
    QStringList names = List_Configurations(projects);
    std::sort(names.begin(), names.end());
    QList<TSite_Configuration> configurations;
    for (const QString &name : names)
        configurations << Read_Site_Settings(projects, name);
    return configurations;
}

QList<quint32> Site_Next_Free(const QList<TSite_Configuration> &configurations,
                              const TSite_Extras &extras, TSite_Next what, int count,
                              std::optional<quint32> from) {
    // Holds both kinds of network number, while `highest` follows only the kind asked for. With IP
    // network 100 and MS/TP network 101, the search for an IP network starts at 101, skips it and
    // gives 102.
    QSet<quint32> used;
    const bool instance = what == TSite_Next::Instance;
    std::optional<quint32> highest; // of the kind asked for, among the configurations
    for (const TSite_Configuration &c : configurations) {
        if (!c.Has_Values()) continue;
        const TBin_Record &r = c.Record;
        if (instance) {
            used.insert(r.Device_Instance);
        } else {
            used.insert(r.IP_Network);
            used.insert(r.MSTP_Network);
        }
        const quint32 own = what == TSite_Next::Instance       ? r.Device_Instance
                            : what == TSite_Next::MSTP_Network ? r.MSTP_Network
                                                               : r.IP_Network;
        highest = std::max(highest.value_or(own), own);
    }
    // Devices and reserved instances block their numbers but do not raise the starting point.
    for (const TSite_Device &d : extras.Devices)
        used.insert(instance ? d.Instance : d.Network);
    if (instance)
        for (quint32 r : extras.Reserved)
            used.insert(r);
    const quint32 lowest = instance ? 0 : 1;
    const quint32 last = instance ? 4194302 : 65534;
    // A `from` of 0 is raised to 1 for networks. Gaps below the start are not offered.
    const quint32 first = from ? std::max(*from, lowest) : highest ? *highest + 1 : lowest;
    QList<quint32> free;
    // Gives fewer than `count` values, perhaps none, when the range ends first.
    for (quint32 v = first; v <= last && free.size() < count; ++v)
        if (!used.contains(v)) free << v;
    return free;
}

std::optional<quint32> Site_Next_Free_Address(const QList<TSite_Configuration> &configurations,
                                              const TSite_Configuration &from) {
    if (!from.Has_Values()) return std::nullopt;
    const quint32 mask = Ipv4_Value(from.Record.IP_Mask);
    const quint32 network = Ipv4_Value(from.Record.IP_Address) & mask;
    const quint32 broadcast = network | ~mask;
    // A /31 or /32 has no room for a second router beside the first.
    if (broadcast - network < 3) return std::nullopt;
    // The address of `from` counts as used only if `from` is itself in `configurations`.
    QSet<quint32> used;
    quint32 highest = network;
    for (const TSite_Configuration &c : configurations) {
        if (!c.Has_Values() || Ipv4_Value(c.Record.IP_Mask) != mask ||
            (Ipv4_Value(c.Record.IP_Address) & mask) != network)
            continue;
        used.insert(Ipv4_Value(c.Record.IP_Address));
        highest = std::max(highest, Ipv4_Value(c.Record.IP_Address));
    }
    // With .205 and .210 in use on a /24 this gives .211; with .254 in use the loop does not run
    // and the result is nullopt.
    for (quint32 a = highest + 1; a < broadcast; ++a)
        if (!used.contains(a)) return a;
    return std::nullopt;
}

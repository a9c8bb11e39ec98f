// A site of many routers surveyed: every configuration of a PROJECTS folder read
// as the device image builder reads it, the site's rules run over them, and the
// next free numbers of the site.
#pragma once

#include "site/Bbmd.h"
#include "site/Configuration.h"
#include "site/Lists.h"
#include "site/Rules.h"
#include "site/Trunk.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct TSite_Report {
    QList<TSite_Configuration> Configurations; // in name order
    QList<TSite_Clash> Clashes;                // by rule in the table's order, then by value
    QList<TSite_Clash> Warnings;               // site warnings, by rule, then by value
    QList<TSite_Clash> Notes;                  // site notes ("bbmd")
    TBdt_Plan Broadcast;                       // the joins' BBMDs and the tables they must hold
    QList<TSite_Trunk> Trunks; // the trunks the devices list describes, with their estimates
    // No failing check, no unreadable ParGen.xml or folder and no clash
    // (warnings, notes and configurations without ParGen.xml do not count).
    bool Clean() const;
    // How many configurations are in the state.
    int Count(TSite_Configuration::Status status) const;
    // How many configurations pass their own checks but are in a clash (counted
    // apart from the ok ones).
    int In_Clash() const;
    // The configurations' own warnings, all together.
    int Configuration_Warnings() const;
    // The rules of the clashes that name the configuration, each once, in the
    // clashes' order: a configuration in a clash is never "OK", however its own
    // checks went.
    QStringList Clash_Rules(const QString &configuration) const;
};

// Told of each configuration as Survey_Site reads it: the configuration, how
// many have been read with it, and how many there are. False stops the survey.
using TSite_Each = std::function<bool(const TSite_Configuration &c, int done, int total)>;
// Every configuration of the folder (as the Open dialog lists them) and the
// clashes among them, with the site declaration's joins. False with *error
// when the folder or the declaration cannot be read, or when `each` stopped it
// ("stopped").
bool Survey_Site(const QString &projects, const TSite_Extras &extras, TSite_Report *report,
                 QString *error, const TSite_Each &each = {});

// The configurations of `projects` (as the Open dialog lists them, in name
// order) as far as matching a device against them needs: each one's settings
// read and checked as Read_Site_Settings does, no image, no history and no rule
// across configurations. Empty when the folder cannot be read. It reads one
// small file per configuration: a window calls it off its own thread (an
// update dialog asking which configuration a device answering at the address
// belongs to: Bacnet::Matching_Configurations).
QList<TSite_Configuration> Read_Site_Records(const QString &projects);

// What --next asks for.
enum class TSite_Next { Instance, MSTP_Network, IP_Network };
// The next `count` values that no configuration with a ParGen.xml, no device
// and no reserved instance uses: device instances (0 to 4194302) or network
// numbers (1 to 65534; BACnet/IP and MS/TP networks share one number space, so
// a number of one kind is never proposed for the other). They continue the
// site's own numbering: from `from` on when given, else above the highest
// value of that kind the configurations use (from the lowest when none does).
QList<quint32> Site_Next_Free(const QList<TSite_Configuration> &configurations,
                              const TSite_Extras &extras, TSite_Next what, int count,
                              std::optional<quint32> from = std::nullopt);

// The next free IP address for a router beside `from` on its subnet: above the
// highest address that a configuration with a ParGen.xml on the same subnet
// (address and mask) uses, never one in use, the subnet's network or broadcast
// address. nullopt when `from` has no readable settings, its mask leaves no
// room, or no address is free above the highest.
std::optional<quint32> Site_Next_Free_Address(const QList<TSite_Configuration> &configurations,
                                              const TSite_Configuration &from);

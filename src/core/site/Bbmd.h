// The site's broadcast distribution: per UDP port and BACnet/IP network (a join
// of the site declaration), the BBMD of each subnet and the Broadcast
// Distribution Table every one of them must hold, the checks of the BBMDs the
// declaration names, and the comparison of a table read from a live BBMD.
//
// A BBMD passes each broadcast of its subnet to every other entry of its table
// (BACnet Annex J.4): as a Forwarded-NPDU unicast to the BBMD there, which
// broadcasts it again on its subnet, when the entry's mask is all ones
// ("two-hop"); straight to the subnet's directed broadcast address when the
// entry carries the subnet's mask ("one-hop", only where IP routers forward
// directed broadcasts). Every BBMD of one network holds the same table, its
// own entry included.
#pragma once

#include "base/BdtEntry.h"
#include "site/Configuration.h"
#include "site/Declaration.h"

#include <QList>
#include <QString>
#include <QStringList>

// A BBMD of the plan.
struct TBdt_Bbmd {
    quint32 Address = 0;
    quint16 Port = 47808;
    TSite_Subnet Subnet; // the joined subnet it serves
    bool Directed = false;
    int Line = 0;          // of the declaration
    QString Configuration; // the router of the site at its address and port, or empty
};

// One BACnet/IP network joined by BBMDs: a join of the declaration on its port.
struct TBdt_Network {
    int Join_Line = 0;
    quint16 Port = 47808;
    QList<TSite_Subnet> Subnets; // as the join names them
    QList<quint32> Networks;     // the BACnet/IP network numbers its routers carry, sorted
    QStringList Routers;         // the routers on its subnets and port, sorted
    QList<TBdt_Bbmd> Bbmds;      // one per subnet that has one, by address
    QList<TBdt_Entry> Table;     // what each of them must hold, by address
};

// A router as the broadcast distribution sees it.
struct TBdt_Router {
    QString Name;
    quint32 Address = 0;
    quint32 Mask = 0;
    quint16 Port = 47808;
    quint32 Network = 0; // its BACnet/IP network number
};

// A fault or note of the broadcast distribution, as the site's rules report it.
struct TBdt_Finding {
    QString Rule;
    QString Value;              // the subnet and port, or the BBMD's address, concerned
    QStringList Configurations; // the routers concerned, in name order
    QString Text;               // one line in English
};

struct TBdt_Plan {
    QList<TBdt_Network> Networks; // in the order of the declaration's joins
    // The declaration's faults, in this order, each a clash:
    // "bbmd-outside": a BBMD whose address lies in none of its join's subnets;
    // "bbmd-port": a BBMD on another UDP port than its join;
    // "bbmd-twice": two BBMDs for one subnet and port.
    QList<TBdt_Finding> Clashes;
    // Each a warning, in this order within a join:
    // "bbmd-missing": a joined subnet for which the declaration names no BBMD
    //   (the plan is not complete; the BBMD may be there all the same);
    // "join-port": a router on a joined subnet with another UDP port than the
    //   join's, whose BACnet/IP network the join's BBMDs do not serve.
    QList<TBdt_Finding> Warnings;
    // "bbmd": per network, its BBMDs and the size of their table.
    QList<TBdt_Finding> Notes;
};

// The tables, checks and notes of the joins for the routers of the site.
TBdt_Plan Plan_Broadcast_Distribution(const QList<TSite_Join> &joins,
                                      const QList<TBdt_Router> &routers);

// The same for the configurations that take part in the site's checks.
TBdt_Plan Site_Broadcast_Distribution(const QList<const TSite_Configuration *> &surveyed,
                                      const QList<TSite_Join> &joins);

// What a live table holds against the plan's, each entry by its address and port.
struct TBdt_Difference {
    enum class Kind { Missing, Extra, Other_Mask };
    Kind Type = Kind::Missing;
    TBdt_Entry Planned; // Missing and Other_Mask
    TBdt_Entry Found;   // Extra and Other_Mask
    // "missing 10.42.0.9:47808 mask 255.255.255.255", "extra ...", "10.42.0.9:47808
    // has mask 255.255.254.0 instead of 255.255.255.255".
    QString Text() const;
};
// The differences in the planned table's order, then the extra entries in the
// live table's order; none when they hold the same entries in any order.
QList<TBdt_Difference> Compare_Bdt(const QList<TBdt_Entry> &planned,
                                   const QList<TBdt_Entry> &found);

// The BBMDs of the site's plan checked live: each planned BBMD's Broadcast
// Distribution Table and Foreign Device Table read (Annex J) and set against the
// table the plan derives (site/Bbmd.h), as survey findings, and recorded in the
// history of the configuration that is the BBMD, or of the site.
#pragma once

#include "bacnet/Client.h"
#include "bacnet/Plan.h"
#include "history/BdtCheck.h"
#include "site/Bbmd.h"

#include <QList>
#include <QString>
#include <functional>

namespace Bacnet {

struct TBbmd_Check {
    TBdt_Bbmd Bbmd;            // as planned
    QList<TBdt_Entry> Planned; // the table it must hold
    TBbmd_Tables Tables;       // as read
    QList<TBdt_Difference> Differences;
    // Why the requests could not be sent (the system refused every try, e.g. no
    // route); empty when they left.
    QString Not_Sent;
    // The record of the check (history/BdtCheck.h).
    THistory_Bdt_Check Record() const;
};

// Reads both tables of every BBMD of the plan with the client's timing, in the
// plan's order.
QList<TBbmd_Check> Check_Bbmds(TClient &client, const TBdt_Plan &plan);

// The checks as survey findings, each BBMD's in this order:
// "bbmd-as-planned": its table holds exactly the planned entries;
// "bdt-entry-missing", "bdt-entry-extra", "bdt-entry-mask": an entry the plan
//   has and the BBMD not, one it has and the plan not, one with another mask;
// "bbmd-refused": it answers Read-Broadcast-Distribution-Table with a NAK (it
//   keeps no table: no BBMD, or its BBMD function is off);
// "bbmd-silent": no answer (incomplete: the device may be down or not BACnet);
// "bbmd-not-sent": the requests could not be sent (incomplete: nothing was
//   asked, so its silence says nothing);
// "foreign-device": each device registered in its Foreign Device Table (no
//   problem; says who receives the broadcasts beside the plan).
QList<TFinding> Bbmd_Findings(const QList<TBbmd_Check> &checks);

// Records each check (bdt-checked) in the history of the configuration that is
// the BBMD, else in the site's own history, PROJECTS/history.jsonl.
// `beforeWriting` is called with each configuration folder before its record
// goes in, as every writer of a configuration's history does first (the tool
// tidies what an interrupted run left there, history/Tidy.h).
void Record_Bbmd_Checks(const QString &projects, const QList<TBbmd_Check> &checks,
                        const std::function<void(const QString &folder)> &beforeWriting);

} // namespace Bacnet

// The planned BBMDs' live tables read and set against the plan.
#include "bacnet/BbmdCheck.h"

#include "state/UComon.h"

namespace Bacnet {

namespace {

// Asks each planned BBMD for its two tables, compares the broadcast distribution table with the
// plan, and turns the results into findings and history records. Check_Bbmds fills one TBbmd_Check
// per BBMD, and both Bbmd_Findings and Record_Bbmd_Checks work from that list without using the
// network again. Not_Sent is what separates a BBMD that stayed silent from one that was never
// asked, and it must be set before findings or records are made. The foreign device table is only
// reported, as the plan has nothing to compare it with.
QString State_Key(const TBbmd_Check &c, Read_State state) {
    switch (state) {
    case Read_State::Read:
        return QStringLiteral("read");
    case Read_State::Refused:
        return QStringLiteral("refused");
    default:
        return c.Not_Sent.isEmpty() ? QStringLiteral("not-answered") : QStringLiteral("not-sent");
    }
}

// The configuration's name is added in brackets only when the planned BBMD has one.
QString Where(const TBbmd_Check &c) {
    const QString router = c.Bbmd.Configuration.isEmpty()
                               ? QString()
                               : QStringLiteral(" (%1)").arg(c.Bbmd.Configuration);
    return QStringLiteral("BBMD %1:%2%3")
        .arg(Dotted_Address(c.Bbmd.Address))
        .arg(c.Bbmd.Port)
        .arg(router);
}

} // namespace

THistory_Bdt_Check TBbmd_Check::Record() const {
    THistory_Bdt_Check r;
    r.Address = Dotted_Address(Bbmd.Address);
    r.Port = Bbmd.Port;
    r.Planned = Planned;
    switch (Tables.Bdt_Outcome.State) {
    case Read_State::Read:
        // An empty list of differences means "as planned" only in this state. It is empty for a
        // table that was not read, too.
        r.Result =
            Differences.isEmpty() ? QStringLiteral("as-planned") : QStringLiteral("different");
        r.Found = Tables.Bdt;
        break;
    case Read_State::Refused:
        r.Result = QStringLiteral("refused");
        r.Refusal = Tables.Bdt_Outcome.Reason;
        break;
    default:
        // State_Key looks at Not_Sent, so the result is "not-sent" exactly when Send_Error has a
        // text.
        r.Result = State_Key(*this, Tables.Bdt_Outcome.State);
        r.Send_Error = Not_Sent;
    }
    for (const TBdt_Difference &d : Differences)
        r.Differences << d.Text();
    // The foreign device table has an outcome of its own, as a BBMD may answer one request and
    // refuse the other.
    r.Fdt_Result = State_Key(*this, Tables.Fdt_Outcome.State);
    r.Foreign = Tables.Fdt;
    return r;
}

QList<TBbmd_Check> Check_Bbmds(TClient &client, const TBdt_Plan &plan) {
    QList<TBbmd_Check> checks;
    for (const TBdt_Network &n : plan.Networks)
        for (const TBdt_Bbmd &b : n.Bbmds) {
            // Each BBMD of a network is held to that network's one table.
            TBbmd_Check c{b, n.Table, {}, {}, {}};
            QString error;
            // The count is taken before asking, so that only a failure during this read counts. If
            // it was 3 before and is 3 after, the BBMD was silent; if it is 4 after, the request
            // did not leave.
            const int refusedBefore = client.Send_Failure_To(b.Address, b.Port).Count;
            // When the read as a whole fails, both outcomes are set to not answered with the error
            // as reason, which later shows up in the "bbmd-silent" finding.
            if (!client.Read_Bbmd_Tables(b.Address, b.Port, &c.Tables, &error)) {
                c.Tables.Bdt_Outcome = {Read_State::Not_Answered, error};
                c.Tables.Fdt_Outcome = {Read_State::Not_Answered, error};
            } else if (c.Tables.Bdt_Outcome.State == Read_State::Not_Answered) {
                // The system refused the requests: the BBMD was never asked.
                const TSend_Failure f = client.Send_Failure_To(b.Address, b.Port);
                if (f.Count > refusedBefore) c.Not_Sent = f.Reason;
            }
            // Comparing a table that was not read would report the planned entries as missing.
            if (c.Tables.Bdt_Outcome.State == Read_State::Read)
                c.Differences = Compare_Bdt(c.Planned, c.Tables.Bdt);
            checks << c;
        }
    return checks;
}

QList<TFinding> Bbmd_Findings(const QList<TBbmd_Check> &checks) {
    QList<TFinding> findings;
    for (const TBbmd_Check &c : checks) {
        const QString address =
            QStringLiteral("%1:%2").arg(Dotted_Address(c.Bbmd.Address)).arg(c.Bbmd.Port);
        const QStringList configurations =
            c.Bbmd.Configuration.isEmpty() ? QStringList() : QStringList{c.Bbmd.Configuration};
        // The two flags stand for different things: problem is a deviation that was seen,
        // incomplete means that nothing could be learnt. No finding here sets both.
        auto add = [&](const char *rule, bool problem, bool incomplete, const QString &text) {
            findings << TFinding{QLatin1String(rule), address, configurations, problem,
                                 incomplete,          text};
        };
        switch (c.Tables.Bdt_Outcome.State) {
        case Read_State::Read:
            if (c.Differences.isEmpty())
                add("bbmd-as-planned", false, false,
                    QStringLiteral("%1 holds the planned broadcast distribution table of %2 "
                                   "entries")
                        .arg(Where(c))
                        .arg(c.Planned.size()));
            for (const TBdt_Difference &d : c.Differences) {
                // The kind that is neither Missing nor Extra is a differing mask.
                const char *rule = d.Type == TBdt_Difference::Kind::Missing ? "bdt-entry-missing"
                                   : d.Type == TBdt_Difference::Kind::Extra ? "bdt-entry-extra"
                                                                            : "bdt-entry-mask";
                add(rule, true, false,
                    QStringLiteral("%1: broadcast distribution table entry %2")
                        .arg(Where(c), d.Text()));
            }
            break;
        case Read_State::Refused:
            add("bbmd-refused", true, false,
                QStringLiteral("%1 answers Read-Broadcast-Distribution-Table with %2: it keeps no "
                               "table (no BBMD, or its BBMD function is off)")
                    .arg(Where(c), c.Tables.Bdt_Outcome.Reason));
            break;
        default:
            if (!c.Not_Sent.isEmpty()) {
                add("bbmd-not-sent", false, true,
                    QStringLiteral("%1: Read-Broadcast-Distribution-Table could not be sent: %2")
                        .arg(Where(c), c.Not_Sent));
                // Leaves the switch only; the foreign devices below are still reported.
                break;
            }
            add("bbmd-silent", false, true,
                QStringLiteral("%1 does not answer Read-Broadcast-Distribution-Table%2")
                    .arg(Where(c), c.Tables.Bdt_Outcome.Reason.isEmpty()
                                       ? QString()
                                       : QStringLiteral(": ") + c.Tables.Bdt_Outcome.Reason));
        }
        // Stands outside the switch, so registered devices are listed whatever became of the
        // distribution table.
        for (const TFdt_Entry &f : c.Tables.Fdt)
            add("foreign-device", false, false,
                QStringLiteral("%1 has foreign device %2 registered").arg(Where(c), f.Text()));
    }
    return findings;
}

void Record_Bbmd_Checks(const QString &projects, const QList<TBbmd_Check> &checks,
                        const std::function<void(const QString &folder)> &beforeWriting) {
    for (const TBbmd_Check &c : checks) {
        // A BBMD without a configuration has no folder, so its record goes to the site's history
        // and beforeWriting is not called.
        if (c.Bbmd.Configuration.isEmpty()) {
            Record_Bdt_Checked(projects, c.Record());
            continue;
        }
        const QString folder = Join_Path(projects, c.Bbmd.Configuration);
        // Must come before the record is written. It runs once per check, so a folder that several
        // checks share gets it several times and it has to bear that.
        beforeWriting(folder);
        Record_Bdt_Checked(folder, c.Record());
    }
}

} // namespace Bacnet

// The commissioning report: gathered from the site survey, the declaration's
// hand-over lines, the histories and the trunks' surveys, with what is still
// open before the site can be accepted.
#include "report/Report.h"

#include "base/FileIO.h"
#include "base/Ipv4.h"
#include "comm/ParGenFile.h"
#include "history/TrunkSurvey.h"
#include "image/USaveBincc.h"
#include "state/UComon.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

namespace {

// Only exactly 1 takes the singular, so zero gives "0 devices".
QString Plural(qsizetype n, const char *one, const char *many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

// ---- Gathering -------------------------------------------------------------------

// ---- Gathering -------------------------------------------------------------------

bool TReport_Configuration::Verified_As_Planned() const {
    // The first test guards the dereferences after it. The answer is final only once
    // Read_Report_History has set Before_Flash and Make_Trunk has filled the trunk's problems; a
    // verification older than the last flash never counts.
    return Verification && !Verification->Before_Flash &&
           Verification->Result == QLatin1String("as-planned") &&
           Verification->Old_Address_Answers != true && !Settings_Changed_Since_Flash() &&
           !Trunk_Not_As_Planned();
}

bool TReport_Configuration::Settings_Changed_Since_Flash() const {
    // Only an explicit false counts as a change. A router without a recorded flash gives false
    // here, as Find_Open_Items lists it as never flashed instead.
    return Site.Last_Update && Site.Last_Update->Matches_Today == false;
}

bool TReport_Configuration::Trunk_Not_As_Planned() const {
    // A trunk that was not surveyed is not held against the router: Make_Trunk sets the time and
    // the problems only from a survey.
    return !Trunk.Surveyed_Time.isEmpty() && !Trunk.Problems.isEmpty();
}

QList<TReport_Setting> TReport_Configuration::Settings() const {
    // Without a usable record there are no rows at all, rather than rows of zeros that would look
    // like real settings.
    if (!Site.Has_Values()) return {};
    const TBin_Record &r = Site.Record;
    // A parity outside the list is shown as its bare number instead of being dropped.
    const QString parity = Parity_List.value(r.MSTP_Parity, QString::number(r.MSTP_Parity));
    // The gateway row stays when no gateway is in use, with an empty value, so the list has the
    // same rows for every readable configuration.
    return {
        {QStringLiteral("device_instance"), QString::number(r.Device_Instance)},
        {QStringLiteral("device_name"), Record_Device_Name(r)},
        {QStringLiteral("ip_address"), Dotted_Address(r.IP_Address)},
        {QStringLiteral("subnet_mask"), Dotted_Address(r.IP_Mask)},
        {QStringLiteral("default_gateway"),
         Site.Gateway_In_Use ? Dotted_Address(r.IP_Gateway) : QString()},
        {QStringLiteral("udp_port"), QString::number(r.IP_Port)},
        {QStringLiteral("ip_network"), QString::number(r.IP_Network)},
        {QStringLiteral("mstp_network"), QString::number(r.MSTP_Network)},
        {QStringLiteral("mstp_mac"), QString::number(r.MSTP_MAC)},
        {QStringLiteral("baud"), QString::number(r.MSTP_Baud)},
        {QStringLiteral("parity"), parity},
        {QStringLiteral("max_master"), QString::number(r.MSTP_Max_Master)},
        {QStringLiteral("max_info_frames"), QString::number(r.MSTP_Max_Info_Frames)},
    };
}

int TReport_Trunk::Planned() const {
    return int(std::count_if(Devices.cbegin(), Devices.cend(),
                             [](const TReport_Trunk_Device &d) { return d.Planned; }));
}

int TReport_Trunk::Planned_Answered() const {
    // Counts a subset of what Planned() counts, so Make_Trunk can subtract the two to get the
    // devices that stayed silent.
    return int(std::count_if(Devices.cbegin(), Devices.cend(), [](const TReport_Trunk_Device &d) {
        return d.Planned && d.Answered;
    }));
}

int TReport_Trunk::Unplanned() const {
    // Make_Trunk adds such devices only from survey answers, so each of them was heard on the
    // trunk without matching its plan.
    return int(std::count_if(Devices.cbegin(), Devices.cend(),
                             [](const TReport_Trunk_Device &d) { return !d.Planned; }));
}

int TCommissioning_Report::Flashed() const {
    // Counts routers with a recorded flash, however it ended: one whose update tool failed is
    // counted here and also listed as "flash-failed".
    return int(std::count_if(
        Configurations.cbegin(), Configurations.cend(),
        [](const TReport_Configuration &c) { return c.Site.Last_Update.has_value(); }));
}

int TCommissioning_Report::Verified() const {
    // A verification older than the last flash still counts here; Verified_As_Planned() is the
    // stricter figure.
    return int(
        std::count_if(Configurations.cbegin(), Configurations.cend(),
                      [](const TReport_Configuration &c) { return c.Verification.has_value(); }));
}

int TCommissioning_Report::Verified_As_Planned() const {
    return int(
        std::count_if(Configurations.cbegin(), Configurations.cend(),
                      [](const TReport_Configuration &c) { return c.Verified_As_Planned(); }));
}

QList<TReport_Open_Item> TCommissioning_Report::Open_Items() const {
    // Clashes come first, with an empty configuration name because they belong to the site as a
    // whole; then each router's items in the order of the configurations.
    QList<TReport_Open_Item> items;
    for (const TSite_Clash &c : Site.Clashes)
        items.append({QStringLiteral("site-clash"), QString(),
                      QStringLiteral("%1: %2").arg(c.Rule, c.Text)});
    for (const TReport_Configuration &c : Configurations)
        items << c.Open_Items;
    return items;
}

bool TCommissioning_Report::Incomplete() const {
    // Only a configuration or history that could not be read makes the report incomplete. Settings
    // that are missing or fail a range check are open items, and the report still tells all there
    // is about them.
    return std::any_of(Configurations.cbegin(), Configurations.cend(),
                       [](const TReport_Configuration &c) {
                           return c.Site.State == TSite_Configuration::Status::Cannot_Read ||
                                  !c.History_Error.isEmpty();
                       });
}

namespace {

// A flash as its milestone tells it: the image, the address, how the update
// tool ended, and who ran it where.
QString Flash_Milestone(const QJsonObject &start, const QJsonObject &finish) {
    // The first 16 characters of the hash are enough to tell images apart in a line of text.
    const QString sha = start.value(QStringLiteral("sha256")).toString();
    QString text = QStringLiteral("flashed image %1 to %2")
                       .arg(sha.isEmpty() ? QStringLiteral("(not hashed)") : sha.left(16),
                            start.value(QStringLiteral("address")).toString());
    // An empty `finish` stands for a start with no matching end; Read_Report_History passes `{}`
    // for it.
    if (finish.isEmpty()) {
        text += QStringLiteral(", no end recorded");
    } else {
        const QString outcome = History_Gist(finish);
        if (!outcome.isEmpty()) text += QStringLiteral(", ") + outcome;
    }
    const QString user = start.value(QStringLiteral("user")).toString();
    const QString host = start.value(QStringLiteral("host")).toString();
    // Either half may be missing: a host without a user gives "(? on HOST)", and with neither the
    // brackets are left out.
    if (!user.isEmpty() || !host.isEmpty())
        text += QStringLiteral(" (%1 on %2)")
                    .arg(user.isEmpty() ? QStringLiteral("?") : user,
                         host.isEmpty() ? QStringLiteral("?") : host);
    return text;
}

QString Verification_Milestone(const TReport_Verification &v) {
    QString text = QStringLiteral("verified at %1").arg(v.Address);
    // The port is named only when it is above zero, so a verification without one does not read
    // "port 0".
    if (v.Port > 0) text += QStringLiteral(" port %1").arg(v.Port);
    text += QStringLiteral(": ") + v.Result_Text();
    if (v.Old_Address_Answers == true)
        text += QStringLiteral("; the old address %1 still answers").arg(v.Flashed_Address);
    return text;
}

// The whole history of one configuration, a record at a time: its last
// verification, its last trunk survey and its milestones.
void Read_Report_History(const QString &projects, TReport_Configuration *c,
                         std::optional<TTrunk_Survey> *survey) {
    // Returning here leaves no history error, so a configuration that cannot be read is reported
    // once, under its settings, and not again under its history.
    if (c->Site.State == TSite_Configuration::Status::Cannot_Read) return;
    QJsonObject verified;
    QJsonObject openStart;
    bool settingsSeen = false;
    // Positions in Milestones of the one verification and the one trunk survey kept there; -1
    // while there is none. They hold only while the list is not sorted.
    int verifiedAt = -1, surveyedAt = -1;
    // Called for each record. A later verification or survey replaces the earlier one, and a
    // finish is paired with the start before it, so the records must arrive oldest first.
    auto take = [&](const QJsonObject &record) {
        const QString event = record.value(QStringLiteral("event")).toString();
        const QString time = record.value(QStringLiteral("time")).toString();
        ++c->Events;
        // Only the first import or save becomes a milestone; later saves are counted in Events but
        // would crowd the list.
        if ((event == History_Event::Imported || event == History_Event::Settings_Saved) &&
            !settingsSeen) {
            settingsSeen = true;
            c->Milestones.append(
                {time, event,
                 event == History_Event::Imported
                     ? QStringLiteral("first settings, imported from the site's sheet")
                     : QStringLiteral("first settings, saved in the window")});
        } else if (event == History_Event::Restored) {
            c->Milestones.append({time, event,
                                  QStringLiteral("settings put back from %1")
                                      .arg(record.value(QStringLiteral("file")).toString())});
        } else if (event == History_Event::Update_Started) {
            // A second start before any finish means the earlier flash has no recorded end, so it
            // is written out before its record is replaced.
            if (!openStart.isEmpty())
                c->Milestones.append({openStart.value(QStringLiteral("time")).toString(),
                                      History_Event::Update_Started,
                                      Flash_Milestone(openStart, {})});
            openStart = record;
        } else if (event == History_Event::Update_Finished && !openStart.isEmpty()) {
            // The milestone carries the time of the start, although it is added only when the
            // finish is read. The list can therefore be out of order until the sort below.
            c->Milestones.append({openStart.value(QStringLiteral("time")).toString(),
                                  History_Event::Update_Finished,
                                  Flash_Milestone(openStart, record)});
            openStart = QJsonObject();
        } else if (event == History_Event::Update_Verified) {
            verified = record;
            // Removing an entry moves the later ones down by one. With a flash at 0, a
            // verification at 1 and a survey at 2, a new verification removes entry 1, the
            // survey's position becomes 1 and the new entry goes in at 2.
            if (verifiedAt >= 0) c->Milestones.removeAt(verifiedAt);
            if (surveyedAt > verifiedAt && verifiedAt >= 0) --surveyedAt;
            verifiedAt = int(c->Milestones.size());
            // The text stays blank for now: it is written after the last record, from the one
            // verification that is kept.
            c->Milestones.append({time, event, QString()});
        } else if (const auto s = Trunk_Survey_From_Record(record)) {
            *survey = s;
            // The mirror of the verification case: the old survey goes, and the verification's
            // position moves down if it stood after it.
            if (surveyedAt >= 0) c->Milestones.removeAt(surveyedAt);
            if (verifiedAt > surveyedAt && surveyedAt >= 0) --verifiedAt;
            surveyedAt = int(c->Milestones.size());
            c->Milestones.append({time, event, Trunk_Survey_Gist(*s)});
        }
    };
    if (!Read_History_Records(Join_Path(projects, c->Site.Name), take, &c->History_Skipped,
                              &c->History_Error))
        return;
    // A flash still open after the last record gets its milestone here, with no end recorded.
    if (!openStart.isEmpty())
        c->Milestones.append({openStart.value(QStringLiteral("time")).toString(),
                              History_Event::Update_Started, Flash_Milestone(openStart, {})});
    if (!verified.isEmpty())
        if (auto v = Verification_From_Record(verified)) c->Verification = TReport_Verification{*v};
    // This has to come before the sort, which makes verifiedAt meaningless. A last verification
    // that cannot be parsed loses its blank milestone instead of showing an empty line.
    if (c->Verification && verifiedAt >= 0)
        c->Milestones[verifiedAt].Gist = Verification_Milestone(*c->Verification);
    else if (verifiedAt >= 0)
        c->Milestones.removeAt(verifiedAt);
    // The sort is stable, so milestones with the same time keep the order in which they were
    // added.
    std::stable_sort(
        c->Milestones.begin(), c->Milestones.end(),
        [](const TReport_Event &a, const TReport_Event &b) { return a.Time < b.Time; });
    // What an interrupted run left beyond its temporary files (which the survey
    // lists): kept files no record names, settings no record holds.
    THistory_Untidy untidy = Find_Untidy(Join_Path(projects, c->Site.Name));
    untidy.Temporary.clear();
    for (const QString &note : untidy.Notes())
        c->Site.Warnings.append({QStringLiteral("interrupted-write"), note});
    // A verification older than the last flash is not about the image on the device.
    if (c->Verification && c->Site.Last_Update)
        c->Verification->Before_Flash = c->Verification->Time < c->Site.Last_Update->Time;
}

// The router's trunk: the devices the site plans on its MS/TP network, what
// its last survey heard, and what does not agree.
void Make_Trunk(const TCommissioning_Report &report, const std::optional<TTrunk_Survey> &survey,
                TReport_Configuration *c) {
    TReport_Trunk &trunk = c->Trunk;
    // Zero stands for no known network; the loop below then takes no planned devices, even ones
    // listed with network 0.
    trunk.Network = c->Site.Has_Values() ? c->Site.Record.MSTP_Network : 0;
    for (const TSite_Device &d : report.Extras.Devices)
        if (trunk.Network && d.Network == trunk.Network) {
            TReport_Trunk_Device device;
            device.MAC = d.MAC;
            device.Instance = d.Instance;
            device.Name = d.Name;
            device.Planned = true;
            trunk.Devices << device;
        }
    // Without a survey the trunk shows its plan alone. Surveyed_Time and Problems stay empty, so
    // silence is not mistaken for missing devices.
    if (!survey) {
        std::sort(trunk.Devices.begin(), trunk.Devices.end(),
                  [](const TReport_Trunk_Device &a, const TReport_Trunk_Device &b) {
                      return std::pair(a.MAC, a.Instance) < std::pair(b.MAC, b.Instance);
                  });
        return;
    }
    trunk.Surveyed_Time = survey->Time;
    trunk.Surveyed_From = survey->Address;
    QMap<int, int> perMac; // MAC: how many answered from it
    QMap<quint16, int>
        elsewhere; // another configuration's network: devices of it that answered here
    for (const TTrunk_Survey_Device &d : survey->Devices) {
        const int mac = d.Mstp_Mac();
        // Counted before any matching, so that answers from planned and unplanned devices at one
        // MAC add up.
        ++perMac[mac];
        // A device planned on this trunk at this MAC with this instance answered.
        TReport_Trunk_Device *match = nullptr;
        // A planned device can be matched only once. If device 1201 is planned at MAC 5 and two
        // answers give that instance and MAC, the first marks it answered and the second is listed
        // as an extra "at the MAC planned for device 1201".
        for (TReport_Trunk_Device &p : trunk.Devices)
            if (p.Planned && !p.Answered && p.MAC == mac && p.Instance == d.Instance &&
                d.Network == trunk.Network)
                match = &p;
        // `match` points into trunk.Devices, which an append may move, so it is used up before
        // anything is added to the list.
        if (match) {
            match->Answered = true;
            // A different name is kept only when both the plan and the answer have one. It does
            // not by itself add a problem here.
            if (d.Name && *d.Name != match->Name && !match->Name.isEmpty())
                match->Answered_Name = *d.Name;
            continue;
        }
        TReport_Trunk_Device extra;
        extra.MAC = mac;
        extra.Instance = d.Instance;
        extra.Name = d.Name.value_or(QString());
        extra.Answered = true;
        if (d.Network != trunk.Network)
            extra.Finding = QStringLiteral("answers on network %1").arg(d.Network);
        // Planned on another trunk: this trunk answers as that one.
        for (const TSite_Device &p : report.Extras.Devices)
            if (p.Instance == d.Instance && p.Network != trunk.Network) {
                // Being planned on another trunk says more than the network number alone, so it
                // replaces the finding set above.
                extra.Finding =
                    QStringLiteral("planned on network %1 at MAC %2").arg(p.Network).arg(p.MAC);
            }
        if (extra.Finding.isEmpty()) {
            // The list already holds extras from earlier answers, hence the tests on Planned. For
            // one planned device the MAC is compared before the instance; if several planned
            // devices fit, the last one gives the text.
            for (const TReport_Trunk_Device &p : std::as_const(trunk.Devices))
                if (p.Planned && p.MAC == mac)
                    extra.Finding =
                        QStringLiteral("at the MAC planned for device %1").arg(p.Instance);
                else if (p.Planned && p.Instance == d.Instance)
                    extra.Finding = QStringLiteral("planned at MAC %1").arg(p.MAC);
        }
        // The last resort, so every extra carries a finding.
        if (extra.Finding.isEmpty()) extra.Finding = QStringLiteral("not planned");
        trunk.Devices << extra;
    }
    // Extras were appended after the planned devices; sorting by MAC and then instance puts those
    // that share a MAC next to each other.
    std::sort(trunk.Devices.begin(), trunk.Devices.end(),
              [](const TReport_Trunk_Device &a, const TReport_Trunk_Device &b) {
                  return std::pair(a.MAC, a.Instance) < std::pair(b.MAC, b.Instance);
              });
    // What does not agree, each once.
    trunk.Problems << Trunk_Answers_Elsewhere(*survey, trunk.Network, report.Extras.Devices,
                                              report.Site.Configurations);
    // Two answers from MAC 5 give "2 devices answer from MAC 5". A negative MAC is not a real
    // address, so several devices without one do not count as sharing it.
    for (auto it = perMac.cbegin(); it != perMac.cend(); ++it)
        if (it.key() >= 0 && it.value() > 1)
            trunk.Problems
                << QStringLiteral("%1 devices answer from MAC %2").arg(it.value()).arg(it.key());
    // With 8 planned and 6 answered, this reports "2 planned devices did not answer".
    const int missing = trunk.Planned() - trunk.Planned_Answered();
    if (missing > 0)
        trunk.Problems << QStringLiteral("%1 did not answer")
                              .arg(Plural(missing, "planned device", "planned devices"));
    if (const int unplanned = trunk.Unplanned(); unplanned > 0)
        trunk.Problems << QStringLiteral("%1 answered that the plan does not hold there")
                              .arg(Plural(unplanned, "device", "devices"));
    // Only the survey's findings marked as problems are carried over; the others do not count
    // against the trunk.
    for (const TTrunk_Survey_Finding &f : survey->Findings)
        if (f.Problem) trunk.Findings << QStringLiteral("%1: %2").arg(f.Rule, f.Text);
    // The findings are summed up as a problem only when nothing above was found. This way a trunk
    // with findings alone still counts as not as planned, and the same fault is not told twice.
    if (trunk.Problems.isEmpty() && !trunk.Findings.isEmpty())
        trunk.Problems << Plural(trunk.Findings.size(), "finding against the plan",
                                 "findings against the plan");
}

// The configuration other than `c` whose plan gives the address, or null.
const TReport_Configuration *Planned_At(const QList<TReport_Configuration> &configurations,
                                        const TReport_Configuration &c, const QString &address) {
    // The router itself is skipped by its address in memory, so `c` must be an element of this
    // very list; a copy would find itself. The first match is returned.
    for (const TReport_Configuration &o : configurations)
        if (&o != &c && o.Site.Has_Values() && Dotted_Address(o.Site.Record.IP_Address) == address)
            return &o;
    return nullptr;
}

// What is still open for one router, in the order of the kinds.
void Find_Open_Items(const QList<TReport_Configuration> &all, TReport_Configuration *c) {
    // Runs after Read_Report_History and Make_Trunk, whose results it only reads. Each kind is
    // tested on its own, so one router can have several items.
    const QString &name = c->Site.Name;
    auto add = [c, &name](const char *kind, const QString &text) {
        c->Open_Items.append({QLatin1String(kind), name, text});
    };
    using Status = TSite_Configuration::Status;
    if (c->Site.State == Status::Cannot_Read || c->Site.State == Status::Unreadable)
        add("settings", QStringLiteral("its settings cannot be read: %1").arg(c->Site.Message));
    else if (c->Site.State == Status::No_Settings)
        add("settings", QStringLiteral("it has no settings yet"));
    else if (c->Site.State == Status::Check_Failed)
        add("settings", QStringLiteral("its settings fail a range check: %1").arg(c->Site.Message));
    const auto &u = c->Site.Last_Update;
    // A flash ended well only if it finished, started without error, did not time out and gave
    // exit code 0; missing any one of these makes it failed.
    if (!u)
        add("never-flashed", QStringLiteral("never flashed"));
    else if (!u->Finished || !u->Start_Error.isEmpty() || u->Timed_Out || u->Exit_Code != 0)
        add("flash-failed", QStringLiteral("its last flash (%1 to %2) did not end well: %3")
                                .arg(Report_Time_Text(u->Time), u->Address, u->Outcome_Text()));
    // Say North was flashed at the address that South's settings plan: North then gets an item
    // naming South. Its own planned address raises nothing, as Planned_At leaves the router itself
    // out.
    if (u)
        if (const TReport_Configuration *other = Planned_At(all, *c, u->Address))
            add("flashed-at-other-address",
                QStringLiteral("flashed at %1, the planned address of configuration %2: its "
                               "image may be in the box meant for %2")
                    .arg(u->Address, other->Site.Name));
    if (c->Settings_Changed_Since_Flash())
        add("changed-since-flash",
            QStringLiteral("its settings have changed since its last flash: the box holds "
                           "another image"));
    const auto &v = c->Verification;
    // A verification from before the last flash counts as none, with its own wording. One with no
    // flash on record is accepted, as there is nothing it could be older than.
    if (u && (!v || v->Before_Flash))
        add("never-verified", v ? QStringLiteral("not verified since its last flash")
                                : QStringLiteral("never verified"));
    else if (!u && !v)
        add("never-verified", QStringLiteral("never verified"));
    // An outdated result is left out because the item above already asks for a new verification.
    if (v && !v->Before_Flash && v->Result != QLatin1String("as-planned"))
        add("not-as-planned",
            QStringLiteral("its last verification at %1: %2").arg(v->Address, v->Result_Text()));
    // Separate from the result test, so a router that is as planned at its new address is still
    // listed while its old address answers.
    if (v && !v->Before_Flash && v->Old_Address_Answers == true)
        add("old-address-answers",
            QStringLiteral("the old address %1 still answers after the flash to %2: another "
                           "box may hold the image meant for this one")
                .arg(v->Flashed_Address.isEmpty() ? QStringLiteral("(unknown)")
                                                  : v->Flashed_Address,
                     v->Address));
    if (c->Trunk_Not_As_Planned())
        add("trunk-not-as-planned", QStringLiteral("trunk %1 not as planned: %2")
                                        .arg(c->Trunk.Network)
                                        .arg(c->Trunk.Problems.join(QLatin1String("; "))));
    // The items above then rest on an incomplete history, and Incomplete() is true for the whole
    // report.
    if (!c->History_Error.isEmpty())
        add("history", QStringLiteral("its history cannot be read: %1").arg(c->History_Error));
}

} // namespace

// Devices are matched by instance alone, since the MAC or network heard may be wrong. If two
// devices planned on network 3 answer in the survey of network 2, the line reads "2 devices
// planned there answer as the trunk of MS/TP network 3", with the configuration of that network if
// one is known.
QStringList Trunk_Answers_Elsewhere(const TTrunk_Survey &survey, quint16 network,
                                    const QList<TSite_Device> &devices,
                                    const QList<TSite_Configuration> &configurations) {
    QMap<quint16, int> elsewhere; // another MS/TP network: its planned devices heard here
    for (const TTrunk_Survey_Device &d : survey.Devices)
        for (const TSite_Device &p : devices)
            if (p.Instance == d.Instance && p.Network != network) ++elsewhere[p.Network];
    QStringList lines;
    for (auto it = elsewhere.cbegin(); it != elsewhere.cend(); ++it) {
        QString router;
        // If several configurations give the same MS/TP network, the last one is named.
        for (const TSite_Configuration &c : configurations)
            if (c.Has_Values() && c.Record.MSTP_Network == it.key()) router = c.Name;
        lines << QStringLiteral("%1 answer as the trunk of MS/TP network %2%3")
                     .arg(Plural(it.value(), "device planned there", "devices planned there"))
                     .arg(it.key())
                     .arg(router.isEmpty() ? QString()
                                           : QStringLiteral(" (configuration %1)").arg(router));
    }
    return lines;
}

// Reads the hand-over lines, the declaration and the devices list, then lets Survey_Site call
// `gather` for each configuration, and finally works out the trunks and open items in a second
// pass. Everything is built in a local report, so on failure *reportOut is left as it was.
bool Gather_Report(const QString &projects, const TReport_Options &options,
                   TCommissioning_Report *reportOut, QString *error) {
    TCommissioning_Report report;
    if (!Read_Site_Handover(projects, &report.Handover, error)) return false;
    // Copied before the declaration and the devices are read into it, as the assignment would
    // overwrite them.
    report.Extras = options.Extras;
    if (!Read_Site_Declaration(projects, &report.Extras.Joins, error)) return false;
    // The trunks' devices, unless given: the site's own list.
    if (report.Extras.Devices.isEmpty() &&
        !Read_Site_Devices(projects, &report.Extras.Devices, error))
        return false;
    // Each configuration's history is read as soon as the survey has read the
    // configuration, so that a reader of options.Each sees it whole.
    QList<std::optional<TTrunk_Survey>> surveys;
    // options.Each sees a configuration with its history but before its trunk and open items are
    // worked out, since those need all configurations. Its answer is handed back to the survey;
    // without a callback the answer is true.
    auto gather = [&](const TSite_Configuration &s, int done, int total) {
        TReport_Configuration c;
        c.Site = s;
        if (s.Has_Values()) {
            const QByteArray image = Record_Image(s.Record);
            c.Checksum = Stored_Checksum(reinterpret_cast<const uint8_t *>(image.constData()));
        }
        std::optional<TTrunk_Survey> survey;
        Read_Report_History(projects, &c, &survey);
        // Added for every configuration, even without a survey, so that entry i here belongs to
        // entry i of report.Configurations.
        surveys << survey;
        report.Configurations << c;
        return !options.Each || options.Each(report.Configurations.last(), done, total);
    };
    if (!Survey_Site(projects, report.Extras, &report.Site, error, gather)) return false;
    report.Projects = projects;
    // The given title wins, then the hand-over name, then the folder's name. Cleaning the path
    // drops a trailing slash, which would leave the name empty: "/srv/plant/" gives "plant".
    report.Title =
        !options.Title.isEmpty() ? options.Title
        : !report.Handover.Name.isEmpty()
            ? report.Handover.Name
            : QFileInfo(QDir::cleanPath(QFileInfo(projects).absoluteFilePath())).fileName();
    // Without a valid time the current one is taken; both are kept in UTC.
    report.Made = (options.Made.isValid() ? options.Made : QDateTime::currentDateTimeUtc()).toUTC();
    // The trunks once every configuration is known: a trunk may answer as another's.
    for (int i = 0; i < report.Configurations.size(); ++i) {
        // The trunk comes first because Find_Open_Items reads its problems. Both are given the
        // list's own element, which Planned_At needs to tell a router from the others.
        Make_Trunk(report, surveys.at(i), &report.Configurations[i]);
        Find_Open_Items(report.Configurations, &report.Configurations[i]);
    }
    // A null `reportOut` is allowed: the report is then gathered only for its callbacks and its
    // success.
    if (reportOut) *reportOut = std::move(report);
    return true;
}
// ---- Where it goes ---------------------------------------------------------------

bool Is_Report(const QByteArray &bytes, TReport_Form form) {
    // The generator mark is looked for only in the first 512 bytes, so a page that merely mentions
    // it further down does not pass.
    if (form == TReport_Form::Html)
        return bytes.startsWith("<!DOCTYPE html>") &&
               bytes.left(512).contains(Report_Html_Generator);
    if (form == TReport_Form::Pdf) {
        // Qt's PDF writer gives the document information's texts in UTF-16
        // with a byte-order mark.
        QByteArray creator = "/Creator (\xFE\xFF";
        // A zero byte before each character gives big-endian UTF-16, so "rk" becomes 00 72 00 6B.
        // This holds for plain ASCII text only.
        for (const char c : QByteArrayView(Report_Pdf_Creator))
            creator += QByteArray(1, '\0') + c;
        // The closing bracket is part of the search, so a longer creator name that begins the same
        // way does not match.
        return bytes.startsWith("%PDF-") && bytes.contains(QByteArray(creator + QByteArray(")")));
    }
    // Bytes that are not JSON, or not a JSON object, give an empty object and so false.
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    return o.value(QStringLiteral("report")).toString() == QLatin1String("commissioning");
}

// The check of existing content is tied to the form asked for, so a PDF report found at the target
// of --html does not pass as a report to be replaced.
QString Report_Target_Problem(const QString &target, const QString &projects, TReport_Form form,
                              bool force) {
    const char *option = form == TReport_Form::Html  ? "--html"
                         : form == TReport_Form::Pdf ? "--pdf"
                                                     : "--json";
    return Site_Output_Problem(
        target, projects, QStringLiteral("the report"), force,
        [form](const QByteArray &bytes) { return Is_Report(bytes, form); },
        QStringLiteral("a report of rk40913-tool report %1").arg(QLatin1String(option)));
}

// The commissioning report of a site: every configuration of a PROJECTS folder
// with the settings its image carries, its last flash and last verification,
// the site's clashes and warnings and each history in short, gathered once and
// written as one self-contained HTML page for the building's owner.
#pragma once

#include "history/History.h"
#include "site/Site.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A value a verification compared, and one it could not read: the history's own.
using TReport_Value = THistory_Verified_Value;
using TReport_Not_Read = THistory_Unread_Value;

// The last update-verified record of a configuration's history, as the history
// reads it, and whether the configuration was flashed again after it.
struct TReport_Verification : THistory_Verification {
    bool Before_Flash = false;
};

// A record of the history as the report lists it.
struct TReport_Event {
    QString Time;
    QString Event;
    QString Gist; // History_Gist's line, empty when it has none for the event
};

// One setting of the plan as the report shows it.
struct TReport_Setting {
    QString Key;  // as the verification names it: device_instance, ip_address, ...
    QString Text; // as the tool prints it (baud in bit/s, parity by name); empty:
                  // not in use (the gateway)
};

struct TReport_Configuration {
    TSite_Configuration Site; // settings, checks, warnings and last update as the site reads them
    quint32 Checksum = 0;     // of the image its settings build today (Has_Values only)
    std::optional<TReport_Verification> Verification;
    QList<TReport_Event> Recent; // the last Report_Recent_Events records, oldest first
    int Events = 0;              // every record of the history
    THistory_Skips History_Skipped;
    QString History_Error; // the history cannot be read: why

    // Verified as planned since its last flash, and the settings still build
    // the image that flash handed over.
    bool Verified_As_Planned() const;
    // Its settings no longer build the image of its last flash.
    bool Settings_Changed_Since_Flash() const;
    // The plan its image carries, in the summary's order: device_instance,
    // device_name, ip_address, subnet_mask, default_gateway, udp_port,
    // ip_network, mstp_network, mstp_mac, baud, parity, max_master,
    // max_info_frames. Empty without readable settings.
    QList<TReport_Setting> Settings() const;
};

// How many records of each history the report lists.
inline constexpr int Report_Recent_Events = 8;

struct TCommissioning_Report {
    QString Title;    // the site's name: the folder's name unless given
    QString Projects; // the PROJECTS folder as given
    QDateTime Made;   // UTC
    TSite_Report Site;
    QList<TReport_Configuration> Configurations; // in name order, as Site's
    int Flashed() const;
    int Verified() const;
    int Verified_As_Planned() const;
    // Whether something the report should show could not be read: a
    // configuration folder, a ParGen.xml or a history.
    bool Incomplete() const;
};

struct TReport_Options {
    QString Title;       // empty: the folder's name
    QDateTime Made;      // invalid: now
    TSite_Extras Extras; // the reserved instances and the trunk's devices
    // Told of each configuration once it is gathered (its history read), with
    // how many are and how many there are; false stops the gathering. Called on
    // the thread that gathers.
    std::function<bool(const TReport_Configuration &c, int done, int total)> Each;
};

// Surveys `projects` as Survey_Site does and reads each configuration's whole
// history (each at most History_Max_Bytes) for its last verification and its
// recent records. False with *error when the folder or the site declaration
// cannot be read, or options.Each stopped it ("stopped"); a configuration or
// history that cannot be read is told in the report, not a failure.
bool Gather_Report(const QString &projects, const TReport_Options &options,
                   TCommissioning_Report *report, QString *error);

// The report as one HTML document (UTF-8): inline style sheet for A4 landscape
// pages, no script and no outside file; every text from the folder escaped.
QByteArray Report_Html(const TCommissioning_Report &report);

// The texts the report shows, for its other forms: a record time as
// "2026-12-14 16:57" (UTC), a value key by name ("device instance").
QString Report_Time_Text(const QString &recordTime);
QString Report_Key_Text(const QString &key);

// What a report file may replace: the kinds the tool writes.
enum class TReport_Form { Html, Json };
// Why the report may not be written to `target` (empty: it may): a folder, a
// file that is not a plain file, the site declaration or a file inside a
// configuration folder never; a file that is not a report of this form
// written earlier only with `force`.
QString Report_Target_Problem(const QString &target, const QString &projects, TReport_Form form,
                              bool force);
// Whether `bytes` are a report of that form as Report_Html and the tool's
// --json write them.
bool Is_Report(const QByteArray &bytes, TReport_Form form);

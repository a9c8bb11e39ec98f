// The commissioning report of a site: every configuration of a PROJECTS folder
// with the settings its image carries, its last flash and last verification,
// the site's clashes and warnings and each history in short, gathered once and
// written as one self-contained HTML page for the building's owner.
#pragma once

#include "history/History.h"
#include "site/Declaration.h"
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

// Something that keeps a site from being accepted as it stands, listed first in
// the report. The kinds, in the order a router's items are listed:
// "settings": the settings cannot be read or fail a range check;
// "never-flashed", "flash-failed": no flash recorded, or the last one did not
//   end with exit 0;
// "flashed-at-other-address": the last flash went to the address another
//   configuration plans (its image may be in that router's box);
// "changed-since-flash": the settings no longer build the image flashed;
// "never-verified": no verification since the last flash;
// "not-as-planned": the last verification did not find the plan (a value
//   differs, it could not read everything, the router did not come back);
// "old-address-answers": after the flash, something still answers at the
//   address the router was flashed at;
// "trunk-not-as-planned": the last survey of its trunk found a planned device
//   missing, an unplanned one, a duplicate or a clash;
// "history": the history cannot be read;
// and for the site as a whole "site-clash": a clash of site.
struct TReport_Open_Item {
    QString Kind;
    QString Configuration; // empty for the site's own items
    QString Text;          // one line in English naming what is open
};

// A device of a trunk: as the site plans it, as the last survey heard it, or both.
struct TReport_Trunk_Device {
    int MAC = -1; // -1: the survey heard it only through its instance
    quint32 Instance = 0;
    QString Name;
    bool Planned = false;  // on the site's devices list
    bool Answered = false; // the last survey heard it
    QString Answered_Name; // the name it gave, when it differs from the plan's
    QString Finding;       // what the survey found against the plan ("trunk-mac-clash", ...)
};

// One MS/TP trunk behind a router: its planned devices and what answered.
struct TReport_Trunk {
    quint16 Network = 0;
    QString Surveyed_Time;               // of the last trunk-surveyed record; empty: never surveyed
    QString Surveyed_From;               // the router's address that the survey asked through
    QList<TReport_Trunk_Device> Devices; // by MAC, then instance
    QStringList Problems;                // what does not agree with the plan, one line each
    QStringList Findings; // the survey's own findings that are problems, as it said them
    int Planned() const;
    int Planned_Answered() const;
    int Unplanned() const;
};

struct TReport_Configuration {
    TSite_Configuration Site; // settings, checks, warnings and last update as the site reads them
    quint32 Checksum = 0;     // of the image its settings build today (Has_Values only)
    std::optional<TReport_Verification> Verification;
    // The records that tell the router's story: its first import (or first
    // save), every flash, every restore, the last verification and the last
    // survey of its trunk, oldest first.
    QList<TReport_Event> Milestones;
    int Events = 0; // every record of the history
    THistory_Skips History_Skipped;
    QString History_Error; // the history cannot be read: why
    TReport_Trunk Trunk;
    QList<TReport_Open_Item> Open_Items; // its own, in the order of the kinds above

    // Verified as planned since its last flash, its settings still build the
    // image that flash handed over, nothing still answers at the old address,
    // and its trunk was not found other than planned.
    bool Verified_As_Planned() const;
    // Its settings no longer build the image of its last flash.
    bool Settings_Changed_Since_Flash() const;
    // Its trunk was surveyed and found other than planned.
    bool Trunk_Not_As_Planned() const;
    // The plan its image carries, in the summary's order: device_instance,
    // device_name, ip_address, subnet_mask, default_gateway, udp_port,
    // ip_network, mstp_network, mstp_mac, baud, parity, max_master,
    // max_info_frames. Empty without readable settings.
    QList<TReport_Setting> Settings() const;
};

struct TCommissioning_Report {
    QString Title;           // the site's name: the declaration's, else the folder's name
    QString Projects;        // the PROJECTS folder as given
    QDateTime Made;          // UTC
    TSite_Handover Handover; // the declaration's hand-over lines
    TSite_Report Site;
    TSite_Extras Extras; // the reserved instances, the trunks' devices and the joins
    QList<TReport_Configuration> Configurations; // in name order, as Site's
    int Flashed() const;
    int Verified() const;
    int Verified_As_Planned() const;
    // Every open item: the site's clashes, then each configuration's in name order.
    QList<TReport_Open_Item> Open_Items() const;
    // Whether something the report should show could not be read: a
    // configuration folder, a ParGen.xml or a history.
    bool Incomplete() const;
};

struct TReport_Options {
    QString Title;       // empty: the declaration's site name, else the folder's name
    QDateTime Made;      // invalid: now
    TSite_Extras Extras; // the reserved instances and the trunk's devices
    // Told of each configuration once it is gathered (its history read), with
    // how many are and how many there are; false stops the gathering. Called on
    // the thread that gathers.
    std::function<bool(const TReport_Configuration &c, int done, int total)> Each;
};

// The trunks a surveyed trunk (planned as MS/TP network `network`) answers as:
// for each other network of the devices list whose planned devices answered
// there, "2 devices planned there answer as the trunk of MS/TP network 4205
// (configuration b05)"; empty when none did. A box holding another router's
// image routes its own network number onto the other router's wire.
QStringList Trunk_Answers_Elsewhere(const TTrunk_Survey &survey, quint16 network,
                                    const QList<TSite_Device> &devices,
                                    const QList<TSite_Configuration> &configurations);

// Surveys `projects` as Survey_Site does and reads each configuration's whole
// history (each at most History_Max_Bytes) for its last verification and its
// recent records. False with *error when the folder or the site declaration
// cannot be read, or options.Each stopped it ("stopped"); a configuration or
// history that cannot be read is told in the report, not a failure.
bool Gather_Report(const QString &projects, const TReport_Options &options,
                   TCommissioning_Report *report, QString *error);

// The generator line of the report's HTML, by which a report is known again.
inline constexpr char Report_Html_Generator[] =
    "<meta name=\"generator\" content=\"rk40913-tool report\">";

// The creator the report's PDF names in its document information, by which it
// is known again.
inline constexpr char Report_Pdf_Creator[] = "rk40913-tool report";

// Who lays the report's page out: a browser (its style sheet's pages, grid and
// inline SVG), or Qt's text layout for the PDF the tool writes, which reads a
// simpler style sheet and takes the topology as an image named
// Report_Topology_Name that it draws from Report_Topology_Svg.
enum class TReport_Layout { Browser, Text_Document };
inline constexpr char Report_Topology_Name[] = "rk40913-topology.svg";

// The report as one HTML document (UTF-8): inline style sheet for A4 landscape
// pages, no script and no outside file; every text from the folder escaped.
QByteArray Report_Html(const TCommissioning_Report &report,
                       TReport_Layout layout = TReport_Layout::Browser);
// The site's topology as one SVG document: its IP subnets with their routers,
// the subnets that BBMDs join, and each router's MS/TP network with the
// devices planned on it.
QByteArray Report_Topology_Svg(const TCommissioning_Report &report);
// "Commissioning report: <site>", and the same with its date for the foot of
// each page: "Commissioning report: <site>, 2026-12-15".
QString Report_Title_Text(const TCommissioning_Report &report);
QString Report_Foot_Text(const TCommissioning_Report &report);

// The texts the report shows, for its other forms: a record time as
// "2026-12-14 16:57" (UTC), a value key by name ("device instance").
QString Report_Time_Text(const QString &recordTime);
QString Report_Key_Text(const QString &key);

// What a report file may replace: the kinds the tool writes.
enum class TReport_Form { Html, Pdf, Json };
// Why the report may not be written to `target` (empty: it may): a folder, a
// file that is not a plain file, the site declaration or a file inside a
// configuration folder never; a file that is not a report of this form
// written earlier only with `force`.
QString Report_Target_Problem(const QString &target, const QString &projects, TReport_Form form,
                              bool force);
// Whether `bytes` are a report of that form as Report_Html, the tool's --pdf
// and its --json write them.
bool Is_Report(const QByteArray &bytes, TReport_Form form);

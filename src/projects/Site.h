// A site of many routers: every configuration of a PROJECTS folder read as the
// device image builder reads it, the mistakes that only show across
// configurations, and the sheet (CSV) of their settings.
#pragma once

#include "comm/ParGenFile.h"
#include "image/BinWarnings.h"
#include "image/USaveBincc.h"
#include "lang/ULanguage.h"
#include "projects/History.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct TSite_Configuration {
    enum class Status {
        OK,           // every range check passes
        Check_Failed, // a range check fails: Failing_Entry, Message
        No_Settings,  // no ParGen.xml yet
        Unreadable    // ParGen.xml is not well-formed or cannot be read: Message
    };
    QString Name;
    Status State = Status::OK;
    std::optional<Text> Failing_Entry; // catalogue entry of the first failing check
    QString Message;                   // "OK", the check's English message, or what the reader said
    ParGen_Values Values;              // as read, absent values absent
    TBin_Record Record{};              // as the image builder makes it from the file
    bool Gateway_In_Use = false;       // as the image builder decides it
    QList<TBin_Warning> Warnings;
    // The last update its history records (nullopt: none), the history's lines
    // that were skipped (torn or damaged), or why the history cannot be read.
    std::optional<THistory_Last_Update> Last_Update;
    QList<THistory_Skip> History_Skipped;
    QString History_Error;

    // Whether the configuration takes part in the checks across configurations:
    // only one with a readable ParGen.xml. Without one, the image would carry the
    // builder's placeholders (network numbers 0), which say nothing about the site.
    bool Surveyed() const { return State == Status::OK || State == Status::Check_Failed; }
};

// One mistake across configurations (or of one configuration's addresses).
struct TSite_Clash {
    // "device_instance": a device instance used by two configurations, or by one
    //   and the reserved list.
    // "mstp_network": an MS/TP network number used by two configurations.
    // "ip_network_is_mstp_network": a number that is the BACnet/IP network of one
    //   configuration and the MS/TP network of the same or another one. A BACnet
    //   network number names one network on the whole internetwork.
    // "ip_network_across_segments": one BACnet/IP network number used on
    //   different IP segments. Routers on one segment (same subnet address, same
    //   mask and same UDP port) share their BACnet/IP network and so its number;
    //   on different subnets, or on another port of the same subnet, they are
    //   separate networks that need numbers of their own.
    // "ip_address": an IP address used by two configurations (whatever the port).
    // "gateway_outside_subnet": a gateway in use that lies outside the device's
    //   own subnet.
    QString Kind;
    QString Value;              // the number or the address concerned
    QStringList Configurations; // every configuration concerned, in name order
    bool Reserved = false;      // device_instance: the instance is in the reserved list
    QString Text;               // one line in English naming all of it
};

struct TSite_Report {
    QList<TSite_Configuration> Configurations; // in name order
    QList<TSite_Clash> Clashes;                // by kind in the order above, then by value
    // No failing check, no unreadable ParGen.xml and no clash (warnings and
    // configurations without ParGen.xml do not count).
    bool Clean() const;
};

// A list of device instances in use: one per line, blanks around it allowed,
// "#" begins a comment that runs to the end of the line, empty lines skipped.
// Each instance is a decimal number from 0 to 4194302. False with *error naming
// the line that is not one.
// Four octets as a dotted address ("192.168.0.10").
QString Dotted(const uint8_t (&octets)[4]);

bool Parse_Reserved_Instances(const QByteArray &bytes, QList<quint32> *instances, QString *error);
bool Read_Reserved_Instances(const QString &path, QList<quint32> *instances, QString *error);

// One configuration folder `projects`/`name`: its ParGen.xml read as the image
// builder reads it, the range checks as the settings dialog runs them on it
// (absent values showing their default texts), and the warnings for its image.
TSite_Configuration Read_Site_Configuration(const QString &projects, const QString &name);
// The configuration's last update from its history, and whether the image handed
// over then is the one its ParGen.xml builds today.
void Read_Site_History(const QString &projects, TSite_Configuration *configuration);

// The mistakes across the surveyed configurations.
QList<TSite_Clash> Site_Clashes(const QList<TSite_Configuration> &configurations,
                                const QList<quint32> &reserved);

// Every configuration of the folder (as the Open dialog lists them) and the
// clashes among them. False with *error when the folder cannot be read.
bool Survey_Site(const QString &projects, const QList<quint32> &reserved, TSite_Report *report,
                 QString *error);

// ---- The sheet -------------------------------------------------------------

// "Name" and the 23 keys in writing order.
QStringList Site_Sheet_Header();
// The header and one row per configuration with a readable ParGen.xml: its name
// and its 23 values as the settings dialog shows them (an absent value as its
// default text). Configurations without a readable ParGen.xml have no row.
QByteArray Site_Sheet(const QList<TSite_Configuration> &configurations);

struct TSheet_Row_Result {
    enum class Outcome { Created, Updated, Unchanged, Refused };
    int Line = 0; // line of the sheet on which the row begins
    QString Name;
    Outcome Result = Outcome::Refused;
    QString Message; // why a row was refused
};

// Creates or updates configurations of `projects` from a sheet whose first
// record is a header naming "Name" and any of the 23 keys, in any order. Each
// row gives one configuration's values; a key without a column keeps the value
// the settings dialog shows for that configuration (its default for a new one).
// A row is refused, and nothing is written for it, when its name is not a plain
// folder name, appears twice in the sheet, or differs only in letter case from
// an existing configuration; when a range check fails (its English message);
// when the gateway flag is not "1" or "0" or a list position is not one the
// dialog writes; or when the file cannot be written. A new configuration's
// folder is made with its empty "bin" folder, as New does. False with *error,
// before anything is written, when the sheet cannot be parsed or its header is
// not one, or the folder does not exist.
bool Import_Site_Sheet(const QByteArray &csv, const QString &projects,
                       QList<TSheet_Row_Result> *results, QString *error);

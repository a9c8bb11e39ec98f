// A site of many routers: every configuration of a PROJECTS folder read as the
// device image builder reads it, the mistakes that only show across
// configurations and the MS/TP trunks behind them, and the sheet (CSV) of their
// settings.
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

    // A readable ParGen.xml: the configuration has a row in the sheet.
    bool Has_Values() const { return State == Status::OK || State == Status::Check_Failed; }
    // Whether the configuration takes part in the checks across configurations:
    // only one whose settings pass the range checks. Without ParGen.xml the image
    // would carry the builder's placeholders (network numbers 0), and a failing
    // one holds values no device can carry; either would only add noise.
    bool Surveyed() const { return State == Status::OK; }
};

// A device on an MS/TP trunk behind the routers (a line of the devices list).
struct TSite_Device {
    int Line = 0;         // line of the list
    quint16 Network = 0;  // its MS/TP network number
    int MAC = 0;          // 0 to 254; 0 to 127 is a master
    quint32 Instance = 0; // its device instance
    QString Name;         // its device name, or empty when the list gives none
};

// What the site holds beside its configurations.
struct TSite_Extras {
    QList<quint32> Reserved;      // device instances in use elsewhere
    QList<TSite_Device> Devices;  // the devices on the MS/TP trunks
};

// One mistake across configurations (or of one configuration's addresses). The
// rules, in the order they are reported:
// "device-instance": a device instance used twice by configurations, devices and
//   the reserved list together.
// "device-name": a device name used twice by configurations and devices (object
//   names are unique across the internetwork).
// "mstp-network": an MS/TP network number used by two configurations.
// "ip-mstp-network": a number that is the BACnet/IP network of one configuration
//   and the MS/TP network of the same or another one.
// "ip-network": one BACnet/IP network number on different IP segments.
// "segment-network": routers on one IP segment (same subnet, mask and UDP port)
//   with different BACnet/IP network numbers; they must share one.
// "mask-mismatch": two subnets that overlap under different masks (one wire,
//   one wrong mask); such routers count as one segment for "ip-network".
// "ip-address": an IP address used by two configurations (whatever the port).
// "gateway-subnet": a gateway in use outside the device's own subnet.
// "mstp-mac": a MAC address used twice on one MS/TP network (routers and devices).
// "max-master": a router whose Max Master lies below the highest master MAC on
//   its MS/TP network, so the masters above it never get the token.
// Site warnings (never a reason to fail): "device-name-case": device names that
// differ only in letter case.
struct TSite_Clash {
    QString Rule;
    QString Value;              // the number, address, name or segment concerned;
                                // "NETWORK:MAC" for mstp-mac
    QStringList Configurations; // every configuration concerned, in name order
    QList<int> Devices;         // lines of the devices list concerned, in order
    bool Reserved = false;      // device-instance: the instance is in the reserved list
    QString Text;               // one line in English naming all of it
};

struct TSite_Report {
    QList<TSite_Configuration> Configurations; // in name order
    QList<TSite_Clash> Clashes;                // by rule in the order above, then by value
    QList<TSite_Clash> Warnings;               // site warnings, by rule, then by value
    // No failing check, no unreadable ParGen.xml and no clash (warnings and
    // configurations without ParGen.xml do not count).
    bool Clean() const;
};

// A list of device instances in use: one per line, blanks around it allowed,
// "#" begins a comment that runs to the end of the line, empty lines skipped.
// Each instance is a decimal number from 0 to 4194302. False with *error naming
// the line that is not one.
bool Parse_Reserved_Instances(const QByteArray &bytes, QList<quint32> *instances, QString *error);

// The devices list: one device a line as "mstp_network,mac,instance[,name]"
// (network 1 to 65534, MAC 0 to 254, instance 0 to 4194302; blanks around the
// fields allowed), "#" begins a comment, empty lines skipped, and a first line
// "mstp_network,mac,instance[,name]" is taken as a header. False with *error
// naming the line that is not one.
bool Parse_Site_Devices(const QByteArray &bytes, QList<TSite_Device> *devices, QString *error);

// A configuration from its values, as Read_Site_Configuration makes it.
TSite_Configuration Site_Configuration_From_Values(const QString &name,
                                                   const ParGen_Values &values);

// One configuration folder `projects`/`name`: its ParGen.xml read as the image
// builder reads it, the range checks as the settings dialog runs them on it
// (absent values showing their default texts), and the warnings for its image,
// "image-stale" included when its bin/bank.bin is not the image it builds today.
TSite_Configuration Read_Site_Configuration(const QString &projects, const QString &name);
// The configuration's last update from its history, and whether the image handed
// over then is the one its ParGen.xml builds today.
void Read_Site_History(const QString &projects, TSite_Configuration *configuration);

// The mistakes across the surveyed configurations and the devices.
void Site_Clashes(const QList<TSite_Configuration> &configurations, const TSite_Extras &extras,
                  QList<TSite_Clash> *clashes, QList<TSite_Clash> *warnings);

// Every configuration of the folder (as the Open dialog lists them) and the
// clashes among them. False with *error when the folder cannot be read.
bool Survey_Site(const QString &projects, const TSite_Extras &extras, TSite_Report *report,
                 QString *error);

// What --next asks for.
enum class TSite_Next { Instance, MSTP_Network, IP_Network };
// The `count` lowest values that no configuration with a ParGen.xml, no device
// and no reserved instance uses: device instances (0 to 4194302) or network
// numbers (1 to 65534; BACnet/IP and MS/TP networks share one number space).
QList<quint32> Site_Next_Free(const QList<TSite_Configuration> &configurations,
                              const TSite_Extras &extras, TSite_Next what, int count);

// ---- The sheet -------------------------------------------------------------

// "Name" and the 23 keys in writing order.
QStringList Site_Sheet_Header();
// The header and one row per configuration with a readable ParGen.xml: its name
// and its 23 values as the settings dialog shows them (an absent value as its
// default text), the baud rate in bit/s and the parity by name, every text cell
// through Cell_Text. Configurations without a readable ParGen.xml have no row.
QByteArray Site_Sheet(const QList<TSite_Configuration> &configurations, QChar separator = u',');

struct TSheet_Change {
    QString Key;      // the ParGen.xml key
    QString Old, New; // the value the dialog shows now, and the one the sheet gives
};

struct TSheet_Row_Result {
    enum class Outcome { Created, Updated, Unchanged, Refused };
    int Line = 0; // line of the sheet on which the row begins
    QString Name;
    Outcome Result = Outcome::Refused;
    QString Message;               // why a row was refused
    QList<TSheet_Change> Changes;  // created or updated: each value that changes
    QStringList Notes;             // what the import changed in the row's values
    ParGen_Values Values;          // created or updated: the values written
};

struct TSheet_Import_Options {
    bool Dry_Run = false; // write nothing, report what would be written
    bool Force = false;   // write even when the result has a clash
    TSite_Extras Extras;  // the reserved instances and devices the clashes count
};

struct TSheet_Import {
    QList<TSheet_Row_Result> Rows;
    // The clashes of the site as it would be after the import that name a
    // configuration the sheet creates or changes.
    QList<TSite_Clash> Clashes;
    bool Written = false; // whether any file was written
};

// Creates or updates configurations of `projects` from a sheet (comma- or
// semicolon-separated, found from its header) whose first record names "Name"
// and any of the 23 keys, in any order. Each row gives one configuration's
// values; a key without a column keeps the value the settings dialog shows for
// that configuration (its default for a new one). A cell beginning with "'" has
// it taken off; the baud rate is read in bit/s or as a list position, the parity
// by name or as a list position. A device name that the sheet changes is turned
// to lower case and cut to 15 characters as the dialog does (a note names it).
// A row is refused, and nothing is written for it, when its name is not a plain
// folder name, appears twice in the sheet, or differs only in letter case from
// an existing configuration; when a range check fails (its English message);
// when the gateway flag is not "1" or "0", the baud rate or parity is none the
// dialog offers, or the device name holds a character the device cannot store
// (outside Latin-1); or when the file cannot be written. A new configuration's
// folder is made with its empty "bin" folder, as New does.
// With a clash in the result (see TSheet_Import::Clashes) nothing at all is
// written unless options.Force; with options.Dry_Run nothing is ever written.
// False with *error, before anything is written, when the sheet cannot be
// parsed or its header is not one, or the folder does not exist.
bool Import_Site_Sheet(const QByteArray &csv, const QString &projects,
                       const TSheet_Import_Options &options, TSheet_Import *result,
                       QString *error);

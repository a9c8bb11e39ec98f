// A site of many routers: every configuration of a PROJECTS folder read as the
// device image builder reads it, the mistakes that only show across
// configurations and the MS/TP trunks behind them, and the sheet (CSV) of their
// settings.
#pragma once

#include "comm/ParGenFile.h"
#include "image/BinWarnings.h"
#include "image/USaveBincc.h"
#include "lang/ULanguage.h"
#include "history/History.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct TSite_Configuration {
    enum class Status {
        OK,           // every range check passes
        Check_Failed, // a range check fails: Failing_Entry, Message
        No_Settings,  // no ParGen.xml yet
        Unreadable,   // ParGen.xml is not well-formed: Message
        Cannot_Read   // the folder or its ParGen.xml cannot be read (permissions, I/O): Message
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
    // that were skipped (torn or damaged) on the way back to it, or why the
    // history cannot be read.
    std::optional<THistory_Last_Update> Last_Update;
    THistory_Skips History_Skipped;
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

// An IP subnet as the site declaration names it: "10.1.0.0/22".
struct TSite_Subnet {
    quint32 Network = 0; // host bits zero
    int Prefix = 32;     // 1 to 32
    quint32 Mask() const { return Prefix == 0 ? 0 : ~quint32(0) << (32 - Prefix); }
    bool Contains(quint32 address) const { return (address & Mask()) == Network; }
    bool Overlaps(const TSite_Subnet &o) const {
        const quint32 common = Mask() & o.Mask();
        return (Network & common) == (o.Network & common);
    }
    bool operator==(const TSite_Subnet &o) const {
        return Network == o.Network && Prefix == o.Prefix;
    }
    QString Text() const;
};

// A BBMD the site declaration names under its join (a line "bbmd ADDRESS[:PORT]
// [directed]"): a router of the site at that address, or another device.
struct TSite_Bbmd {
    int Line = 0;         // line of the declaration
    quint32 Address = 0;  // IPv4, host order
    quint16 Port = 47808; // the join's port unless the line names one
    // Its subnet takes directed broadcasts (IP routers forward them): the other
    // BBMDs send there straight, and its table entry carries the subnet's mask.
    bool Directed = false;
};

// IP subnets joined into one BACnet/IP network by BBMDs on one UDP port (a line
// "join SUBNET,SUBNET[,...] [port N]" of the site declaration) and the BBMDs
// the lines under it name.
struct TSite_Join {
    int Line = 0; // line of the declaration
    QList<TSite_Subnet> Subnets;
    quint16 Port = 47808;
    QList<TSite_Bbmd> Bbmds;
};

// What the site holds beside its configurations.
struct TSite_Extras {
    QList<quint32> Reserved;     // device instances in use elsewhere
    QList<TSite_Device> Devices; // the devices on the MS/TP trunks
    QList<TSite_Join> Joins;     // the site declaration's joined subnets
};

// The site declaration: a small text file in the PROJECTS folder, beside the
// configuration folders (a file, so never listed as a configuration).
inline constexpr char Site_Declaration_Name[] = "site.conf";
// A subnet list "10.1.0.0/22,10.2.0.0/24" (blanks around the items allowed):
// each an IPv4 address with no host bit set and a prefix length 1 to 32. False
// with *error naming the item that is not one.
bool Parse_Subnet_List(const QString &text, QList<TSite_Subnet> *subnets, QString *error);
// The declaration's text: "#" begins a comment, empty lines are skipped, and
// each other line is "join SUBNET,SUBNET[,...]", two or more subnets, none of
// them overlapping another of any line. False with *error naming the line.
bool Parse_Site_Declaration(const QByteArray &bytes, QList<TSite_Join> *joins, QString *error);
// The declaration of `projects`: no file is an empty one. False with *error
// (naming the file) when it cannot be read or parsed.
bool Read_Site_Declaration(const QString &projects, QList<TSite_Join> *joins, QString *error);
// The declaration with the subnets joined: a line that shares a subnet with
// them is merged into one new line at the end, the other lines (comments
// included) stay; a new file starts with the comment that explains it. False
// with *error when a subnet overlaps another without being equal to it.
bool Join_In_Declaration(const QByteArray &current, const QList<TSite_Subnet> &subnets,
                         QByteArray *updated, QString *error);
// The declaration with the subnets taken out of their lines; a line left with
// fewer than two subnets goes. False with *error when a subnet is in no line.
bool Unjoin_In_Declaration(const QByteArray &current, const QList<TSite_Subnet> &subnets,
                           QByteArray *updated, QString *error);

// One mistake across configurations (or of one configuration's addresses). The
// rules, in the order they are reported:
// "device-instance": a device instance used twice by configurations, devices and
//   the reserved list together.
// "device-name": a device name used twice by configurations and devices (object
//   names are unique across the internetwork).
// "device-name-empty": an empty or all-blank device name (BACnet requires an
//   object name).
// "mstp-network": an MS/TP network number used by two configurations.
// "ip-mstp-network": a number that is the BACnet/IP network of one configuration
//   and the MS/TP network of the same or another one.
// "ip-network": one BACnet/IP network number on different IP segments that the
//   site declaration does not join.
// "segment-network": routers on one IP segment (same subnet, mask and UDP port)
//   with different BACnet/IP network numbers; they must share one.
// "joined-network": routers on subnets the site declaration joins (same UDP
//   port) with different BACnet/IP network numbers; they must share one.
// "mask-mismatch": two subnets that overlap under different masks (one wire,
//   one wrong mask); such routers count as one segment for "ip-network".
// "ip-address": an IP address used by two configurations (whatever the port).
// "ip-address-reserved": an address in 0/8, 127/8, 224/4 or 240/4.
// "ip-address-subnet": an address that is its subnet's network or broadcast
//   address.
// "mask-zero": subnet mask 0.0.0.0.
// "gateway-subnet": a gateway in use outside the device's own subnet.
// "gateway-address": a gateway in use that is its subnet's network or
//   broadcast address.
// "port-zero": UDP port 0.
// "mstp-mac": a MAC address used twice on one MS/TP network (routers and devices).
// "max-master": a router whose Max Master lies below the highest master MAC on
//   its MS/TP network, so the masters above it never get the token.
// "devices-ip-network": devices listed on a network that is a BACnet/IP network
//   of the site.
// "devices-no-router": devices listed on an MS/TP network no configuration
//   leads to.
// Site warnings (never a reason to fail): "device-name-case": device names that
// differ only in letter case.
// Site notes: "bbmd": subnets the declaration joins each need a BBMD.
struct TSite_Clash {
    QString Rule;
    QString Value;              // the number, address, name or segment concerned;
                                // "NETWORK:MAC" for mstp-mac
    QStringList Configurations; // every configuration concerned, in name order
    QList<int> Devices;         // lines of the devices list concerned, in order
    bool Reserved = false;      // device-instance: the instance is in the reserved list
    QString Text;               // one line in English naming all of it
    bool Existing = false;      // an import's clash that the site has already
};

struct TSite_Report {
    QList<TSite_Configuration> Configurations; // in name order
    QList<TSite_Clash> Clashes;                // by rule in the order above, then by value
    QList<TSite_Clash> Warnings;               // site warnings, by rule, then by value
    QList<TSite_Clash> Notes;                  // site notes ("bbmd")
    // No failing check, no unreadable ParGen.xml or folder and no clash
    // (warnings, notes and configurations without ParGen.xml do not count).
    bool Clean() const;
    // How many configurations are in the state.
    int Count(TSite_Configuration::Status status) const;
    // The configurations' own warnings, all together.
    int Configuration_Warnings() const;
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

// The warning "device-name-cut" when the device name the values give (the
// image builder's placeholder when absent) is longer than the 15 characters
// the image keeps.
std::optional<TBin_Warning> Device_Name_Cut(const ParGen_Values &values);

// A configuration from its values, as Read_Site_Configuration makes it.
TSite_Configuration Site_Configuration_From_Values(const QString &name,
                                                   const ParGen_Values &values);

// One configuration folder `projects`/`name`: Cannot_Read when the folder or
// its ParGen.xml cannot be read; else its ParGen.xml read as the image
// builder reads it, the range checks as the settings dialog runs them on it
// (absent values showing their default texts), and the warnings for its image,
// "image-stale" included when its bin/bank.bin is not the image it builds today.
TSite_Configuration Read_Site_Configuration(const QString &projects, const QString &name);
// The configuration's last update from its history, and whether the image handed
// over then is the one its ParGen.xml builds today.
void Read_Site_History(const QString &projects, TSite_Configuration *configuration);

// The mistakes across the surveyed configurations and the devices, the site
// warnings and the site notes.
void Site_Clashes(const QList<TSite_Configuration> &configurations, const TSite_Extras &extras,
                  QList<TSite_Clash> *clashes, QList<TSite_Clash> *warnings,
                  QList<TSite_Clash> *notes = nullptr);

// Every configuration of the folder (as the Open dialog lists them) and the
// clashes among them, with the site declaration's joins. False with *error
// when the folder or the declaration cannot be read.
bool Survey_Site(const QString &projects, const TSite_Extras &extras, TSite_Report *report,
                 QString *error);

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

// ---- The sheet -------------------------------------------------------------

// "Name" and the 23 keys in writing order.
QStringList Site_Sheet_Header();
// The header and one row per configuration with a readable ParGen.xml: its name
// and its 23 values as the settings dialog shows them (an absent value as its
// default text), the baud rate in bit/s and the parity by name, every text cell
// through Cell_Text. Configurations without a readable ParGen.xml have no row.
QByteArray Site_Sheet(const QList<TSite_Configuration> &configurations, QChar separator = u',');
// Why the sheet may not be written to `target` (empty: it may): a folder, or a
// file inside a configuration folder of `projects` or the site declaration,
// never; a file that is not a plain file, or whose first record is not the
// sheet's header, only with `force`.
QString Sheet_Target_Problem(const QString &target, const QString &projects, bool force);
// The same for any file the site tools write (`what`: "the sheet", "the
// report"): `ours` tells whether an existing file is one of theirs, `notOurs`
// names what it then is not ("a sheet of site --csv ...").
QString Site_Output_Problem(const QString &target, const QString &projects, const QString &what,
                            bool force, const std::function<bool(const QByteArray &)> &ours,
                            const QString &notOurs);

struct TSheet_Change {
    QString Key;      // the ParGen.xml key
    QString Old, New; // the value the dialog shows now, and the one the sheet gives
};

struct TSheet_Row_Result {
    enum class Outcome { Created, Updated, Unchanged, Refused };
    int Line = 0; // line of the sheet on which the row begins
    QString Name;
    Outcome Result = Outcome::Refused;
    QString Message;              // why a row was refused
    QList<TSheet_Change> Changes; // created or updated: each value that changes
    QStringList Notes;            // what the import changed in the row's values
    QStringList Spreadsheet;      // changes only a spreadsheet makes (suspect)
    ParGen_Values Values;         // created or updated: the values written
};

struct TSheet_Import_Options {
    bool Dry_Run = false; // write nothing, report what would be written
    bool Force = false;   // write even when the result has a new clash
    bool Partial = false; // write the rows that pass even when others are refused
    TSite_Extras Extras;  // the reserved instances and devices the clashes count
};

struct TSheet_Import {
    QList<TSheet_Row_Result> Rows;
    QStringList Notes; // about the sheet as a whole (columns not read)
    // The clashes of the site as it would be after the import that name a
    // configuration the sheet creates or changes; Existing set on those the
    // site has already (the same rule and value among the same configurations).
    QList<TSite_Clash> Clashes;
    bool Written = false; // whether any file was written
    int Refused() const;
    int New_Clashes() const;
};

// Creates or updates configurations of `projects` from a sheet (comma- or
// semicolon-separated, found from its header) whose first record names "Name"
// and any of the 23 keys, in any order; other columns are not read (a note
// names them), rows with no text are skipped. Each row gives one
// configuration's values; a key without a column keeps the value the settings
// dialog shows for that configuration (its default for a new one). A cell
// beginning with "'" has it taken off and is taken exactly; in any other cell
// blanks at the ends are taken off (a note says so). The baud rate is read in
// bit/s or as a list position, the parity by name or as a list position. A
// device name that the sheet changes is turned to lower case and cut to 15
// characters as the dialog does (a note names it). A change only a spreadsheet
// makes (a number-like text rewritten) is flagged in the row's Spreadsheet.
// A row is refused when its name is not a plain folder name, appears twice in
// the sheet, differs only in letter case from an existing configuration or may
// be an existing configuration's name as a spreadsheet rewrote it; when a
// range check fails (its English message); when the gateway flag is not "1" or
// "0", the baud rate or parity is none the dialog offers, or the device name
// holds a character the device cannot store (outside Latin-1); or when the file
// cannot be written. A new configuration's folder is made with its empty "bin"
// folder, as New does.
// Nothing at all is written when a row is refused (unless options.Partial) or
// the result has a new clash (unless options.Force); with options.Dry_Run
// nothing is ever written.
// False with *error, before anything is written, when the sheet cannot be
// parsed or its header is not one, or the folder or its declaration cannot be
// read.
bool Import_Site_Sheet(const QByteArray &csv, const QString &projects,
                       const TSheet_Import_Options &options, TSheet_Import *result, QString *error);

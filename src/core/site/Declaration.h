// The site declaration site.conf: the IP subnets joined into one BACnet/IP
// network by BBMDs, read, parsed and edited; and its hand-over lines (the
// site's name, owner, contractor, date of acceptance and lists), read.
#pragma once

#include "base/Ipv4.h"

#include <QByteArray>
#include <QList>
#include <QString>

// An IP subnet as the site declaration names it: "10.1.0.0/22".
using TSite_Subnet = TIpv4_Subnet;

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
// "join SUBNET,SUBNET[,...] [port N]" of the site declaration), and the BBMDs
// named on the lines under it.
struct TSite_Join {
    int Line = 0; // line of the declaration
    QList<TSite_Subnet> Subnets;
    quint16 Port = 47808;
    QList<TSite_Bbmd> Bbmds;
};

// The site declaration: a small text file in the PROJECTS folder, beside the
// configuration folders (a file, so never listed as a configuration).
inline constexpr char Site_Declaration_Name[] = "site.conf";
// A subnet list "10.1.0.0/22,10.2.0.0/24" (blanks around the items allowed):
// each an IPv4 address with no host bit set and a prefix length 1 to 32. False
// with *error naming the item that is not one.
bool Parse_Subnet_List(const QString &text, QList<TSite_Subnet> *subnets, QString *error);
// The declaration's text: "#" begins a comment, empty lines are skipped, and
// each other line is "join SUBNET,SUBNET[,...] [port N]" (two or more subnets,
// none of them overlapping another of any line; port 1 to 65535, 47808 when
// not given) or, below a join, "bbmd ADDRESS[:PORT] [directed]" (a unicast
// address; the join's port when none is given). False with *error naming the line.
bool Parse_Site_Declaration(const QByteArray &bytes, QList<TSite_Join> *joins, QString *error);
// The bytes of the declaration of `projects` (empty when there is none), read
// at most Xml_Max_File_Size. False with *error (the reason, the file unnamed) when it cannot
// be read, or is a symbolic link or not a plain file: it is not followed, and
// nothing of what it points to is quoted.
bool Read_Site_Declaration_File(const QString &projects, QByteArray *bytes, QString *error);
// The declaration of `projects`: no file is an empty one. False with *error
// (naming the file) when it cannot be read or parsed.
bool Read_Site_Declaration(const QString &projects, QList<TSite_Join> *joins, QString *error);
// The declaration with the subnets joined: a join that shares a subnet with
// them is merged into one new join at the end, its "bbmd" lines moved under
// it; the other lines (comments included) stay; a new file starts with the
// comment that explains it. False with *error when a subnet overlaps another
// without being equal to it, or the joins merged are on different ports.
bool Join_In_Declaration(const QByteArray &current, const QList<TSite_Subnet> &subnets,
                         QByteArray *updated, QString *error);
// The declaration with the subnets taken out of their lines; a line left with
// fewer than two subnets goes. A "bbmd" line whose subnet leaves its join
// stays as a comment, so that nothing typed is lost. False with *error when a subnet is in no line.
bool Unjoin_In_Declaration(const QByteArray &current, const QList<TSite_Subnet> &subnets,
                           QByteArray *updated, QString *error);

// ---- The hand-over lines ---------------------------------------------------

// What the declaration says about the site as a whole. Its lines, each a
// keyword, blanks, then the text to the end of the line ("#" begins a comment):
//   name TEXT        the site's name (the report's title)
//   owner TEXT       the building's owner, who accepts the site
//   contractor TEXT  who commissioned it
//   accepted TEXT    the date of acceptance, once there is one
//   devices FILE     the devices list (as site --devices takes it; without the
//                    line, devices.csv: site/Lists.h, Read_Site_Devices)
//   reserved FILE    the reserved instances (as site --reserved takes it)
// A FILE that is not absolute is beside site.conf.
struct TSite_Handover {
    QString Name;
    QString Owner;
    QString Contractor;
    QString Accepted;
    QString Devices;  // the path as the line gives it; empty: none
    QString Reserved; // the same
};

// Whether a declaration line (comment and blanks taken off) is one of the
// hand-over lines above; the reader of the joins passes over them.
bool Is_Handover_Line(const QString &text);
// The hand-over lines of a declaration's bytes. A keyword given twice, or
// without a text, is an error naming its line.
bool Parse_Site_Handover(const QByteArray &bytes, TSite_Handover *handover, QString *error);
// The same from `projects`/site.conf: no file is a declaration without them.
// False with *error naming the file when it cannot be read or parsed.
bool Read_Site_Handover(const QString &projects, TSite_Handover *handover, QString *error);
// A FILE of the hand-over as a path to read: beside the declaration unless
// absolute.
QString Handover_Path(const QString &projects, const QString &file);

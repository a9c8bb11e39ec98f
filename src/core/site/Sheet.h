// The sheet (CSV) of a site's settings: one row per configuration, written out,
// and where a site tool may write its output.
#pragma once

#include "site/Configuration.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The columns that hold a whole address in one cell ("10.1.0.17"), each in the
// place of the four keys from First_Key on.
struct TSheet_Address_Column {
    const char *Title;
    int First_Key;
};
inline constexpr TSheet_Address_Column Sheet_Address_Columns[] = {
    {"BACnet_IP_Address", PG_IP1},
    {"BACnet_IP_Subnet_Mask", PG_SM1},
    {"BACnet_IP_Gateway", PG_GAT1},
};
// The free columns, kept in each configuration's notes.conf.
inline constexpr char Sheet_Location_Column[] = "Location";
inline constexpr char Sheet_Remarks_Column[] = "Remarks";

// "Name", "Location", "Remarks", then the keys in writing order with each
// address in one column (BACnet_IP_Address in the place of BACnet_IP_IP1 to
// BACnet_IP_IP4, and so on).
QStringList Site_Sheet_Header();
// The header sheets of earlier versions wrote: "Name" and the 23 keys, each
// address over four columns (still read).
QStringList Site_Sheet_Octet_Header();
// The header and one row per configuration with a readable ParGen.xml: its name,
// its notes, and its values as the settings dialog shows them (an absent value
// as its default text; an address as its four parts joined by "."), the baud
// rate in bit/s and the parity by name, every text cell through Cell_Text.
// Configurations without a readable ParGen.xml have no row.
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

// The sheet shows a list position by its list text (9600, NONE); any other
// text (-1 for none, or what a hand-edited file holds) as it stands.
QString Sheet_List_Text(const QString &value, const QStringList &list);
// And back: a list text (letter case aside) becomes its position.
QString Stored_List_Text(const QString &cell, const QStringList &list);

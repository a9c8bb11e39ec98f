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

// The sheet shows a list position by its list text (9600, NONE); any other
// text (-1 for none, or what a hand-edited file holds) as it stands.
QString Sheet_List_Text(const QString &value, const QStringList &list);
// And back: a list text (letter case aside) becomes its position.
QString Stored_List_Text(const QString &cell, const QStringList &list);

// The commands of rk40913-tool. A command is a row of the table in Commands.cpp
// (its name, help text, options and number of paths), its help text and its
// function here. Each function gets the parsed words and writes its results to
// io.Out and its complaints, through io, to stderr. Exit codes: 0 success, 1 a
// negative answer (a failing check, a damaged image, a difference, a clash), 2 a
// usage error or a file that cannot be read or written.
#pragma once

#include "Args.h"

#include "site/Site.h"

// The top-level help and the version line.
extern const char Tool_Help[];
extern const char Tool_Version[];

extern const char Build_Help[];
int Tool_Build(const TTool_Args &args, TTool_IO &io);
extern const char Check_Help[];
int Tool_Check(const TTool_Args &args, TTool_IO &io);
extern const char Decode_Help[];
int Tool_Decode(const TTool_Args &args, TTool_IO &io);
extern const char Diff_Help[];
int Tool_Diff(const TTool_Args &args, TTool_IO &io);
extern const char Site_Help[];
int Tool_Site(const TTool_Args &args, TTool_IO &io);
extern const char Lang_Help[];
int Tool_Lang(const TTool_Args &args, TTool_IO &io);
extern const char Identify_Help[];
int Tool_Identify(const TTool_Args &args, TTool_IO &io);
extern const char Survey_Help[];
int Tool_Survey(const TTool_Args &args, TTool_IO &io);
extern const char Verify_Help[];
int Tool_Verify(const TTool_Args &args, TTool_IO &io);
extern const char History_Help[];
int Tool_History(const TTool_Args &args, TTool_IO &io);
extern const char Restore_Help[];
int Tool_Restore(const TTool_Args &args, TTool_IO &io);
extern const char Report_Help[];
int Tool_Report(const TTool_Args &args, TTool_IO &io);

// ---- Pieces several commands print -----------------------------------------

struct TBin_Record;

// The fields of a device record by their image names, in image order: every
// field, or (settingsOnly) those a configuration sets. Addresses dotted,
// Device_Name as text, MSTP_Baud in bit/s, arrays as lists of numbers.
TJson Record_Json(const TBin_Record &record, bool settingsOnly);

// Reads the list files of --reserved and --devices into *extras, each that is
// not given from the file the site declaration of `projects` names (none when
// `projects` is empty); false after saying why (exit 2).
bool Read_Extras(const TTool_Args &args, TTool_IO &io, const QString &projects,
                 TSite_Extras *extras);
// A configuration's state for scripts: "ok", "check_failed", "no_settings",
// "unreadable", "cannot_read".
QString Status_Text(TSite_Configuration::Status status);
// The site's clashes, warnings or notes: [{"rule", "value", "configurations",
// "devices", "reserved", "text"}].
TJson Clashes_Json(const QList<TSite_Clash> &clashes);
// A configuration's last update from its history (null when none): time,
// address, sha256, finished, exit_code, timed_out, seconds, outcome,
// matches_today, and error when the tool could not be started.
TJson Last_Update_Json(const TSite_Configuration &c);
// Torn or damaged lines of the configurations' histories, and histories that
// cannot be read, as warnings on stderr.
void History_Warnings(const QString &projects, const QList<TSite_Configuration> &configurations,
                      TTool_IO &io);

// The commands of rk40913-tool. Each takes the arguments that follow its command
// word and writes its results to out and its complaints to err. Exit codes:
// 0 success, 1 a negative answer (a failing check, a damaged image), 2 a usage
// error or a file that cannot be read or written.
#pragma once

#include <QStringList>
#include <QTextStream>

// build PARGEN_XML OUT_BIN: the device image of that settings file.
int Tool_Build(const QStringList &args, QTextStream &out, QTextStream &err);
// check PARGEN_XML [--json]: the communication settings dialog's range checks,
// and warnings about settings that usually signal a mistake.
int Tool_Check(const QStringList &args, QTextStream &out, QTextStream &err);
// decode BANK_BIN [--json]: the fields of a device image and its checksum.
int Tool_Decode(const QStringList &args, QTextStream &out, QTextStream &err);
// diff A B [--json]: two settings files or images compared as the device sees them.
int Tool_Diff(const QStringList &args, QTextStream &out, QTextStream &err);
// site PROJECTS_FOLDER ...: the checks across every configuration of a site and
// its sheet (CSV), export and import.
int Tool_Site(const QStringList &args, QTextStream &out, QTextStream &err);
// lang ...: language files.
int Tool_Lang(const QStringList &args, QTextStream &out, QTextStream &err);
// history CONFIGURATION_FOLDER [--json]: a configuration's history.
int Tool_History(const QStringList &args, QTextStream &out, QTextStream &err);
// restore CONFIGURATION_FOLDER TIME: a kept settings file put back.
int Tool_Restore(const QStringList &args, QTextStream &out, QTextStream &err);

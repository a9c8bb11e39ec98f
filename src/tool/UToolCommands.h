// The commands of rk40913-tool. Each takes the arguments that follow its command
// word and writes its results to out and its complaints to err. Exit codes:
// 0 success, 1 a negative answer (a failing check, a damaged image), 2 a usage
// error or a file that cannot be read or written.
#pragma once

#include <QStringList>
#include <QTextStream>

// build PARGEN_XML OUT_BIN: the device image of that settings file.
int Tool_Build(const QStringList &args, QTextStream &out, QTextStream &err);
// check PARGEN_XML: the communication settings dialog's range checks.
int Tool_Check(const QStringList &args, QTextStream &out, QTextStream &err);
// decode BANK_BIN [--json]: the fields of a device image and its checksum.
int Tool_Decode(const QStringList &args, QTextStream &out, QTextStream &err);
// lang ...: language files.
int Tool_Lang(const QStringList &args, QTextStream &out, QTextStream &err);

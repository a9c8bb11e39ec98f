// The commands of rk40913-tool. A command is a row of the table in Commands.cpp
// (its name, help text, options and number of paths), its help text and its
// function, in a file of its own named after it (Build.cpp, Survey.cpp, ...).
// Each function gets the parsed words and writes its results to io.Out and its
// complaints, through io, to stderr; it returns one of TExit_Status (Args.h):
// 0 success, 1 a negative answer (a failing check, a damaged image, a
// difference, a clash), 2 a usage error or a file that cannot be read or
// written, 3 incomplete (identify, survey or verify could not read everything it
// asked, or verify's router did not answer within the wait).
#pragma once

#include "Args.h"

// The top-level help (its list of commands from the table) and the version line.
QString Tool_Help();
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

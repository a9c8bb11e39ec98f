// Pieces every command of rk40913-tool shares: its argument words, its one-line
// usage errors and JSON text.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

// The words of a command line: flags (--json), options that take the next word
// as their value (--csv FILE; a word beginning with "--" is never such a value)
// and the remaining paths. "--help" or "-h" anywhere asks for the command's help.
struct TTool_Args {
    bool Help = false;
    QStringList Flags;
    QMap<QString, QString> Values;
    QStringList Paths;
    QString Problem; // the first thing wrong with the words, or empty
};

TTool_Args Parse_Tool_Args(const QStringList &args, const QStringList &flags,
                           const QStringList &valueOptions = {});

// One line on stderr: what was wrong and the command's usage line (the first
// line of its help); returns the exit code 2.
int Usage_Error(QTextStream &err, const QString &problem, const char *help);

// A text as a JSON string literal, quotes included.
QString Json_String(const QString &text);

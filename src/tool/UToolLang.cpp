// Placeholder until the language-file command is built.
#include "UToolCommands.h"

int Tool_Lang(const QStringList &, QTextStream &, QTextStream &err) {
    err << "rk40913-tool: lang is not available\n";
    return 2;
}

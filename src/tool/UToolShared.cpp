/*
 * Sorts a command's words into flags, valued options and paths, and turns problems and texts into
 * single output lines. The parser prints nothing and does not stop at a mistake: it records what
 * it finds, and the caller decides what to do with Help, Problem and the paths, in that order.
 */
#include "UToolShared.h"

#include <QJsonArray>
#include <QJsonDocument>

TTool_Args Parse_Tool_Args(const QStringList &args, const QStringList &flags,
                           const QStringList &valueOptions) {
    TTool_Args parsed;
    // Keeps the earliest problem; later ones are dropped because the usage error has room for one.
    auto problem = [&parsed](const QString &text) {
        if (parsed.Problem.isEmpty()) parsed.Problem = text;
    };
    auto isHelp = [](const QString &arg) {
        return arg == QLatin1String("--help") || arg == QLatin1String("-h");
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (isHelp(arg)) {
            parsed.Help = true;
        } else if (flags.contains(arg)) {
            if (parsed.Flags.contains(arg)) problem(QStringLiteral("%1 given twice").arg(arg));
            parsed.Flags << arg;
        } else if (valueOptions.contains(arg)) {
            // An option word is never taken for the file: "--csv --json" lacks one.
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")) ||
                isHelp(args.at(i + 1))) {
                // The index stays put, so the next word is still parsed in its own right: "--csv
                // --json" reports the problem and sets the flag as well.
                problem(QStringLiteral("%1 needs a file").arg(arg));
            } else if (parsed.Values.contains(arg)) {
                problem(QStringLiteral("%1 given twice").arg(arg));
                // Steps over the repeated option's value, which would otherwise be counted as a
                // path.
                ++i;
            } else {
                parsed.Values.insert(arg, args.at(++i));
            }
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // A lone "-" does not get here; it is kept as a path.
            problem(QStringLiteral("unknown option %1").arg(arg));
        } else {
            parsed.Paths << arg;
        }
    }
    return parsed;
}

int Usage_Error(QTextStream &err, const QString &problem, const char *help) {
    const QString usage = QString::fromLatin1(help).section(QLatin1Char('\n'), 0, 0);
    err << problem << "; " << usage << '\n';
    return 2;
}

QString Json_String(const QString &text) {
    // QJsonDocument escapes only whole documents: wrap the text in an array.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Compact output has no spaces or final line break, so dropping one bracket at each end is
    // enough: ["a"] is 5 bytes, and the 3 from index 1 are "a" with its quotes.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

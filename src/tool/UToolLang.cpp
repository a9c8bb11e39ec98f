// rk40913-tool lang: shows translators the catalogue that the configurator makes
// of a language file, and every entry line of it that sets nothing.
#include "UToolCommands.h"

#include "UToolShared.h"
#include "lang/ULanguage.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Usage_Error below cuts the first line out of this text for its message, so the usage line has to
// stay first and end with its own line break.
const char Lang_Help[] =
    "usage: rk40913-tool lang FILE.lng [--json]\n"
    "\n"
    "Loads the language file over the built-in English texts exactly as the\n"
    "configurator does and prints the 119 catalogue entries, one line each: the\n"
    "number, a tab and the text as a JSON string (so blanks at its ends show).\n"
    "Every entry line (one beginning with STR) that sets nothing is reported on\n"
    "stderr as FILE:LINE: reason; other lines are comments and are not reported.\n"
    "A file without a byte-order mark is read as Windows-1252; when it is valid\n"
    "UTF-8 holding non-ASCII characters (saved as UTF-8 without the mark, so its\n"
    "accents would show garbled) a warning says so on stderr as FILE: warning: ...\n"
    "--json prints instead one object: {\"entries\": [119 texts], \"skipped\":\n"
    "[{\"line\": N, \"reason\": \"...\"}], \"warnings\": [\"...\"]}.\n"
    "Exit codes: 0 the file was read (skipped lines included); 2 usage error or a\n"
    "file that cannot be read.\n";

// Takes section 0 of the help split at line breaks, so the message stays one line: "missing
// argument; usage: rk40913-tool lang FILE.lng [--json]". The result is the exit code, which lets
// callers report and return in one statement.
int Usage_Error(QTextStream &err, const QString &problem) {
    const QString usage = QString::fromLatin1(Lang_Help).section(QLatin1Char('\n'), 0, 0);
    err << problem << "; " << usage << '\n';
    return 2;
}

// Called once loading has already failed, to find a reason by looking at the path again. The
// missing file is tested first because isFile() is false for it too; a plain file that exists but
// failed to load falls through to the last text.
QString Unreadable_Reason(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("no such file");
    if (info.isDir()) return QStringLiteral("is a folder, not a file");
    if (!info.isFile()) return QStringLiteral("is not a plain file");
    return QStringLiteral("cannot be read");
}

} // namespace

int Tool_Lang(const QStringList &args, QTextStream &out, QTextStream &err) {
    bool json = false;
    QStringList paths;
    for (const QString &arg : args) {
        // Words are handled strictly from left to right, so "--help --bogus" prints the help and
        // returns 0, while "--bogus --help" ends at the unknown option with 2.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out << Lang_Help;
            return 0;
        }
        if (arg == QLatin1String("--json"))
            json = true;
        else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
            return Usage_Error(err, QStringLiteral("unknown option %1").arg(arg));
        else
            paths << arg;
    }
    if (paths.isEmpty()) return Usage_Error(err, QStringLiteral("missing argument"));
    if (paths.size() > 1) return Usage_Error(err, QStringLiteral("too many arguments"));
    const QString &path = paths.at(0);

    // The built-in texts have to be in place before the file is laid over them: an entry the file
    // does not set then shows its English text. The merged catalogue is read from Lang_Strings
    // further down.
    Default_Language();
    QList<TLang_Skip> skipped;
    QString encodingWarning;
    if (!Load_Language_File(path, &skipped, &encodingWarning)) {
        err << path << ": " << Unreadable_Reason(path) << '\n';
        return 2;
    }

    // In this mode the skipped lines and the encoding warning go into the object and not to
    // stderr, so a script finds everything in one place.
    if (json) {
        QJsonArray entries;
        // as_const keeps the range loop from detaching, and so copying, the shared list.
        for (const QString &text : std::as_const(Lang_Strings))
            entries.append(text);
        QJsonArray skips;
        for (const TLang_Skip &skip : std::as_const(skipped))
            skips.append(QJsonObject{{QStringLiteral("line"), skip.Line},
                                     {QStringLiteral("reason"), skip.Reason}});
        QJsonArray warnings;
        // The array holds one text or none; it is present even when empty, so readers need no test
        // for the key.
        if (!encodingWarning.isEmpty()) warnings.append(encodingWarning);
        const QJsonObject report{{QStringLiteral("entries"), entries},
                                 {QStringLiteral("skipped"), skips},
                                 {QStringLiteral("warnings"), warnings}};
        // Indented output already ends in a line break, so none is added.
        out << QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented));
        return 0;
    }
    // Numbering starts at 0. Json_String escapes tabs and line breaks inside a text, so an entry
    // cannot spill into a second line or add a column.
    for (qsizetype i = 0; i < Lang_Strings.size(); ++i)
        out << i << '\t' << Json_String(Lang_Strings.at(i)) << '\n';
    if (!encodingWarning.isEmpty()) err << path << ": warning: " << encodingWarning << '\n';
    for (const TLang_Skip &skip : std::as_const(skipped))
        err << path << ':' << skip.Line << ": " << skip.Reason << '\n';
    // Skipped lines and the warning do not change the exit code; reading the file is what counts.
    return 0;
}

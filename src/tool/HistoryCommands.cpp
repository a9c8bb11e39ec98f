// rk40913-tool history and restore: a configuration's history for a person or a
// script, and a kept settings file put back.
#include "Commands.h"

#include "projects/History.h"

#include <QFileInfo>

// Shows a configuration's history and puts a kept settings file back. Both commands first make
// sure that the folder exists, then leave the reading, finding and restoring to the history
// functions and turn a failure of these into exit 2. The history is loaded as a whole before it is
// shown, so a history that cannot be read yields no partial output.
const char History_Help[] =
    "usage: rk40913-tool history CONFIGURATION_FOLDER [--json]\n"
    "\n"
    "Shows the history of one configuration (PROJECTS/<name>), oldest first, one\n"
    "line per record: its time (UTC), its event and the gist, e.g.\n"
    "  2026-12-14T16:55:02Z  settings-saved  device_instance 1001 -> 1007\n"
    "  2026-12-14T16:57:40Z  update-finished  image 3f2a1b2c... to 192.168.0.17, exit 0 after 41 "
    "s\n"
    "Events: settings-saved (the settings dialog's OK), imported (site --import),\n"
    "image-built, update-started, update-finished, restored. A save names the file\n"
    "it replaced, kept in the configuration's history folder; restore puts it back.\n"
    "A line that is torn (a write cut short by a crash) or damaged is skipped with\n"
    "a warning on stderr. A configuration without a history shows nothing.\n"
    "--json prints the records as one array of the objects as they are stored:\n"
    "time, event, program, user, host and the event's own fields.\n"
    "Exit codes: 0 shown; 2 usage error, no such folder, or a history that cannot\n"
    "be read.\n";

const char Restore_Help[] =
    "usage: rk40913-tool restore CONFIGURATION_FOLDER TIME\n"
    "\n"
    "Puts back the settings file (ParGen.xml) that a save at TIME replaced, byte for\n"
    "byte, from the configuration's history folder. TIME is the time of that save as\n"
    "history shows it (2026-12-14T16:55:02Z; when several saves fell in one second,\n"
    "2026-12-14T16:55:02Z-2 names the second), or the kept file's name. The file\n"
    "being replaced is kept in its turn, and the history records \"restored\".\n"
    "Exit codes: 0 restored; 2 usage error, no such kept file, or ParGen.xml cannot\n"
    "be written.\n";

namespace {

// The configuration folder named on the command line, or a complaint.
bool Check_Folder(const QString &folder, TTool_IO &io) {
    // On false the complaint has been made, so the callers just return Exit_Unusable without a
    // message of their own.
    if (QFileInfo(folder).isDir()) return true;
    // isDir() is false both for a missing path and for a plain file; exists() tells the two apart
    // for the message.
    io.Fail(Exit_Unusable, folder,
            QFileInfo::exists(folder) ? QStringLiteral("not a folder")
                                      : QStringLiteral("no such folder"));
    return false;
}

} // namespace

// Loads all records, warns about the skipped lines, then prints the records as JSON or as one line
// each.
int Tool_History(const TTool_Args &args, TTool_IO &io) {
    const QString &folder = args.Paths.first();
    if (!Check_Folder(folder, io)) return Exit_Unusable;

    THistory history;
    QString error;
    if (!Read_History(folder, &history, &error)) return io.Fail(Exit_Unusable, folder, error);
    const QString file = folder + u'/' + History_File_Name;
    // The warnings go out before the first record and on stderr, so that the JSON on standard
    // output stays parseable. They do not change the exit code.
    for (const THistory_Skip &skip : history.Skipped)
        io.Warn(file, QStringLiteral("line %1 skipped: %2").arg(skip.Line).arg(skip.Reason));

    if (args.Has("--json")) {
        // The records as they are stored, one array.
        TJson list = TJson::Array();
        // With no records the list stays empty and is still printed, so a script gets an array in
        // that case too.
        for (const QJsonObject &record : history.Records)
            list.Append(TJson::From(record));
        io.Out << list.Text();
        return Exit_Ok;
    }
    for (int i = 0; i < history.Records.size(); ++i) {
        const QJsonObject &record = history.Records.at(i);
        io.Out << Escaped(record.value(QStringLiteral("time")).toString()) << "  "
               << Escaped(record.value(QStringLiteral("event")).toString());
        // The gist is made from the record and those before it: record 0 gets an empty list,
        // record 3 gets records 0 to 2. The order of history.Records therefore matters.
        const QString gist = History_Gist(record, history.Records.mid(0, i));
        if (!gist.isEmpty()) io.Out << "  " << Escaped(gist);
        io.Out << '\n';
    }
    return Exit_Ok;
}

// Resolves TIME to a kept file, then restores that file; nothing is printed to standard output
// unless both worked.
int Tool_Restore(const TTool_Args &args, TTool_IO &io) {
    const QString &folder = args.Paths.at(0);
    if (!Check_Folder(folder, io)) return Exit_Unusable;

    TKept_File kept;
    QString error;
    // The || stops at the first failure: without a kept file found, no restore is attempted, and
    // error holds the reason of the step that failed.
    if (!Find_Kept_File(folder, args.Paths.at(1), &kept, &error) ||
        !Restore_Kept_File(folder, kept, &error))
        return io.Fail(Exit_Unusable, folder, error);
    // Names the file that was found, since the user may have typed a time instead of a file name.
    io.Out << "ParGen.xml put back from " << History_Folder_Name << '/' << Escaped(kept.Name)
           << '\n';
    return Exit_Ok;
}

// rk40913-tool history and restore: a configuration's history for a person or a
// script, and a kept settings file put back.
#include "UToolCommands.h"

#include "UToolShared.h"
#include "projects/History.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const char History_Help[] =
    "usage: rk40913-tool history CONFIGURATION_FOLDER [--json]\n"
    "\n"
    "Shows the history of one configuration (PROJECTS/<name>), oldest first, one\n"
    "line per record: its time (UTC), its event and the gist, e.g.\n"
    "  2026-12-14T16:55:02Z  settings-saved  device_instance 1001 -> 1007\n"
    "  2026-12-14T16:57:40Z  update-finished  image 3f2a1b2c... to 192.168.0.17, exit 0 after 41 s\n"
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

// The configuration folder named on the command line, or a complaint.
bool Check_Folder(const QString &folder, QTextStream &err) {
    if (QFileInfo(folder).isDir()) return true;
    err << folder << ": " << (QFileInfo::exists(folder) ? "not a folder" : "no such folder")
        << '\n';
    return false;
}

} // namespace

int Tool_History(const QStringList &args, QTextStream &out, QTextStream &err) {
    const QString jsonFlag = QStringLiteral("--json");
    const TTool_Args parsed = Parse_Tool_Args(args, {jsonFlag});
    if (parsed.Help) {
        out << History_Help;
        return 0;
    }
    if (!parsed.Problem.isEmpty()) return Usage_Error(err, parsed.Problem, History_Help);
    if (parsed.Paths.size() != 1)
        return Usage_Error(err,
                           parsed.Paths.isEmpty() ? QStringLiteral("missing argument")
                                                  : QStringLiteral("too many arguments"),
                           History_Help);
    const QString &folder = parsed.Paths.first();
    if (!Check_Folder(folder, err)) return 2;

    THistory history;
    QString error;
    if (!Read_History(folder, &history, &error)) {
        err << error << '\n';
        return 2;
    }
    const QString file = folder + u'/' + History_File_Name;
    for (const THistory_Skip &skip : history.Skipped)
        err << file << ": warning: line " << skip.Line << " skipped: " << skip.Reason << '\n';

    if (parsed.Flags.contains(jsonFlag)) {
        QJsonArray list;
        for (const QJsonObject &record : history.Records)
            list.append(record);
        out << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
        return 0;
    }
    for (int i = 0; i < history.Records.size(); ++i) {
        const QJsonObject &record = history.Records.at(i);
        out << record.value(QStringLiteral("time")).toString() << "  "
            << record.value(QStringLiteral("event")).toString();
        const QString gist = History_Gist(record, history.Records.mid(0, i));
        if (!gist.isEmpty()) out << "  " << gist;
        out << '\n';
    }
    return 0;
}

int Tool_Restore(const QStringList &args, QTextStream &out, QTextStream &err) {
    const TTool_Args parsed = Parse_Tool_Args(args, {});
    if (parsed.Help) {
        out << Restore_Help;
        return 0;
    }
    if (!parsed.Problem.isEmpty()) return Usage_Error(err, parsed.Problem, Restore_Help);
    if (parsed.Paths.size() != 2)
        return Usage_Error(err,
                           parsed.Paths.size() < 2 ? QStringLiteral("missing argument")
                                                   : QStringLiteral("too many arguments"),
                           Restore_Help);
    const QString &folder = parsed.Paths.at(0);
    if (!Check_Folder(folder, err)) return 2;

    TKept_File kept;
    QString error;
    if (!Find_Kept_File(folder, parsed.Paths.at(1), &kept, &error) ||
        !Restore_Kept_File(folder, kept, &error)) {
        err << folder << ": " << error << '\n';
        return 2;
    }
    out << "ParGen.xml put back from " << History_Folder_Name << '/' << kept.Name << '\n';
    return 0;
}

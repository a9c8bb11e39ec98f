// A settings file saved with its history: the file it replaces kept, the new
// one written, the change recorded.
#include "history/Saved.h"

#include "base/FileIO.h"
#include "history/Changes.h"
#include "history/File.h"
#include "history/Kept.h"
#include "history/Tidy.h"
#include "state/UComon.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

bool Save_ParGen_Recorded(const QString &parGenPath, const ParGen_Values &values,
                          const QString &event, QString *error) {
    const QString projectFolder = QFileInfo(parGenPath).path();
    // The temporary files an interrupted write left go first (this save's
    // record names the file as it finds it; Tidy_Configuration does the rest).
    for (const QString &path : Unfinished_Writes(projectFolder))
        QFile::remove(path);
    // The old file read, kept and replaced, and the record, as one step.
    const THistory_Lock lock(projectFolder);
    if (!lock.Held()) {
        if (error) *error = lock.Problem();
        return false;
    }
    // What the file holds now, before it is replaced. A link in its place is
    // refused before anything is kept: its target must not be copied into the
    // history, nor replaced.
    QByteArray oldBytes;
    QString readError;
    File_Fault fault = File_Fault::None;
    TRead_Options noLinks;
    noLinks.No_Links = true;
    const bool hadFile = Read_File_Bounded(parGenPath, ParGen_Max_File_Size, &oldBytes, &readError,
                                           noLinks, nullptr, &fault);
    if (fault == File_Fault::Link) {
        if (error) *error = Write_Error_Text(parGenPath, readError);
        return false;
    }
    const QDateTime time = History_Now();
    // A file that is there but cannot be read as settings (too large, or the
    // system refuses the read) is kept as a byte copy before it is replaced; when
    // not even that copy can be made, nothing is replaced: the file would be lost.
    // (Something else in its place, a folder, fails the write itself, which says so.)
    QString kept;
    if (fault == File_Fault::System || fault == File_Fault::Too_Large) {
        QString why;
        bool gone = false;
        kept = Keep_File_Copy(projectFolder, parGenPath, time, &why, &gone);
        if (kept.isEmpty() && !gone) {
            if (error)
                *error = Write_Error_Text(
                    parGenPath,
                    QStringLiteral("the file there (%1) could not be kept in the history first "
                                   "(%2); nothing was replaced")
                        .arg(readError, why));
            return false;
        }
    }
    ParGen_Values oldValues;
    bool oldReadable = kept.isEmpty();
    if (hadFile) {
        QString ignored;
        oldReadable = Read_ParGen_Bytes(oldBytes, &oldValues, &ignored);
        if (!oldReadable) oldValues = ParGen_Values{};
    }
    const QJsonArray changes = ParGen_Changes(oldValues, values);
    if (changes.isEmpty() && oldReadable) return Write_ParGen(parGenPath, values, error);

    if (hadFile) kept = Keep_ParGen(projectFolder, oldBytes, time);
    if (!Write_ParGen(parGenPath, values, error)) {
        if (!kept.isEmpty())
            QFile::remove(Join_Path(Join_Path(projectFolder, History_Folder_Name), kept));
        return false;
    }
    QJsonObject fields{{QStringLiteral("changes"), changes}};
    if (!kept.isEmpty())
        fields.insert(QStringLiteral("kept"), QString(History_Folder_Name + u'/' + kept));
    if (!oldReadable) fields.insert(QStringLiteral("replaced_unreadable"), true);
    Append_History_At(projectFolder, time, event, fields);
    return true;
}

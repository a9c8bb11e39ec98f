// A settings file saved with its history: the file it replaces kept, the new
// one written, the change recorded.
#include "history/Saved.h"

#include "base/FileIO.h"
#include "history/Changes.h"
#include "history/File.h"
#include "history/Kept.h"
#include "state/UComon.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

bool Save_ParGen_Recorded(const QString &parGenPath, const ParGen_Values &values,
                          const QString &event, QString *error) {
    const QString projectFolder = QFileInfo(parGenPath).path();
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
    // A file that is there but cannot be read cannot be kept: the save goes on,
    // and the user learns that the history lacks the file it replaced.
    // (Something else in its place, a folder, fails the write itself, which says so.)
    if (fault == File_Fault::System || fault == File_Fault::Too_Large)
        Notify_History_Problem(projectFolder, History_Problem::Not_Written, parGenPath, readError);
    ParGen_Values oldValues;
    bool oldReadable = true;
    if (hadFile) {
        QString ignored;
        oldReadable = Read_ParGen_Bytes(oldBytes, &oldValues, &ignored);
        if (!oldReadable) oldValues = ParGen_Values{};
    }
    const QJsonArray changes = ParGen_Changes(oldValues, values);
    if (changes.isEmpty() && oldReadable) return Write_ParGen(parGenPath, values, error);

    const QDateTime time = History_Now();
    const QString kept = hadFile ? Keep_ParGen(projectFolder, oldBytes, time) : QString();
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

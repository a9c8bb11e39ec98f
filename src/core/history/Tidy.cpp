// An interrupted run's leftovers in a configuration folder: found, then tidied
// with a note and a record of what they mean.
#include "history/Tidy.h"

#include "comm/ParGenFile.h"
#include "history/Changes.h"
#include "history/File.h"
#include "history/Kept.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// Reads and parses in one go. *read is false when either step fails; the values returned then mean
// nothing, so a caller tests *read first. The reason is dropped, since callers only ask whether
// there is something to compare.
ParGen_Values Values_Of(const QString &path, bool *read) {
    QByteArray bytes;
    ParGen_Values values;
    QString ignored;
    *read = Read_File_Bounded(path, ParGen_Max_File_Size, &bytes, &ignored) &&
            Read_ParGen_Bytes(bytes, &values, &ignored);
    return values;
}

// The settings the last settings record leaves (nullopt: none recorded, or
// the file it builds on cannot be read).
std::optional<ParGen_Values> Recorded_State(const QString &projectFolder, const QJsonObject &last) {
    const QString event = last.value(QStringLiteral("event")).toString();
    ParGen_Values state;
    bool read = true;
    // A restore puts back its file whole; a file found changed is kept whole.
    if (event == History_Event::Restored || event == History_Event::Found_Changed) {
        // The two events name their whole file under different keys: a restore under "file", a
        // found-changed under "kept". No changes are applied on top, because that file already is
        // the resulting state.
        const char *key = event == History_Event::Restored ? "file" : "kept";
        state =
            Values_Of(Join_Path(projectFolder, last.value(QLatin1String(key)).toString()), &read);
        return read ? std::optional(state) : std::nullopt;
    }
    // A save or import keeps the file it replaced, so the state it left is that older file plus
    // its changes. With neither a kept file nor "replaced_unreadable", the changes start from
    // empty values.
    if (const QString kept = last.value(QStringLiteral("kept")).toString(); !kept.isEmpty())
        state = Values_Of(Join_Path(projectFolder, kept), &read);
    else if (last.value(QStringLiteral("replaced_unreadable")).toBool())
        read = false; // what it replaced is not known value by value
    if (!read) return std::nullopt;
    const QJsonArray changes = last.value(QStringLiteral("changes")).toArray();
    // Replays the changes in their order. A string under "new" sets the value; anything else, such
    // as null, clears it. With a kept value of "1", a change whose new is "2" leaves "2", and one
    // whose new is null leaves nullopt. A key not in ParGen_Keys matches nothing and is passed
    // over.
    for (const QJsonValue &c : changes) {
        const QJsonObject change = c.toObject();
        for (int k = 0; k < ParGen_Count; ++k)
            if (change.value(QStringLiteral("key")).toString() == QLatin1String(ParGen_Keys[k].Key))
                state[k] = change.value(QStringLiteral("new")).isString()
                               ? std::optional(change.value(QStringLiteral("new")).toString())
                               : std::nullopt;
    }
    return state;
}

} // namespace

// One note for each path, then one for the settings file, so the list is empty exactly when
// Clean() is true.
QStringList THistory_Untidy::Notes() const {
    QStringList notes;
    for (const QString &path : Temporary)
        notes << QStringLiteral("%1 was left by a write that did not finish").arg(path);
    for (const QString &kept : Orphans)
        notes << QStringLiteral("%1 is named by no record: a save was cut off after it kept the "
                                "file it replaces")
                     .arg(kept);
    if (!Unrecorded.isEmpty())
        notes << QStringLiteral("ParGen.xml is not what the history last recorded (%1): a save "
                                "was cut off before its record, or the file was edited by hand")
                     .arg(Changes_Gist(Unrecorded));
    return notes;
}

// Changes nothing on disk, so it can run without the lock. Each early return hands back what was
// found so far; a folder that is empty by name or not a directory gives a clean result.
THistory_Untidy Find_Untidy(const QString &projectFolder) {
    THistory_Untidy untidy;
    if (projectFolder.isEmpty() || !QFileInfo(projectFolder).isDir()) return untidy;
    untidy.Temporary = Unfinished_Writes(projectFolder);
    QSet<QString> named;
    QJsonObject last;
    THistory_Skips skipped;
    QString error;
    const bool read = Read_History_Records(
        projectFolder,
        [&](const QJsonObject &record) {
            // Records of any event count as naming a file, under either key. That is why a
            // recovered record is enough to stop its file from being an orphan at the next look.
            for (const char *key : {"kept", "file"})
                if (const QString n = record.value(QLatin1String(key)).toString(); !n.isEmpty())
                    named.insert(n);
            const QString event = record.value(QStringLiteral("event")).toString();
            // Overwritten at each settings event, so after the read `last` is the newest one.
            // Other events say nothing about the state of ParGen.xml and leave it alone.
            if (event == History_Event::Settings_Saved || event == History_Event::Imported ||
                event == History_Event::Restored || event == History_Event::Found_Changed)
                last = record;
        },
        &skipped, &error);
    // Without the records, kept files that do have one would look like orphans, so only the
    // temporary files are reported.
    if (!read) return untidy;
    for (const TKept_File &kept : Kept_Files(projectFolder)) {
        // Records hold the name relative to the configuration folder with a forward slash, so the
        // same form is built here to compare.
        const QString name = History_Folder_Name + u'/' + kept.Name;
        if (!named.contains(name)) untidy.Orphans << name;
    }
    // Only a history that read cleanly is compared: a skipped line may be the record.
    if (last.isEmpty() || skipped.Count > 0 || skipped.Cut) return untidy;
    bool fileRead = false;
    const ParGen_Values now =
        Values_Of(Join_Path(projectFolder, QStringLiteral("ParGen.xml")), &fileRead);
    const std::optional<ParGen_Values> recorded = Recorded_State(projectFolder, last);
    // Needs both sides: a missing ParGen.xml or an unknown recorded state leaves Unrecorded empty.
    // The changes run from the recorded state to the file, so "new" is what the file holds now.
    if (fileRead && recorded) untidy.Unrecorded = ParGen_Changes(*recorded, now);
    return untidy;
}

bool Tidy_Configuration(const QString &projectFolder, QStringList *notes) {
    // A first look without the lock, so a folder with nothing to tidy returns true without waiting
    // for the lock or failing on it.
    if (Find_Untidy(projectFolder).Clean()) return true;
    const THistory_Lock lock(projectFolder);
    if (!lock.Held()) {
        if (notes) *notes << lock.Problem();
        return false;
    }
    // Looked at again under the lock: another process may have finished its save or tidied the
    // folder since the first look, and acting on the old findings could record the same thing
    // twice.
    const THistory_Untidy untidy = Find_Untidy(projectFolder);
    for (const QString &path : untidy.Temporary)
        if (QFile::remove(path) && notes)
            *notes << QStringLiteral("removed %1, left by a write that did not finish").arg(path);
    for (const QString &kept : untidy.Orphans) {
        // The record only names the file; the file itself stays where it is.
        Append_History(projectFolder, History_Event::Recovered,
                       QJsonObject{{QStringLiteral("kept"), kept}});
        if (notes)
            *notes << QStringLiteral("recorded %1, kept by a save that was cut off, as recovered")
                          .arg(kept);
    }
    if (!untidy.Unrecorded.isEmpty()) {
        // The file as found is kept too: it is a version no record held.
        const QDateTime time = History_Now();
        QByteArray bytes;
        QString why;
        // The changes go in first and "kept" is added only when the copy was made. If reading or
        // keeping fails, the record still tells the changes.
        QJsonObject fields{{QStringLiteral("changes"), untidy.Unrecorded}};
        if (Read_File_Bounded(Join_Path(projectFolder, QStringLiteral("ParGen.xml")),
                              ParGen_Max_File_Size, &bytes, &why))
            if (const QString kept = Keep_Bytes(projectFolder, bytes, time, &why); !kept.isEmpty())
                fields.insert(QStringLiteral("kept"), QString(History_Folder_Name + u'/' + kept));
        // This becomes the last settings record, so the next Find_Untidy compares ParGen.xml with
        // the file kept here.
        Append_History_At(projectFolder, time, History_Event::Found_Changed, fields);
        if (notes)
            *notes << QStringLiteral("recorded ParGen.xml as found: %1")
                          .arg(Changes_Gist(untidy.Unrecorded));
    }
    return true;
}

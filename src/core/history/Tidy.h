// What a run that ended part-way (killed, or the machine down) leaves in a
// configuration folder, found and tidied by the next one: temporary files of
// the atomic writer, kept files no record names, and a settings file that is
// not what the history last recorded.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

struct THistory_Untidy {
    QStringList Temporary; // paths of temporary files whose writer has ended
    QStringList Orphans;   // kept files ("history/ParGen-....xml") no record names
    // ParGen.xml differs from the state the last settings record leaves: the
    // changes from that state to the file (empty: it agrees, or nothing to compare).
    QJsonArray Unrecorded;
    bool Clean() const { return Temporary.isEmpty() && Orphans.isEmpty() && Unrecorded.isEmpty(); }
    // One line for each, in English: what was found and what it means.
    QStringList Notes() const;
};

// What `projectFolder` holds of an interrupted run, without changing anything
// (the history is read in full).
THistory_Untidy Find_Untidy(const QString &projectFolder);

// Tidies it, under the configuration's lock: the temporary files are removed,
// each orphan kept file gets a "recovered" record (it is a settings version that
// a save kept before it was cut off: kept, not removed), and a settings file that
// disagrees with the last record gets a "found-changed" record of its own. Each
// step said in *notes ("removed ...", "recorded ..."). The settings writers call
// it first; the windows call it when a configuration opens, the tool before it
// writes. False only when the lock cannot be had (*notes says why).
bool Tidy_Configuration(const QString &projectFolder, QStringList *notes);

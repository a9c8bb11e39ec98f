// The records of an update: image-built, update-started and update-finished (or
// update-not-started),
// written here and read back as the last update of a configuration.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

struct THistory;
struct THistory_Skips;

// image-built: the sha256 and checksum of a 2048-byte image.
void Record_Image_Built(const QString &projectFolder, const QByteArray &image);

// The device's BACnet identity, when one was learnt before the update: its
// fields as they should stand in the record (empty: none learnt).
using History_Identity = QJsonObject;

// The largest update file (MASTER/sim40913.sim) that update-started hashes.
inline constexpr qint64 Update_File_Max_Bytes = 64 * 1024 * 1024;

// update-started, from the update tool's argument list as Updater_Arguments makes
// it: the address as typed, the four option tokens, and the sha256 of the image
// file and of the update file handed over (each null when it cannot be read).
void Record_Update_Started(const QString &projectFolder, const QStringList &toolArguments,
                           const History_Identity &identity = {});
// update-finished: the tool's exit code (nullopt when it could not be read: the
// tool was killed by a signal, or the wait ended first), whether the wait ended
// first, and the seconds waited. A tool that could not be started gives
// `startError`, its system description.
void Record_Update_Finished(const QString &projectFolder, std::optional<int> exitCode,
                            bool timedOut, double seconds, const QString &startError = {});

// update-not-started, in the place of update-finished: the tool could not be
// started at all, and `reason` says why (the system's description, or that a
// Windows program needs Wine). It ends the update-started before it as
// update-finished does.
void Record_Update_Not_Started(const QString &projectFolder, const QString &reason);
// Whether an event ends the update-started before it (update-finished,
// update-not-started).
bool Ends_Update(const QString &event);

// The last update of a configuration, for the site report.
struct THistory_Last_Update {
    QString Time; // of update-started
    QString Address;
    QString Sha256;             // of the image handed over, empty when unknown
    QString Update_File_Sha256; // of the update file handed over (sim40913.sim), empty when unknown
    bool Finished = false;      // an update-finished followed it
    std::optional<int> Exit_Code;
    bool Timed_Out = false;
    double Seconds = 0;
    QString Start_Error;               // the tool could not be started
    std::optional<bool> Matches_Today; // the image its settings build today is the one handed over
    // "exit 0 after 41 s", "the wait ended after 150 s", "not finished", ...
    QString Outcome_Text() const;
};
// The latest update-started of the history and what followed it; nullopt when
// there is none. `imageToday` is the image its settings build today (empty when
// they cannot be read).
std::optional<THistory_Last_Update> Last_Update(const THistory &history,
                                                const QByteArray &imageToday);
// The same from the file, read from its end back to the last update-started
// only (the whole file only when there is none): the cost of a site survey does
// not grow with the length of the histories. *skipped counts the torn or damaged
// lines met on the way. False with the reason when the file cannot be read.
bool Read_Last_Update(const QString &projectFolder, const QByteArray &imageToday,
                      std::optional<THistory_Last_Update> *update, THistory_Skips *skipped,
                      QString *error);

// The gists of the update records: "image 3f2a1b2c... to 192.168.0.17" for an
// update-started, and what an update-finished says ("exit 0 after 41 s").
QString Update_Gist(const QJsonObject &started);
QString Update_Outcome_Gist(const QJsonObject &finished);

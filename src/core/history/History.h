// The history of one configuration: what was changed, which image went to which
// address and how the update ended, one JSON record a line in
// PROJECTS/<name>/history.jsonl, and every ParGen.xml that a save replaced, kept
// in PROJECTS/<name>/history/.
#pragma once

#include "comm/ParGenFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

inline const QString History_File_Name = QStringLiteral("history.jsonl");
inline const QString History_Folder_Name = QStringLiteral("history");
// A history this large is not added to any more (nor read beyond it): a visit
// adds a few hundred bytes, so this is decades of work on one router.
inline constexpr qint64 History_Max_Bytes = 16 * 1024 * 1024;

// The event names, as they stand in the file.
namespace History_Event {
inline const QString Settings_Saved = QStringLiteral("settings-saved");
inline const QString Imported = QStringLiteral("imported");
inline const QString Image_Built = QStringLiteral("image-built");
inline const QString Update_Started = QStringLiteral("update-started");
inline const QString Update_Finished = QStringLiteral("update-finished");
inline const QString Update_Not_Started = QStringLiteral("update-not-started");
inline const QString Restored = QStringLiteral("restored");
inline const QString Update_Verified = QStringLiteral("update-verified");
} // namespace History_Event

// ---- Who writes, and when ------------------------------------------------------

// The program's name in the records' "program" ("rk40913" unless set; the tool
// sets "rk40913-tool"); the version follows it.
void Set_History_Program(const QString &name);
QString History_Program();
// The clock of the records and of the kept files' names (UTC). Tests fix it; an
// empty function restores the system clock.
void Set_History_Clock(std::function<QDateTime()> clock);

// ---- A history that cannot be written ------------------------------------------

// Why a record was not written: the file or its folder could not be written, or
// the file has reached History_Max_Bytes.
enum class History_Problem { Not_Written, Full };
// Told at most once per run and configuration, naming the file (history.jsonl,
// or the history folder of kept files) and why; nothing the user did is held up:
// the save or the update it records has happened all the same.
using History_Problem_Handler =
    std::function<void(History_Problem problem, const QString &path, const QString &why)>;
void Set_History_Problem_Handler(History_Problem_Handler handler);
// Forgets which files were reported, so they are reported again.
void Reset_History_Reports();

// ---- Writing ---------------------------------------------------------------------

// Appends one record to `projectFolder`/history.jsonl: time, event, program, user
// and host, then `fields`. The line is written with one write() and flushed to
// disk; after a line torn by a crash it starts on a fresh line. False, with the
// problem told to the handler, when it cannot be written (a symbolic link in
// its place is refused, not appended through); false and nothing told when there
// is no such configuration folder.
bool Append_History(const QString &projectFolder, const QString &event,
                    const QJsonObject &fields = {});

// What changed between two parameter sets, over the 23 keys in writing order:
// [{"key", "old", "new"}], an absent value as null.
QJsonArray ParGen_Changes(const ParGen_Values &before, const ParGen_Values &after);

// Writes `values` as the ParGen.xml at parGenPath through Write_ParGen, and
// records it under `event` (settings-saved or imported) with its changes. The
// file it replaces is kept byte for byte first as history/ParGen-<time>.xml.
// Nothing is recorded or kept when no value changes. Only the write of
// ParGen.xml itself can fail (false with the system's description; a ParGen.xml
// that is a symbolic link is refused before anything is kept or written); a
// history that cannot be written is told to the handler and never stops the save.
bool Save_ParGen_Recorded(const QString &parGenPath, const ParGen_Values &values,
                          const QString &event, QString *error);

// image-built: the sha256 and checksum of a 2048-byte image.
void Record_Image_Built(const QString &projectFolder, const QByteArray &image);

// The device's BACnet identity, when one was learnt before the update: its
// fields as they should stand in the record (empty: none learnt).
using History_Identity = QJsonObject;

// update-started, from the update tool's argument list as Updater_Arguments makes
// it: the address as typed, the four option tokens, and the sha256 of the image
// file handed over (null when it cannot be read).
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
// Whether an event ends the update-started before it.
bool Ends_Update(const QString &event);

// update-verified: a verification of the router after an update, its fields as
// the BACnet verification makes them (bacnet/Verify.h: Verify_Record).
bool Record_Update_Verified(const QString &projectFolder, const QJsonObject &fields);

// ---- Kept settings files ----------------------------------------------------------

// history/ParGen-<time>.xml, the time in the basic ISO 8601 form
// ("ParGen-20261214T165502Z.xml"); a second file of the same second gets "-2",
// then "-3", and so on. Each name is made exclusively: saves in one second, from
// one process or several, each keep a file of their own, and a record names
// only the file its own save kept.
struct TKept_File {
    QString Name;     // the file name
    QString Time;     // the time as the records give it: "2026-12-14T16:55:02Z"
    int Sequence = 1; // 1, or the number after the time
};
// The kept files of a configuration, oldest first.
QList<TKept_File> Kept_Files(const QString &projectFolder);
// The kept file a TIME names: the records' form ("2026-12-14T16:55:02Z"), the
// basic form ("20261214T165502Z"), either with "-N" for a later one of the same
// second, or the file's name. False with *error when none or several match.
bool Find_Kept_File(const QString &projectFolder, const QString &time, TKept_File *found,
                    QString *error);
// Puts the kept file back as ParGen.xml through the atomic writer, keeping the
// file it replaces, and records `restored`. False with *error, and nothing
// changed, when the kept file is a symbolic link, cannot be read, or is not a
// settings file (not well-formed, or none of the 23 settings in it), saying
// what was found; or when ParGen.xml cannot be written (a link there is refused).
bool Restore_Kept_File(const QString &projectFolder, const TKept_File &kept, QString *error);

// ---- Reading ---------------------------------------------------------------------

struct THistory_Skip {
    int Line = 0;
    QString Reason;
};
// The lines a reading skipped (torn or damaged): all counted, the first few kept.
struct THistory_Skips {
    QList<THistory_Skip> Listed; // the first History_Listed_Skips, in file order
    int Count = 0;               // every skipped line
    bool Cut = false;            // the file is larger than History_Max_Bytes: the rest was not read
    bool From_End = false;       // lines are counted from the file's end (1: the last line)
    void Add(int line, const QString &reason);
    // What a reader tells about them: "line 3 skipped: torn line ..." for one,
    // "41223 lines skipped (torn or damaged); the first, line 3: ..." for more,
    // and the cut; nothing when the history read cleanly.
    QStringList Warnings() const;
};
inline constexpr int History_Listed_Skips = 100;

struct THistory {
    QList<QJsonObject> Records; // oldest first
    THistory_Skips Skipped;     // torn or damaged lines, each skipped
};
// Reads `projectFolder`/history.jsonl (at most History_Max_Bytes) a piece at a
// time, handing each record to `record` oldest first: the time and the memory it
// takes grow with the file, not with what a line holds. A missing file is an
// empty history. False with the reason when the file is there but cannot be
// read (a symbolic link is refused).
bool Read_History_Records(const QString &projectFolder,
                          const std::function<void(const QJsonObject &record)> &record,
                          THistory_Skips *skipped, QString *error);
// The same, every record kept.
bool Read_History(const QString &projectFolder, THistory *history, QString *error);

// One line for a person: the gist of a record ("device_instance 1001 -> 1007",
// "image 3f2a1b2c... to 192.168.0.17, exit 0 after 41 s"). For an update's end,
// `start` is the update-started it ends, which names the image and address.
QString History_Gist(const QJsonObject &record, const QJsonObject &start = {});
// The gists of a history's records handed over oldest first: each update's end
// is told with its start.
class THistory_Gists {
public:
    QString Next(const QJsonObject &record);

private:
    QJsonObject Open_Start; // the last update-started that no update-finished followed
};

// The last update of a configuration, for the site report.
struct THistory_Last_Update {
    QString Time; // of update-started
    QString Address;
    QString Sha256;        // of the image handed over, empty when unknown
    bool Finished = false; // an update-finished followed it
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

// The sha256 of some bytes, in lower-case hex.
QString Sha256_Hex(const QByteArray &bytes);

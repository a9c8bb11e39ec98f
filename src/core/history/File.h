// The history file of one configuration, PROJECTS/<name>/history.jsonl: one
// JSON record a line, appended whole, read a piece at a time within its bounds.
// Each kind of record has its writer and its reader in a file of its own.
#pragma once

#include "base/FileIO.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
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
inline const QString Trunk_Surveyed = QStringLiteral("trunk-surveyed");
// Found after a run that ended part-way (history/Tidy.h): a kept file no record
// names, and a settings file that is not what the history last recorded.
inline const QString Recovered = QStringLiteral("recovered");
inline const QString Found_Changed = QStringLiteral("found-changed");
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

// The same at `time` (the time a kept file of the same step is named by).
bool Append_History_At(const QString &projectFolder, const QDateTime &time, const QString &event,
                       const QJsonObject &fields);
// The records' clock now, to the second (UTC), and its text in the records:
// "2026-12-14T16:55:02Z".
QDateTime History_Now();
QString History_Time_Text(const QDateTime &time);
// Tells the handler of a problem with `path` of the configuration, once per run
// and configuration.
void Notify_History_Problem(const QString &projectFolder, History_Problem problem,
                            const QString &path, const QString &why);

// The configuration's history lock, an advisory flock on the configuration's
// folder itself, held while the object lives: the read of the old settings,
// their kept copy, the replace and the record are one step, so two writers (two
// imports, the window and the tool) each keep the version they replace and each
// record names its own old value. The folder is its own lock file: nothing is
// left behind, and a folder that is a symbolic link is refused (Problem() says
// so) before anything is written. The wait for another holder is bounded
// (History_Lock_Wait_Ms); Held() is false then, with Problem() naming the
// folder. A folder that is not there leaves the step unlocked: its own writes
// then fail and say so.
inline constexpr int History_Lock_Wait_Ms = 10000;
// A single configuration's writer also holds the PROJECTS folder shared, so
// that a writer of many configurations at once (an import) can hold it alone:
// THistory_Lock::Site.
class THistory_Lock {
public:
    explicit THistory_Lock(const QString &projectFolder);
    // The whole site (`projects`) held alone: no configuration's lock is granted
    // meanwhile.
    static THistory_Lock Site(const QString &projects);
    bool Held() const { return Problem_.isEmpty(); }
    const QString &Problem() const { return Problem_; }

private:
    THistory_Lock() = default;
    // Takes the flock of `folder` (shared or alone) within the bounded wait.
    bool Take(const QString &folder, bool alone, TUnique_Fd *fd);
    TUnique_Fd Site_Fd_, Fd_;
    QString Problem_;
};

// The temporary files of the atomic writer in the folder, its bin/ and history/
// whose writer has ended: what a listing shows of an interrupted run.
QStringList Unfinished_Writes(const QString &projectFolder);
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

// For the readers of a record kind: one line of the file (without its line
// break) as a record, or nullopt with the reason to skip it in *reason (empty for
// a blank line); history.jsonl opened for reading, a link refused (fd invalid
// and true when there is none); the size of a piece read at once.
std::optional<QJsonObject> History_Record_Of_Line(QByteArrayView line, bool torn, QString *reason);
// A record is one line of at most this many bytes (the largest the program
// writes is a few KiB); a longer line is skipped unread, with a note.
inline constexpr qint64 History_Max_Line_Bytes = 1024 * 1024;
// "a line of N bytes, longer than any record (1 MiB): not read".
QString Long_Line_Reason(qint64 bytes);
// A record's lists of values (changes, values, not_read) keep their first
// entry of each key, at most History_Max_List_Values; the rest are dropped and
// counted in the record's "skipped_values", which its gist tells.
inline constexpr int History_Max_List_Values = 64;
void Keep_Known_Values(QJsonObject *record);
bool Open_History_File(const QString &path, TUnique_Fd *fd, qint64 *size, QString *error);
inline constexpr qint64 History_Read_Piece = 256 * 1024;

// The sha256 of some bytes, in lower-case hex.
QString Sha256_Hex(const QByteArray &bytes);

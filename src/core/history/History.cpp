// The history of one configuration: records appended to history.jsonl, the
// settings files a save replaced, and the readers of both.
#include "history/History.h"

#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "image/USaveBincc.h"
#include "state/UComon.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Program_Name = QStringLiteral("rk40913");
// Empty means the system clock; Now() asks this function first when one is set.
std::function<QDateTime()> Clock;
History_Problem_Handler Problem_Handler;
// Absolute paths of the project folders whose problem was already told. Tell() adds to it and
// Reset_History_Reports() empties it.
QSet<QString> Reported;

// Saves of one configuration within one second, beyond which no more files are
// kept for that second.
constexpr int Kept_Max_Per_Second = 10000;

// The time as the records give it, to the second.
QString Record_Time(const QDateTime &t) {
    // Converted to UTC first because the Z in the pattern is plain text: a local time would
    // otherwise be marked as UTC.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}
// The same in the basic form, for file names.
QString Basic_Time(const QDateTime &t) {
    return t.toUTC().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
}

QDateTime Now() {
    QDateTime t = Clock ? Clock() : QDateTime::currentDateTimeUtc();
    t = t.toUTC();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

// The name of the effective user. When the lookup fails, finds no entry or needs more than the
// buffer holds, the numeric id is given, so the record still names someone.
QString User_Name() {
    const uid_t uid = ::geteuid();
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Told once per run and configuration: a full disk that stops both the record
// and the kept file is one message.
void Tell(const QString &projectFolder, History_Problem problem, const QString &path,
          const QString &why) {
    // The key is the folder and not the kind of problem, so after the first message for a folder a
    // different problem there stays quiet too, until Reset_History_Reports(). The absolute path
    // makes two spellings from different working directories count as one folder.
    const QString key = QFileInfo(projectFolder).absoluteFilePath();
    if (Reported.contains(key)) return;
    // Marked before the handler is looked at, so a problem that arises with no handler set counts
    // as told.
    Reported.insert(key);
    if (Problem_Handler) Problem_Handler(problem, path, why);
}

// One record as one line: time, event, program, user and host first, then the
// event's own fields.
QByteArray Record_Line(const QDateTime &time, const QString &event, const QJsonObject &fields) {
    QJsonObject head{{QStringLiteral("time"), Record_Time(time)},
                     {QStringLiteral("event"), event},
                     {QStringLiteral("program"), History_Program()},
                     {QStringLiteral("user"), User_Name()},
                     {QStringLiteral("host"), QSysInfo::machineHostName()}};
    // QJsonObject sorts its keys; the common fields are written first by hand so
    // that every line begins alike.
    QByteArray line = "{";
    // The order in which the common fields stand in the line. Each name here must be a key of
    // `head`, or its value would come out empty.
    const char *order[] = {"time", "event", "program", "user", "host"};
    for (const char *key : order) {
        // QJsonDocument writes arrays and objects, not bare values, so the value is wrapped in an
        // array and the brackets are cut off again: ["pc1"] gives "pc1", with quoting and escapes
        // done by the library.
        const QByteArray value = QJsonDocument(QJsonArray{head.value(QLatin1String(key))})
                                     .toJson(QJsonDocument::Compact);
        line += '"' + QByteArray(key) + "\":" + value.mid(1, value.size() - 2) + ',';
    }
    // Takes off the comma that the loop left after the last common field.
    line.chop(1);
    if (!fields.isEmpty()) {
        // The fields are written as an object and lose their braces: {"seconds":41.3} becomes
        // "seconds":41.3 and is joined to the head by a comma. With no fields that comma would
        // stand before the closing brace and spoil the line, hence the check.
        const QByteArray rest = QJsonDocument(fields).toJson(QJsonDocument::Compact);
        line += ',' + rest.mid(1, rest.size() - 2);
    }
    // The line break is part of the record: the readers take a last line without one as a write
    // that did not finish.
    line += "}\n";
    return line;
}

// Appends `line` with one write() and flushes it to disk. A file whose last line
// was torn gets a line break first, so the new record stands on a line of its own.
bool Append_Line(const QString &path, QByteArray line, History_Problem *problem, QString *why) {
    *problem = History_Problem::Not_Written;
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW: a link in the file's place (a folder unpacked from someone
    // else's archive) is refused, never appended through.
    TUnique_Fd fd(
        ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    // Sets the system's text for an error number and gives false. *problem stays at Not_Written as
    // set above; the size check below is the one place that changes it.
    auto fail = [why](int number) {
        *why = System_Error_Text(number);
        return false;
    };
    if (!fd.Valid()) {
        // With O_NOFOLLOW, open() reports a symbolic link at the end of the path as ELOOP; it gets
        // its own wording instead of the system's text about too many links.
        if (errno == ELOOP) {
            *why = Link_Reason(path);
            return false;
        }
        return fail(errno);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return fail(errno);
    // A device or a pipe has no meaningful size or last byte, and the steps below rely on both.
    if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("not a plain file");
        return false;
    }
    if (st.st_size > 0) {
        // Starts as a line break, so that a file is treated as torn just when a different byte was
        // really read.
        char last = '\n';
        // This read is why the file is opened O_RDWR though it is only appended to. A read that
        // returns 0 bytes need not set errno, so EIO is used when errno is 0.
        if (::pread(fd.Get(), &last, 1, st.st_size - 1) != 1) return fail(errno ? errno : EIO);
        if (last != '\n') line.prepend('\n');
    }
    // Checked before anything is written and with the added line break counted. The file may end
    // exactly at History_Max_Bytes, which is also where both readers stop; a record that would
    // cross the bound is refused whole.
    if (st.st_size + line.size() > History_Max_Bytes) {
        *problem = History_Problem::Full;
        *why = QStringLiteral("the file has reached %1 MiB").arg(History_Max_Bytes >> 20);
        return false;
    }
    // One write() puts the whole line in place; only a short one (the disk filling
    // up) is followed by another, which then names the fault.
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t n = ::write(fd.Get(), line.constData() + done, size_t(line.size() - done));
        // A result of 0 counts as a failure too, otherwise the loop could go round without getting
        // further.
        if (n <= 0) {
            // Saved first because ftruncate() below may overwrite errno. Cutting back to st_size
            // also removes a line break that was put before the record.
            const int number = n < 0 ? errno : EIO;
            // A part of the line would be a torn record: take it back.
            if (done > 0) (void)!::ftruncate(fd.Get(), st.st_size);
            return fail(number);
        }
        done += n;
    }
    // From here on the whole line is in the file. A failing fsync or close still returns false, as
    // the record may not have reached the disk, but the line is not taken back.
    if (::fsync(fd.Get()) != 0) return fail(errno);
    if (!fd.Close()) return fail(errno);
    if (st.st_size == 0) {
        // A new file: its name must reach the disk too.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
        TUnique_Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Done as far as possible: a folder that cannot be opened or flushed does not turn the
        // written record into a failure.
        if (dir.Valid()) ::fsync(dir.Get());
    }
    return true;
}

// Takes the time from the caller, so that a save or a restore can give its record the same second
// as the name of the file it kept. A missing folder gives false without a message; a failed append
// is also passed to Tell().
bool Append_At(const QString &projectFolder, const QDateTime &time, const QString &event,
               const QJsonObject &fields) {
    // No configuration folder (none open, or removed behind the program's back):
    // there is nothing to keep a history beside.
    if (projectFolder.isEmpty() || !QFileInfo(projectFolder).isDir()) return false;
    const QString path = Join_Path(projectFolder, History_File_Name);
    History_Problem problem;
    QString why;
    if (Append_Line(path, Record_Line(time, event, fields), &problem, &why)) return true;
    Tell(projectFolder, problem, path, why);
    return false;
}

// Keeps `bytes` as history/ParGen-<time>.xml under a name no other save has
// (made exclusively: a name taken meanwhile, by this process or another, moves
// on to the next "-N"); the file's name, or empty with the problem told when it
// cannot be kept.
QString Keep_ParGen(const QString &projectFolder, const QByteArray &bytes, const QDateTime &time) {
    const QString folder = Join_Path(projectFolder, History_Folder_Name);
    QString why;
    QString name;
    const QFileInfo info(folder);
    // Asked before exists(), which follows links: a link to nothing would otherwise look like a
    // missing folder.
    if (info.isSymLink()) {
        why = Link_Reason(folder);
    } else if (info.exists() && !info.isDir()) {
        why = System_Error_Text(ENOTDIR);
    } else if (!info.exists() && ::mkdir(QFile::encodeName(folder).constData(), 0777) != 0 &&
               errno != EEXIST) {
        why = System_Error_Text(errno);
    } else {
        // Reached when the folder was there, was just made, or appeared between the check and
        // mkdir(), which then fails with EEXIST.
        const QString base = QStringLiteral("ParGen-") + Basic_Time(time);
        // Exists means "try the next name". It is the starting value so that the loop runs at all,
        // and a write that fails for another reason changes it and ends the loop.
        File_Fault fault = File_Fault::Exists;
        for (int n = 1; n <= Kept_Max_Per_Second && fault == File_Fault::Exists; ++n) {
            // The first file of a second has no number and the next begins at 2:
            // ParGen-20261214T165502Z.xml, then ParGen-20261214T165502Z-2.xml. Kept_Files() relies
            // on this when it reads the missing number as 1.
            name = n == 1 ? base + QStringLiteral(".xml") : base + QStringLiteral("-%1.xml").arg(n);
            const QFileInfo taken(Join_Path(folder, name));
            // Skipping leaves `fault` at Exists, so the loop goes on. isSymLink() is asked as well
            // because exists() is false for a link whose target is gone, yet the name is taken.
            if (taken.exists() || taken.isSymLink()) continue; // only a race needs the retry
            if (Write_File_New(taken.filePath(), bytes, &why, &fault)) return name;
        }
        // Drops the last name tried: callers take a name that is not empty as proof that the file
        // was kept.
        name.clear();
    }
    Tell(projectFolder, History_Problem::Not_Written, folder, why);
    return name;
}

// The names Keep_ParGen() makes. Group 1 is the time in basic form, group 2 the number, empty for
// the first file of a second. The two must be changed together, or kept files are no longer found.
const QRegularExpression &Kept_Pattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^ParGen-(\\d{8}T\\d{6}Z)(?:-(\\d+))?\\.xml$"));
    return pattern;
}

// Cuts by fixed positions, so the text must already have matched Kept_Pattern(); positions 8 and
// 15 hold the T and the Z and are written anew. The result has the form of Record_Time().
QString Record_Time_Of_Basic(const QString &basic) {
    // 20261214T165502Z -> 2026-12-14T16:55:02Z
    return basic.mid(0, 4) + u'-' + basic.mid(4, 2) + u'-' + basic.mid(6, 2) + u'T' +
           basic.mid(9, 2) + u':' + basic.mid(11, 2) + u':' + basic.mid(13, 2) + u'Z';
}

// ---- The gist of a record -------------------------------------------------------

QString Short_Sha(const QJsonValue &sha) {
    // A sha256 of null, written when the image could not be read, turns into an empty text here
    // and shows as "(unknown)".
    const QString text = sha.toString();
    return text.isEmpty() ? QStringLiteral("(unknown)") : text.left(8) + QStringLiteral("...");
}

// Rounds to whole seconds for the reader: 40.6 shows as "41 s", though the record holds tenths.
QString Seconds_Text(double seconds) {
    return QStringLiteral("%1 s").arg(qRound64(seconds));
}

// Null stands for a setting the file did not hold, which differs from one that is present and
// empty.
QString Value_Text(const QJsonValue &v) {
    return v.isString() ? v.toString() : QStringLiteral("(none)");
}

// A key's value as a person reads it: list positions as their texts.
QString Shown_Value(int key, const QJsonValue &v) {
    if (!v.isString()) return QStringLiteral("(none)");
    const QString text = v.toString();
    bool ok = false;
    const int position = text.toInt(&ok);
    // The file holds a position in the list, and the person sees the entry at it. Text that is no
    // number, or a position outside the list, is shown as it stands. The parity below follows the
    // same rule.
    if (key == PG_MSTP_Baud && ok && position >= 0 && position < Baud_List.size())
        return Baud_List.at(position);
    if (key == PG_MSTP_Par && ok && position >= 0 && position < Parity_List.size())
        return Parity_List.at(position);
    // The quotes make an empty name or one with spaces at its ends visible.
    if (key == PG_Device_Name) return QStringLiteral("\"%1\"").arg(text);
    return text;
}

// First sorts the changes into arrays by key, then builds the text in a fixed order, so the order
// in the record does not matter. Keys not in ParGen_Keys are passed over, and a record without
// changes gives an empty text.
QString Changes_Gist(const QJsonArray &changes) {
    std::array<QJsonValue, ParGen_Count> oldValues, newValues;
    std::array<bool, ParGen_Count> changed{};
    int firstTime = 0;
    for (const QJsonValue &c : changes) {
        const QJsonObject change = c.toObject();
        const QString key = change.value(QStringLiteral("key")).toString();
        for (int k = 0; k < ParGen_Count; ++k)
            if (key == QLatin1String(ParGen_Keys[k].Key)) {
                changed[k] = true;
                oldValues[k] = change.value(QStringLiteral("old"));
                newValues[k] = change.value(QStringLiteral("new"));
                // Counts an explicit null, as ParGen_Changes() writes for a setting that was not
                // there. A change that lacks the "old" field altogether is undefined, not null,
                // and is not counted.
                if (oldValues[k].isNull()) ++firstTime;
            }
    }
    // When no setting had an old value, one short phrase replaces a list in which each part would
    // read "(none) -> ...".
    if (firstTime == ParGen_Count) return QStringLiteral("first settings file");
    QStringList parts;
    // Adds one part for an address stored as four keys in a row starting at `first`, or nothing
    // when none of the four changed. If just the last octet went from 5 to 17, the part reads
    // "ip_address *.*.*.5 -> *.*.*.17".
    auto address = [&](int first, const char *name) {
        bool any = false;
        for (int k = first; k < first + 4; ++k)
            any = any || changed[k];
        if (!any) return;
        // Octets that did not change are not in the record: they show as "*".
        QStringList b, a;
        for (int k = first; k < first + 4; ++k) {
            b << (changed[k] ? Value_Text(oldValues[k]) : QStringLiteral("*"));
            a << (changed[k] ? Value_Text(newValues[k]) : QStringLiteral("*"));
        }
        parts << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(name), b.join(u'.'), a.join(u'.'));
    };
    // Indexed by key like ParGen_Keys, so a key added or moved there needs the same here. A null
    // name means that the loop below gives the key no part of its own.
    const char *names[ParGen_Count] = {nullptr,           nullptr,
                                       nullptr,           nullptr,
                                       nullptr,           nullptr,
                                       nullptr,           nullptr,
                                       "gateway_in_use",  nullptr,
                                       nullptr,           nullptr,
                                       nullptr,           "port",
                                       "device_name",     "device_instance",
                                       "ip_network",      "mstp_baud",
                                       "mstp_parity",     "mstp_mac",
                                       "mstp_max_master", "mstp_max_info_frames",
                                       "mstp_network"};
    address(PG_IP1, "ip_address");
    address(PG_SM1, "subnet_mask");
    for (int k = 0; k < ParGen_Count; ++k) {
        // Placed inside the loop so that the gateway stands in key order among the other settings,
        // and ahead of the `continue`, which passes over keys without a name.
        if (k == PG_GAT1) address(PG_GAT1, "gateway");
        if (!names[k] || !changed[k]) continue;
        parts << QStringLiteral("%1 %2 -> %3")
                     .arg(QLatin1String(names[k]), Shown_Value(k, oldValues[k]),
                          Shown_Value(k, newValues[k]));
    }
    return parts.join(QStringLiteral(", "));
}

// What an update-finished or update-not-started record says, into `u`.
void Take_Finish(const QJsonObject &finished, THistory_Last_Update *u) {
    // Set for both kinds of end; without it Outcome_Text() would answer "no end recorded" and look
    // at nothing else.
    u->Finished = true;
    if (finished.value(QStringLiteral("event")).toString() == History_Event::Update_Not_Started) {
        u->Start_Error = finished.value(QStringLiteral("error")).toString();
        // Outcome_Text() recognises a tool that did not start by a Start_Error that is not empty,
        // so a record without a reason must still get a text here.
        if (u->Start_Error.isEmpty()) u->Start_Error = QStringLiteral("not started");
        return;
    }
    const QJsonValue code = finished.value(QStringLiteral("exit_code"));
    // A null exit_code leaves Exit_Code unset. Calling toInt() on it regardless would give 0 and
    // report an exit code that the tool did not return.
    if (code.isDouble()) u->Exit_Code = code.toInt();
    u->Timed_Out = finished.value(QStringLiteral("timed_out")).toBool();
    u->Seconds = finished.value(QStringLiteral("seconds")).toDouble();
    u->Start_Error = finished.value(QStringLiteral("error")).toString();
}

// Goes through THistory_Last_Update so that a gist and the report on the last update use the same
// words for the same end.
QString Outcome_Of(const QJsonObject &finished) {
    THistory_Last_Update u;
    Take_Finish(finished, &u);
    return u.Outcome_Text();
}

QString Update_Gist(const QJsonObject &started) {
    return QStringLiteral("image %1 to %2")
        .arg(Short_Sha(started.value(QStringLiteral("sha256"))),
             started.value(QStringLiteral("address")).toString());
}

} // namespace

// Counts for records written from now on, as Record_Line() asks for the name anew for each one.
void Set_History_Program(const QString &name) {
    Program_Name = name;
}

QString History_Program() {
    return Program_Name + u' ' + SW_Version;
}

// An empty function brings back the system clock.
void Set_History_Clock(std::function<QDateTime()> clock) {
    Clock = std::move(clock);
}

// The handler is called from inside the failing save or record, before that call returns. An empty
// one turns the messages off.
void Set_History_Problem_Handler(History_Problem_Handler handler) {
    Problem_Handler = std::move(handler);
}

// Lets the next problem of a folder be told again, even if it is the same as before.
void Reset_History_Reports() {
    Reported.clear();
}

// For records that stand alone and take the current time. Where a kept file shares the time,
// Append_At() is called directly.
bool Append_History(const QString &projectFolder, const QString &event, const QJsonObject &fields) {
    return Append_At(projectFolder, Now(), event, fields);
}

// One entry for each setting that differs, in key order, with null for a side that does not hold
// it. A missing setting and an empty one count as different. If device_instance goes from 1001 to
// 1007 and the rest stays, the array has that one entry.
QJsonArray ParGen_Changes(const ParGen_Values &before, const ParGen_Values &after) {
    QJsonArray changes;
    auto json = [](const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); };
    for (int k = 0; k < ParGen_Count; ++k)
        if (before[k] != after[k])
            changes.append(QJsonObject{{QStringLiteral("key"), QLatin1String(ParGen_Keys[k].Key)},
                                       {QStringLiteral("old"), json(before[k])},
                                       {QStringLiteral("new"), json(after[k])}});
    return changes;
}

// Reads the old file, compares, keeps it, writes the new one and records the change last, so a
// record is not made for a save that failed. The result speaks for ParGen.xml alone: when keeping
// or recording fails, the problem handler is told and the save still returns true.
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
        Tell(projectFolder, History_Problem::Not_Written, parGenPath, readError);
    // Stays empty when there was no file, so each setting in `values` becomes a change from null.
    ParGen_Values oldValues;
    bool oldReadable = true;
    if (hadFile) {
        QString ignored;
        oldReadable = Read_ParGen_Bytes(oldBytes, &oldValues, &ignored);
        // Emptied again so that nothing a failed parse may have left there passes for an old
        // value.
        if (!oldReadable) oldValues = ParGen_Values{};
    }
    const QJsonArray changes = ParGen_Changes(oldValues, values);
    // The same settings are still written, but nothing is kept or recorded. If the old file could
    // not be parsed, this shortcut is not taken even without changes, since its bytes are about to
    // be lost and should be kept.
    if (changes.isEmpty() && oldReadable) return Write_ParGen(parGenPath, values, error);

    // Taken once, so that the kept file's name and the record carry the same second.
    const QDateTime time = Now();
    // Must come before the write, which replaces the old content. An empty name means there was no
    // file or it could not be kept; the save goes on either way.
    const QString kept = hadFile ? Keep_ParGen(projectFolder, oldBytes, time) : QString();
    if (!Write_ParGen(parGenPath, values, error)) {
        // The old settings are still in place, so the copy just kept would stand for a replacement
        // that did not happen.
        if (!kept.isEmpty())
            QFile::remove(Join_Path(Join_Path(projectFolder, History_Folder_Name), kept));
        return false;
    }
    QJsonObject fields{{QStringLiteral("changes"), changes}};
    if (!kept.isEmpty())
        fields.insert(QStringLiteral("kept"), QString(History_Folder_Name + u'/' + kept));
    // Tells that the changes were worked out against empty settings and not against what the old
    // file said.
    if (!oldReadable) fields.insert(QStringLiteral("replaced_unreadable"), true);
    Append_At(projectFolder, time, event, fields);
    return true;
}

void Record_Image_Built(const QString &projectFolder, const QByteArray &image) {
    QJsonObject fields{{QStringLiteral("sha256"), Sha256_Hex(image)}};
    // Stored_Checksum() gets a pointer without a length, so it is called just for an image of
    // exactly the full size. Other images are recorded by their hash alone.
    if (image.size() == Bin_Image_Size)
        fields.insert(
            QStringLiteral("checksum"),
            qint64(Stored_Checksum(reinterpret_cast<const uint8_t *>(image.constData()))));
    Append_History(projectFolder, History_Event::Image_Built, fields);
}

// Picks the record's fields from the tool's arguments by position: 0 is the address, 2 to 5 the
// options, 7 the path of the image. A change in the order of the arguments must be followed here.
void Record_Update_Started(const QString &projectFolder, const QStringList &toolArguments,
                           const History_Identity &identity) {
    QByteArray image;
    // The size is tested before at(7), which requires a valid index. The image is read back from
    // the file the tool is given; if that fails, the record is still written with a null sha256.
    // value(0) and mid() below accept a list that is too short.
    const bool haveImage = toolArguments.size() > 7 &&
                           Read_File_Bounded(toolArguments.at(7), Bin_Image_Size, &image, nullptr);
    QJsonObject fields{
        {QStringLiteral("address"), toolArguments.value(0)},
        {QStringLiteral("options"), QJsonArray::fromStringList(toolArguments.mid(2, 4))},
        {QStringLiteral("sha256"), haveImage ? QJsonValue(Sha256_Hex(image)) : QJsonValue()}};
    if (!identity.isEmpty()) fields.insert(QStringLiteral("identity"), identity);
    Append_History(projectFolder, History_Event::Update_Started, fields);
}

// Without an exit code the field is written as null and not left out, and Take_Finish() reads that
// as no code.
void Record_Update_Finished(const QString &projectFolder, std::optional<int> exitCode,
                            bool timedOut, double seconds, const QString &startError) {
    // Seconds are kept to a tenth: 41.26 becomes 412.6, is rounded to 413 and stored as 41.3.
    QJsonObject fields{
        {QStringLiteral("exit_code"), exitCode ? QJsonValue(*exitCode) : QJsonValue()},
        {QStringLiteral("timed_out"), timedOut},
        {QStringLiteral("seconds"), qRound64(seconds * 10) / 10.0}};
    // Written just when there is an error, because a text in this field makes the outcome read
    // "could not be started", ahead of any exit code.
    if (!startError.isEmpty()) fields.insert(QStringLiteral("error"), startError);
    Append_History(projectFolder, History_Event::Update_Finished, fields);
}

// Also closes an update-started that stands before it, as Ends_Update() accepts this event too.
void Record_Update_Not_Started(const QString &projectFolder, const QString &reason) {
    Append_History(projectFolder, History_Event::Update_Not_Started,
                   QJsonObject{{QStringLiteral("error"), reason}});
}

// The one place that says which events close an update. The gists, Last_Update() and
// Read_Last_Update() rely on it, so a new kind of end belongs here and in Take_Finish().
bool Ends_Update(const QString &event) {
    return event == History_Event::Update_Finished || event == History_Event::Update_Not_Started;
}

// Writes the caller's fields as they are; Verified_Gist() later looks for "result", "values",
// "not_read" and others by name. Returns whether the record was written.
bool Record_Update_Verified(const QString &projectFolder, const QJsonObject &fields) {
    return Append_History(projectFolder, History_Event::Update_Verified, fields);
}

// ---- Kept settings files -------------------------------------------------------------

QList<TKept_File> Kept_Files(const QString &projectFolder) {
    QList<TKept_File> files;
    const QDir folder(Join_Path(projectFolder, History_Folder_Name));
    // A folder that does not exist lists no entries, so a configuration without kept files gives
    // an empty list and no error.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = Kept_Pattern().match(name);
        if (!m.hasMatch()) continue;
        TKept_File f;
        f.Name = name;
        f.Time = Record_Time_Of_Basic(m.captured(1));
        // The file without a number is the first of its second and counts as 1, which puts it
        // before "-2".
        f.Sequence = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
        files << f;
    }
    // Oldest first. The times have a fixed width and run from year to second, so comparing them as
    // text gives the order in time; the sequence is compared as a number, or "-10" would come
    // before "-2".
    std::sort(files.begin(), files.end(), [](const TKept_File &a, const TKept_File &b) {
        return a.Time != b.Time ? a.Time < b.Time : a.Sequence < b.Sequence;
    });
    return files;
}

bool Find_Kept_File(const QString &projectFolder, const QString &time, TKept_File *found,
                    QString *error) {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:ParGen-)?(\\d{4})-?(\\d{2})-?(\\d{2})T(\\d{2}):?(\\d{2}):?(\\d{2})Z(?:-"
                       "(\\d+))?(?:\\.xml)?$"));
    const QRegularExpressionMatch m = pattern.match(time.trimmed());
    if (!m.hasMatch()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a time such as 2026-12-14T16:55:02Z").arg(time);
        return false;
    }
    // Put together again in the form Kept_Files() gives, so that a plain text comparison is enough
    // whichever form was typed.
    const QString wanted = QStringLiteral("%1-%2-%3T%4:%5:%6Z")
                               .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4),
                                    m.captured(5), m.captured(6));
    // 0 means that no number was given and fits each file of that second, while "-1" picks the
    // first one, whose name carries no number.
    const int sequence = m.captured(7).isEmpty() ? 0 : m.captured(7).toInt();
    QList<TKept_File> matches;
    for (const TKept_File &f : Kept_Files(projectFolder))
        if (f.Time == wanted && (sequence == 0 || f.Sequence == sequence)) matches << f;
    if (matches.isEmpty()) {
        if (error) *error = QStringLiteral("no settings file was kept at %1").arg(time);
        return false;
    }
    // Without a number the choice is left to the user: the message lists the names, and nothing is
    // picked.
    if (matches.size() > 1) {
        if (error) {
            QStringList names;
            for (const TKept_File &f : matches)
                names << f.Name;
            *error = QStringLiteral("several settings files were kept at %1 (%2); add -N to name "
                                    "one, e.g. %1-2")
                         .arg(wanted, names.join(QStringLiteral(", ")));
        }
        return false;
    }
    // A caller that just wants to know whether the time fits one file may pass null for `found`.
    if (found) *found = matches.first();
    return true;
}

// Puts the kept file's own bytes back, not settings written anew, so ParGen.xml ends up identical
// to it. All checks on the kept file come before ParGen.xml is touched; the file being replaced is
// kept in turn, so that a restore can itself be undone.
bool Restore_Kept_File(const QString &projectFolder, const TKept_File &kept, QString *error) {
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    const QString keptPath = Join_Path(Join_Path(projectFolder, History_Folder_Name), kept.Name);
    TRead_Options noLinks;
    noLinks.No_Links = true;
    QByteArray bytes;
    QString why;
    File_Fault fault = File_Fault::None;
    // For a link the reason reads on from the path as one sentence, so it follows without the
    // colon that the other reasons get.
    if (!Read_File_Bounded(keptPath, ParGen_Max_File_Size, &bytes, &why, noLinks, nullptr, &fault))
        return fail((fault == File_Fault::Link ? QStringLiteral("%1 %2") : QStringLiteral("%1: %2"))
                        .arg(keptPath, why));
    // Only a settings file goes back in ParGen.xml's place.
    ParGen_Values after;
    if (!Read_ParGen_Bytes(bytes, &after, &why))
        return fail(QStringLiteral("%1 is not a settings file: %2").arg(keptPath, why));
    // Parsing can succeed on a file that names none of the known settings; putting that back would
    // leave a ParGen.xml without any.
    if (std::none_of(after.cbegin(), after.cend(), [](const auto &v) { return v.has_value(); }))
        return fail(QStringLiteral("%1 is not a settings file: it holds none of the %2 "
                                   "settings")
                        .arg(keptPath)
                        .arg(ParGen_Count));
    const QString parGenPath = Join_Path(projectFolder, QStringLiteral("ParGen.xml"));
    QByteArray current;
    const bool hadFile = Read_File_Bounded(parGenPath, ParGen_Max_File_Size, &current, &why,
                                           noLinks, nullptr, &fault);
    if (fault == File_Fault::Link)
        return fail(QStringLiteral("cannot write %1: %2").arg(parGenPath, why));
    const QDateTime time = Now();
    // Nothing is kept when ParGen.xml already holds the same bytes. The restore is recorded all
    // the same, with an empty list of changes.
    const QString keptNow =
        hadFile && current != bytes ? Keep_ParGen(projectFolder, current, time) : QString();
    if (!Write_File_Atomic(parGenPath, bytes, &why)) {
        // As in a failed save: ParGen.xml was not replaced, so the copy made for that has no
        // purpose.
        if (!keptNow.isEmpty())
            QFile::remove(Join_Path(Join_Path(projectFolder, History_Folder_Name), keptNow));
        return fail(QStringLiteral("cannot write %1: %2").arg(parGenPath, why));
    }
    QJsonObject fields{{QStringLiteral("file"), QString(History_Folder_Name + u'/' + kept.Name)}};
    if (!keptNow.isEmpty())
        fields.insert(QStringLiteral("kept"), QString(History_Folder_Name + u'/' + keptNow));
    ParGen_Values before;
    QString ignored;
    // Without a current file `before` is empty and the restored settings count as new. If the
    // current file was read but cannot be parsed, "changes" is left out, because what the settings
    // were before is not known.
    if (!hadFile || Read_ParGen_Bytes(current, &before, &ignored))
        fields.insert(QStringLiteral("changes"), ParGen_Changes(before, after));
    Append_At(projectFolder, time, History_Event::Restored, fields);
    return true;
}

// ---- Reading ----------------------------------------------------------------------

void THistory_Skips::Add(int line, const QString &reason) {
    // Counts each skip, while the list stops at History_Listed_Skips: a file full of damaged lines
    // gives a true count without a list that grows with it.
    ++Count;
    if (Listed.size() < History_Listed_Skips) Listed.append({line, reason});
}

QStringList THistory_Skips::Warnings() const {
    QStringList warnings;
    if (Count > 0) {
        // Relies on Add(), which puts the first skip in the list, so a Count above 0 comes with an
        // entry here.
        const THistory_Skip &first = Listed.first();
        const QString where = !From_End ? QStringLiteral("line %1").arg(first.Line)
                              : first.Line == 1
                                  ? QStringLiteral("the last line")
                                  : QStringLiteral("line %1 from the end").arg(first.Line);
        if (Count == 1)
            warnings << QStringLiteral("%1 skipped: %2").arg(where, first.Reason);
        else if (!From_End)
            warnings << QStringLiteral("%1 lines skipped (torn or damaged); the first, %2: %3")
                            .arg(Count)
                            .arg(where, first.Reason);
        else
            warnings << QStringLiteral("%1 lines skipped (torn or damaged) reading back from the "
                                       "end; the first of them, %2: %3")
                            .arg(Count)
                            .arg(where, first.Reason);
    }
    // Told apart from the skipped lines, as a file can be cut at the bound without holding a
    // damaged line.
    if (Cut)
        warnings << QStringLiteral("the file is larger than %1 MiB; the rest was not read")
                        .arg(History_Max_Bytes >> 20);
    return warnings;
}

namespace {

// One line of the file (without its line break): the record it holds, or
// nullopt with the reason to skip it in *reason (empty for a blank line). The
// parser sees only lines that can be records: a line of junk costs no more than
// a look at its ends.
std::optional<QJsonObject> Record_Of_Line(QByteArrayView line, bool torn, QString *reason) {
    // The caller uses one string for all its lines; a reason left from an earlier line would make
    // a blank line count as damaged.
    reason->clear();
    const QByteArrayView text = line.trimmed();
    if (text.isEmpty()) return std::nullopt;
    QJsonParseError parseError{};
    QJsonDocument doc;
    // A line without both braces is not parsed, so parseError stays at NoError and the reason
    // below becomes "not a JSON object".
    if (text.front() == '{' && text.back() == '}')
        doc = QJsonDocument::fromJson(text.toByteArray(), &parseError);
    // `torn` affects the wording alone: a last line that lacks its line break but parses as an
    // object is still taken as a record.
    if (!doc.isObject()) {
        *reason = torn ? QStringLiteral("torn line (its write did not finish)")
                  : parseError.error != QJsonParseError::NoError
                      ? QStringLiteral("damaged line (%1)").arg(parseError.errorString())
                      : QStringLiteral("damaged line (not a JSON object)");
        return std::nullopt;
    }
    QJsonObject record = doc.object();
    // These two are what a line needs at least to count as a record. The event's other fields are
    // not checked here, so those who use them must cope with missing ones.
    if (!record.value(QStringLiteral("time")).isString() ||
        !record.value(QStringLiteral("event")).isString()) {
        *reason = QStringLiteral("not a record (no time or event)");
        return std::nullopt;
    }
    return record;
}

// history.jsonl opened for reading, a link refused; fd invalid and `true` when
// there is none (an empty history), false with the reason when it cannot be read.
bool Open_History(const QString &path, TUnique_Fd *fd, qint64 *size, QString *error) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps open() from waiting for a writer when a named pipe stands in the file's
    // place; the pipe is then refused by the check for a plain file.
    fd->Reset(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    QString why;
    if (!fd->Valid()) {
        // Returns without setting *size, so callers start it at 0, and with an invalid fd, which
        // they take as a history without lines.
        if (errno == ENOENT) return true;
        why = errno == ELOOP ? Link_Reason(path) : System_Error_Text(errno);
    } else if (::fstat(fd->Get(), &st) != 0) {
        why = System_Error_Text(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = QStringLiteral("is a folder, not a file");
    } else if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("Cannot read: not a plain file");
    } else {
        *size = st.st_size;
        return true;
    }
    // Closes what was opened but refused, such as a folder, so that the caller does not get a
    // descriptor along with the error.
    fd->Reset();
    if (error) *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
}

// How much either reader asks for at once. It does not limit a line's length: a longer line is
// gathered over several pieces.
constexpr qint64 Read_Piece = 256 * 1024;

} // namespace

// Calls `each` while reading, so when a later read fails and the result is false, the records
// before it have already been handed over. Damaged lines do not fail the call; they are counted in
// the skips, which are passed out on success.
bool Read_History_Records(const QString &projectFolder,
                          const std::function<void(const QJsonObject &record)> &each,
                          THistory_Skips *skippedOut, QString *error) {
    THistory_Skips skipped;
    const QString path = Join_Path(projectFolder, History_File_Name);
    TUnique_Fd fd;
    qint64 size = 0;
    if (!Open_History(path, &fd, &size, error)) return false;
    // The file a piece at a time; a line that runs over a piece's end is carried
    // into the next one. At most History_Max_Bytes are read.
    QByteArray pending;
    qint64 total = 0;
    int lineNumber = 0;
    QString reason;
    auto take = [&](QByteArrayView line, bool torn) {
        // Blank lines are counted too, so that the number in a warning is the line's place in the
        // file.
        ++lineNumber;
        if (std::optional<QJsonObject> record = Record_Of_Line(line, torn, &reason))
            each(*record);
        else if (!reason.isEmpty())
            skipped.Add(lineNumber, reason);
    };
    QByteArray piece(Read_Piece, Qt::Uninitialized);
    while (fd.Valid() && total < History_Max_Bytes) {
        // Asks for no more than is left of the bound, so `total` can reach History_Max_Bytes but
        // not pass it.
        const ssize_t got =
            ::read(fd.Get(), piece.data(), size_t(qMin(Read_Piece, History_Max_Bytes - total)));
        // A signal interrupted the read before any byte came; it is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (error) *error = QStringLiteral("%1: %2").arg(path, System_Error_Text(errno));
            return false;
        }
        if (got == 0) break;
        total += got;
        const QByteArrayView view(piece.constData(), got);
        qsizetype start = 0;
        for (qsizetype end = view.indexOf('\n'); end >= 0; end = view.indexOf('\n', start)) {
            if (pending.isEmpty()) {
                take(view.sliced(start, end - start), false);
            } else {
                // The line began in an earlier piece. If one piece ended in {"ti and this one
                // begins with me":, the parts are joined before the line is looked at.
                pending.append(view.sliced(start, end - start));
                take(pending, false);
                pending.clear();
            }
            start = end + 1;
        }
        // What follows the last line break may be half a line. It is appended and not assigned,
        // because a line longer than a piece passes here more than once before its end is seen.
        pending.append(view.sliced(start));
    }
    // More than the bound: the line it cuts is not read as a record.
    char more = 0;
    // Reaching the bound does not tell whether the file goes on, so one more byte is tried: a file
    // of exactly History_Max_Bytes gives none and is not called cut.
    skipped.Cut = fd.Valid() && total >= History_Max_Bytes && ::read(fd.Get(), &more, 1) == 1;
    if (skipped.Cut) {
        if (!pending.trimmed().isEmpty()) ++lineNumber;
    } else if (!pending.isEmpty()) {
        take(pending, true); // a last line without its line break: its write did not finish
    }
    if (skippedOut) *skippedOut = skipped;
    return true;
}

// Collects into a result of its own and hands it over at the end, so *history stays as it was when
// reading fails.
bool Read_History(const QString &projectFolder, THistory *history, QString *error) {
    THistory result;
    if (!Read_History_Records(
            projectFolder, [&result](const QJsonObject &record) { result.Records << record; },
            &result.Skipped, error))
        return false;
    if (history) *history = std::move(result);
    return true;
}

namespace {

// "verified at 192.168.0.17: as planned after 1.2 s", the differences or what
// could not be read, and whether the address it was flashed at still answers.
QString Verified_Gist(const QJsonObject &record) {
    const QString result = record.value(QStringLiteral("result")).toString();
    QString text = QStringLiteral("verified at %1 port %2: ")
                       .arg(record.value(QStringLiteral("address")).toString())
                       .arg(record.value(QStringLiteral("port")).toInt());
    QStringList differences, unread;
    for (const QJsonValue &v : record.value(QStringLiteral("values")).toArray()) {
        const QJsonObject o = v.toObject();
        // An entry without "same" counts as the same, so just a value explicitly marked false is
        // listed as a difference.
        if (!o.value(QStringLiteral("same")).toBool(true))
            differences << QStringLiteral("%1 planned %2, device %3")
                               .arg(o.value(QStringLiteral("key")).toString(),
                                    o.value(QStringLiteral("planned")).toString(),
                                    o.value(QStringLiteral("device")).toString());
    }
    for (const QJsonValue &v : record.value(QStringLiteral("not_read")).toArray())
        unread << QStringLiteral("%1 (%2)").arg(
            v.toObject().value(QStringLiteral("key")).toString(),
            v.toObject().value(QStringLiteral("why")).toString());
    // The first two results need a field of their own in the text. Of the others the known ones
    // are put in words, and an unknown one is shown as it was recorded.
    if (result == QLatin1String("not-back"))
        text += QStringLiteral("not back within %1 s")
                    .arg(record.value(QStringLiteral("waited_seconds")).toInt());
    else if (result == QLatin1String("not-possible"))
        text +=
            QStringLiteral("not possible (%1)").arg(record.value(QStringLiteral("why")).toString());
    else
        text += result == QLatin1String("different")    ? QStringLiteral("different")
                : result == QLatin1String("incomplete") ? QStringLiteral("incomplete")
                : result == QLatin1String("as-planned") ? QStringLiteral("as planned")
                                                        : result;
    text += QStringLiteral(" after %1")
                .arg(Seconds_Text(record.value(QStringLiteral("seconds")).toDouble()));
    if (!differences.isEmpty())
        text += QStringLiteral("; ") + differences.join(QStringLiteral("; "));
    if (!unread.isEmpty())
        text += QStringLiteral("; not read: ") + unread.join(QStringLiteral(", "));
    // Absent when that question was not asked, and then nothing is said: an undefined value taken
    // as false would claim "no longer answers".
    const QJsonValue old = record.value(QStringLiteral("old_address_answers"));
    if (old.isBool())
        text += QStringLiteral("; %1 %2").arg(
            record.value(QStringLiteral("flashed_address")).toString(),
            old.toBool() ? QStringLiteral("still answers") : QStringLiteral("no longer answers"));
    return text;
}

} // namespace

// Picks the wording by the event; fields that are missing show as empty text or 0 and do not stop
// it. An event that is not known here gives an empty text.
QString History_Gist(const QJsonObject &record, const QJsonObject &start) {
    const QString event = record.value(QStringLiteral("event")).toString();
    const QString kept = record.value(QStringLiteral("kept")).toString();
    const QString keptNote =
        kept.isEmpty() ? QString() : QStringLiteral(" (replaced file kept as %1)").arg(kept);
    if (event == History_Event::Settings_Saved || event == History_Event::Imported)
        return Changes_Gist(record.value(QStringLiteral("changes")).toArray()) + keptNote;
    if (event == History_Event::Restored) {
        QString text = QStringLiteral("ParGen.xml put back from %1")
                           .arg(record.value(QStringLiteral("file")).toString());
        const QString changes = Changes_Gist(record.value(QStringLiteral("changes")).toArray());
        if (!changes.isEmpty()) text += QStringLiteral(": ") + changes;
        return text + keptNote;
    }
    if (event == History_Event::Image_Built)
        return QStringLiteral("image %1, checksum %2")
            .arg(Short_Sha(record.value(QStringLiteral("sha256"))))
            .arg(qint64(record.value(QStringLiteral("checksum")).toDouble()));
    if (event == History_Event::Update_Started) {
        QStringList options;
        for (const QJsonValue &v : record.value(QStringLiteral("options")).toArray())
            options << v.toString();
        QString text = Update_Gist(record) + QStringLiteral(", options ") + options.join(u' ');
        const QJsonObject identity = record.value(QStringLiteral("identity")).toObject();
        // The identity is shown as compact JSON, so its fields need not be known here; an update
        // recorded without one gets no device part.
        if (!identity.isEmpty())
            text += QStringLiteral(", device ") +
                    QString::fromUtf8(QJsonDocument(identity).toJson(QJsonDocument::Compact));
        return text;
    }
    if (Ends_Update(event)) {
        // The end's record does not hold the image or the address, so they come from the start
        // when the caller has one.
        if (!start.isEmpty()) return Update_Gist(start) + QStringLiteral(", ") + Outcome_Of(record);
        return Outcome_Of(record);
    }
    if (event == History_Event::Update_Verified) return Verified_Gist(record);
    return {};
}

QString THistory_Gists::Next(const QJsonObject &record) {
    const QString event = record.value(QStringLiteral("event")).toString();
    // Must come before the change of Open_Start below, or an update's end would be told without
    // its image and address.
    const QString gist = History_Gist(record, Open_Start);
    // Other events leave Open_Start alone, so records written between a start and its end do not
    // separate the two.
    if (event == History_Event::Update_Started)
        Open_Start = record;
    else if (Ends_Update(event))
        Open_Start = QJsonObject();
    return gist;
}

// The order of the questions decides: a tool that did not start has no meaningful time or exit
// code, and a wait that timed out is told as such even if a code is there.
QString THistory_Last_Update::Outcome_Text() const {
    if (!Finished) return QStringLiteral("no end recorded");
    if (!Start_Error.isEmpty())
        return QStringLiteral("the tool could not be started (%1)").arg(Start_Error);
    if (Timed_Out)
        return QStringLiteral("the wait ended after %1 with the tool still running")
            .arg(Seconds_Text(Seconds));
    if (Exit_Code)
        return QStringLiteral("exit %1 after %2").arg(*Exit_Code).arg(Seconds_Text(Seconds));
    // Neither a start error, a timeout nor a code: the record holds null for exit_code.
    return QStringLiteral("ended without an exit code after %1").arg(Seconds_Text(Seconds));
}

namespace {

// The last update from its update-started record and the first update-finished
// after it (none: not finished).
THistory_Last_Update Update_Of(const QJsonObject &start, const QJsonObject *finish,
                               const QByteArray &imageToday) {
    THistory_Last_Update u;
    u.Time = start.value(QStringLiteral("time")).toString();
    u.Address = start.value(QStringLiteral("address")).toString();
    u.Sha256 = start.value(QStringLiteral("sha256")).toString();
    if (finish) Take_Finish(*finish, &u);
    // Compared just when both sides are known. Without a recorded hash or an image today,
    // Matches_Today keeps its initial value and is not set to "different".
    if (!u.Sha256.isEmpty() && !imageToday.isEmpty())
        u.Matches_Today = u.Sha256 == Sha256_Hex(imageToday);
    return u;
}

} // namespace

// For a history already in memory. A later start replaces an earlier one, and the search for an
// end begins after the start found, so the end of an older update is not taken for this one.
std::optional<THistory_Last_Update> Last_Update(const THistory &history,
                                                const QByteArray &imageToday) {
    int start = -1;
    for (int i = 0; i < history.Records.size(); ++i)
        if (history.Records.at(i).value(QStringLiteral("event")).toString() ==
            History_Event::Update_Started)
            start = i;
    if (start < 0) return std::nullopt;
    for (int i = start + 1; i < history.Records.size(); ++i)
        if (Ends_Update(history.Records.at(i).value(QStringLiteral("event")).toString()))
            return Update_Of(history.Records.at(start), &history.Records.at(i), imageToday);
    // No end followed, so Finished stays unset and the outcome reads "no end recorded".
    return Update_Of(history.Records.at(start), nullptr, imageToday);
}

// Gives the same answer as Last_Update() but reads the file from its end and stops at the last
// update-started, so a long history costs just the part after it. No file, or no update in it,
// returns true with *update empty; false means that reading failed.
bool Read_Last_Update(const QString &projectFolder, const QByteArray &imageToday,
                      std::optional<THistory_Last_Update> *update, THistory_Skips *skippedOut,
                      QString *error) {
    THistory_Skips skipped;
    skipped.From_End = true;
    *update = std::nullopt;
    const QString path = Join_Path(projectFolder, History_File_Name);
    TUnique_Fd fd;
    qint64 size = 0;
    if (!Open_History(path, &fd, &size, error)) return false;
    // Fills `into` with exactly n bytes from position `at`, over as many reads as that takes. An
    // end of file in between means that the file became shorter since its size was taken, which is
    // reported as an error.
    auto read_at = [&](char *into, qint64 n, qint64 at) {
        for (qint64 done = 0; done < n;) {
            const ssize_t got = ::pread(fd.Get(), into + done, size_t(n - done), off_t(at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (error)
                    *error = QStringLiteral("%1: %2").arg(
                        path,
                        got < 0 ? System_Error_Text(errno) : QStringLiteral("the file shrank"));
                return false;
            }
            done += got;
        }
        return true;
    };
    // The same bytes as the reader from the front: the first History_Max_Bytes. A
    // line break that ends them is no line of its own; a last line without one
    // is torn (or, past the bound, cut and not read).
    qint64 position = qMin(size, History_Max_Bytes);
    skipped.Cut = size > History_Max_Bytes;
    bool lastTorn = false;
    if (position > 0) {
        // Looks at the last byte within the bound. If it is a line break it is left out: with 100
        // bytes, position becomes 99, and the search does not begin with an empty line that is not
        // there.
        char final = 0;
        if (!read_at(&final, 1, position - 1)) return false;
        if (final == '\n')
            --position;
        else
            lastTorn = true;
    }
    int fromEnd = 0;
    std::optional<QJsonObject> finish;
    QString reason;
    // Looks at one line, the file's last first; false once the update-started is found.
    auto look = [&](QByteArrayView line) {
        // Counts this line, the file's last one being 1, and the number goes into the skips as it
        // is. Blank lines and lines that are not parsed count too.
        const bool last = ++fromEnd == 1;
        // The bound falls within this line, so its rest was not read; it is neither parsed nor
        // called damaged, as the warning about the cut covers it.
        if (last && lastTorn && skipped.Cut) return true;
        const QByteArrayView text = line.trimmed();
        // Only a line that can be an update's record is parsed; a line that is not
        // a JSON object at all is counted as skipped.
        if (text.isEmpty() ||
            (text.front() == '{' && text.back() == '}' && !text.contains("\"update-")))
            return true;
        // Lines in braces come here just when they contain "update-, so a damaged record of
        // another kind is not noticed by this reader.
        const std::optional<QJsonObject> record = Record_Of_Line(text, last && lastTorn, &reason);
        if (!record) {
            skipped.Add(fromEnd, reason);
            return true;
        }
        const QString event = record->value(QStringLiteral("event")).toString();
        // Going backwards, an earlier end overwrites a later one. For a start followed by ends A
        // and B, B is seen first and then A, so at the start `finish` holds A, the first end after
        // it, as in Last_Update().
        if (Ends_Update(event)) finish = record;
        if (event != History_Event::Update_Started) return true;
        *update = Update_Of(*record, finish ? &*finish : nullptr, imageToday);
        return false;
    };
    // From the end back, a piece at a time; `carry` is the start of a line whose
    // beginning lies in the part not read yet.
    QByteArray carry;
    bool searching = true;
    while (searching && position > 0) {
        const qint64 n = qMin(Read_Piece, position);
        // `position` marks where the part already read begins; the pieces go back from there until
        // it reaches 0.
        position -= n;
        QByteArray buffer(qsizetype(n), Qt::Uninitialized);
        if (!read_at(buffer.data(), n, position)) return false;
        // The carry is the rest of a line that begins in this piece or before it, so it belongs
        // directly behind the piece.
        buffer += carry;
        // Takes lines from the back. What stands behind the last line break is a whole line, since
        // its end was already seen; truncating at the break then removes the line and the break
        // together, so that the next round finds the line before.
        for (qsizetype nl = buffer.lastIndexOf('\n'); nl >= 0 && searching;
             nl = buffer.lastIndexOf('\n')) {
            searching = look(QByteArrayView(buffer).sliced(nl + 1));
            buffer.truncate(nl);
        }
        // What is left has no line break in front of it, so its beginning may lie in the piece
        // before. Once the update is found it is no longer needed.
        carry = std::move(buffer);
    }
    // The file's first line has no line break before it and is still in the carry when the loop
    // ends. An empty carry is looked at too once other lines were seen, since a file can begin
    // with a blank line; an empty file is not looked at.
    if (searching && (!carry.isEmpty() || fromEnd > 0 || lastTorn)) look(carry);
    if (skippedOut) *skippedOut = skipped;
    return true;
}

// The hash as 64 lowercase hex digits. Records store this form and Update_Of() compares it as
// text, so a change of form would make old records differ from the same image. Empty bytes have a
// hash as well, which is why Update_Of() tests for an empty image first.
QString Sha256_Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

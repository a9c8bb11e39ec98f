// history.jsonl: records appended whole with one write(), and read back a piece
// at a time within History_Max_Bytes.
#include "history/File.h"

#include "base/FileIO.h"
#include "state/UComon.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Program_Name = QStringLiteral("rk40913");
std::function<QDateTime()> Clock;
History_Problem_Handler Problem_Handler;
QSet<QString> Reported;

// Saves of one configuration within one second, beyond which no more files are

QString User_Name() {
    const uid_t uid = ::geteuid();
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// One record as one line: time, event, program, user and host first, then the
// event's own fields.
QByteArray Record_Line(const QDateTime &time, const QString &event, const QJsonObject &fields) {
    QJsonObject head{{QStringLiteral("time"), History_Time_Text(time)},
                     {QStringLiteral("event"), event},
                     {QStringLiteral("program"), History_Program()},
                     {QStringLiteral("user"), User_Name()},
                     {QStringLiteral("host"), QSysInfo::machineHostName()}};
    // QJsonObject sorts its keys; the common fields are written first by hand so
    // that every line begins alike.
    QByteArray line = "{";
    const char *order[] = {"time", "event", "program", "user", "host"};
    for (const char *key : order) {
        const QByteArray value = QJsonDocument(QJsonArray{head.value(QLatin1String(key))})
                                     .toJson(QJsonDocument::Compact);
        line += '"' + QByteArray(key) + "\":" + value.mid(1, value.size() - 2) + ',';
    }
    line.chop(1);
    if (!fields.isEmpty()) {
        const QByteArray rest = QJsonDocument(fields).toJson(QJsonDocument::Compact);
        line += ',' + rest.mid(1, rest.size() - 2);
    }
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
    auto fail = [why](int number) {
        *why = System_Error_Text(number);
        return false;
    };
    if (!fd.Valid()) {
        if (errno == ELOOP) {
            *why = Link_Reason(path);
            return false;
        }
        return fail(errno);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("not a plain file");
        return false;
    }
    // A hard link shares its contents with another file, perhaps of another
    // configuration or outside the site: that file is not appended to.
    if (st.st_nlink > 1) {
        *why = QStringLiteral("has %1 hard links: another file shares its contents, so it is "
                              "not added to")
                   .arg(st.st_nlink);
        return false;
    }
    if (st.st_size > 0) {
        char last = '\n';
        if (::pread(fd.Get(), &last, 1, st.st_size - 1) != 1) return fail(errno ? errno : EIO);
        if (last != '\n') line.prepend('\n');
    }
    if (st.st_size + line.size() > History_Max_Bytes) {
        *problem = History_Problem::Full;
        *why = QStringLiteral("the file has reached %1 MiB").arg(History_Max_Bytes >> 20);
        return false;
    }
    // One write() puts the whole line in place; only a short one (the disk filling
    // up) is followed by another, which then names the fault.
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t n = ::write(fd.Get(), line.constData() + done, size_t(line.size() - done));
        if (n <= 0) {
            const int number = n < 0 ? errno : EIO;
            // A part of the line would be a torn record: take it back.
            if (done > 0) (void)!::ftruncate(fd.Get(), st.st_size);
            return fail(number);
        }
        done += n;
    }
    if (::fsync(fd.Get()) != 0) return fail(errno);
    if (!fd.Close()) return fail(errno);
    if (st.st_size == 0) {
        // A new file: its name must reach the disk too.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
        TUnique_Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Valid()) ::fsync(dir.Get());
    }
    return true;
}

} // namespace

QString History_Time_Text(const QDateTime &t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QDateTime History_Now() {
    QDateTime t = Clock ? Clock() : QDateTime::currentDateTimeUtc();
    t = t.toUTC();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

// Told once per run and configuration: a full disk that stops both the record
// and the kept file is one message.
void Notify_History_Problem(const QString &projectFolder, History_Problem problem,
                            const QString &path, const QString &why) {
    const QString key = QFileInfo(projectFolder).absoluteFilePath();
    if (Reported.contains(key)) return;
    Reported.insert(key);
    if (Problem_Handler) Problem_Handler(problem, path, why);
}

bool Append_History_At(const QString &projectFolder, const QDateTime &time, const QString &event,
                       const QJsonObject &fields) {
    // No configuration folder (none open, or removed behind the program's back):
    // there is nothing to keep a history beside.
    if (projectFolder.isEmpty() || !QFileInfo(projectFolder).isDir()) return false;
    const QString path = Join_Path(projectFolder, History_File_Name);
    History_Problem problem = History_Problem::Not_Written;
    QString why = Linked_Folder_Reason(path, 1);
    if (why.isEmpty() && Append_Line(path, Record_Line(time, event, fields), &problem, &why))
        return true;
    Notify_History_Problem(projectFolder, problem, path, why);
    return false;
}

void Set_History_Program(const QString &name) {
    Program_Name = name;
}

QString History_Program() {
    return Program_Name + u' ' + SW_Version;
}

void Set_History_Clock(std::function<QDateTime()> clock) {
    Clock = std::move(clock);
}

void Set_History_Problem_Handler(History_Problem_Handler handler) {
    Problem_Handler = std::move(handler);
}

void Reset_History_Reports() {
    Reported.clear();
}

namespace {

// The writer of a temporary file "NAME.tmp-PID-..." or "NAME.tmp-import-PID"
// has ended (no process has its id, or it is not ours to ask about).
bool Writer_Ended(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("\\.tmp-(?:import-)?(\\d+)"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) return false;
    const pid_t pid = pid_t(m.captured(1).toLongLong());
    if (pid <= 0 || pid == ::getpid()) return false; // ours: still at work
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

QStringList Unfinished_Writes(const QString &projectFolder) {
    QStringList found;
    for (const QString &sub : {QString(), QStringLiteral("bin"), History_Folder_Name}) {
        const QString folder = sub.isEmpty() ? projectFolder : Join_Path(projectFolder, sub);
        for (const QString &name :
             QDir(folder).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden))
            if (Writer_Ended(name)) found << Join_Path(folder, name);
    }
    return found;
}

bool THistory_Lock::Take(const QString &folder, bool alone, TUnique_Fd *fd) {
    fd->Reset(::open(QFile::encodeName(folder).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd->Valid()) {
        if (errno == ELOOP)
            Problem_ = Write_Error_Text(
                folder,
                QStringLiteral("the folder is a symbolic link; links are not followed here"));
        return Problem_.isEmpty();
    }
    QElapsedTimer clock;
    clock.start();
    while (::flock(fd->Get(), (alone ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            fd->Reset();
            return true;
        }
        if (clock.elapsed() >= History_Lock_Wait_Ms) {
            fd->Reset();
            Problem_ = Write_Error_Text(
                folder, QStringLiteral("another program has been changing the configurations "
                                       "here for %1 s; nothing was changed")
                            .arg(History_Lock_Wait_Ms / 1000));
            return false;
        }
        ::usleep(5000);
    }
    return true;
}

THistory_Lock::THistory_Lock(const QString &projectFolder) {
    if (projectFolder.isEmpty()) return;
    // The site first, shared, then the configuration alone: always in this order.
    const QString site = QFileInfo(QFileInfo(projectFolder).absoluteFilePath()).path();
    if (site != projectFolder && !Take(site, false, &Site_Fd_)) return;
    Take(projectFolder, true, &Fd_);
}

THistory_Lock THistory_Lock::Site(const QString &projects) {
    THistory_Lock lock;
    lock.Take(projects, true, &lock.Site_Fd_);
    return lock;
}

bool Append_History(const QString &projectFolder, const QString &event, const QJsonObject &fields) {
    return Append_History_At(projectFolder, History_Now(), event, fields);
}

void THistory_Skips::Add(int line, const QString &reason) {
    ++Count;
    if (Listed.size() < History_Listed_Skips) Listed.append({line, reason});
}

QStringList THistory_Skips::Warnings() const {
    QStringList warnings;
    if (Count > 0) {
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
    if (Cut)
        warnings << QStringLiteral("the file is larger than %1 MiB; the rest was not read")
                        .arg(History_Max_Bytes >> 20);
    return warnings;
}

// One line of the file (without its line break): the record it holds, or
// nullopt with the reason to skip it in *reason (empty for a blank line). The
// parser sees only lines that can be records: a line of junk costs no more than
// a look at its ends.
std::optional<QJsonObject> History_Record_Of_Line(QByteArrayView line, bool torn, QString *reason) {
    reason->clear();
    if (line.size() > History_Max_Line_Bytes) {
        *reason = Long_Line_Reason(line.size());
        return std::nullopt;
    }
    const QByteArrayView text = line.trimmed();
    if (text.isEmpty()) return std::nullopt;
    QJsonParseError parseError{};
    QJsonDocument doc;
    if (text.front() == '{' && text.back() == '}')
        doc = QJsonDocument::fromJson(text.toByteArray(), &parseError);
    if (!doc.isObject()) {
        *reason = torn ? QStringLiteral("torn line (its write did not finish)")
                  : parseError.error != QJsonParseError::NoError
                      ? QStringLiteral("damaged line (%1)").arg(parseError.errorString())
                      : QStringLiteral("damaged line (not a JSON object)");
        return std::nullopt;
    }
    QJsonObject record = doc.object();
    if (!record.value(QStringLiteral("time")).isString() ||
        !record.value(QStringLiteral("event")).isString()) {
        *reason = QStringLiteral("not a record (no time or event)");
        return std::nullopt;
    }
    Keep_Known_Values(&record);
    return record;
}

void Keep_Known_Values(QJsonObject *record) {
    int skipped = 0;
    for (const char *list : {"changes", "values", "not_read"}) {
        const QJsonValue value = record->value(QLatin1String(list));
        if (!value.isArray()) continue;
        const QJsonArray all = value.toArray();
        QJsonArray kept;
        QSet<QString> keys;
        for (const QJsonValue &item : all) {
            const QString key = item.toObject().value(QStringLiteral("key")).toString();
            if (kept.size() < History_Max_List_Values && !keys.contains(key)) {
                keys.insert(key);
                kept.append(item);
            } else {
                ++skipped;
            }
        }
        if (kept.size() < all.size()) record->insert(QLatin1String(list), kept);
    }
    if (skipped > 0) record->insert(QStringLiteral("skipped_values"), skipped);
}

QString Long_Line_Reason(qint64 bytes) {
    return QStringLiteral("a line of %1 bytes, longer than any record (%2 MiB): not read")
        .arg(bytes)
        .arg(History_Max_Line_Bytes >> 20);
}

// history.jsonl opened for reading, a link refused; fd invalid and `true` when
// there is none (an empty history), false with the reason when it cannot be read.
bool Open_History_File(const QString &path, TUnique_Fd *fd, qint64 *size, QString *error) {
    const QByteArray name = QFile::encodeName(path);
    fd->Reset(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    QString why;
    if (!fd->Valid()) {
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
    fd->Reset();
    if (error) *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
}

bool Read_History_Records(const QString &projectFolder,
                          const std::function<void(const QJsonObject &record)> &each,
                          THistory_Skips *skippedOut, QString *error) {
    THistory_Skips skipped;
    const QString path = Join_Path(projectFolder, History_File_Name);
    TUnique_Fd fd;
    qint64 size = 0;
    if (!Open_History_File(path, &fd, &size, error)) return false;
    // The file a piece at a time; a line that runs over a piece's end is carried
    // into the next one. At most History_Max_Bytes are read.
    // A line longer than any record is counted, not kept: `pending` never
    // holds more than History_Max_Line_Bytes and one piece.
    QByteArray pending;
    qint64 pendingLength = 0;
    qint64 total = 0;
    int lineNumber = 0;
    QString reason;
    auto take = [&](QByteArrayView line, bool torn) {
        ++lineNumber;
        if (std::optional<QJsonObject> record = History_Record_Of_Line(line, torn, &reason))
            each(*record);
        else if (!reason.isEmpty())
            skipped.Add(lineNumber, reason);
    };
    auto take_pending = [&](QByteArrayView rest, bool torn) {
        if (pendingLength + rest.size() > History_Max_Line_Bytes) {
            ++lineNumber;
            skipped.Add(lineNumber, Long_Line_Reason(pendingLength + rest.size()));
        } else {
            pending.append(rest);
            take(pending, torn);
        }
        pending.clear();
        pendingLength = 0;
    };
    auto carry = [&](QByteArrayView rest) {
        if (pendingLength + rest.size() <= History_Max_Line_Bytes) pending.append(rest);
        pendingLength += rest.size();
    };
    QByteArray piece(History_Read_Piece, Qt::Uninitialized);
    while (fd.Valid() && total < History_Max_Bytes) {
        const ssize_t got = ::read(fd.Get(), piece.data(),
                                   size_t(qMin(History_Read_Piece, History_Max_Bytes - total)));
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
            if (pendingLength == 0)
                take(view.sliced(start, end - start), false);
            else
                take_pending(view.sliced(start, end - start), false);
            start = end + 1;
        }
        carry(view.sliced(start));
    }
    // More than the bound: the line it cuts is not read as a record.
    char more = 0;
    skipped.Cut = fd.Valid() && total >= History_Max_Bytes && ::read(fd.Get(), &more, 1) == 1;
    if (skipped.Cut) {
        if (pendingLength > 0) ++lineNumber;
    } else if (pendingLength > 0) {
        take_pending({}, true); // a last line without its line break: its write did not finish
    }
    if (skippedOut) *skippedOut = skipped;
    return true;
}

bool Read_History(const QString &projectFolder, THistory *history, QString *error) {
    THistory result;
    if (!Read_History_Records(
            projectFolder, [&result](const QJsonObject &record) { result.Records << record; },
            &result.Skipped, error))
        return false;
    if (history) *history = std::move(result);
    return true;
}

QString Sha256_Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The settings files a save replaced, kept in the history folder, found by
// their time and put back.
#include "history/Kept.h"

#include "base/FileIO.h"
#include "comm/ParGenFile.h"
#include "history/Changes.h"
#include "history/File.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <functional>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Saves of one configuration within one second, beyond which no more files are
// kept for that second.
constexpr int Kept_Max_Per_Second = 10000;

// The time in the basic form, for file names.
QString Basic_Time(const QDateTime &t) {
    // The time goes to UTC first because the closing Z is only a letter in the format: a local
    // time left as it is would get a Z it does not deserve. 18:55:02 at UTC+2 gives 165502Z.
    return t.toUTC().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
}

// Capture 1 is the time in the basic form, capture 2 the number after it, empty when the name has
// none. "ParGen-20261214T165502Z-2.xml" gives "20261214T165502Z" and "2". The pattern is built
// once and shared by later calls.
const QRegularExpression &Kept_Pattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^ParGen-(\\d{8}T\\d{6}Z)(?:-(\\d+))?\\.xml$"));
    return pattern;
}

// Cuts at fixed positions without checking, so the text must already have matched Kept_Pattern.
// Positions 8 and 15, the T and the Z, are passed over and written anew.
QString Record_Time_Of_Basic(const QString &basic) {
    // 20261214T165502Z -> 2026-12-14T16:55:02Z
    return basic.mid(0, 4) + u'-' + basic.mid(4, 2) + u'-' + basic.mid(6, 2) + u'T' +
           basic.mid(9, 2) + u':' + basic.mid(11, 2) + u':' + basic.mid(13, 2) + u'Z';
}

} // namespace

namespace {

// Makes history/ParGen-<time>[-N].xml with `make` (which gives a new file its
// contents, or fails with File_Fault::Exists when the name is taken) under the
// first free name; the name, or empty with *why.
QString
Keep_As(const QString &projectFolder, const QDateTime &time,
        const std::function<bool(const QString &path, QString *why, File_Fault *fault)> &make,
        QString *why) {
    const QString folder = Join_Path(projectFolder, History_Folder_Name);
    const QFileInfo info(folder);
    // Tested before the folder is made or written to, so that no kept file goes through a link to
    // some other place.
    if (info.isSymLink()) {
        *why = Link_Reason(folder);
        return {};
    }
    if (info.exists() && !info.isDir()) {
        *why = System_Error_Text(ENOTDIR);
        return {};
    }
    // The configuration's own folder is a link: the kept file would land in
    // another folder.
    if (*why = Linked_Folder_Reason(folder, 1); !why->isEmpty()) return {};
    const QByteArray folderName = QFile::encodeName(folder);
    // `made` records that this very call created the folder, since only then may the end of the
    // function remove it again. EEXIST is let through because another process may have made the
    // folder since `info` looked.
    const bool made = !info.exists() && ::mkdir(folderName.constData(), 0777) == 0;
    if (!made && !info.exists() && errno != EEXIST) {
        *why = System_Error_Text(errno);
        return {};
    }
    const QString base = QStringLiteral("ParGen-") + Basic_Time(time);
    // Starting at Exists lets the loop begin. Afterwards it goes on only while the last failure
    // was a taken name; with another fault a new number would not help, so the loop ends with the
    // reason `make` gave.
    File_Fault fault = File_Fault::Exists;
    for (int n = 1; n <= Kept_Max_Per_Second && fault == File_Fault::Exists; ++n) {
        // The first file of a second has no number, so the second one is "-2" and there is no "-1"
        // in a file name.
        const QString name =
            n == 1 ? base + QStringLiteral(".xml") : base + QStringLiteral("-%1.xml").arg(n);
        // isSymLink is asked as well because exists() follows a link and is false for one whose
        // target is missing, though the name is taken all the same.
        const QFileInfo taken(Join_Path(folder, name));
        if (taken.exists() || taken.isSymLink()) continue; // only a race needs the retry
        if (make(taken.filePath(), why, &fault)) return name;
    }
    // A folder made for this file alone goes with it.
    if (made) ::rmdir(folderName.constData());
    // rmdir takes away only an empty folder, so a file another process has put there meanwhile
    // stays.
    return {};
}

} // namespace

QString Keep_Bytes(const QString &projectFolder, const QByteArray &bytes, const QDateTime &time,
                   QString *why) {
    return Keep_As(
        projectFolder, time,
        [&bytes](const QString &path, QString *error, File_Fault *fault) {
            // `fault` is handed on so that Keep_As can tell a name taken at the last moment from a
            // write that failed.
            return Write_File_New(path, bytes, error, fault);
        },
        why);
}

// The caller gets no reason, only the empty name, and must leave "kept" out of its record then.
QString Keep_ParGen(const QString &projectFolder, const QByteArray &bytes, const QDateTime &time) {
    QString why;
    const QString name = Keep_Bytes(projectFolder, bytes, time, &why);
    if (name.isEmpty())
        Notify_History_Problem(projectFolder, History_Problem::Not_Written,
                               Join_Path(projectFolder, History_Folder_Name), why);
    return name;
}

QString Keep_File_Copy(const QString &projectFolder, const QString &source, const QDateTime &time,
                       QString *why, bool *gone) {
    *gone = false;
    // lstat looks at the entry itself, so a link with a missing target does not count as gone.
    // Failures other than ENOENT fall through to the copy, which gives its own reason.
    struct stat st {};
    if (::lstat(QFile::encodeName(source).constData(), &st) != 0 && errno == ENOENT) {
        *gone = true;
        *why = System_Error_Text(ENOENT);
        return {};
    }
    return Keep_As(
        projectFolder, time,
        [&source](const QString &path, QString *error, File_Fault *fault) {
            return Copy_File_New(source, path, error, fault);
        },
        why);
}

QList<TKept_File> Kept_Files(const QString &projectFolder) {
    QList<TKept_File> files;
    const QDir folder(Join_Path(projectFolder, History_Folder_Name));
    // A folder that does not exist gives an empty list, hence no kept files. Links to files are
    // listed too, so whoever reads one must refuse links itself, as Restore_Kept_File does.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = Kept_Pattern().match(name);
        if (!m.hasMatch()) continue;
        TKept_File f;
        f.Name = name;
        f.Time = Record_Time_Of_Basic(m.captured(1));
        f.Sequence = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
        files << f;
    }
    // The times have a fixed width and are all UTC, so comparing them as text puts them in order
    // of time. The sequence is compared as a number: by name "-10" would come before "-2".
    std::sort(files.begin(), files.end(), [](const TKept_File &a, const TKept_File &b) {
        return a.Time != b.Time ? a.Time < b.Time : a.Sequence < b.Sequence;
    });
    return files;
}

bool Find_Kept_File(const QString &projectFolder, const QString &time, TKept_File *found,
                    QString *error) {
    // Each separator, the "ParGen-" and the ".xml" are optional on their own, so one pattern takes
    // the records' form, the basic form and the file name.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:ParGen-)?(\\d{4})-?(\\d{2})-?(\\d{2})T(\\d{2}):?(\\d{2}):?(\\d{2})Z(?:-"
                       "(\\d+))?(?:\\.xml)?$"));
    const QRegularExpressionMatch m = pattern.match(time.trimmed());
    if (!m.hasMatch()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a time such as 2026-12-14T16:55:02Z").arg(time);
        return false;
    }
    // Whatever form was typed, it is rebuilt in the form of TKept_File::Time so that plain
    // equality finds the file.
    const QString wanted = QStringLiteral("%1-%2-%3T%4:%5:%6Z")
                               .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4),
                                    m.captured(5), m.captured(6));
    // 0 stands for no number given and matches every file of that second. With two files kept
    // then, the time alone is refused as ambiguous, "-2" picks the second, and "-1" the first,
    // although its name carries no number.
    const int sequence = m.captured(7).isEmpty() ? 0 : m.captured(7).toInt();
    QList<TKept_File> matches;
    for (const TKept_File &f : Kept_Files(projectFolder))
        if (f.Time == wanted && (sequence == 0 || f.Sequence == sequence)) matches << f;
    if (matches.isEmpty()) {
        if (error) *error = QStringLiteral("no settings file was kept at %1").arg(time);
        return false;
    }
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
    if (found) *found = matches.first();
    return true;
}

bool Restore_Kept_File(const QString &projectFolder, const TKept_File &kept, QString *error) {
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    // The temporary files an interrupted write left go first.
    for (const QString &path : Unfinished_Writes(projectFolder))
        QFile::remove(path);
    // The current file kept and replaced, and the record, as one step.
    const THistory_Lock lock(projectFolder);
    // The lock is held until the function returns, so another save that takes it cannot come
    // between reading the current file and recording the change.
    if (!lock.Held()) return fail(lock.Problem());
    const QString keptPath = Join_Path(Join_Path(projectFolder, History_Folder_Name), kept.Name);
    TRead_Options noLinks;
    noLinks.No_Links = true;
    QByteArray bytes;
    QString why;
    File_Fault fault = File_Fault::None;
    if (!Read_File_Bounded(keptPath, ParGen_Max_File_Size, &bytes, &why, noLinks, nullptr, &fault))
        return fail((fault == File_Fault::Link ? QStringLiteral("%1 %2") : QStringLiteral("%1: %2"))
                        .arg(keptPath, why));
    // Only a settings file goes back in ParGen.xml's place.
    ParGen_Values after;
    if (!Read_ParGen_Bytes(bytes, &after, &why))
        return fail(QStringLiteral("%1 is not a settings file: %2").arg(keptPath, why));
    // A well-formed file can parse and still hold no setting; putting it back would leave a
    // ParGen.xml without any.
    if (std::none_of(after.cbegin(), after.cend(), [](const auto &v) { return v.has_value(); }))
        return fail(QStringLiteral("%1 is not a settings file: it holds none of the %2 "
                                   "settings")
                        .arg(keptPath)
                        .arg(ParGen_Count));
    const QString parGenPath = Join_Path(projectFolder, QStringLiteral("ParGen.xml"));
    if (const QString linked = Linked_Folder_Reason(keptPath, 2); !linked.isEmpty())
        return fail(QStringLiteral("cannot write %1: %2").arg(parGenPath, linked));
    QByteArray current;
    const bool hadFile = Read_File_Bounded(parGenPath, ParGen_Max_File_Size, &current, &why,
                                           noLinks, nullptr, &fault);
    if (fault == File_Fault::Link)
        return fail(QStringLiteral("cannot write %1: %2").arg(parGenPath, why));
    // One time serves both the name of the file kept now and the record, so the two agree.
    const QDateTime time = History_Now();
    // When the current file already has the same bytes, no copy is kept; the restore is still
    // written and recorded.
    const QString keptNow =
        hadFile && current != bytes ? Keep_ParGen(projectFolder, current, time) : QString();
    if (!Write_File_Atomic(parGenPath, bytes, &why)) {
        // The replacement did not happen, so the copy just made of the current file is taken out
        // of the history again.
        if (!keptNow.isEmpty())
            QFile::remove(Join_Path(Join_Path(projectFolder, History_Folder_Name), keptNow));
        return fail(QStringLiteral("cannot write %1: %2").arg(parGenPath, why));
    }
    QJsonObject fields{{QStringLiteral("file"), QString(History_Folder_Name + u'/' + kept.Name)}};
    if (!keptNow.isEmpty())
        fields.insert(QStringLiteral("kept"), QString(History_Folder_Name + u'/' + keptNow));
    ParGen_Values before;
    QString ignored;
    // Without a previous file, `before` stays empty and the changes are counted from no settings
    // at all. A previous file that cannot be parsed gives nothing to compare with, so the record
    // has no "changes".
    if (!hadFile || Read_ParGen_Bytes(current, &before, &ignored))
        fields.insert(QStringLiteral("changes"), ParGen_Changes(before, after));
    // The record comes last, so it tells only of a file that has really been put back.
    Append_History_At(projectFolder, time, History_Event::Restored, fields);
    return true;
}

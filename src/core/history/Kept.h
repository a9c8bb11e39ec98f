// The settings files a save replaced, kept byte for byte in
// PROJECTS/<name>/history/, and putting one back (the restored record).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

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

// Keeps `bytes` as history/ParGen-<time>.xml under a name no other save has
// (made exclusively: a name taken meanwhile, by this process or another, moves
// on to the next "-N"); the file's name, or empty with the problem told when it
// cannot be kept.
QString Keep_ParGen(const QString &projectFolder, const QByteArray &bytes, const QDateTime &time);
// The same with the reason in *why instead of telling it (a caller that writes
// nothing when the old file cannot be kept).
QString Keep_Bytes(const QString &projectFolder, const QByteArray &bytes, const QDateTime &time,
                   QString *why);
// The file at `source` kept the same way as a byte copy, whatever its size (a
// settings file too large or damaged to read is still kept whole before it is
// replaced); the name, or empty with *why (nothing told: the caller decides),
// *gone set when there is no file at `source` at all.
QString Keep_File_Copy(const QString &projectFolder, const QString &source, const QDateTime &time,
                       QString *why, bool *gone);

// Files are written whole or not at all, read whole within a size bound, and a
// failed read or write is told naming the file.
#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` through a temporary file in the same
// folder that is renamed over it, so the previous file stays whole whenever the
// write fails or the process is killed part-way. False with the system's
// description of the fault in *error (the temporary file is then removed).
bool Write_File_Atomic(const QString &path, const QByteArray &bytes, QString *error);

// How Read_File_Bounded treats what it finds at the path.
struct TRead_Options {
    // Also read a named pipe, a character device or a socket, to its end or to the
    // bound (the tool reads "<(...)" and /dev/stdin this way). Without it only a
    // plain file is read: a pipe would block until someone writes to it.
    bool Streams = false;
    // Over the bound: keep the first maxBytes and report the cut in *cut, instead
    // of failing.
    bool Keep_Head = false;
};

// Reads the file at `path` whole, at most `maxBytes` of it, in pieces (a small
// file costs no buffer of the bound's size; a file that grows while it is read is
// still bounded). False with the reason in *error: "no such file", "is a folder,
// not a file", "Cannot read: not a plain file", "File too large to read: N bytes
// (limit M bytes)" (or without the size for a stream), or the system's
// description of a failed open or read.
bool Read_File_Bounded(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error,
                       const TRead_Options &options = {}, bool *cut = nullptr);

// A file-size limit (ulimit -f) would otherwise kill the process with SIGXFSZ in
// the middle of a write, before Write_File_Atomic can report "File too large"
// and keep the old file. Both programs call this first thing.
void Ignore_File_Size_Signal();
// "Cannot write <path>: <reason>" and "Cannot read <path>: <reason>": every file
// error names the file, with the system's description as the reason.
QString Write_Error_Text(const QString &path, const QString &reason);
QString Read_Error_Text(const QString &path, const QString &reason);

// A name is one plain folder name: not empty, no "/" or "\", not "." or "..",
// not beginning with "." (which Open would never list). Anything else, blanks
// included, is taken exactly as it stands.
bool Is_Plain_Folder_Name(const QString &name);

// Writing a whole file so that it is never left half-written, and how a failed
// read or write is told to the user.
#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` through a temporary file in the same
// folder that is renamed over it, so the previous file stays whole whenever the
// write fails or the process is killed part-way. False with the system's
// description of the fault in *error (the temporary file is then removed).
bool Write_File_Atomic(const QString &path, const QByteArray &bytes, QString *error);

// "Cannot write <path>: <reason>" and "Cannot read <path>: <reason>": every file
// error names the file, with the system's description as the reason.
QString Write_Error_Text(const QString &path, const QString &reason);
QString Read_Error_Text(const QString &path, const QString &reason);

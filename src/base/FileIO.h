// Writing a whole file so that it is never left half-written.
#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` through a temporary file in the same
// folder that is renamed over it, so the previous file stays whole whenever the
// write fails or the process is killed part-way. False with the system's
// description of the fault in *error (the temporary file is then removed).
bool Write_File_Atomic(const QString &path, const QByteArray &bytes, QString *error);

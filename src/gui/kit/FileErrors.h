// File errors as the windows tell them: a catalogue text in the user's language
// that names the file once, with the system's reason in the system's words.
#pragma once

#include <QString>
#include <QStringList>

// "Cannot read <file>: <reason>". `fault` is what the core reported, with or
// without its own "Cannot read <file>: " in front; when the file cannot even be
// opened now, the system's description of that is the reason instead.
QString Read_Error_Box(const QString &path, const QString &fault);

// "Cannot write <file>: <reason>" for a write that failed with `fault`. The file
// named is the one of `paths` the core's message is about (the first when none
// is). When that file, or a new file beside it, cannot be written now (a
// read-only file system, no permission), the system's description of that is the
// reason: the toolkit's own words would name the file a second time.
QString Write_Error_Box(const QStringList &paths, const QString &fault);

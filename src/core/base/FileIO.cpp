// Files are written whole or not at all, and read whole within a size bound.
#include "base/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstring>

bool Write_File_Atomic(const QString &path, const QByteArray &bytes, QString *error) {
    // Unbuffered on purpose: a buffered QSaveFile flushes only inside commit(),
    // where a short write (full disk, file-size limit) goes unnoticed and the
    // truncated file would replace the old one. Each write is checked here, and
    // a short one is retried so that the system names the fault.
    // A folder in the file's place: the system's words, not the toolkit's own.
    if (QFileInfo(path).isDir()) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(EISDIR));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error) *error = file.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            if (error)
                *error = file.errorString().isEmpty() ? QStringLiteral("Write error")
                                                      : file.errorString();
            file.cancelWriting(); // the temporary file is removed, the old file stays
            return false;
        }
        done += n;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool Read_File_Bounded(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error,
                       const TRead_Options &options, bool *cut) {
    const auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    if (cut) *cut = false;
    const QFileInfo info(path);
    if (!info.exists()) return fail(QStringLiteral("no such file"));
    if (info.isDir()) return fail(QStringLiteral("is a folder, not a file"));
    if (!info.isFile() && !options.Streams)
        return fail(QStringLiteral("Cannot read: not a plain file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return fail(file.errorString());
    // A plain file's size is known before reading: one over the bound is refused
    // without reading it.
    if (info.isFile() && file.size() > maxBytes && !options.Keep_Head)
        return fail(QStringLiteral("File too large to read: %1 bytes (limit %2 bytes)")
                        .arg(file.size())
                        .arg(maxBytes));
    // Read up to one byte past the bound, so that a longer file or stream is told apart.
    QByteArray data;
    if (info.isFile()) data.reserve(qsizetype(qMin(file.size(), maxBytes)) + 1);
    char chunk[64 * 1024];
    while (data.size() <= maxBytes) {
        const qint64 got = file.read(chunk, qMin<qint64>(sizeof chunk, maxBytes + 1 - data.size()));
        if (got < 0) return fail(file.errorString());
        if (got == 0) break;
        data.append(chunk, qsizetype(got));
    }
    if (data.size() > maxBytes) {
        if (!options.Keep_Head)
            return fail(QStringLiteral("File too large to read (limit %1 bytes)").arg(maxBytes));
        data.truncate(qsizetype(maxBytes));
        if (cut) *cut = true;
    }
    if (bytes) *bytes = std::move(data);
    return true;
}

void Ignore_File_Size_Signal() {
    // With the signal ignored the write fails with EFBIG, which the writer reports.
    std::signal(SIGXFSZ, SIG_IGN);
}

QString Write_Error_Text(const QString &path, const QString &reason) {
    return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

QString Read_Error_Text(const QString &path, const QString &reason) {
    return QStringLiteral("Cannot read %1: %2").arg(path, reason);
}

bool Is_Plain_Folder_Name(const QString &name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return false; // also "." and ".."
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

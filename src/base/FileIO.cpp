// Writing a whole file so that it is never left half-written.
#include "base/FileIO.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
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

QString Write_Error_Text(const QString &path, const QString &reason) {
    return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

QString Read_Error_Text(const QString &path, const QString &reason) {
    return QStringLiteral("Cannot read %1: %2").arg(path, reason);
}

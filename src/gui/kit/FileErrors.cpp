// File error boxes from the catalogue: the file named once, the system's reason
// in the system's words.
#include "kit/FileErrors.h"

#include "base/FileIO.h"
#include "lang/ULanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString System_Text(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// `fault` without the core's "Cannot read <path>: " (or "Cannot write") in front.
QString Reason_Of(const QString &fault, const QString &prefix) {
    return fault.startsWith(prefix) ? fault.mid(prefix.size()) : fault;
}

// Why the file cannot be opened for reading now, or an empty text.
QString Read_Refusal(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return System_Text(errno);
    ::close(fd);
    return {};
}

// Why the file, or a new file in its folder (the writer's temporary file), cannot
// be written now, or an empty text. Nothing changes: the file is opened without
// truncating it, and the trial file is removed at once.
QString Write_Refusal(const QString &path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return System_Text(errno);
        ::close(fd);
    }
    QByteArray trial = QFile::encodeName(info.absolutePath() + QStringLiteral("/.rk-trial-XXXXXX"));
    const int fd = ::mkostemp(trial.data(), O_CLOEXEC);
    if (fd < 0) return System_Text(errno);
    ::close(fd);
    ::unlink(trial.constData());
    return {};
}

} // namespace

QString Read_Error_Box(const QString &path, const QString &fault) {
    QString reason = Read_Refusal(path);
    if (reason.isEmpty()) reason = Reason_Of(fault, Read_Error_Text(path, QString()));
    return Lang(Text::File_Cannot_Read).arg(QDir::toNativeSeparators(path), reason);
}

QString Write_Error_Box(const QStringList &paths, const QString &fault) {
    QString path = paths.value(0);
    for (const QString &p : paths)
        if (fault.startsWith(Write_Error_Text(p, QString()))) path = p;
    QString reason = Write_Refusal(path);
    if (reason.isEmpty()) reason = Reason_Of(fault, Write_Error_Text(path, QString()));
    return Lang(Text::File_Cannot_Write).arg(QDir::toNativeSeparators(path), reason);
}

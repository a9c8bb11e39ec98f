// Files are written whole or not at all, read whole within a size bound, and
// never written through a symbolic link.
#include "base/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <functional>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(File_Fault kind, const QString &why, QString *error, File_Fault *fault) {
    if (error) *error = why;
    if (fault) *fault = kind;
    return false;
}

bool Fail_System(int number, QString *error, File_Fault *fault) {
    return Fail(File_Fault::System, System_Error_Text(number), error, fault);
}

// Writes all of `bytes` to fd; a short write is followed by another, which then
// names the fault (full disk, file-size limit). False with errno set.
bool Write_All(int fd, const QByteArray &bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// The name's folder reaches the disk too (best effort: the file is in place).
void Sync_Folder_Of(const QByteArray &name) {
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : name.left(slash);
    TUnique_Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) ::fsync(dir.Get());
}

// A new temporary file beside `name`, written whole and flushed to disk, with
// `mode` as its permissions when given. Its name in *temp; false with errno set
// (nothing is left behind).
bool Write_Temporary(const QByteArray &name, const std::function<bool(int fd)> &write,
                     const mode_t *mode, QByteArray *temp) {
    TUnique_Fd fd;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        // The process id keeps two processes apart even where they share the
        // generator's state (a child forked without exec draws the same numbers).
        *temp = name + ".tmp-" + QByteArray::number(::getpid()) + '-' +
                QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd.Reset(
            ::open(temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.Valid() && errno != EEXIST) return false;
    }
    if (!fd.Valid()) return false;
    const bool written = (!mode || ::fchmod(fd.Get(), *mode) == 0) && write(fd.Get()) &&
                         ::fsync(fd.Get()) == 0 && fd.Close();
    if (!written) {
        const int number = errno;
        fd.Reset();
        ::unlink(temp->constData());
        errno = number;
    }
    return written;
}

} // namespace

bool TUnique_Fd::Close() {
    if (Fd < 0) return true;
    const int fd = std::exchange(Fd, -1);
    // Linux frees the descriptor even when close() fails: it is never retried.
    return ::close(fd) == 0;
}

void TUnique_Fd::Reset(int fd) {
    if (Fd >= 0) ::close(Fd);
    Fd = fd;
}

QString Too_Large_Text(qint64 size, qint64 limit) {
    return QStringLiteral("File too large to read: %1 bytes (limit %2 bytes)").arg(size).arg(limit);
}

QString Link_Reason(const QString &path) {
    return QStringLiteral("is a symbolic link (to %1); links are not followed here")
        .arg(QFileInfo(path).symLinkTarget().isEmpty() ? QStringLiteral("nowhere")
                                                       : QFileInfo(path).symLinkTarget());
}

QString Linked_Folder_Reason(const QString &path, int levels, QString *folder) {
    QString at = QFileInfo(path).absolutePath();
    for (int level = 0; level < levels && at != QLatin1String("/"); ++level) {
        struct stat st {};
        const QByteArray name = QFile::encodeName(at);
        if (::lstat(name.constData(), &st) == 0) {
            QString why;
            if (S_ISLNK(st.st_mode))
                why = QStringLiteral("the folder %1 is a symbolic link; links are not followed "
                                     "here")
                          .arg(at);
            else if (!S_ISDIR(st.st_mode))
                why = QStringLiteral("%1 is not a folder").arg(at);
            if (!why.isEmpty()) {
                if (folder) *folder = at;
                return why;
            }
        }
        at = QFileInfo(at).path();
    }
    return {};
}

namespace {

// The path with the links of its folder and its own resolved; a file not there
// yet keeps its name in its resolved folder.
QString Resolved(const QString &path) {
    const QFileInfo info(path);
    if (const QString real = info.canonicalFilePath(); !real.isEmpty()) return real;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

} // namespace

bool Same_File(const QString &a, const QString &b) {
    if (a == b) return true;
    if (Resolved(a) == Resolved(b)) return true;
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool Write_File_Atomic(const QString &path, const QByteArray &bytes, QString *error,
                       File_Fault *fault) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    mode_t mode = 0;
    bool keepMode = false;
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return Fail(File_Fault::Link, Link_Reason(path), error, fault);
        // A folder in the file's place: the system's words.
        if (S_ISDIR(st.st_mode))
            return Fail(File_Fault::Folder, System_Error_Text(EISDIR), error, fault);
        if (!S_ISREG(st.st_mode))
            return Fail(File_Fault::Not_Plain, QStringLiteral("not a plain file"), error, fault);
        mode = st.st_mode & 07777;
        keepMode = true;
    }
    QByteArray temp;
    if (!Write_Temporary(
            name, [&bytes](int fd) { return Write_All(fd, bytes); }, keepMode ? &mode : nullptr,
            &temp))
        return Fail_System(errno, error, fault);
    // rename() replaces whatever has the name by then, a link included, and never
    // writes through it.
    if (::rename(temp.constData(), name.constData()) != 0) {
        const int number = errno;
        ::unlink(temp.constData());
        return Fail_System(number, error, fault);
    }
    Sync_Folder_Of(name);
    return true;
}

namespace {

// Gives the temporary file written by `write` the name `path` only if the name
// is free (Write_File_New, Copy_File_New).
bool Make_New(const QString &path, const std::function<bool(int fd)> &write, QString *error,
              File_Fault *fault) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray temp;
    if (!Write_Temporary(name, write, nullptr, &temp)) return Fail_System(errno, error, fault);
    // link() gives the whole file its name only if the name is free: of two
    // processes making one name, one wins and the other is told.
    const bool linked = ::link(temp.constData(), name.constData()) == 0;
    const int number = errno;
    ::unlink(temp.constData());
    if (linked) {
        Sync_Folder_Of(name);
        return true;
    }
    if (number == EEXIST)
        return Fail(File_Fault::Exists, QStringLiteral("a file of that name exists"), error, fault);
    return Fail_System(number, error, fault);
}

} // namespace

bool Write_File_New(const QString &path, const QByteArray &bytes, QString *error,
                    File_Fault *fault) {
    return Make_New(
        path, [&bytes](int fd) { return Write_All(fd, bytes); }, error, fault);
}

bool Copy_File_New(const QString &source, const QString &path, QString *error, File_Fault *fault) {
    const QByteArray from = QFile::encodeName(source);
    TUnique_Fd in(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat st {};
    if (!in.Valid()) {
        if (errno == ELOOP) return Fail(File_Fault::Link, Link_Reason(source), error, fault);
        return Fail_System(errno, error, fault);
    }
    if (::fstat(in.Get(), &st) != 0) return Fail_System(errno, error, fault);
    if (!S_ISREG(st.st_mode))
        return Fail(File_Fault::Not_Plain, QStringLiteral("not a plain file"), error, fault);
    // A piece at a time: the copy costs no memory of the file's size.
    int readFault = 0;
    const auto copy = [&in, &readFault](int out) {
        char chunk[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(in.Get(), chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                readFault = errno;
                return false;
            }
            if (got == 0) return true;
            if (!Write_All(out, QByteArray::fromRawData(chunk, qsizetype(got)))) return false;
        }
    };
    if (Make_New(path, copy, error, fault)) return true;
    if (readFault != 0) return Fail_System(readFault, error, fault);
    return false;
}

bool Read_File_Bounded(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error,
                       const TRead_Options &options, bool *cut, File_Fault *fault) {
    if (cut) *cut = false;
    const QByteArray name = QFile::encodeName(path);
    // Opened without waiting (a named pipe with no writer would block the open
    // itself), then judged by what was opened: the file cannot be swapped for
    // another kind between a look at the path and the open.
    TUnique_Fd fd(::open(name.constData(),
                         O_RDONLY | O_CLOEXEC | O_NONBLOCK | (options.No_Links ? O_NOFOLLOW : 0)));
    struct stat st {};
    if (!fd.Valid()) {
        const int number = errno;
        if (number == ENOENT)
            return Fail(File_Fault::No_File, QStringLiteral("no such file"), error, fault);
        if (number == ELOOP && options.No_Links)
            return Fail(File_Fault::Link, Link_Reason(path), error, fault);
        // A socket cannot be opened at all: it is not a plain file either.
        if (number == ENXIO && ::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return Fail(File_Fault::Not_Plain, QStringLiteral("Cannot read: not a plain file"),
                        error, fault);
        return Fail_System(number, error, fault);
    }
    if (::fstat(fd.Get(), &st) != 0) return Fail_System(errno, error, fault);
    if (S_ISDIR(st.st_mode))
        return Fail(File_Fault::Folder, QStringLiteral("is a folder, not a file"), error, fault);
    const bool plain = S_ISREG(st.st_mode);
    if (!plain && !options.Streams)
        return Fail(File_Fault::Not_Plain, QStringLiteral("Cannot read: not a plain file"), error,
                    fault);
    // A plain file's size is known before reading: one over the bound is refused
    // without reading it.
    if (plain && st.st_size > maxBytes && !options.Keep_Head)
        return Fail(File_Fault::Too_Large, Too_Large_Text(st.st_size, maxBytes), error, fault);
    // A stream the caller asked for is read as it comes, waiting for its writer
    // as a plain open of a named pipe does. The wait is a poll of the descriptor
    // already open: it ends once a writer has come, even one that has written
    // and gone meanwhile (opening the pipe again would wait for a writer that
    // may never come back). Then the descriptor leaves the mode without waiting.
    if (S_ISFIFO(st.st_mode)) {
        pollfd ready{fd.Get(), POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0)
            if (errno != EINTR) return Fail_System(errno, error, fault);
    }
    if (!plain) {
        const int flags = ::fcntl(fd.Get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            return Fail_System(errno, error, fault);
    }
    // Read up to one byte past the bound, so that a longer file or stream is told apart.
    QByteArray data;
    if (plain) data.reserve(qsizetype(qMin<qint64>(st.st_size, maxBytes)) + 1);
    char chunk[64 * 1024];
    while (data.size() <= maxBytes) {
        const ssize_t got =
            ::read(fd.Get(), chunk, size_t(qMin<qint64>(sizeof chunk, maxBytes + 1 - data.size())));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail_System(errno, error, fault);
        if (got == 0) break;
        data.append(chunk, qsizetype(got));
    }
    if (data.size() > maxBytes) {
        if (!options.Keep_Head)
            return Fail(File_Fault::Too_Large,
                        QStringLiteral("File too large to read (limit %1 bytes)").arg(maxBytes),
                        error, fault);
        data.truncate(qsizetype(maxBytes));
        if (cut) *cut = true;
    }
    if (bytes) *bytes = std::move(data);
    if (fault) *fault = File_Fault::None;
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

QString System_Error_Text(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

bool Is_Plain_Folder_Name(const QString &name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return false; // also "." and ".."
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

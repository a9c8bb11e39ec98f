// File helpers of the tests: a whole file in, a whole file out, the entries of a
// folder, a disk that fills up, and the id of a writer that has ended.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The file's bytes, or "<unreadable>" when it cannot be read (missing, a folder,
// no right to read), so that a missing file never equals an empty one.
inline QByteArray Read_All(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Writes `bytes` as the whole file, creating it and its folder or truncating it;
// false when it cannot.
inline bool Write_File(const QString &path, const QByteArray &bytes) {
    QFileInfo(path).dir().mkpath(QStringLiteral("."));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Write_File as a step of a test: a file that cannot be written fails the test.
inline void Make_File(const QString &path, const QByteArray &bytes = QByteArray()) {
    QVERIFY2(Write_File(path, bytes), qPrintable(path));
}

// Every entry below root (hidden ones too), as paths relative to it, sorted.
inline QStringList Tree(const QString &root) {
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next().mid(root.size());
    all.sort();
    return all;
}

// Runs `body` in a child process whose files may grow to at most `limit` bytes:
// a write beyond it fails with EFBIG, as on a full disk (SIGXFSZ is ignored).
// Gives what `body` returned as the child's exit code, 4 when the limit could
// not be set, or -1 when the child did not exit normally.
inline int Run_With_File_Limit(qint64 limit, const std::function<int()> &body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = rlim_t(limit);
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(4);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The id of a process that has ended (the writer of a file left behind).
inline qint64 Ended_Pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// Hand-off to the external update tool: started directly with an argument list,
// waited for while the named semaphore "/HandleCed" exists.
//
// The semaphore lives in a file any local user could have made first: it is
// checked and mapped through a descriptor of our own, so a file of the wrong
// size can never be touched (a zero-length one would fault at the first access).
#include "update/Updater.h"
#include "base/FileIO.h"
#include "state/UComon.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

int Updater_Limit_Ms = 150000;
QString Updater_Event_Name = QStringLiteral("/HandleCed");

QString Event_Backing_File(const QString &name) {
    return QStringLiteral("/dev/shm/sem.") + (name.startsWith(u'/') ? name.mid(1) : name);
}

QString Updater_Program() {
    return Join_Path(Path_App, QStringLiteral("TCP_40913_Update.exe"));
}

QString Updater_Image_Problem(const QString &pathProject) {
    const QString image = Join_Path(pathProject, QStringLiteral("bin/bank.bin"));
    QString why = Linked_Folder_Reason(image, 2);
    if (why.isEmpty() && QFileInfo(image).isSymLink()) why = Link_Reason(image);
    return why.isEmpty() ? QString() : Read_Error_Text(image, why);
}

QStringList Updater_Arguments(const QString &address, const TUpdate_Options &options,
                              const QString &pathMaster, const QString &pathProject) {
    const auto token = [](bool ticked, const char *name) {
        return ticked ? QString::fromLatin1(name) : QStringLiteral("NO");
    };
    return {address,
            QStringLiteral("2007"),
            token(options.Firmware, "FW"),
            token(options.Read_Firm, "FR"),
            token(options.Conf, "PW"),
            token(options.Read_Conf, "PR"),
            Join_Path(pathMaster, QStringLiteral("sim40913.sim")),
            Join_Path(pathProject, QStringLiteral("bin/bank.bin"))};
}

namespace {

constexpr qint64 Waiting_Period_Ms = 100;

// Starts program with args; 0 and *pid, or the error number of the failed start
// (glibc's posix_spawn reports a failed exec as its result).
int Spawn(const QString &program, const QStringList &args, pid_t *pid) {
    std::vector<QByteArray> texts;
    texts.reserve(size_t(args.size()) + 1);
    texts.push_back(QFile::encodeName(program));
    for (const QString &arg : args)
        texts.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (int rc = ::posix_spawnattr_init(&attr); rc != 0) return rc;
    // The tool starts with no blocked signals and default dispositions, whatever
    // this process set for itself.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGCHLD,
                    SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&defaults, sig);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc =
        ::posix_spawn(pid, texts.front().constData(), nullptr, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    return rc;
}

// True once the child has ended (and it is reaped), with its exit code when it
// ended by itself (not when a signal ended it, nor when it was reaped elsewhere).
bool Child_Ended(pid_t pid, std::optional<int> *exitCode) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
        *exitCode = WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        return true;
    }
    *exitCode = std::nullopt;
    return r < 0 && errno == ECHILD;
}

// The tools left running that have not ended yet.
std::atomic<int> Left_Running{0};

// A tool left running is reaped when it ends, so no zombie stays behind; until
// then it counts as left running.
void Reap_Later(pid_t pid) {
    Left_Running.fetch_add(1);
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        Left_Running.fetch_sub(1);
    }).detach();
}

QString System_Reason(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// What is wrong with the event's file for our use, or an empty text.
QString Fault_Of(const struct stat &st) {
    if (!S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
    if (st.st_uid != ::geteuid()) return QStringLiteral("belongs to another user");
    if ((st.st_mode & 077) != 0) return QStringLiteral("open to other users");
    if (st.st_size != qint64(sizeof(sem_t)))
        return QStringLiteral("%1 bytes instead of %2").arg(st.st_size).arg(sizeof(sem_t));
    return QString();
}

bool Same_File(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A Windows executable begins with the two letters "MZ".
bool Is_Windows_Program(const QString &program) {
    QFile file(program);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "MZ";
}

} // namespace

TNamed_Event::TNamed_Event(const QString &name)
    : Path_(QFile::encodeName(Event_Backing_File(name))) {
    const QByteArray semName = name.toLocal8Bit();
    const QString file = QFile::decodeName(Path_);
    // Other instances create and remove the file at any moment: each step that
    // finds it changed starts over.
    for (int attempt = 0; attempt < 50; ++attempt) {
        struct stat st {};
        if (::lstat(Path_.constData(), &st) != 0) {
            if (errno != ENOENT) {
                Problem_ = file + QStringLiteral(": ") + System_Reason(errno);
                return;
            }
            sem_t *made = ::sem_open(semName.constData(), O_CREAT | O_EXCL, 0600, 0);
            if (made == SEM_FAILED) {
                if (errno == EEXIST) continue;
                Problem_ = file + QStringLiteral(": ") + System_Reason(errno);
                return;
            }
            ::sem_close(made);
            continue; // now taken like any existing one
        }
        const QString fault = Fault_Of(st);
        if (!fault.isEmpty()) {
            // Ours but damaged: removed and made anew. Another user's file cannot be
            // removed from the shared folder, and is not used.
            if (st.st_uid == ::geteuid() && (::unlink(Path_.constData()) == 0 || errno == ENOENT)) {
                Remade_ = true;
                continue;
            }
            Problem_ = file + QStringLiteral(": ") + fault;
            return;
        }
        const int fd = ::open(Path_.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP) continue;
            Problem_ = file + QStringLiteral(": ") + System_Reason(errno);
            return;
        }
        struct stat got {};
        struct stat now {};
        // The descriptor's own file is checked again (the name may have been
        // replaced since), then locked; the name must still lead to it once the
        // lock is held, or the last waiter removed it meanwhile.
        if (::fstat(fd, &got) != 0 || !Fault_Of(got).isEmpty() || !Same_File(st, got) ||
            ::flock(fd, LOCK_SH) != 0 || ::lstat(Path_.constData(), &now) != 0 ||
            !Same_File(got, now)) {
            ::close(fd);
            continue;
        }
        void *map = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            Problem_ = file + QStringLiteral(": ") + System_Reason(errno);
            ::close(fd);
            return;
        }
        Sem_ = map;
        Fd_ = fd;
        // Emptied: a count left by an earlier run means nothing to this one.
        while (::sem_trywait(static_cast<sem_t *>(Sem_)) == 0) {
        }
        return;
    }
    Problem_ = file + QStringLiteral(": keeps changing");
}

TNamed_Event::~TNamed_Event() {
    if (!Sem_) return;
    ::munmap(Sem_, sizeof(sem_t));
    // Only the last waiter is granted the exclusive lock; the file is removed only
    // while its name still leads to the file locked.
    struct stat locked {};
    struct stat named {};
    if (::flock(Fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(Fd_, &locked) == 0 &&
        ::lstat(Path_.constData(), &named) == 0 && Same_File(locked, named))
        ::unlink(Path_.constData());
    ::close(Fd_);
}

Start_Outcome Run_And_Wait(const QString &program, const QStringList &args, int limitMs,
                           const std::function<void(qint64 elapsedMs)> &waiting, QString *error,
                           std::optional<int> *exitCode, QString *eventProblem) {
    if (exitCode) *exitCode = std::nullopt;
    const TNamed_Event event(Updater_Event_Name);
    if (eventProblem) *eventProblem = event.Problem();
    pid_t pid = 0;
    if (const int rc = Spawn(program, args, &pid); rc != 0) {
        if (error) *error = System_Reason(rc);
        if (!Is_Windows_Program(program)) return Start_Outcome::Not_Started;
        // The update tool is a Windows program; Wine runs it with the same arguments
        // (unless the system already runs such programs directly, through binfmt).
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (wine.isEmpty()) return Start_Outcome::Needs_Wine;
        if (const int wineRc = Spawn(wine, QStringList{program} + args, &pid); wineRc != 0) {
            if (error) *error = QStringLiteral("%1: %2").arg(wine, System_Reason(wineRc));
            return Start_Outcome::Not_Started;
        }
    }
    QElapsedTimer clock;
    clock.start();
    // A pidfd becomes readable the moment the process ends.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    qint64 nextCall = Waiting_Period_Ms;
    Start_Outcome outcome;
    for (;;) {
        std::optional<int> code;
        if (Child_Ended(pid, &code)) {
            if (exitCode) *exitCode = code;
            outcome = Start_Outcome::Finished;
            break;
        }
        qint64 elapsed = clock.elapsed();
        if (elapsed >= limitMs) {
            Reap_Later(pid);
            outcome = Start_Outcome::Timed_Out;
            break;
        }
        if (elapsed >= nextCall) {
            if (waiting) waiting(elapsed);
            elapsed = clock.elapsed();
            nextCall = (elapsed / Waiting_Period_Ms + 1) * Waiting_Period_Ms;
        }
        const qint64 pause = qMax<qint64>(0, qMin<qint64>(nextCall, limitMs) - elapsed);
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, int(pause));
        } else {
            ::usleep(useconds_t(qMin<qint64>(pause, 10)) * 1000); // kernel without pidfd
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return outcome;
}

int Tools_Left_Running() {
    return Left_Running.load();
}

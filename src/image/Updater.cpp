// Hand-off to the external update tool: started directly with an argument list,
// waited for while the named semaphore "/HandleCed" exists.
#include "image/Updater.h"
#include "app/UComon.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

int Updater_Limit_Ms = 150000;

QString Updater_Program() {
    return Join_Path(Path_App, QStringLiteral("TCP_40913_Update.exe"));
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

constexpr const char *Event_Name = "/HandleCed";
constexpr qint64 Waiting_Period_Ms = 100;

// The named semaphore the tool may open while we wait for it: created (or the
// existing one opened) for this user only and emptied; closed and removed again
// when the wait ends.
class THandle_Ced {
public:
    THandle_Ced() : sem_(::sem_open(Event_Name, O_CREAT, 0600, 0)) {
        if (sem_ != SEM_FAILED)
            while (::sem_trywait(sem_) == 0) {
            }
    }
    ~THandle_Ced() {
        if (sem_ == SEM_FAILED) return;
        ::sem_close(sem_);
        ::sem_unlink(Event_Name);
    }
    THandle_Ced(const THandle_Ced &) = delete;
    THandle_Ced &operator=(const THandle_Ced &) = delete;

private:
    sem_t *sem_;
};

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

// True once the child has ended (and it is reaped).
bool Child_Ended(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r == pid || (r < 0 && errno == ECHILD);
}

// A tool left running is reaped when it ends, so no zombie stays behind.
void Reap_Later(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// A Windows executable begins with the two letters "MZ".
bool Is_Windows_Program(const QString &program) {
    QFile file(program);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "MZ";
}

} // namespace

Start_Outcome Run_And_Wait(const QString &program, const QStringList &args, int limitMs,
                           const std::function<void(qint64 elapsedMs)> &waiting, QString *error) {
    THandle_Ced event;
    pid_t pid = 0;
    if (const int rc = Spawn(program, args, &pid); rc != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(rc));
        if (!Is_Windows_Program(program)) return Start_Outcome::Not_Started;
        // The update tool is a Windows program; Wine runs it with the same arguments
        // (unless the system already runs such programs directly, through binfmt).
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (wine.isEmpty()) return Start_Outcome::Needs_Wine;
        if (const int wineRc = Spawn(wine, QStringList{program} + args, &pid); wineRc != 0) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(
                    wine, QString::fromLocal8Bit(std::strerror(wineRc)));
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
        if (Child_Ended(pid)) {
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

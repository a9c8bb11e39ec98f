// The update tool hand-off: the argument list, and a stand-in tool written by the
// test run through Run_And_Wait (arguments and working folder as received, the
// named semaphore during the wait, a tool outliving the limit, a tool that
// cannot start).
#include "state/UComon.h"
#include "update/Updater.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TUpdate_Options)
Q_DECLARE_METATYPE(Start_Outcome)

namespace {

const char *Name(Start_Outcome o) {
    switch (o) {
    case Start_Outcome::Finished:
        return "finished";
    case Start_Outcome::Timed_Out:
        return "timed-out";
    case Start_Outcome::Not_Started:
        return "not-started";
    case Start_Outcome::Needs_Wine:
        return "needs-wine";
    }
    return "?";
}

bool Event_Exists() {
    sem_t *sem = ::sem_open("/HandleCed", 0);
    if (sem == SEM_FAILED) return false;
    ::sem_close(sem);
    return true;
}

// True while pid is a live process (a zombie does not count).
bool Running(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

// A stand-in for the update tool: records its arguments (one a line), its
// working folder and its process id, then runs `tail`.
struct TStand_In {
    QTemporaryDir dir;
    QString program;

    explicit TStand_In(const QString &tail) {
        program = dir.filePath(QStringLiteral("TCP_40913_Update.exe"));
        QFile file(program);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "echo $$ > '%1/pid.txt'\n"
                                  "pwd > '%1/pwd.txt'\n"
                                  "printf '%s\\n' \"$@\" > '%1/args.txt'\n"
                                  "%2\n")
                       .arg(dir.path(), tail)
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Read(const char *name) const {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList Args() const { return Read("args.txt").split(u'\n', Qt::SkipEmptyParts); }
    pid_t Pid() const { return pid_t(Read("pid.txt").trimmed().toInt()); }
    // Ends the wait of a stand-in that runs Until_Let_Go.
    void Let_Go() const {
        QFile go(dir.filePath(QStringLiteral("go")));
        go.open(QIODevice::WriteOnly);
    }
};

// The start of a stand-in's tail that keeps it running until the test has seen
// it run (Let_Go), however long the machine takes to get there (at most 60 s).
const QString Until_Let_Go = QStringLiteral(
    "i=0; while [ ! -e \"$(dirname \"$0\")/go\" ] && [ $i -lt 6000 ]; do sleep 0.01; "
    "i=$((i+1)); done; ");

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT

    QString savedCwd_;

private Q_SLOTS:
    void init() { savedCwd_ = QDir::currentPath(); }
    void cleanup() {
        QDir::setCurrent(savedCwd_);
        Reset_Shared_State();
    }

    void program() {
        Path_App = QStringLiteral("/opt/rk 40913");
        QCOMPARE(Updater_Program(), QStringLiteral("/opt/rk 40913/TCP_40913_Update.exe"));
    }

    void arguments_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<TUpdate_Options>("options");
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("expected");
        const QString m = QStringLiteral("/opt/cfg/MASTER");
        const QString p = QStringLiteral("/opt/cfg/PROJECTS/Plant1");
        const QString sim = QStringLiteral("/opt/cfg/MASTER/sim40913.sim");
        const QString bin = QStringLiteral("/opt/cfg/PROJECTS/Plant1/bin/bank.bin");
        // The address, the port and the four option tokens as one line of words.
        const auto head = [](const char *words) { return QString::fromLatin1(words).split(u' '); };
        QTest::newRow("all ticked")
            << QStringLiteral("192.168.2.205") << TUpdate_Options{true, true, true, true} << m << p
            << head("192.168.2.205 2007 FW FR PW PR") + QStringList{sim, bin};
        QTest::newRow("none ticked")
            << QStringLiteral("192.168.2.205") << TUpdate_Options{false, false, false, false} << m
            << p << head("192.168.2.205 2007 NO NO NO NO") + QStringList{sim, bin};
        QTest::newRow("firmware only")
            << QStringLiteral("10.0.0.1") << TUpdate_Options{true, false, false, false} << m << p
            << head("10.0.0.1 2007 FW NO NO NO") + QStringList{sim, bin};
        QTest::newRow("read firmware only")
            << QStringLiteral("10.0.0.1") << TUpdate_Options{false, true, false, false} << m << p
            << head("10.0.0.1 2007 NO FR NO NO") + QStringList{sim, bin};
        QTest::newRow("configuration only")
            << QStringLiteral("10.0.0.1") << TUpdate_Options{false, false, true, false} << m << p
            << head("10.0.0.1 2007 NO NO PW NO") + QStringList{sim, bin};
        QTest::newRow("read configuration only")
            << QStringLiteral("10.0.0.1") << TUpdate_Options{false, false, false, true} << m << p
            << head("10.0.0.1 2007 NO NO NO PR") + QStringList{sim, bin};
        QTest::newRow("address as typed")
            << QStringLiteral(" 10. 0.0.1 ") << TUpdate_Options{} << m << p
            << QStringList{QStringLiteral(" 10. 0.0.1 ")} + head("2007 FW FR PW PR") +
                   QStringList{sim, bin};
        const QString odd = QStringLiteral("/opt/my cfg/PROJECTS/Plant \"A\" 'b'; $(touch x) `y`");
        QTest::newRow("blanks and quotes in folder names")
            << QStringLiteral("10.0.0.1") << TUpdate_Options{}
            << QStringLiteral("/opt/my cfg/MASTER") << odd
            << head("10.0.0.1 2007 FW FR PW PR") +
                   QStringList{QStringLiteral("/opt/my cfg/MASTER/sim40913.sim"),
                               odd + QStringLiteral("/bin/bank.bin")};
    }
    void arguments() {
        QFETCH(QString, address);
        QFETCH(TUpdate_Options, options);
        QFETCH(QString, master);
        QFETCH(QString, project);
        QFETCH(QStringList, expected);
        QCOMPARE(Updater_Arguments(address, options, master, project), expected);
    }

    void runsToTheEnd_data() {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("code"); // -1: no exit code
        QTest::newRow("ends normally") << "exit 0" << 0;
        QTest::newRow("ends with an error code") << "exit 3" << 3;
        // 259 is a Windows "still active" status; here it is just the code 3.
        QTest::newRow("ends with 259") << "exit 259" << 3;
        QTest::newRow("ended by a signal") << "kill -KILL $$" << -1;
    }
    // The stand-in receives exactly the eight arguments, unsplit and unexpanded,
    // runs in our working folder, and the wait ends with it, whatever its code,
    // which it reports. It ends once the waiting window has been told of the wait.
    void runsToTheEnd() {
        QFETCH(QString, tail);
        QFETCH(int, code);
        TStand_In tool(Until_Let_Go + tail);
        QVERIFY(tool.dir.isValid());
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString workDir = work.filePath(QStringLiteral("work \"dir\""));
        QVERIFY(QDir().mkpath(workDir));
        QVERIFY(QDir::setCurrent(workDir));
        const QString project = work.filePath(QStringLiteral("PROJECTS/Plant \"A\"; touch hacked"));
        const QStringList args = Updater_Arguments(
            QStringLiteral("127.0.0.1 $(touch hacked2)"), TUpdate_Options{true, false, true, false},
            work.filePath(QStringLiteral("MASTER")), project);

        int calls = 0;
        qint64 last = -1;
        bool eventSeen = true;
        bool orderly = true;
        QString error;
        std::optional<int> exitCode = 99;
        const Start_Outcome outcome = Run_And_Wait(
            tool.program, args, 20000,
            [&](qint64 elapsed) {
                ++calls;
                orderly = orderly && elapsed > last;
                last = elapsed;
                eventSeen = eventSeen && Event_Exists();
                tool.Let_Go();
            },
            &error, &exitCode);
        QCOMPARE(Name(outcome), Name(Start_Outcome::Finished));
        QCOMPARE(exitCode.value_or(-1), code);
        QCOMPARE(tool.Args(), args);
        QCOMPARE(tool.Read("pwd.txt").trimmed(), workDir);
        QVERIFY(!QFile::exists(QStringLiteral("hacked")));
        QVERIFY(!QFile::exists(QStringLiteral("hacked2")));
        QVERIFY2(calls >= 1, "the waiting window is told about the wait");
        QVERIFY(orderly);
        QVERIFY(eventSeen);
        QVERIFY(!Event_Exists());
        // reaped: no zombie left behind
        errno = 0;
        QVERIFY(::kill(tool.Pid(), 0) != 0 && errno == ESRCH);
    }

    // "/HandleCed": this user only while the tool runs; an existing one is opened
    // and emptied; gone afterwards.
    void namedEvent() {
        ::sem_unlink("/HandleCed");
        sem_t *before = ::sem_open("/HandleCed", O_CREAT, 0600, 2);
        QVERIFY(before != SEM_FAILED);
        ::sem_close(before);
        // Each stand-in runs until the event has been looked at beside it.
        TStand_In tool(Until_Let_Go + QStringLiteral("exit 0"));
        int value = -1;
        mode_t mode = 0;
        QString error;
        const Start_Outcome outcome = Run_And_Wait(
            tool.program, {}, 20000,
            [&](qint64) {
                sem_t *sem = ::sem_open("/HandleCed", 0);
                if (sem == SEM_FAILED) return;
                ::sem_getvalue(sem, &value);
                ::sem_close(sem);
                struct stat st {};
                if (::stat("/dev/shm/sem.HandleCed", &st) == 0) mode = st.st_mode & 0777;
                tool.Let_Go();
            },
            &error);
        QCOMPARE(Name(outcome), Name(Start_Outcome::Finished));
        QCOMPARE(value, 0);
        QCOMPARE(mode, mode_t(0600));
        QVERIFY(!Event_Exists());

        // a fresh one, even under the most permissive umask
        const mode_t oldMask = ::umask(0);
        TStand_In fresh(Until_Let_Go + QStringLiteral("exit 0"));
        mode = 0;
        Run_And_Wait(
            fresh.program, {}, 20000,
            [&](qint64) {
                struct stat st {};
                if (::stat("/dev/shm/sem.HandleCed", &st) == 0) mode = st.st_mode & 0777;
                fresh.Let_Go();
            },
            &error);
        ::umask(oldMask);
        QCOMPARE(mode, mode_t(0600));
        QVERIFY(!Event_Exists());
    }

    // A tool still running at the limit is left running (and reaped once it ends).
    void outlivesTheLimit() {
        TStand_In tool(QStringLiteral("exec sleep 60"));
        QString error;
        std::optional<int> exitCode = 0;
        const Start_Outcome outcome = Run_And_Wait(tool.program, {}, 300, {}, &error, &exitCode);
        QCOMPARE(Name(outcome), Name(Start_Outcome::Timed_Out));
        QVERIFY(!exitCode);
        QVERIFY(!Event_Exists());
        QTRY_VERIFY(tool.Pid() > 0);
        const pid_t pid = tool.Pid();
        QVERIFY(Running(pid));
        QTest::qWait(200);
        QVERIFY(Running(pid));
        QCOMPARE(::kill(pid, SIGKILL), 0);
        // once it ends it is reaped, not left as a zombie
        QTRY_VERIFY(::kill(pid, 0) != 0 && errno == ESRCH);
    }

    void cannotStart_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("missing") << "missing" << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("not executable")
            << "not executable" << QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("a folder") << "folder" << QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("not a program")
            << "garbage" << QString::fromLocal8Bit(std::strerror(ENOEXEC));
    }
    // Not started, with the system's description, at once, and no event left over.
    void cannotStart() {
        QFETCH(QString, kind);
        QFETCH(QString, description);
        QTemporaryDir dir;
        QString program = dir.filePath(QStringLiteral("TCP_40913_Update.exe"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(program));
        } else if (kind != QLatin1String("missing")) {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kind == QLatin1String("garbage") ? QByteArray("\x7f\x01\x02 no program")
                                                        : QByteArray("#!/bin/sh\nexit 0\n"));
            file.close();
            if (kind == QLatin1String("garbage"))
                QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
            else
                QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        }
        int calls = 0;
        QString error;
        const Start_Outcome outcome = Run_And_Wait(
            program, {QStringLiteral("x")}, 20000, [&](qint64) { ++calls; }, &error);
        QCOMPARE(Name(outcome), Name(Start_Outcome::Not_Started));
        QCOMPARE(error, description);
        QCOMPARE(calls, 0);
        QVERIFY(!Event_Exists());
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "test_updater.moc"

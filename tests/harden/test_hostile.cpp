// Files and shared objects made by someone else, each shaped as an attack:
//   - XML files within the old 4 MiB bound that cost the parser seconds (thousands
//     of attributes on one element, attribute-list declarations) or are simply
//     far larger than the program ever writes;
//   - a language file with one entry of megabytes, and a language name that is a
//     path out of the LANGUAGE folder;
//   - a file-size limit that would kill the tool before it can report;
//   - the named event's file in /dev/shm made empty, of the wrong size, of the
//     wrong kind or by another user, and two instances waiting at once.
#include "Test_Files.h"
#include "base/XmlTree.h"
#include "comm/ParGenFile.h"
#include "lang/ULanguage.h"
#include "site/Site.h"
#include "state/Settings.h"
#include "state/UComon.h"
#include "update/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Read_File(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One element carrying `count` attributes, inside a well-formed document.
QByteArray Attributes(int count) {
    QByteArray bytes = "<Par_Gen><BACnet_IP_IP1";
    for (int i = 0; i < count; ++i)
        bytes += " a" + QByteArray::number(i) + "=\"\"";
    return bytes + ">10</BACnet_IP_IP1></Par_Gen>\n";
}

// A good file padded with a comment to exactly `size` bytes.
QByteArray Padded(const QByteArray &good, qsizetype size) {
    const qsizetype pad = size - good.size() - 8; // "<!--" and "-->\n"
    return good + "<!--" + QByteArray(pad, 'x') + "-->\n";
}

enum class Reader { ParGen, Settings };

} // namespace

class TestHostile : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    int files_ = 0;

    QString New_Path(const char *name) {
        const QString folder = dir_.filePath(QString::number(++files_));
        QDir().mkpath(folder);
        return folder + u'/' + QLatin1String(name);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void init() { Reset_Shared_State(); }

    // ---- ParGen.xml and Velmora.xml: bounded in size and in parsing time ------

    void xmlFiles_data() {
        QTest::addColumn<int>("reader");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: the file is read

        const QByteArray parGen = ParGen_Bytes(ParGen_Defaults());
        TSettings s;
        s.Project_Name = QStringLiteral("Plant1");
        const QByteArray settings = Settings_Bytes(s);
        const QString tooLarge = QStringLiteral("too large");
        const QString equals = QStringLiteral("\"=\" signs");
        for (const auto &[name, reader, good] :
             {std::tuple{"ParGen.xml", Reader::ParGen, parGen},
              std::tuple{"Velmora.xml", Reader::Settings, settings}}) {
            const int r = int(reader);
            QTest::addRow("%s as written", name) << r << good << QString();
            QTest::addRow("%s of 64 KiB", name) << r << Padded(good, 64 * 1024) << QString();
            QTest::addRow("%s one byte over", name) << r << Padded(good, 64 * 1024 + 1) << tooLarge;
            QTest::addRow("%s of 1 MiB", name) << r << Padded(good, 1024 * 1024) << tooLarge;
        }
        const int p = int(Reader::ParGen);
        // 40,000 attributes: 429 KB, which took 18 s to parse.
        QTest::newRow("40000 attributes") << p << Attributes(40000) << tooLarge;
        // Within 64 KiB the count alone refuses it (5000 attributes, 58 KB).
        QTest::newRow("5000 attributes") << p << Attributes(5000) << equals;
        QTest::newRow("1024 attributes, the most") << p << Attributes(1024) << QString();
        QTest::newRow("1025 attributes") << p << Attributes(1025) << equals;
        // Declared defaults would add attributes to every element.
        QByteArray attlist = "<!DOCTYPE Par_Gen [";
        for (int i = 0; i < 1000; ++i)
            attlist += "<!ATTLIST BACnet_IP_IP1 d" + QByteArray::number(i) + " CDATA \"v\">";
        QTest::newRow("attribute-list declarations")
            << p << attlist + "]>" + parGen << QStringLiteral("Attribute declarations");
        // The same "=" signs in a value are counted too: a name of many "=" is
        // still read up to the bound.
        ParGen_Values v = ParGen_Defaults();
        v[PG_Device_Name] = QString(1000, u'=');
        QTest::newRow("1000 \"=\" in a value") << p << ParGen_Bytes(v) << QString();
        // In UTF-16 every "=" still shows as its byte.
        const QString wide = QString::fromUtf8(Attributes(2000));
        QTest::newRow("2000 attributes in UTF-16")
            << p
            << QByteArray("\xFF\xFE") +
                   QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2)
            << equals;
    }
    void xmlFiles() {
        QFETCH(int, reader);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        if (Reader(reader) == Reader::ParGen) {
            const QString path = New_Path("ParGen.xml");
            QVERIFY(Write_File(path, bytes));
            ParGen_Values values;
            QString error;
            const ParGen_Read_Status status = Read_ParGen(path, &values, &error);
            if (refusal.isEmpty()) {
                QCOMPARE(status, ParGen_Read_Status::Read);
                QVERIFY2(values[PG_IP1].has_value(), qPrintable(error));
            } else {
                QCOMPARE(status, ParGen_Read_Status::Error);
                QVERIFY2(error.contains(refusal), qPrintable(error));
            }
            // The bytes themselves, as the tool, the site check and restore read them:
            // the same limit, the same refusal in the same words.
            QString fault;
            QCOMPARE(Read_ParGen_Bytes(bytes, nullptr, &fault), refusal.isEmpty());
            if (!refusal.isEmpty()) QCOMPARE(fault, error);
            // The tool's check and build refuse what the program refuses, and say so
            // as it does.
            for (const QStringList &args :
                 {QStringList{QStringLiteral("check"), path},
                  QStringList{QStringLiteral("build"), path, New_Path("bank.bin")}}) {
                QProcess tool;
                tool.start(qEnvironmentVariable("RK_BIN_DIR") + QStringLiteral("/rk40913-tool"),
                           args);
                QVERIFY(tool.waitForFinished(30000));
                const QByteArray err = tool.readAllStandardError();
                if (refusal.isEmpty()) {
                    QVERIFY2(tool.exitCode() == 0 || tool.exitCode() == 1, err.constData());
                } else {
                    QCOMPARE(tool.exitCode(), 2);
                    QVERIFY2(err.contains(error.toUtf8()), err.constData());
                }
            }
        } else {
            const QString path = New_Path("Velmora.xml");
            QVERIFY(Write_File(path, bytes));
            // A refused file gives every default, as an unreadable one does.
            QCOMPARE(Read_Settings(path).Project_Name,
                     refusal.isEmpty() ? QStringLiteral("Plant1") : QString());
        }
    }

    // ---- Language files: one entry of megabytes; a name that is a path ---------

    void longEntryIsCut() {
        const QString path = New_Path("Long.lng");
        // 4,000,000 characters in one entry, within the 4 MiB read bound.
        QByteArray bytes = "STR 0 = " + QByteArray(4000000, 'L') + "\r\nSTR 1 = Passo 1\r\n";
        QVERIFY(Write_File(path, bytes));
        Default_Language();
        QList<TLang_Skip> skipped;
        QVERIFY(Load_Language_File(path, &skipped));
        QCOMPARE(Lang(Text::Begin), QString(Lang_Max_Entry_Chars, u'L'));
        QCOMPARE(Lang(Text::Step_1), QStringLiteral("Passo 1"));
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(skipped.first().Line, 1);
        QVERIFY2(skipped.first().Reason.contains(QLatin1String("4000000 characters")),
                 qPrintable(skipped.first().Reason));

        // Exactly the bound is kept whole; a pair of surrogates is never split.
        Default_Language();
        skipped.clear();
        Load_Language_Bytes("STR 0 = " + QByteArray(Lang_Max_Entry_Chars, 'x'), &skipped);
        QCOMPARE(Lang(Text::Begin).size(), Lang_Max_Entry_Chars);
        QVERIFY(skipped.isEmpty());
        const QString clef = QStringLiteral("\U0001D11E");
        Load_Language_Bytes("\xEF\xBB\xBFSTR 0 = " + QByteArray(Lang_Max_Entry_Chars - 1, 'x') +
                                clef.toUtf8() + "yy",
                            &skipped);
        QCOMPARE(Lang(Text::Begin).size(), Lang_Max_Entry_Chars - 1);
        QCOMPARE(skipped.size(), 1);

        // The tool reports the cut on its line.
        QProcess tool;
        tool.start(qEnvironmentVariable("RK_BIN_DIR") + QStringLiteral("/rk40913-tool"),
                   {QStringLiteral("lang"), path});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        const QByteArray err = tool.readAllStandardError();
        QVERIFY2(err.startsWith(QByteArray("rk40913-tool: " + QFile::encodeName(path) +
                                           ":1: the text has 4000000 characters")),
                 err.constData());
        QCOMPARE(tool.readAllStandardOutput().split('\n').first(),
                 "0\t\"" + QByteArray(Lang_Max_Entry_Chars, 'L') + '"');
    }

    // A name from Velmora.xml is looked up only as a file of the LANGUAGE folder:
    // a file listed there loads, whatever its name holds ("." first, "\\"); a
    // name that would reach outside is unknown, and an unknown name becomes
    // "English", which is what the settings file then keeps.
    void languageNameIsAFileOfTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entry0");
        QTest::addColumn<QString>("stored"); // Language_Name afterwards
        QTest::newRow("Italiano") << "Italiano"
                                  << "Inizio"
                                  << "Italiano";
        QTest::newRow("hidden file of the folder") << ".x"
                                                   << "Hidden"
                                                   << ".x";
        QTest::newRow("back-slash in the name") << "sub\\x"
                                                << "Back-slash"
                                                << "sub\\x";
        QTest::newRow("unknown") << "Klingon"
                                 << "Start"
                                 << "English";
        QTest::newRow("empty") << ""
                               << "Start"
                               << "English";
        QTest::newRow("two levels up") << "../../x"
                                       << "Start"
                                       << "English";
        QTest::newRow("one level up") << "../x"
                                      << "Start"
                                      << "English";
        QTest::newRow("a sub-folder") << "sub/x"
                                      << "Start"
                                      << "English";
        QTest::newRow("absolute") << "/tmp/x"
                                  << "Start"
                                  << "English";
    }
    void languageNameIsAFileOfTheFolder() {
        QFETCH(QString, name);
        QFETCH(QString, entry0);
        QFETCH(QString, stored);
        // app/LANGUAGE beside a folder x.lng could be reached from.
        const QString root = New_Path("root");
        const QString app = root + QStringLiteral("/a/b/app");
        QVERIFY(QDir().mkpath(app + QStringLiteral("/LANGUAGE/sub")));
        Establish_Folders(app);
        const QByteArray hostile = "STR 0 = Outside\r\n";
        for (const QString &p : QStringList{root + QStringLiteral("/a/b/x.lng"),
                                            root + QStringLiteral("/a/b/app/x.lng"),
                                            app + QStringLiteral("/LANGUAGE/sub/x.lng")})
            QVERIFY(Write_File(p, hostile));
        QVERIFY(Write_File(app + QStringLiteral("/LANGUAGE/.x.lng"), "STR 0 = Hidden\r\n"));
        QVERIFY(Write_File(app + QStringLiteral("/LANGUAGE/sub\\x.lng"), "STR 0 = Back-slash\r\n"));
        QVERIFY(Write_File(app + QStringLiteral("/LANGUAGE/English.lng"), "STR 0 = Start\r\n"));
        QVERIFY(Write_File(app + QStringLiteral("/LANGUAGE/Italiano.lng"), "STR 0 = Inizio\r\n"));

        TSettings s;
        s.Language_Name = name;
        QVERIFY(Write_Settings(Settings_File(), s, nullptr));
        Settings_To_Shared(Read_Settings(Settings_File()));
        Load_Language();
        QCOMPARE(Lang(Text::Begin), entry0);
        QCOMPARE(Language_Name, stored);
        QVERIFY(Write_Settings(Settings_File(), Settings_From_Shared(), nullptr));
        QCOMPARE(Read_Settings(Settings_File()).Language_Name, stored);
    }

    // ---- Large side lists: read in one pass, told in lines a person can read ----

    // 100,000 devices on one trunk, all with one device instance: every device is
    // read and counted in the clashes, while each clash's text names only the
    // first few.
    void largeDevicesList() {
        QByteArray list = "mstp_network,mac,instance,name\n";
        constexpr int Count = 100000;
        for (int i = 0; i < Count; ++i)
            list += "5," + QByteArray::number(i % 200) + ",77,dev" + QByteArray::number(i) + '\n';
        QList<TSite_Device> devices;
        QString error;
        QVERIFY2(Parse_Site_Devices(list, &devices, &error), qPrintable(error));
        QCOMPARE(devices.size(), Count);
        QCOMPARE(devices.last().Line, Count + 1);
        QCOMPARE(devices.last().Name, QStringLiteral("dev%1").arg(Count - 1));
        TSite_Extras extras;
        extras.Devices = devices;
        QList<TSite_Clash> clashes;
        Site_Clashes({}, extras, &clashes, nullptr);
        // The instance, and each MAC address of the trunk.
        QCOMPARE(
            std::count_if(clashes.cbegin(), clashes.cend(),
                          [](const TSite_Clash &c) { return c.Rule == QLatin1String("mstp-mac"); }),
            200);
        QCOMPARE(clashes.first().Rule, QStringLiteral("device-instance"));
        QCOMPARE(clashes.first().Devices.size(), Count);
        QVERIFY2(clashes.first().Text.endsWith(QStringLiteral(" and %1 others").arg(Count - 20)),
                 qPrintable(clashes.first().Text.right(80)));
        for (const TSite_Clash &c : clashes)
            QVERIFY2(c.Text.size() < 2048, qPrintable(c.Text.left(200)));
    }

    // A list line that is not one is quoted in part; a name longer than any
    // object name is refused; a list of a million instances is read whole.
    void listLinesQuotedInPart() {
        QString error;
        QList<TSite_Device> devices;
        QVERIFY(!Parse_Site_Devices("5,1,7\n" + QByteArray(1 << 20, 'z') + '\n', &devices, &error));
        QVERIFY2(error.startsWith(QStringLiteral("line 2: \"zzz")) && error.size() < 200,
                 qPrintable(error.left(300)));
        QVERIFY(!Parse_Site_Devices("5,1,7," + QByteArray(256, 'n') + '\n', &devices, &error));
        QCOMPARE(error, QStringLiteral("line 1: the device name has 256 characters (at most 255)"));
        QVERIFY(Parse_Site_Devices("5,1,7," + QByteArray(255, 'n') + '\n', &devices, &error));
        QList<quint32> reserved;
        QVERIFY(
            !Parse_Reserved_Instances("1\n" + QByteArray(1 << 20, '9') + '\n', &reserved, &error));
        QVERIFY2(error.size() < 200, qPrintable(error.left(300)));
        QVERIFY(Parse_Reserved_Instances(QByteArray("4194302 # last\n").repeated(1000000),
                                         &reserved, &error));
        QCOMPARE(reserved.size(), 1000000);
    }

    // ---- A file-size limit: reported, not a killed process ---------------------

    void fileSizeLimitIsReported() {
        const QString folder = QFileInfo(New_Path("x")).path();
        const QString source = folder + QStringLiteral("/ParGen.xml");
        const QString target = folder + QStringLiteral("/bank.bin");
        QVERIFY(Write_ParGen(source, ParGen_Defaults(), nullptr));
        QVERIFY(Write_File(target, "earlier"));
        QProcess tool;
        // The child starts with the signal's default action and a limit below the
        // image's 2048 bytes, as a shell with "ulimit -f 1" would start it.
        tool.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit r{};
            ::getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = 1000;
            ::setrlimit(RLIMIT_FSIZE, &r);
        });
        tool.start(qEnvironmentVariable("RK_BIN_DIR") + QStringLiteral("/rk40913-tool"),
                   {QStringLiteral("build"), QStringLiteral("--force"), source, target});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit); // not killed by SIGXFSZ
        QCOMPARE(tool.exitCode(), 2);
        const QByteArray err = tool.readAllStandardError();
        QVERIFY2(err.contains("File too large") && err.contains(QFile::encodeName(target)),
                 err.constData());
        QCOMPARE(Read_File(target), QByteArray("earlier"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("bank.bin"), QStringLiteral("ParGen.xml")}));
    }

    // ---- The named event's file in the shared folder ---------------------------

    void eventFile_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("ready");
        QTest::newRow("none") << "none" << true;
        QTest::newRow("zero-length, ours") << "empty" << true;
        QTest::newRow("wrong size, ours") << "short" << true;
        QTest::newRow("readable by all, ours") << "0644" << true;
        QTest::newRow("a link, ours") << "link" << true;
        QTest::newRow("a pipe, ours") << "fifo" << true;
        QTest::newRow("another user's") << "foreign" << false;
        QTest::newRow("another user's, zero-length") << "foreign-empty" << false;
        QTest::newRow("a folder") << "folder" << false;
    }
    void eventFile() {
        QFETCH(QString, shape);
        QFETCH(bool, ready);
        Updater_Event_Name = QStringLiteral("/HandleCed-test-%1").arg(::getpid());
        const QString file = Event_Backing_File(Updater_Event_Name);
        const QByteArray native = QFile::encodeName(file);
        auto cleanup = qScopeGuard([&] {
            QDir().rmdir(file);
            ::unlink(native.constData());
            Updater_Event_Name = QStringLiteral("/HandleCed");
        });
        ::unlink(native.constData());
        if (shape == QLatin1String("empty") || shape == QLatin1String("foreign-empty")) {
            QVERIFY(Write_File(file, QByteArray()));
        } else if (shape == QLatin1String("short")) {
            QVERIFY(Write_File(file, "1234567"));
        } else if (shape == QLatin1String("0644") || shape == QLatin1String("foreign")) {
            sem_t *made =
                ::sem_open(Updater_Event_Name.toLocal8Bit().constData(), O_CREAT, 0644, 0);
            QVERIFY(made != SEM_FAILED);
            ::sem_close(made);
            QVERIFY(::chmod(native.constData(), 0644) == 0);
        } else if (shape == QLatin1String("link")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), file));
        } else if (shape == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (shape == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(file));
        }
        if (shape.startsWith(QLatin1String("foreign")) &&
            ::chown(native.constData(), 65534, 65534) != 0) {
            // Only root can give a file away, and root of a user namespace (the
            // tests' own, for a user without root) has nobody to give it to.
            QVERIFY2(errno == EPERM || errno == EINVAL, strerror(errno));
            QSKIP("no other user can own a file here");
        }
        struct stat before {};
        const bool existed = ::lstat(native.constData(), &before) == 0;

        {
            const TNamed_Event event(Updater_Event_Name);
            QCOMPARE(event.Ready(), ready);
            QCOMPARE(event.Remade(), ready && shape != QLatin1String("none"));
            if (ready) {
                QVERIFY(event.Problem().isEmpty());
                // Usable by the tool, as the tool opens it.
                sem_t *sem = ::sem_open(Updater_Event_Name.toLocal8Bit().constData(), 0);
                QVERIFY(sem != SEM_FAILED);
                QCOMPARE(::sem_post(sem), 0);
                ::sem_close(sem);
                struct stat st {};
                QVERIFY(::lstat(native.constData(), &st) == 0);
                QVERIFY(S_ISREG(st.st_mode));
                QCOMPARE(st.st_mode & 0777, mode_t(0600));
                QCOMPARE(st.st_size, off_t(sizeof(sem_t)));
            } else {
                QVERIFY2(event.Problem().startsWith(file + QStringLiteral(": ")),
                         qPrintable(event.Problem()));
            }
        }
        // Ours is gone when the wait ends; another user's file is left as it was.
        struct stat after {};
        const bool remains = ::lstat(native.constData(), &after) == 0;
        QCOMPARE(remains, !ready);
        if (!ready) {
            QVERIFY(existed);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_size, before.st_size);
        }

        // The whole hand-off: the tool runs either way (a zero-length file used to
        // end the program with a bus error here), and an event we cannot trust is
        // reported.
        if (shape == QLatin1String("empty")) QVERIFY(Write_File(file, QByteArray()));
        QString error;
        QString problem = QStringLiteral("unset");
        const Start_Outcome outcome =
            Run_And_Wait(QStringLiteral("/bin/true"), {}, 10000, {}, &error, nullptr, &problem);
        QCOMPARE(outcome, Start_Outcome::Finished);
        QCOMPARE(problem.isEmpty(), ready);
    }

    // Two instances wait at once: the event stays while either waits, whichever
    // ends first, and goes with the last. A waiter that is killed holds nothing.
    void eventSharedByInstances_data() {
        QTest::addColumn<QString>("childEnds"); // "first", "last", "killed"
        QTest::newRow("the second instance ends first") << "first";
        QTest::newRow("the first instance ends first") << "last";
        QTest::newRow("an instance is killed") << "killed";
    }
    void eventSharedByInstances() {
        QFETCH(QString, childEnds);
        Updater_Event_Name = QStringLiteral("/HandleCed-test-%1").arg(::getpid());
        const QByteArray file = QFile::encodeName(Event_Backing_File(Updater_Event_Name));
        auto cleanup = qScopeGuard([&] {
            ::unlink(file.constData());
            Updater_Event_Name = QStringLiteral("/HandleCed");
        });
        auto exists = [&] { return ::access(file.constData(), F_OK) == 0; };

        int toChild[2], toParent[2];
        QVERIFY(::pipe(toChild) == 0 && ::pipe(toParent) == 0);
        auto mine = std::make_unique<TNamed_Event>(Updater_Event_Name);
        QVERIFY(mine->Ready());
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // The other instance: waits until told to end.
            int ok;
            {
                const TNamed_Event other(Updater_Event_Name);
                ok = other.Ready() ? 1 : 0;
                char c = char(ok);
                if (::write(toParent[1], &c, 1) != 1) ::_exit(3);
                if (::read(toChild[0], &c, 1) != 1) ::_exit(3);
            }
            ::_exit(ok ? 0 : 1);
        }
        char c = 0;
        QCOMPARE(::read(toParent[0], &c, 1), ssize_t(1));
        QCOMPARE(int(c), 1);

        int status = 0;
        if (childEnds == QLatin1String("last")) {
            mine.reset();
            QVERIFY(exists()); // the other instance still waits
            QCOMPARE(::write(toChild[1], "x", 1), ssize_t(1));
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            QVERIFY(!exists());
        } else {
            if (childEnds == QLatin1String("killed")) {
                QCOMPARE(::kill(pid, SIGKILL), 0);
                QCOMPARE(::waitpid(pid, &status, 0), pid);
                QVERIFY(WIFSIGNALED(status));
            } else {
                QCOMPARE(::write(toChild[1], "x", 1), ssize_t(1));
                QCOMPARE(::waitpid(pid, &status, 0), pid);
                QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            QVERIFY(exists()); // this instance still waits
            sem_t *sem = ::sem_open(Updater_Event_Name.toLocal8Bit().constData(), 0);
            QVERIFY(sem != SEM_FAILED);
            ::sem_close(sem);
            mine.reset();
            QVERIFY(!exists());
        }
        for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
            ::close(fd);
    }
};

QTEST_GUILESS_MAIN(TestHostile)
#include "test_hostile.moc"

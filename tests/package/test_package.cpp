// The portable folder: the CPack archive of this build unpacked into a fresh
// folder (its path has a blank) by a normal user, who starts the program through
// the desktop launcher, offscreen, from another working folder. It must stay up,
// with the shipped languages and the empty MASTER and PROJECTS beside it. Run as
// the superuser, the unpacking and the start run as "nobody".
#include "Test_Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Stay_Up_Ms = 2000;

// Exec of a desktop entry as a launcher reads it: string escapes first, then
// the quoting of arguments; %k is the entry's own path, %% a percent sign.
// Empty on a field code the launcher has no value for here.
QStringList Exec_Arguments(const QString &value, const QString &entryPath) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar c = value[++i];
            text += c == u's'    ? QChar(u' ')
                    : c == u'n'  ? QChar(u'\n')
                    : c == u't'  ? QChar(u'\t')
                    : c == u'r'  ? QChar(u'\r')
                    : c == u'\\' ? QChar(u'\\')
                                 : (text += u'\\', c);
        } else {
            text += value[i];
        }
    }
    QStringList args;
    QString arg;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < text.size()) {
                arg += text[++i];
            } else {
                arg += c;
            }
        } else if (c == u' ') {
            if (inArg) args << arg;
            arg.clear();
            inArg = false;
        } else if (c == u'"') {
            quoted = inArg = true;
        } else if (c == u'%' && i + 1 < text.size()) {
            const QChar code = text[++i];
            if (code == u'k')
                arg += entryPath;
            else if (code == u'%')
                arg += u'%';
            else
                return {};
            inArg = true;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (quoted) return {};
    if (inArg) args << arg;
    return args;
}

// The value of `key` in a desktop entry's text.
QString Entry_Value(const QByteArray &entry, const QString &key) {
    for (const QString &line : QString::fromUtf8(entry).split(u'\n'))
        if (line.startsWith(key + u'=')) return line.mid(key.size() + 1);
    return {};
}

QStringList Entries(const QString &folder, QDir::Filters filters = QDir::AllEntries) {
    QStringList list = QDir(folder).entryList(filters | QDir::NoDotAndDotDot | QDir::Hidden);
    list.sort();
    return list;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString archive_;
    QStringList as_user_; // runs a command as the normal user
    uid_t uid_ = ::getuid();
    gid_t gid_ = ::getgid();

    // Creates a folder that belongs to the normal user.
    bool User_Folder(const QString &path, mode_t mode = 0755) {
        return QDir().mkpath(path) &&
               ::chown(QFile::encodeName(path).constData(), uid_, gid_) == 0 &&
               ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    }

    // Runs program with arguments as the normal user to its end.
    int Run_As_User(const QStringList &command, QByteArray *output = nullptr) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList full = as_user_ + command;
        p.start(full.first(), full.mid(1));
        if (!p.waitForFinished(60000)) return -1;
        if (output) *output = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        if (::geteuid() == 0) {
            const passwd *user = ::getpwnam("nobody");
            const group *grp = ::getgrnam("nogroup");
            if (!user || !grp) QSKIP("no user \"nobody\" to run as");
            uid_ = user->pw_uid;
            gid_ = grp->gr_gid;
            as_user_ = {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                        QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")};
            if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
                QSKIP("setpriv is needed to run as a normal user");
        }
        // The temporary folder itself must let the user in.
        QVERIFY(::chmod(QFile::encodeName(dir_.path()).constData(), 0755) == 0);

        QProcess cpack;
        cpack.setProcessChannelMode(QProcess::MergedChannels);
        const QString out = dir_.filePath(QStringLiteral("cpack"));
        cpack.start(QStringLiteral(RK_CPACK),
                    {QStringLiteral("--config"), QStringLiteral(RK_BUILD_DIR "/CPackConfig.cmake"),
                     QStringLiteral("-B"), out});
        QVERIFY(cpack.waitForFinished(180000));
        QVERIFY2(cpack.exitCode() == 0, cpack.readAll().constData());
        const QStringList made = QDir(out).entryList({QStringLiteral("*.tar.gz")}, QDir::Files);
        QCOMPARE(made.size(), 1);

        // Handed to the user as a download would be: a copy of their own.
        QVERIFY(User_Folder(dir_.filePath(QStringLiteral("download"))));
        archive_ = dir_.filePath(QStringLiteral("download/") + made.first());
        QVERIFY(QFile::copy(out + u'/' + made.first(), archive_));
        QVERIFY(::chown(QFile::encodeName(archive_).constData(), uid_, gid_) == 0);
    }

    void unpacksAndRunsAsUser() {
        const QString apps = dir_.filePath(QStringLiteral("my apps"));
        const QString home = dir_.filePath(QStringLiteral("home"));
        const QString runtime = dir_.filePath(QStringLiteral("runtime"));
        QVERIFY(User_Folder(apps) && User_Folder(home) && User_Folder(runtime, 0700));
        QByteArray output;
        QCOMPARE(Run_As_User({QStringLiteral("tar"), QStringLiteral("-xzf"), archive_,
                              QStringLiteral("-C"), apps},
                             &output),
                 0);
        const QStringList top = Entries(apps);
        QCOMPARE(top.size(), 1);
        const QString folder = apps + u'/' + top.first();

        // The folder's contents, all the user's own.
        QCOMPARE(Entries(folder),
                 (QStringList{QStringLiteral("LANGUAGE"), QStringLiteral("MASTER"),
                              QStringLiteral("PROJECTS"), QStringLiteral("bash-completion"),
                              QStringLiteral("man"), QStringLiteral("rk40913"),
                              QStringLiteral("rk40913-tool"), QStringLiteral("rk40913.desktop"),
                              QStringLiteral("rk40913.png")}));
        // The tool's manual page and its completion for bash.
        const QByteArray man = Read_All(folder + QStringLiteral("/man/man1/rk40913-tool.1"));
        QVERIFY(man.contains(".TH "));
        for (const char *command :
             {"build", "check", "decode", "diff", "site", "lang", "identify", "survey"})
            QVERIFY2(man.contains(QByteArray(".SS " + QByteArray(command) + '\n')), command);
        QVERIFY(Read_All(folder + QStringLiteral("/bash-completion/rk40913-tool"))
                    .contains("complete -F _rk40913_tool rk40913-tool"));
        for (const char *exe : {"rk40913", "rk40913-tool"})
            QVERIFY(QFileInfo(folder + u'/' + QLatin1String(exe)).isExecutable());
        QDirIterator all(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString path = all.next();
            QCOMPARE(QFileInfo(path).ownerId(), uint(uid_));
        }
        const QString source = qEnvironmentVariable("RK_SOURCE_DIR") + QStringLiteral("/LANGUAGE");
        const QStringList shipped = QDir(source).entryList(
            {QStringLiteral("*.lng"), QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
        QVERIFY(shipped.contains(QStringLiteral("English.lng")));
        QVERIFY(shipped.contains(QStringLiteral("DefaultFlag.bmp")));
        QCOMPARE(Entries(folder + QStringLiteral("/LANGUAGE")), shipped);
        for (const QString &f : shipped)
            QCOMPARE(Read_All(folder + QStringLiteral("/LANGUAGE/") + f),
                     Read_All(source + u'/' + f));
        QCOMPARE(Entries(folder + QStringLiteral("/MASTER")), QStringList());
        QCOMPARE(Entries(folder + QStringLiteral("/PROJECTS")), QStringList());
        QVERIFY(Read_All(folder + QStringLiteral("/rk40913.png")).startsWith("\x89PNG\r\n\x1a\n"));

        // The tool runs from there.
        QCOMPARE(Run_As_User({folder + QStringLiteral("/rk40913-tool"), QStringLiteral("--help")},
                             &output),
                 0);
        QVERIFY(output.contains("usage: rk40913-tool"));

        // The program through its launcher, from another working folder.
        const QString entry = folder + QStringLiteral("/rk40913.desktop");
        const QByteArray entryText = Read_All(entry);
        QCOMPARE(Entry_Value(entryText, QStringLiteral("Type")), QStringLiteral("Application"));
        const QStringList command =
            Exec_Arguments(Entry_Value(entryText, QStringLiteral("Exec")), entry);
        QVERIFY2(!command.isEmpty(), entryText.constData());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(QDir::rootPath());
        const QStringList full = as_user_ + command;
        program.start(full.first(), full.mid(1));
        QVERIFY(program.waitForStarted());
        const bool ended = program.waitForFinished(Stay_Up_Ms);
        const QByteArray errors = program.readAllStandardError();
        const QByteArray status =
            Read_All(QStringLiteral("/proc/%1/status").arg(program.processId()));
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(!ended, qPrintable(QStringLiteral("the program ended (exit code %1): %2")
                                        .arg(program.exitCode())
                                        .arg(QString::fromLocal8Bit(errors))));
        QVERIFY2(!errors.contains("rror") && !errors.contains("Sanitizer"), errors.constData());
        // It ran as the user, with its executable in the unpacked folder.
        QVERIFY2(QRegularExpression(QStringLiteral("\\nUid:\\s+%1\\s").arg(uid_))
                     .match(QString::fromLatin1(status))
                     .hasMatch(),
                 status.constData());
        for (const char *sub : {"LANGUAGE", "MASTER", "PROJECTS"})
            QVERIFY(QFileInfo(folder + u'/' + QLatin1String(sub)).isDir());
        // The launcher has pointed its icon at the picture beside it.
        const QString icon = Entry_Value(Read_All(entry), QStringLiteral("Icon"));
        QCOMPARE(icon, folder + QStringLiteral("/rk40913.png"));
        QVERIFY(QFileInfo(entry).isExecutable());
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"

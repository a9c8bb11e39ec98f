// No path leaves its configuration: a configuration folder, its "bin" or its
// "history" that is a symbolic link to another site's configuration, a
// history.jsonl that is a hard link to another file, and a site.conf that is a
// link. Every writer refuses with the folder's name, nothing of the other site
// changes, and a linked site.conf is neither followed nor quoted.
#include "Test_Files.h"
#include "Tool_Run.h"
#include "history/History.h"
#include "image/USaveBincc.h"
#include "projects/Projects.h"
#include "site/Site.h"
#include "state/UComon.h"
#include "update/Updater.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Every file under `folder` with its bytes: what must not change.
QMap<QString, QByteArray> Snapshot(const QString &folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, Read_All(path));
    }
    return files;
}

} // namespace

class TestLinkedFolders : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    QString Projects, Elsewhere;

    // The other site: a configuration with settings, an image, a history and a
    // kept file; and PROJECTS/A linked into it as `linked` says.
    void Make_Sites(const QString &linked) {
        QDir(Dir.path()).removeRecursively();
        Projects = Dir.filePath(QStringLiteral("PROJECTS"));
        Elsewhere = Dir.filePath(QStringLiteral("ELSEWHERE"));
        Make_Configuration(Elsewhere, QStringLiteral("Other"), QStringLiteral("inst=77"));
        const QString other = Elsewhere + QStringLiteral("/Other");
        Make_File(other + QStringLiteral("/bin/bank.bin"), QByteArray(Bin_Image_Size, 'o'));
        Make_File(other + QStringLiteral("/history.jsonl"),
                  "{\"time\":\"2026-01-01T00:00:00Z\",\"event\":\"imported\"}\n");
        Make_File(other + QStringLiteral("/history/ParGen-20260101T000000Z.xml"), Settings());
        QVERIFY(QDir().mkpath(Projects));
        const QString a = Projects + QStringLiteral("/A");
        auto link = [](const QString &target, const QString &at) {
            QCOMPARE(
                ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()),
                0);
        };
        if (linked == QLatin1String("folder")) {
            link(other, a);
            return;
        }
        Make_Configuration(Projects, QStringLiteral("A"), QStringLiteral("inst=11"));
        if (linked == QLatin1String("bin")) {
            QVERIFY(QDir(a + QStringLiteral("/bin")).removeRecursively());
            link(other + QStringLiteral("/bin"), a + QStringLiteral("/bin"));
        } else {
            link(other + QStringLiteral("/history"), a + QStringLiteral("/history"));
        }
    }

private Q_SLOTS:
    void init() {
        Reset_Shared_State();
        Reset_History_Reports();
    }

    void everyWriter_data() {
        QTest::addColumn<QString>("linked");
        QTest::addColumn<QString>("folder"); // the folder named at fault, under PROJECTS/A
        QTest::newRow("configuration folder") << "folder"
                                              << "";
        QTest::newRow("bin") << "bin"
                             << "/bin";
        QTest::newRow("history") << "history"
                                 << "/history";
    }
    void everyWriter() {
        QFETCH(QString, linked);
        QFETCH(QString, folder);
        Make_Sites(linked);
        const QMap<QString, QByteArray> before = Snapshot(Elsewhere);
        const QString a = Projects + QStringLiteral("/A");

        // The windows' check names the folder and its fault.
        const TConfiguration_Folder_Problem problem =
            Configuration_Folder_Problem(Projects, QStringLiteral("A"));
        QCOMPARE(problem.Fault, TConfiguration_Folder_Fault::Linked);
        QCOMPARE(problem.Folder, a + folder);
        QVERIFY2(problem.Why.contains(a + folder), qPrintable(problem.Why));
        // The survey reads it but says that nothing is written there.
        TSite_Report report;
        QString surveyError;
        QVERIFY2(Survey_Site(Projects, {}, &report, &surveyError), qPrintable(surveyError));
        QVERIFY(
            std::any_of(report.Configurations.first().Warnings.cbegin(),
                        report.Configurations.first().Warnings.cend(),
                        [](const TBin_Warning &w) { return w.Rule == u"configuration-folder"; }));

        // Settings, the image, the history and the hand-off to the update tool.
        QString error;
        const bool parGenRefused = linked == QLatin1String("folder");
        const bool binRefused = linked != QLatin1String("history");
        QCOMPARE(!Save_ParGen_Recorded(a + QStringLiteral("/ParGen.xml"),
                                       Settings_Values(QStringLiteral("inst=12")),
                                       History_Event::Settings_Saved, &error),
                 parGenRefused);
        if (parGenRefused)
            QVERIFY2(error.contains(QStringLiteral("symbolic link")), qPrintable(error));
        Path_Project = a;
        Set_Files();
        error.clear();
        const bool built = Create_Bin(&error) && Save_Bin(&error);
        QCOMPARE(!built, binRefused);
        if (binRefused) QVERIFY2(error.contains(a), qPrintable(error));
        QCOMPARE(Updater_Image_Problem(a).isEmpty(), !binRefused);
        QCOMPARE(Append_History(a, History_Event::Image_Built), !parGenRefused);

        // The sheet: the dry run and the import refuse the row alike.
        const QString sheet = Dir.filePath(QStringLiteral("sheet.csv"));
        QVERIFY(Write_File(sheet, "Name,BACnet_IP_Dev_Instance\nA,13\n"));
        for (const bool dry : {true, false}) {
            QStringList args{QStringLiteral("site"), Projects, QStringLiteral("--import"), sheet};
            if (dry) args << QStringLiteral("--dry-run");
            const TRun run = Run_Tool(args);
            QVERIFY2(run.Exit != 0, run.Out.constData());
            const QByteArray said = run.Out + run.Err;
            QVERIFY2(said.contains("symbolic link"), said.constData());
        }
        QCOMPARE(Snapshot(Elsewhere), before);
    }

    // Two outputs of one report spelled two ways are refused before anything
    // is written.
    void oneFileTwoWays() {
        Make_Sites(QStringLiteral("history"));
        const QString out = Dir.filePath(QStringLiteral("out.txt"));
        const TRun run = Run_Tool({QStringLiteral("report"), Projects, QStringLiteral("--html"),
                                   out, QStringLiteral("--json"),
                                   Dir.filePath(QStringLiteral("./PROJECTS/../out.txt"))});
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.contains("different files"), run.Err.constData());
        QVERIFY(!QFile::exists(out));
    }

    // A history.jsonl that is a hard link to another file is not appended to.
    void hardLinkedHistory() {
        Make_Sites(QStringLiteral("history"));
        const QString b = Projects + QStringLiteral("/B");
        QVERIFY(QDir().mkpath(b));
        const QString theirs = Elsewhere + QStringLiteral("/Other/history.jsonl");
        QCOMPARE(::link(QFile::encodeName(theirs).constData(),
                        QFile::encodeName(b + QStringLiteral("/history.jsonl")).constData()),
                 0);
        const QByteArray before = Read_All(theirs);
        QString told;
        Set_History_Problem_Handler(
            [&told](History_Problem, const QString &path, const QString &why) {
                told = path + QStringLiteral(": ") + why;
            });
        QVERIFY(!Append_History(b, History_Event::Image_Built));
        Set_History_Problem_Handler({});
        QVERIFY2(told.contains(QStringLiteral("hard links")), qPrintable(told));
        QCOMPARE(Read_All(theirs), before);
    }

    // A site.conf that is a link is refused, and neither its target's name nor
    // its first line appears in what the survey or the tool say.
    void linkedSiteDeclaration() {
        Make_Sites(QStringLiteral("history"));
        const QString secret = Elsewhere + QStringLiteral("/secret-target");
        QVERIFY(Write_File(secret, "SECRET-FIRST-LINE\n"));
        QCOMPARE(::symlink(QFile::encodeName(secret).constData(),
                           QFile::encodeName(Projects + QStringLiteral("/site.conf")).constData()),
                 0);
        TSite_Report report;
        QString error;
        QVERIFY(!Survey_Site(Projects, {}, &report, &error));
        QVERIFY2(error.contains(QStringLiteral("symbolic link")), qPrintable(error));
        const QString site = QStringLiteral("site");
        for (const QStringList &args : {QStringList{site, Projects},
                                        QStringList{site, Projects, QStringLiteral("--join"),
                                                    QStringLiteral("10.1.0.0/24,10.2.0.0/24")}}) {
            const TRun run = Run_Tool(args);
            QVERIFY(run.Exit != 0);
            const QByteArray said = run.Out + run.Err;
            QVERIFY2(said.contains("symbolic link"), said.constData());
            QVERIFY2(!said.contains("SECRET") && !said.contains("secret-target"), said.constData());
        }
        QCOMPARE(Read_All(secret), QByteArray("SECRET-FIRST-LINE\n"));
    }
};

QTEST_GUILESS_MAIN(TestLinkedFolders)
#include "test_linked_folders.moc"

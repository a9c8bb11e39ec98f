// The shared state: its reset, the program's folders, trimming and joining paths.
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The paths and settings checked here are global variables, so the tests share them.
// Establish_Folders sets the program's folders and creates those that are absent; Set_Files then
// derives file names from the current project path and has to be called again after that path
// changes.
class TestComon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a path set by one test
    // cannot reach the next.
    void init() { Reset_Shared_State(); }

    void appFolder_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("folder");
        QTest::newRow("nested") << "/opt/rk/bin/rk40913"
                                << "/opt/rk/bin";
        // The root keeps its slash; cutting at the last separator would leave an empty string,
        // which is the result for a name without one.
        QTest::newRow("root") << "/rk40913"
                              << "/";
        QTest::newRow("no separator") << "rk40913"
                                      << "";
    }
    void appFolder() {
        QFETCH(QString, exe);
        QFETCH(QString, folder);
        QCOMPARE(App_Folder_Of(exe), folder);
    }

    void firstStartCreatesFolders() {
        QTemporaryDir dir;
        Establish_Folders(dir.path());
        QCOMPARE(Path_App, dir.path());
        QCOMPARE(Path_Master, dir.path() + QStringLiteral("/MASTER"));
        QCOMPARE(Path_Projects, dir.path() + QStringLiteral("/PROJECTS"));
        QCOMPARE(Path_Language, dir.path() + QStringLiteral("/LANGUAGE"));
        for (const char *f : {"MASTER", "PROJECTS", "LANGUAGE"})
            QVERIFY(QFileInfo(dir.filePath(QString::fromLatin1(f))).isDir());
        QCOMPARE(Last_IP_Address, QStringLiteral("192.168.2.205"));
        QCOMPARE(Language_Name, QStringLiteral("English"));
        QCOMPARE(int(Enable_Internet), 0);
        QCOMPARE(int(Enable_Update), 0);
        // No project is chosen yet, so the project path is empty and only the file's part remains.
        Set_Files();
        QCOMPARE(File_ParGen, QStringLiteral("/ParGen.xml"));
    }

    void existingFoldersUntouched() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("PROJECTS"));
        QFile f(dir.filePath(QStringLiteral("PROJECTS/keep.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        Establish_Folders(dir.path());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("PROJECTS/keep.txt"))));
    }

    void folderBlockedByFileNotReported() {
        QTemporaryDir dir;
        // A plain file takes the name MASTER, so the folder of that name cannot be made.
        QFile f(dir.filePath(QStringLiteral("MASTER")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Establish_Folders(dir.path()); // must not throw or abort
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("MASTER"))).isFile());
        // One blocked folder must not stop the others from being created.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("PROJECTS"))).isDir());
    }

    void setFilesFollowsProject() {
        // Only strings are joined here, so these folders need not exist.
        Path_Projects = QStringLiteral("/x/PROJECTS");
        Path_Project = Path_Projects + QStringLiteral("/Plant 1");
        Set_Files();
        QCOMPARE(File_ParGen, QStringLiteral("/x/PROJECTS/Plant 1/ParGen.xml"));
    }

    void productTexts() {
        // The trailing space is part of the expected caption.
        QVERIFY(Main_Caption_Text().endsWith(
            QStringLiteral(" - Configurator RK40913 - BACnet/IP slave / BACnet MS/TP master ")));
        QVERIFY(Home_Page_Url().endsWith(QStringLiteral("/HOME/default.asp?frompg=RK40913")));
        QVERIFY(
            Download_Page_Url().endsWith(QStringLiteral("/Home/download/download.asp#TX40913")));
        QVERIFY(Home_Page_Url().contains(QStringLiteral(".example/")));
    }
};

QTEST_GUILESS_MAIN(TestComon)
#include "test_comon.moc"

// Configuration names and folders, without windows.
#include "projects/Projects.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

// Runs the configuration name and folder functions of Projects.h under Qt Test, without a GUI.
// Name rules, name search and upper-casing are checked on plain strings; listing and creating work
// on real folders in a QTemporaryDir. Where a slot has a twin ending in _data, Qt Test runs it
// once per row of that twin and QFETCH reads the columns by name, so column names and types must
// agree in both. The tests share no state: each builds the folders it needs, so they can run
// singly or in another order.
class TestProjects : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plainFolderName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("simple") << "Plant1" << true;
        QTest::newRow("blanks kept") << " Plant 1 " << true;
        QTest::newRow("dot inside") << "v1.2" << true;
        QTest::newRow("trailing dot") << "Plant." << true;
        // Characters that other systems forbid in file names are accepted. What the rows refuse is
        // an empty name, a leading dot, and a slash or backslash anywhere.
        QTest::newRow("star and question mark") << "a*b?" << true;
        QTest::newRow("non-ASCII") << QStringLiteral("Anlage \u00dc") << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("hidden") << ".hidden" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("trailing slash") << "Plant1/" << false;
        QTest::newRow("absolute") << "/tmp/x" << false;
        // The C++ escape makes this the three characters a, backslash, b. Linux would allow it as
        // one folder name, but it is refused here and left out in listing() as well.
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("traversal") << "a/../../x" << false;
        QTest::newRow("windows traversal") << "..\\x" << false;
    }
    void plainFolderName() {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(Is_Plain_Folder_Name(name), plain);
    }

    void search_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        // Plant1 and plant1 differ in case alone and stand at 1 and 2, so a search that ignores
        // case must give 1 for either spelling.
        const QStringList names{QStringLiteral("Alpha"), QStringLiteral("Plant1"),
                                QStringLiteral("plant1"), QStringLiteral("\u00e9t\u00e9")};
        QTest::newRow("exact") << names << QStringLiteral("Alpha") << 0;
        QTest::newRow("other case, first match wins") << names << "PLANT1" << 1;
        QTest::newRow("lower case finds the first") << names << "plant1" << 1;
        QTest::newRow("missing") << names << "Beta" << -1;
        QTest::newRow("empty name") << names << "" << -1;
        QTest::newRow("empty list") << QStringList() << "Alpha" << -1;
        // Only a to z change case: accented letters must match exactly.
        QTest::newRow("accented same") << names << QStringLiteral("\u00e9T\u00e9") << 3;
        // T folds to t, but the capital accented letters do not match the small ones at index 3,
        // so the result is -1.
        QTest::newRow("accented other case") << names << QStringLiteral("\u00c9T\u00c9") << -1;
    }
    void search() {
        QFETCH(QStringList, names);
        QFETCH(QString, name);
        QFETCH(int, index);
        QCOMPARE(Search_Name(names, name), index);
    }

    void upperAZ() {
        // QString::toUpper would turn the sharp s into SS and the dotless i into I. Here both stay
        // as they are, while the plain i becomes I.
        QCOMPARE(Upper_AZ(QStringLiteral("abz AZ 09 \u00e0\u00df\u0131i")),
                 QStringLiteral("ABZ AZ 09 \u00e0\u00df\u0131I"));
    }

    void listing() {
        QTemporaryDir dir;
        QDir d(dir.path());
        // Five folders are made, but .hidden and the one with a backslash must not be listed.
        // Empty shows that a folder needs no content to count as a configuration.
        for (const char *f : {"Plant1", "Roof top", ".hidden", "a\\b", "Empty"})
            QVERIFY(d.mkdir(QString::fromLatin1(f)));
        QFile file(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A link to a folder is listed under the link's own name.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("Plant1")),
                            dir.filePath(QStringLiteral("Linked"))));
        // The target was never made, so this link leads nowhere and must be left out.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")),
                            dir.filePath(QStringLiteral("Broken"))));

        const QStringList names = List_Configurations(dir.path());
        // Compared as sets, because the order depends on the file system and is checked separately
        // below.
        QCOMPARE(QSet<QString>(names.begin(), names.end()),
                 QSet<QString>({QStringLiteral("Plant1"), QStringLiteral("Roof top"),
                                QStringLiteral("Empty"), QStringLiteral("Linked")}));
        // A set would hide a name listed twice; the count of the list does not.
        QCOMPARE(names.size(), 4);
        // No sorting: the order is the one the file system gives.
        const QStringList raw = d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        // Filtering the raw entries by the names found leaves the same names in file system order.
        // It proves the order alone; which names belong was settled above.
        QStringList expected;
        for (const QString &n : raw)
            if (names.contains(n)) expected << n;
        QCOMPARE(names, expected);
    }

    void listingUnreadable() {
        QTemporaryDir dir;
        QCOMPARE(List_Configurations(dir.filePath(QStringLiteral("missing"))), QStringList());
        // QDir takes an empty path as the current directory, so without a rule of its own this
        // call could list whatever folder the test was started in.
        QCOMPARE(List_Configurations(QString()), QStringList());
        QTemporaryDir empty;
        QCOMPARE(List_Configurations(empty.path()), QStringList());
    }

    void create_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::newRow("new") << "Plant2" << int(TNew_Result::Created);
        QTest::newRow("empty") << "" << int(TNew_Result::Empty_Name);
        QTest::newRow("existing") << "Plant1" << int(TNew_Result::Exists);
        // create() puts a plain file of this name into PROJECTS. It gives Not_Valid and not
        // Exists, which is for a configuration folder.
        QTest::newRow("file in the way") << "notes" << int(TNew_Result::Not_Valid);
        // If it were followed, this name would make a folder beside PROJECTS; the last check of
        // create() looks there.
        QTest::newRow("traversal") << "../outside" << int(TNew_Result::Not_Valid);
        QTest::newRow("dot dot") << ".." << int(TNew_Result::Not_Valid);
    }
    void create() {
        QFETCH(QString, name);
        QFETCH(int, result);
        QTemporaryDir app;
        QDir(app.path()).mkpath(QStringLiteral("PROJECTS/Plant1"));
        QFile file(app.filePath(QStringLiteral("PROJECTS/notes")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString projects = app.filePath(QStringLiteral("PROJECTS"));

        QCOMPARE(int(Create_Configuration(projects, name)), result);
        // Hidden and System make the listing show dot files and broken links too, so anything left
        // behind by a refused creation would be noticed.
        const QStringList entries = QDir(projects).entryList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
        if (result == int(TNew_Result::Created)) {
            QCOMPARE(QSet<QString>(entries.begin(), entries.end()),
                     QSet<QString>({QStringLiteral("Plant1"), QStringLiteral("notes"), name}));
            // A new configuration holds an empty bin folder and nothing else; there is no settings
            // file yet.
            QCOMPARE(QDir(projects + QStringLiteral("/") + name)
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("bin")});
        } else {
            // A refused name must leave PROJECTS exactly as it was set up.
            QCOMPARE(QSet<QString>(entries.begin(), entries.end()),
                     QSet<QString>({QStringLiteral("Plant1"), QStringLiteral("notes")}));
        }
        QVERIFY(!QFileInfo::exists(app.filePath(QStringLiteral("outside"))));
    }

    // No PROJECTS folder: the folder is at fault, not the name, and the reason is
    // the system's.
    void createWithoutProjectsFolder() {
        QTemporaryDir app;
        QString reason;
        QCOMPARE(Create_Configuration(app.filePath(QStringLiteral("PROJECTS")),
                                      QStringLiteral("Plant1"), &reason),
                 TNew_Result::Folder_Refused);
        // The expected text is taken from strerror at run time, so it fits the system's wording
        // and no fixed message is needed.
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(ENOENT)));
        // The missing PROJECTS folder must not be made along the way.
        QVERIFY(!QFileInfo::exists(app.filePath(QStringLiteral("PROJECTS"))));
    }
};

QTEST_GUILESS_MAIN(TestProjects)
#include "test_projects.moc"

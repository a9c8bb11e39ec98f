// rk40913-tool build --site: every configuration's image of a site, each into its
// bin/bank.bin as the configurator saves it, with a line each and a summary; an
// image already in place is neither written nor recorded again.
#include "Tool_Run.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The history's lines that record a built image.
int Images_Recorded(const QString &folder) {
    return int(Read_File(folder + QStringLiteral("/history.jsonl")).count("\"image-built\""));
}

} // namespace

class TestBuildSite : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    int Made = 0;

    // A PROJECTS folder: "NAME" or "NAME: CHANGES" configurations separated by
    // ";", or "NAME!nofile" for a folder without ParGen.xml. The i-th one has an
    // address, device instance, MS/TP network and name of its own before its
    // changes, so that the site has no clash unless a change makes one.
    QString Site(const QString &description) {
        const QString projects = Dir.filePath(QStringLiteral("site%1").arg(++Made));
        QDir().mkpath(projects);
        const QStringList parts = description.split(u';', Qt::SkipEmptyParts);
        for (int i = 0; i < parts.size(); ++i) {
            const QString &part = parts.at(i);
            const QString name =
                part.section(QRegularExpression(QStringLiteral("[:!]")), 0, 0).trimmed();
            if (part.endsWith(QStringLiteral("!nofile"))) {
                QDir().mkpath(projects + u'/' + name);
                continue;
            }
            Make_Configuration(projects, name,
                               QStringLiteral("ip=192.168.0.%1 inst=%2 ipnet=1000 mstpnet=%3 mif=2 "
                                              "mm=127 name=dev%4 ")
                                       .arg(11 + i)
                                       .arg(201 + i)
                                       .arg(101 + i)
                                       .arg(i) +
                                   part.section(u':', 1));
        }
        return projects;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        QVERIFY2(QFileInfo(Tool_Path()).isExecutable(), "rk40913-tool is not built");
    }

    void lines_and_exit_data() {
        QTest::addColumn<QString>("configurations");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("every one built")
            << "A; B" << 0
            << QByteArray("built: A\nbuilt: B\n2 configurations: 2 built, 0 unchanged, 0 not "
                          "built\n");
        QTest::newRow("no ParGen.xml yet: not built")
            << "A; B!nofile" << 1
            << QByteArray("built: A\nnot built: B: no ParGen.xml\n2 configurations: 1 built, 0 "
                          "unchanged, 1 not built\n");
        QTest::newRow("settings failing a range check: not built")
            << "A; B: port=10000" << 1
            << QByteArray("built: A\nnot built: B: its settings fail a range check: ");
        QTest::newRow("a clash: every image built, the clash said")
            << "A: inst=7; B: inst=7" << 1
            << QByteArray("built: A\nbuilt: B\n2 configurations: 2 built, 0 unchanged, 0 not "
                          "built; 1 clash (rk40913-tool site lists them)\n");
        QTest::newRow("an empty site") << "" << 0
                                       << QByteArray("0 configurations: 0 built, 0 unchanged, 0 "
                                                     "not built\n");
    }
    void lines_and_exit() {
        QFETCH(QString, configurations);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        const TRun run =
            Run_Tool({QStringLiteral("build"), QStringLiteral("--site"), Site(configurations)});
        QCOMPARE(run.Exit, exitCode);
        QVERIFY2(run.Out.startsWith(out), run.Out.constData());
    }

    // The image each configuration gets is the one build IN OUT makes of its
    // ParGen.xml; a second run finds them in place and records nothing more.
    void images_as_build_makes_them_once() {
        const QString projects = Site(QStringLiteral("A; B"));
        const QStringList site{QStringLiteral("build"), QStringLiteral("--site"), projects};
        QCOMPARE(Run_Tool(site).Exit, 0);
        for (const char *name : {"A", "B"}) {
            const QString folder = projects + u'/' + QLatin1String(name);
            const TRun single =
                Run_Tool({QStringLiteral("build"), folder + QStringLiteral("/ParGen.xml"),
                          QStringLiteral("-")});
            QCOMPARE(single.Exit, 0);
            QCOMPARE(Read_File(folder + QStringLiteral("/bin/bank.bin")), single.Out);
            QCOMPARE(Images_Recorded(folder), 1);
        }
        const TRun again = Run_Tool(site);
        QCOMPARE(again.Exit, 0);
        QCOMPARE(again.Out, QByteArray("unchanged: A\nunchanged: B\n2 configurations: 0 built, 2 "
                                       "unchanged, 0 not built\n"));
        QCOMPARE(Images_Recorded(projects + QStringLiteral("/A")), 1);

        // A changed configuration is built again, the other left alone.
        Make_Configuration(projects, QStringLiteral("B"),
                           QStringLiteral("ip=192.168.0.12 inst=205 ipnet=1000 mstpnet=105 mif=2 "
                                          "mm=127 name=dev1"));
        QCOMPARE(Run_Tool(site).Out, QByteArray("unchanged: A\nbuilt: B\n2 configurations: 1 "
                                                "built, 1 unchanged, 0 not built\n"));
    }

    // A bank.bin that is not a device image is never replaced without --force;
    // the others are built all the same, and the run ends 2.
    void a_file_not_an_image_kept() {
        const QString projects = Site(QStringLiteral("A; B"));
        const QString kept = projects + QStringLiteral("/A/bin/bank.bin");
        Make_File(kept, "notes, not an image");
        const QStringList site{QStringLiteral("build"), QStringLiteral("--site"), projects};
        const TRun run = Run_Tool(site);
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Out.contains("not built: A: ") && run.Out.contains("\nbuilt: B\n"),
                 run.Out.constData());
        QCOMPARE(Read_File(kept), QByteArray("notes, not an image"));
        QCOMPARE(Run_Tool(site + QStringList{QStringLiteral("--force")}).Exit, 0);
        QCOMPARE(Read_File(kept).size(), 2048);
    }

    void json() {
        const QString projects = Site(QStringLiteral("A; B!nofile"));
        const TRun run = Run_Tool({QStringLiteral("build"), QStringLiteral("--site"), projects,
                                   QStringLiteral("--json")});
        QCOMPARE(run.Exit, 1);
        const QJsonObject o = run.Json();
        QCOMPARE(o[QStringLiteral("format")].toInt(), 1);
        QCOMPARE(o[QStringLiteral("built")].toInt(), 1);
        QCOMPARE(o[QStringLiteral("not_built")].toInt(), 1);
        const QJsonArray list = o[QStringLiteral("configurations")].toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0)[QStringLiteral("result")].toString(), QStringLiteral("built"));
        QCOMPARE(list.at(0)[QStringLiteral("sha256")].toString().size(), 64);
        QCOMPARE(list.at(1)[QStringLiteral("result")].toString(), QStringLiteral("not-built"));
        QCOMPARE(list.at(1)[QStringLiteral("why")].toString(), QStringLiteral("no ParGen.xml"));
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("with IN") << QStringList{QStringLiteral("--site"), QStringLiteral("P"),
                                                QStringLiteral("IN")};
        QTest::newRow("with --defaults") << QStringList{
            QStringLiteral("--site"), QStringLiteral("P"), QStringLiteral("--defaults")};
        QTest::newRow("--json without --site")
            << QStringList{QStringLiteral("--json"), QStringLiteral("IN"), QStringLiteral("OUT")};
    }
    void usage() {
        QFETCH(QStringList, args);
        const TRun run = Run_Tool(QStringList{QStringLiteral("build")} + args);
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.contains("; usage: rk40913-tool build"), run.Err.constData());
    }

    void a_site_that_cannot_be_read() {
        const TRun run = Run_Tool({QStringLiteral("build"), QStringLiteral("--site"),
                                   Dir.filePath(QStringLiteral("no such site"))});
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBuildSite)
#include "test_build_site.moc"

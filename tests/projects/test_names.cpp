// Names that read as what they are: a configuration name with a control or
// bidirectional character, or not in composed Unicode form, is refused when a
// configuration is made, and where one exists already it is shown written out
// with a warning, in the survey, the tool and the report.
#include "Test_Files.h"
#include "Tool_Run.h"
#include "projects/Projects.h"
#include "report/Report.h"
#include "site/Survey.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void problem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem"); // a part of it; empty: none
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Plant-1"
                               << ""
                               << "Plant-1";
        QTest::newRow("composed") << QString::fromUtf8("Pl\u00e4nt") << ""
                                  << QString::fromUtf8("Pl\u00e4nt");
        QTest::newRow("decomposed") << QString::fromUtf8("Pla\u0308nt") << "composed Unicode form"
                                    << QString::fromUtf8("Pla\u0308nt");
        QTest::newRow("right-to-left override")
            << QString::fromUtf8("B05\u202e10R") << "bidirectional"
            << "B05\\u202E10R";
        QTest::newRow("isolate") << QString::fromUtf8("A\u2066B") << "bidirectional"
                                 << "A\\u2066B";
        QTest::newRow("newline") << "A\nB"
                                 << "control"
                                 << "A\\u000AB";
        QTest::newRow("C1 control") << QString::fromUtf8("A\u0085B") << "control"
                                    << "A\\u0085B";
        QTest::newRow("too long") << QString(256, u'x') << "at most 255" << QString(256, u'x');
    }
    void problem() {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        QFETCH(QString, shown);
        const QString said = Configuration_Name_Problem(name);
        QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.contains(problem), qPrintable(said));
        QCOMPARE(Shown_Name(name), shown);
        // New refuses what it names a problem, with the reason.
        QTemporaryDir dir;
        QString reason;
        const TNew_Result made = Create_Configuration(dir.path(), name, &reason);
        QCOMPARE(made == TNew_Result::Created, problem.isEmpty());
        if (!problem.isEmpty()) {
            QCOMPARE(made, TNew_Result::Not_Valid);
            QCOMPARE(reason, said);
            QVERIFY(QDir(dir.path()).isEmpty());
        }
    }

    // Folders made elsewhere (an unpacked archive): shown written out, warned.
    void existingNames() {
        QTemporaryDir dir;
        const QString projects = dir.filePath(QStringLiteral("PROJECTS"));
        const QString bidi = QString::fromUtf8("B05\u202e10R");
        const QString nfd = QString::fromUtf8("Pla\u0308nt");
        Make_Configuration(projects, bidi, QStringLiteral("inst=1 mstpnet=11 ip=192.168.0.11"));
        Make_Configuration(projects, nfd, QStringLiteral("inst=2 mstpnet=12 ip=192.168.0.12"));
        TSite_Report report;
        QString error;
        QVERIFY2(Survey_Site(projects, {}, &report, &error), qPrintable(error));
        for (const TSite_Configuration &c : report.Configurations)
            QVERIFY2(
                std::any_of(c.Warnings.cbegin(), c.Warnings.cend(),
                            [](const TBin_Warning &w) { return w.Rule == u"configuration-name"; }),
                qPrintable(Shown_Name(c.Name)));
        // The tool writes the control out; the report too.
        const TRun run = Run_Tool({QStringLiteral("site"), projects});
        const QString said = QString::fromUtf8(run.Out + run.Err);
        QVERIFY2(said.contains(QStringLiteral("B05\\u202e10R")) ||
                     said.contains(QStringLiteral("B05\\u202E10R")),
                 qPrintable(said));
        QVERIFY(!said.contains(QChar(0x202E)));
        TCommissioning_Report commissioning;
        QVERIFY2(Gather_Report(projects, {}, &commissioning, &error), qPrintable(error));
        const QString html = QString::fromUtf8(Report_Html(commissioning));
        QVERIFY(html.contains(QStringLiteral("B05\\u202E10R")));
        QVERIFY(!html.contains(QChar(0x202E)));
        QVERIFY(html.contains(QStringLiteral("configuration-name")));
    }
};

QTEST_GUILESS_MAIN(TestNames)
#include "test_names.moc"

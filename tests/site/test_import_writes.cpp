// An import writes all of its rows or none: every row is staged (its folder, the
// kept copy of the file it replaces, the new file under a temporary name) before
// any settings file is replaced, and a row that cannot be staged takes all back.
#include "Test_Files.h"
#include "Tool_Run.h"
#include "history/History.h"
#include "site/Import.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QMap<QString, QByteArray> Snapshot(const QString &folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, QFileInfo(path).isDir() ? QByteArray("<folder>") : Read_All(path));
    }
    return files;
}

} // namespace

class TestImportWrites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // B's new file cannot be staged (a folder is where it goes): the import
    // writes nothing, not the new N1 nor A's change, and says so row by row and
    // as a whole.
    void nothingWhenOneRowCannotBeStaged() {
        QTemporaryDir dir;
        const QString projects = dir.path();
        Make_Configuration(projects, QStringLiteral("A"), QStringLiteral("inst=1 mstpnet=101"));
        Make_Configuration(projects, QStringLiteral("B"),
                           QStringLiteral("inst=2 ip=192.168.0.12 mstpnet=102"));
        QVERIFY(QDir().mkpath(projects +
                              QStringLiteral("/B/ParGen.xml.tmp-import-%1/x").arg(::getpid())));
        const QMap<QString, QByteArray> before = Snapshot(projects);
        const QByteArray sheet = "Name,BACnet_IP_Dev_Instance,BACnet_IP_IP4,BACnet_MSTP_Network,"
                                 "BACnet_IP_Device_Name\n"
                                 "A,11,21,201,a\nN1,12,22,202,n1\nB,13,23,203,b\n";
        TSheet_Import result;
        QString error;
        QVERIFY2(Import_Site_Sheet(sheet, projects, {}, &result, &error), qPrintable(error));
        QVERIFY(!result.Written);
        QCOMPARE(result.Rows.size(), 3);
        for (const TSheet_Row_Result &row : result.Rows)
            QVERIFY2(row.Result == TSheet_Row_Result::Outcome::Refused, qPrintable(row.Name));
        QVERIFY2(result.Rows.at(2).Message.contains(projects + QStringLiteral("/B/ParGen.xml")),
                 qPrintable(result.Rows.at(2).Message));
        QVERIFY2(result.Rows.at(0).Message.contains(QStringLiteral("not written")),
                 qPrintable(result.Rows.at(0).Message));
        QVERIFY(result.Notes.join(u'\n').contains(QStringLiteral("nothing was written")));
        QCOMPARE(Snapshot(projects), before);

        // With the way clear, all three are written, each with its record.
        QVERIFY(QDir(projects + QStringLiteral("/B/ParGen.xml.tmp-import-%1").arg(::getpid()))
                    .removeRecursively());
        QVERIFY2(Import_Site_Sheet(sheet, projects, {}, &result, &error), qPrintable(error));
        QVERIFY(result.Written);
        for (const char *name : {"A", "N1", "B"}) {
            THistory history;
            QVERIFY(Read_History(projects + u'/' + QLatin1String(name), &history, &error));
            QCOMPARE(history.Records.size(), 1);
            QCOMPARE(history.Records.first().value(QStringLiteral("event")).toString(),
                     History_Event::Imported);
        }
        QCOMPARE(Kept_Files(projects + QStringLiteral("/A")).size(), 1);
        QVERIFY(QDir(projects + QStringLiteral("/A"))
                    .entryList({QStringLiteral("*.tmp-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    }

    // A row the plan refuses (B's history is a file) holds every row back, and
    // the tool says that nothing was written, the dry run that nothing would be.
    void refusedRowHoldsAllBack() {
        QTemporaryDir dir;
        const QString projects = dir.filePath(QStringLiteral("PROJECTS"));
        Make_Configuration(projects, QStringLiteral("A"), QStringLiteral("inst=1 mstpnet=101"));
        Make_Configuration(projects, QStringLiteral("B"),
                           QStringLiteral("inst=2 ip=192.168.0.12 mstpnet=102"));
        QVERIFY(Write_File(projects + QStringLiteral("/B/history"), "in the way"));
        const QMap<QString, QByteArray> before = Snapshot(projects);
        const QString csv = dir.filePath(QStringLiteral("sheet.csv"));
        QVERIFY(Write_File(csv, "Name,BACnet_IP_Dev_Instance\nA,11\nB,13\n"));
        for (const bool dry : {true, false}) {
            QStringList args{QStringLiteral("site"), projects, QStringLiteral("--import"), csv};
            if (dry) args << QStringLiteral("--dry-run");
            const TRun run = Run_Tool(args);
            QCOMPARE(run.Exit, 1);
            QVERIFY2(
                run.Err.contains(dry ? "the import would write nothing" : "nothing was written"),
                run.Err.constData());
            QVERIFY2(run.Out.contains("is not a folder"), run.Out.constData());
            // A, held back, is never listed as if it were written.
            QVERIFY2(run.Out.contains(dry ? "line 2: \"A\": updated\n"
                                          : "line 2: \"A\": would be updated\n"),
                     run.Out.constData());
        }
        QCOMPARE(Snapshot(projects), before);
    }
};

QTEST_GUILESS_MAIN(TestImportWrites)
#include "test_import_writes.moc"

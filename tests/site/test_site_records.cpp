// The configurations' records read for matching a device: settings only, in
// name order, without the image, the history or the rules a survey adds.
#include "Test_Files.h"
#include "comm/ParGenFile.h"
#include "projects/Projects.h"
#include "site/Survey.h"
#include "state/UComon.h"

#include <QTemporaryDir>
#include <QTest>

class TestSiteRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void records() {
        QTemporaryDir dir;
        const QString projects = dir.path();
        for (const char *name : {"B-none", "A-router", "C-broken", "D-stale"})
            QCOMPARE(Create_Configuration(projects, QLatin1String(name)), TNew_Result::Created);
        ParGen_Values values = ParGen_Defaults();
        values[PG_Dev_Instance] = QStringLiteral("4711");
        values[PG_Device_Name] = QStringLiteral("router-a");
        QString error;
        QVERIFY(Write_ParGen(projects + QStringLiteral("/A-router/ParGen.xml"), values, &error));
        QVERIFY(Write_ParGen(projects + QStringLiteral("/D-stale/ParGen.xml"), values, &error));
        QVERIFY(Write_File(projects + QStringLiteral("/D-stale/bin/bank.bin"), "old image"));
        QVERIFY(Write_File(projects + QStringLiteral("/C-broken/ParGen.xml"), "<Par_Gen>"));

        const QList<TSite_Configuration> records = Read_Site_Records(projects);
        QCOMPARE(records.size(), 4);
        QCOMPARE(records.at(0).Name, QStringLiteral("A-router"));
        QCOMPARE(records.at(0).State, TSite_Configuration::Status::OK);
        QCOMPARE(records.at(0).Record.Device_Instance, 4711u);
        QCOMPARE(Record_Device_Name(records.at(0).Record), QStringLiteral("router-a"));
        QCOMPARE(records.at(1).State, TSite_Configuration::Status::No_Settings);
        QCOMPARE(records.at(2).State, TSite_Configuration::Status::Unreadable);
        // The image is not looked at: the survey's image-stale warning is not there.
        QCOMPARE(records.at(3).State, TSite_Configuration::Status::OK);
        for (const TBin_Warning &w : records.at(3).Warnings)
            QVERIFY(w.Rule != QLatin1String("image-stale"));
        // A survey of the same folder sees the stale image.
        const TSite_Configuration surveyed =
            Read_Site_Configuration(projects, QStringLiteral("D-stale"));
        QVERIFY(std::any_of(surveyed.Warnings.cbegin(), surveyed.Warnings.cend(),
                            [](const TBin_Warning &w) { return w.Rule == u"image-stale"; }));
        QVERIFY(Read_Site_Records(projects + QStringLiteral("/nowhere")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSiteRecords)
#include "test_site_records.moc"

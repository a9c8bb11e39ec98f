// After a run killed part-way, the next one finds what it left and tidies it
// with a note: temporary files of the atomic writer go, a kept file no record
// names gets a record, and a settings file that is not what the last record
// says gets a record of its own.
#include "Test_Files.h"
#include "comm/ParGenFile.h"
#include "history/History.h"
#include "site/Survey.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

ParGen_Values Instance(const QString &instance) {
    ParGen_Values values = ParGen_Defaults();
    values[PG_Dev_Instance] = instance;
    return values;
}

} // namespace

class TestTidy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void afterAKill() {
        QTemporaryDir dir;
        const QString projects = dir.path();
        const QString folder = projects + QStringLiteral("/Plant");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/bin")));
        const QString parGen = folder + QStringLiteral("/ParGen.xml");
        QString error;
        QVERIFY(Save_ParGen_Recorded(parGen, Instance(QStringLiteral("60001")),
                                     History_Event::Settings_Saved, &error));
        QVERIFY(Save_ParGen_Recorded(parGen, Instance(QStringLiteral("60002")),
                                     History_Event::Settings_Saved, &error));
        QVERIFY(Find_Untidy(folder).Clean());

        // What a save killed after its kept copy and its replace leaves: the file
        // holds 60003, no record says so; plus the temporary files of two writes.
        const qint64 dead = Ended_Pid();
        Make_File(folder + QStringLiteral("/ParGen.xml.tmp-%1-abc").arg(dead), "half");
        Make_File(folder + QStringLiteral("/bin/bank.bin.tmp-%1-xyz").arg(dead), "half");
        Make_File(folder + QStringLiteral("/ParGen.xml.tmp-%1-mine").arg(::getpid()), "at work");
        Make_File(folder + QStringLiteral("/history/ParGen-20270101T000000Z.xml"),
                  ParGen_Bytes(Instance(QStringLiteral("60002"))));
        QVERIFY(Write_ParGen(parGen, Instance(QStringLiteral("60003")), &error));

        const THistory_Untidy untidy = Find_Untidy(folder);
        QCOMPARE(untidy.Temporary.size(), 2); // not the one of a writer still at work
        QCOMPARE(untidy.Orphans,
                 QStringList{QStringLiteral("history/ParGen-20270101T000000Z.xml")});
        QCOMPARE(untidy.Unrecorded.size(), 1);
        QCOMPARE(untidy.Notes().size(), 4);

        // The survey mentions what a listing shows.
        TSite_Report report;
        QVERIFY(Survey_Site(projects, {}, &report, &error));
        QCOMPARE(
            std::count_if(report.Configurations.first().Warnings.cbegin(),
                          report.Configurations.first().Warnings.cend(),
                          [](const TBin_Warning &w) { return w.Rule == u"interrupted-write"; }),
            2);

        QStringList notes;
        QVERIFY(Tidy_Configuration(folder, &notes));
        QCOMPARE(notes.size(), 4);
        QVERIFY(Find_Untidy(folder).Clean());
        QVERIFY(QFile::exists(folder + QStringLiteral("/ParGen.xml.tmp-%1-mine").arg(::getpid())));
        THistory history;
        QVERIFY(Read_History(folder, &history, &error));
        QCOMPARE(history.Records.size(), 4);
        QCOMPARE(history.Records.at(2).value(QStringLiteral("event")).toString(),
                 History_Event::Recovered);
        const QJsonObject found = history.Records.at(3);
        QCOMPARE(found.value(QStringLiteral("event")).toString(), History_Event::Found_Changed);
        QVERIFY2(History_Gist(found).contains(QStringLiteral("device_instance 60002 -> 60003")),
                 qPrintable(History_Gist(found)));
        // The next save names the value the file held.
        QVERIFY(Save_ParGen_Recorded(parGen, Instance(QStringLiteral("60004")),
                                     History_Event::Settings_Saved, &error));
        QVERIFY(Read_History(folder, &history, &error));
        QVERIFY2(History_Gist(history.Records.last()).contains(QStringLiteral("60003 -> 60004")),
                 qPrintable(History_Gist(history.Records.last())));
        QVERIFY(Find_Untidy(folder).Clean());
    }
};

QTEST_GUILESS_MAIN(TestTidy)
#include "test_tidy.moc"

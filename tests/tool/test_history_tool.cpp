// rk40913-tool and a configuration's history: site --import and build into a
// configuration's bin record what they did, history shows it for a person and a
// script, restore puts a kept settings file back, site names each
// configuration's last update, and a history that cannot be written never stops
// the work itself.
#include "Tool_Run.h"

#include "history/History.h"
#include "image/USaveBincc.h"
#include "site/Csv.h"
#include "site/Site.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The fields go in the order ParGen_Values yields them, behind the name, so that order has to be
// the one of the columns in Site_Sheet_Octet_Header. Csv_Field quotes each one on its own, before
// the commas are put between them.
QString Row(const QString &name, const QString &changes) {
    const ParGen_Values values = Settings_Values(changes);
    QStringList fields{Csv_Field(name)};
    for (const auto &value : values)
        fields << Csv_Field(*value);
    return fields.join(u',') + QStringLiteral("\r\n");
}

// A whole sheet of one configuration: the header line and a single row, both ended by CRLF.
QByteArray Sheet(const QString &name, const QString &changes) {
    return (Site_Sheet_Octet_Header().join(u',') + QStringLiteral("\r\n") + Row(name, changes))
        .toUtf8();
}

// A failed run gives only a warning here and then an empty array, so callers notice it by
// comparing the number of records. What a successful run says on stderr is dropped; a test that
// cares about skipped lines has to run the command itself, as tornLine does.
QJsonArray History_Json(const QString &folder) {
    const TRun run = Run_Tool({QStringLiteral("history"), folder, QStringLiteral("--json")});
    if (run.Exit != 0) qWarning("history --json: %s", run.Err.constData());
    return QJsonDocument::fromJson(run.Out).array();
}

// Gives the 64 lower-case hex digits that the records hold; history's lines for a person show only
// the first 8, hence the left(8) in the tests.
QString Sha(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// Every test begins with Fresh, which points projects_ and plant_ at a folder not used before, so
// no test sees another's files or depends on its turn. What the tool did is judged from outside:
// exit code, the two output streams and the files left behind.
class TestHistoryTool : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Both paths belong to the latest Fresh and change with each test and each data row, so a data
    // function can't use them.
    QString projects_;
    QString plant_;
    // Raised by Fresh alone; it also numbers the sheet and link target files in dir_, which keeps
    // those of different tests and rows apart.
    int n_ = 0;

    // Only PROJECTS is created. Plant1 is merely named, so that the first import has to create it;
    // a test that imports nothing makes the folder itself.
    QString Fresh() {
        projects_ = dir_.filePath(QStringLiteral("site%1/PROJECTS").arg(++n_));
        QDir().mkpath(projects_);
        plant_ = projects_ + QStringLiteral("/Plant1");
        return projects_;
    }
    // Creates or updates Plant1 through site --import. The BACnet/IP network is
    // moved off the MS/TP network's default so that the row clashes with nothing
    // and the import is not refused.
    TRun Import(const QString &changes) {
        // The number changes only with Fresh, so a second import in the same test overwrites the
        // sheet of the first.
        const QString csv = dir_.filePath(QStringLiteral("sheet%1.csv").arg(n_));
        // The default comes first and the caller's changes after it, since a caller may name ipnet
        // again, as updatesAndSite does.
        Write_File(csv, Sheet(QStringLiteral("Plant1"), QStringLiteral("ipnet=100 ") + changes));
        return Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), csv, projects_});
    }

private Q_SLOTS:
    // When this fails, QTest runs none of the test functions, which would otherwise build their
    // paths on a folder that was never made.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // A visit from the command line: import, change, build; each record carries
    // the tool's name and its fields, and history tells it in a line each.
    void visit() {
        Fresh();
        QCOMPARE(Import(QStringLiteral("inst=1001")).Exit, 0);
        // Read now because the next import replaces the file; these bytes are compared further
        // down with the copy that import keeps.
        const QByteArray first = Read_File(plant_ + QStringLiteral("/ParGen.xml"));
        QCOMPARE(Import(QStringLiteral("inst=1007 mstpnet=9")).Exit, 0);
        // the same sheet again changes nothing and records nothing
        QCOMPARE(Import(QStringLiteral("inst=1007 mstpnet=9")).Exit, 0);
        TRun run = Run_Tool({QStringLiteral("build"), plant_ + QStringLiteral("/ParGen.xml"),
                             plant_ + QStringLiteral("/bin/bank.bin")});
        QCOMPARE(run.Exit, 0);
        // an image written elsewhere is no configuration's
        QCOMPARE(Run_Tool({QStringLiteral("build"), plant_ + QStringLiteral("/ParGen.xml"),
                           dir_.filePath(QStringLiteral("loose.bin"))})
                     .Exit,
                 0);
        const QByteArray image = Read_File(plant_ + QStringLiteral("/bin/bank.bin"));
        QCOMPARE(image.size(), Bin_Image_Size);

        const QJsonArray records = History_Json(plant_);
        // Five runs, three records: the first import, the one that changed something, and the
        // build into bin. The repeated import and the build to loose.bin must not appear.
        QCOMPARE(records.size(), 3);
        for (const QJsonValue &r : records) {
            // The version is part of the text, so this literal and the one in restore have to move
            // together with the tool's version.
            QCOMPARE(r[QStringLiteral("program")].toString(), QStringLiteral("rk40913-tool 1.005"));
            // UTC to the second with a closing Z, which is also the form restore takes as its
            // argument.
            QVERIFY(
                QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(r[QStringLiteral("time")].toString())
                    .hasMatch());
            QVERIFY(!r[QStringLiteral("user")].toString().isEmpty());
            // The user must be filled in, but for the host it is enough that the key is there; its
            // value may be empty.
            QVERIFY(r.toObject().contains(QStringLiteral("host")));
        }
        QCOMPARE(records[0][QStringLiteral("event")].toString(), QStringLiteral("imported"));
        // With no settings file before it, the first import counts every setting as a change and
        // has no earlier file to keep, so the kept key is absent altogether rather than empty.
        QCOMPARE(records[0][QStringLiteral("changes")].toArray().size(), ParGen_Count);
        QVERIFY(!records[0].toObject().contains(QStringLiteral("kept")));
        QCOMPARE(records[1][QStringLiteral("event")].toString(), QStringLiteral("imported"));
        const QJsonArray changes = records[1][QStringLiteral("changes")].toArray();
        // From inst=1001 to inst=1007 mstpnet=9 two settings differ; the unchanged ipnet=100 must
        // not be listed.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0][QStringLiteral("key")].toString(),
                 QStringLiteral("BACnet_IP_Dev_Instance"));
        QCOMPARE(changes[0][QStringLiteral("old")].toString(), QStringLiteral("1001"));
        QCOMPARE(changes[0][QStringLiteral("new")].toString(), QStringLiteral("1007"));
        QCOMPARE(changes[1][QStringLiteral("key")].toString(),
                 QStringLiteral("BACnet_MSTP_Network"));
        // The kept field is a path relative to the configuration's folder, and the file it names
        // holds the replaced settings byte for byte.
        QCOMPARE(
            Read_File(plant_ + QStringLiteral("/") + records[1][QStringLiteral("kept")].toString()),
            first);
        QCOMPARE(records[2][QStringLiteral("event")].toString(), QStringLiteral("image-built"));
        QCOMPARE(records[2][QStringLiteral("sha256")].toString(), Sha(image));
        // The checksum is compared with the one stored inside the image itself. toInteger covers
        // 64 bits, where toInt would give 0 for a number that does not fit an int.
        QCOMPARE(records[2][QStringLiteral("checksum")].toInteger(),
                 qint64(Stored_Checksum(reinterpret_cast<const uint8_t *>(image.constData()))));

        run = Run_Tool({QStringLiteral("history"), plant_});
        QCOMPARE(run.Exit, 0);
        const QStringList lines = QString::fromUtf8(run.Out).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // The first import is summed up in three words instead of a list of all the settings.
        QVERIFY2(lines[0].contains(QStringLiteral("  imported  first settings file")),
                 qPrintable(lines[0]));
        // The same two changes as in the JSON, but under the short names of the text output:
        // device_instance here is BACnet_IP_Dev_Instance there. The 1 before the arrow was never
        // set by this test; it is the value the first import left in place.
        QVERIFY2(
            lines[1].contains(QStringLiteral("device_instance 1001 -> 1007, mstp_network 1 -> 9")),
            qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QStringLiteral("image-built  image ") + Sha(image).left(8) +
                                   QStringLiteral("..., checksum ")),
                 qPrintable(lines[2]));
        QVERIFY(run.Err.isEmpty());
    }

    // The updater's records, as the program writes them, in the tool's words, and
    // the last update in the site report.
    void updatesAndSite() {
        Fresh();
        // settings that pass every check of site, so that it exits 0
        QCOMPARE(Import(QStringLiteral("inst=1007 ipnet=1000 mstpnet=9 mif=2")).Exit, 0);
        QCOMPARE(Run_Tool({QStringLiteral("build"), plant_ + QStringLiteral("/ParGen.xml"),
                           plant_ + QStringLiteral("/bin/bank.bin")})
                     .Exit,
                 0);
        // The hash of these bytes is expected in the update lines below, so the image has to be in
        // place before the update records are made.
        const QByteArray image = Read_File(plant_ + QStringLiteral("/bin/bank.bin"));
        // Of these arguments the history line shows the first as the address, the four in the
        // middle as the options and the last as an image hash. The second one and the .sim path
        // are not looked for.
        const QStringList args{QStringLiteral("192.168.0.17"),
                               QStringLiteral("2007"),
                               QStringLiteral("FW"),
                               QStringLiteral("FR"),
                               QStringLiteral("PW"),
                               QStringLiteral("PR"),
                               QStringLiteral("/m/sim40913.sim"),
                               plant_ + QStringLiteral("/bin/bank.bin")};
        // These records are made in the test process itself, not by the tool.
        // Record_Update_Finished is given neither address nor image, yet its line must show both,
        // so each call has to follow the Started call it belongs to.
        Record_Update_Started(plant_, args);
        // The fraction of a second is not shown: 3.2 is expected as "3 s". The failed update comes
        // first so that the site report, which must give exit 0, can be seen to take the later
        // one.
        Record_Update_Finished(plant_, 7, false, 3.2);
        Record_Update_Started(plant_, args);
        Record_Update_Finished(plant_, 0, false, 41.0);

        TRun run = Run_Tool({QStringLiteral("history"), plant_});
        QCOMPARE(run.Exit, 0);
        const QString text = QString::fromUtf8(run.Out);
        const QString start =
            QStringLiteral("image ") + Sha(image).left(8) + QStringLiteral("... to 192.168.0.17");
        QVERIFY2(text.contains(QStringLiteral("update-started  ") + start +
                               QStringLiteral(", options FW FR PW PR")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("update-finished  ") + start +
                               QStringLiteral(", exit 7 after 3 s")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("update-finished  ") + start +
                               QStringLiteral(", exit 0 after 41 s")),
                 qPrintable(text));

        // site: when, where, how it ended, and whether today's settings build that image
        run = Run_Tool({QStringLiteral("site"), projects_, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        QJsonObject last =
            run.Json()[QStringLiteral("configurations")][0][QStringLiteral("last_update")]
                .toObject();
        QCOMPARE(last[QStringLiteral("address")].toString(), QStringLiteral("192.168.0.17"));
        QCOMPARE(last[QStringLiteral("exit_code")].toInt(), 0);
        QCOMPARE(last[QStringLiteral("timed_out")].toBool(), false);
        // The settings are still those the image was built from. toBool gives false for a missing
        // key, so a report without the field fails here too.
        QCOMPARE(last[QStringLiteral("matches_today")].toBool(), true);
        QVERIFY(!last[QStringLiteral("time")].toString().isEmpty());
        run = Run_Tool({QStringLiteral("site"), projects_});
        QVERIFY2(run.Out.contains("last update: ") && run.Out.contains("to 192.168.0.17, exit 0 "
                                                                       "after 41 s; the image "
                                                                       "matches today's settings"),
                 run.Out.constData());

        // The settings change after the update: the image handed over is no longer theirs.
        QCOMPARE(Import(QStringLiteral("inst=1008 ipnet=1000 mstpnet=9 mif=2")).Exit, 0);
        run = Run_Tool({QStringLiteral("site"), projects_, QStringLiteral("--json")});
        last = run.Json()[QStringLiteral("configurations")][0][QStringLiteral("last_update")]
                   .toObject();
        // The default of true is there so that a missing field fails the test instead of passing
        // for the expected false.
        QCOMPARE(last[QStringLiteral("matches_today")].toBool(true), false);
        run = Run_Tool({QStringLiteral("site"), projects_});
        QVERIFY2(run.Out.contains("the settings have changed since"), run.Out.constData());

        // A configuration never updated says so.
        Write_File(projects_ + QStringLiteral("/Plant2/ParGen.xml"),
                   Settings(QStringLiteral(
                       "ip=192.168.0.99 name=plant2 inst=5 ipnet=1000 mstpnet=5 mif=2")));
        // Plant2 was written straight to disk and has no history. Its address, instance and MS/TP
        // network differ from those of Plant1, so the site still has no clash and the exit code
        // stays 0.
        run = Run_Tool({QStringLiteral("site"), projects_, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        // Index 1 relies on Plant2 being listed after Plant1. A missing key would be undefined,
        // not null, so this also demands that last_update is present with an explicit null.
        QVERIFY(run.Json()[QStringLiteral("configurations")][1][QStringLiteral("last_update")]
                    .isNull());
        run = Run_Tool({QStringLiteral("site"), projects_});
        QVERIFY2(run.Out.contains("last update: none recorded"), run.Out.constData());
    }

    // restore puts back exactly the bytes a save replaced and keeps the file it
    // replaces in its turn.
    // A run cut off in a configuration (a write's temporary file left, the
    // settings file not what the last record says) is tidied by the next
    // command that writes there, once, each step a note on stderr.
    void tidiedBeforeWriting_data() {
        QTest::addColumn<bool>("site"); // build --site, or build IN OUT into the bin
        QTest::newRow("build") << false;
        QTest::newRow("build --site") << true;
    }
    // Three things are set up before the build: a valid history, a settings file that no longer
    // agrees with it, and a leftover temporary file. The build must deal with the last two and
    // still do its own work.
    void tidiedBeforeWriting() {
        QFETCH(bool, site);
        Fresh();
        QCOMPARE(Import(QStringLiteral("inst=1001")).Exit, 0);
        // Edited by hand: another instance, no record.
        const QByteArray imported = Read_File(plant_ + QStringLiteral("/ParGen.xml"));
        // Without this check a change in how the file is written would let the replace below do
        // nothing, and the test would then fail far from the cause.
        QVERIFY(imported.contains(">1001<"));
        QVERIFY(Write_File(plant_ + QStringLiteral("/ParGen.xml"),
                           QByteArray(imported).replace(">1001<", ">1002<")));
        // Gets the number of a process that has certainly ended, to put into the temporary file's
        // name as its writer. The wait matters: until it is collected, an ended child still
        // occupies its process number.
        const pid_t ended = ::fork();
        // _exit and not exit, so that the child neither flushes output buffers copied from the
        // test nor runs its exit handlers.
        if (ended == 0) ::_exit(0);
        ::waitpid(ended, nullptr, 0);
        const QString temporary = plant_ + QStringLiteral("/ParGen.xml.tmp-%1-abc").arg(ended);
        QVERIFY(Write_File(temporary, "half"));
        // Both forms write into Plant1, one through the site and one through the path of its bin,
        // so one set of checks serves both rows.
        const QStringList build =
            site ? QStringList{QStringLiteral("build"), QStringLiteral("--site"), projects_}
                 : QStringList{QStringLiteral("build"), plant_ + QStringLiteral("/ParGen.xml"),
                               plant_ + QStringLiteral("/bin/bank.bin")};
        TRun run = Run_Tool(build);
        QVERIFY2(run.Exit == 0, run.Err.constData());
        const QString err = QString::fromUtf8(run.Err);
        QVERIFY2(err.contains(QStringLiteral("removed ") + temporary), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("recorded ParGen.xml as found")), qPrintable(err));
        QVERIFY(!QFileInfo::exists(temporary));
        QStringList events;
        for (const QJsonValue &r : History_Json(plant_))
            events << r[QStringLiteral("event")].toString();
        // The order counts: the hand-made change is recorded before the image built from it, so
        // that the history reads import, found changed, image built.
        QCOMPARE(events.mid(events.size() - 2),
                 (QStringList{History_Event::Found_Changed, History_Event::Image_Built}));
        // Tidy now: the next run says nothing of it.
        run = Run_Tool(build);
        QVERIFY2(run.Exit == 0, run.Err.constData());
        QVERIFY2(!run.Err.contains("removed") && !run.Err.contains("recorded"),
                 run.Err.constData());
    }

    // Goes there and back: a file is replaced by an import, restored by its time, then the
    // import's file is restored by name. Both steps compare whole files.
    void restore() {
        Fresh();
        QCOMPARE(Import(QStringLiteral("inst=1001")).Exit, 0);
        // a settings file written by hand, with its own spacing and a comment
        const QByteArray byHand =
            "<ParGen>\r\n  <BACnet_IP_Dev_Instance>1001</BACnet_IP_Dev_Instance>"
            "<!-- by hand -->\r\n</ParGen>\r\n";
        // A file the tool would not write in this form. If restore wrote the settings anew instead
        // of copying the bytes, the spacing and the comment would be lost and the comparison would
        // fail.
        QVERIFY(Write_File(plant_ + QStringLiteral("/ParGen.xml"), byHand));
        QCOMPARE(Import(QStringLiteral("inst=1007")).Exit, 0);
        const QByteArray imported = Read_File(plant_ + QStringLiteral("/ParGen.xml"));
        QJsonArray records = History_Json(plant_);
        // The time of the import that replaced the file is what restore is given to find the kept
        // copy.
        const QString time = records.last()[QStringLiteral("time")].toString();

        TRun run = Run_Tool({QStringLiteral("restore"), plant_, time});
        QVERIFY2(run.Exit == 0, run.Err.constData());
        QCOMPARE(Read_File(plant_ + QStringLiteral("/ParGen.xml")), byHand);
        records = History_Json(plant_);
        const QJsonObject restored = records.last().toObject();
        QCOMPARE(restored[QStringLiteral("event")].toString(), QStringLiteral("restored"));
        QCOMPARE(restored[QStringLiteral("program")].toString(),
                 QStringLiteral("rk40913-tool 1.005"));
        // The restored record has two file names: file is what was put back, and so equals the
        // kept field of the import just before it, while kept is where the settings replaced by
        // this restore went.
        QCOMPARE(restored[QStringLiteral("file")].toString(),
                 records.at(records.size() - 2).toObject()[QStringLiteral("kept")].toString());
        QCOMPARE(
            Read_File(plant_ + QStringLiteral("/") + restored[QStringLiteral("kept")].toString()),
            imported);

        // and back again, by the kept file's name
        run = Run_Tool({QStringLiteral("restore"), plant_,
                        restored[QStringLiteral("kept")].toString().section(u'/', 1)});
        // The name was passed without its folder: section from the first slash on turns
        // history/NAME.xml into NAME.xml.
        QVERIFY2(run.Exit == 0, run.Err.constData());
        QCOMPARE(Read_File(plant_ + QStringLiteral("/ParGen.xml")), imported);
    }

    // PLANT stands for the configuration's folder, which is unknown while the rows are made
    // because Fresh picks it for each row later.
    void refused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("history without a folder")
            << QStringList{QStringLiteral("history")} << QStringLiteral("missing argument");
        QTest::newRow("history of two")
            << QStringList{QStringLiteral("history"), QStringLiteral("a"), QStringLiteral("b")}
            << QStringLiteral("too many arguments");
        QTest::newRow("history, unknown option")
            << QStringList{QStringLiteral("history"), QStringLiteral("a"), QStringLiteral("--csv")}
            << QStringLiteral("unknown option --csv");
        // This one has a correct command line and fails only when the folder is looked for.
        QTest::newRow("history of no folder")
            << QStringList{QStringLiteral("history"), QStringLiteral("/nonexistent/Plant9")}
            << QStringLiteral("no such folder");
        QTest::newRow("restore without a time")
            << QStringList{QStringLiteral("restore"), QStringLiteral("PLANT")}
            << QStringLiteral("missing argument");
        QTest::newRow("restore, not a time")
            << QStringList{QStringLiteral("restore"), QStringLiteral("PLANT"),
                           QStringLiteral("yesterday")}
            << QStringLiteral("is not a time");
        // A well-formed time, so it gets past the check that stops "yesterday" and fails in the
        // search: a single first import has kept nothing.
        QTest::newRow("restore, nothing kept then")
            << QStringList{QStringLiteral("restore"), QStringLiteral("PLANT"),
                           QStringLiteral("2001-01-01T00:00:00Z")}
            << QStringLiteral("no settings file was kept");
    }
    void refused() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Fresh();
        QCOMPARE(Import(QStringLiteral("inst=1")).Exit, 0);
        // Replaces the text wherever it occurs in an argument, so other arguments must not contain
        // PLANT.
        args.replaceInStrings(QStringLiteral("PLANT"), plant_);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.contains(message.toUtf8()), run.Err.constData());
        // Refusals go to stderr alone, so a script that reads stdout gets nothing it could take
        // for a result.
        QVERIFY(run.Out.isEmpty());
    }

    // A torn last line is skipped with a warning; the records before it are shown.
    void tornLine() {
        Fresh();
        QCOMPARE(Import(QStringLiteral("inst=1")).Exit, 0);
        QFile f(plant_ + QStringLiteral("/history.jsonl"));
        QVERIFY(f.open(QIODevice::Append));
        // Neither the string nor the object is closed and there is no line end, as when a write
        // stops halfway.
        f.write("{\"time\":\"2026-12-");
        f.close();
        TRun run = Run_Tool({QStringLiteral("history"), plant_, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        // The warning goes to stderr, so stdout is still a valid JSON array holding the one whole
        // record.
        QCOMPARE(QJsonDocument::fromJson(run.Out).array().size(), 1);
        QVERIFY2(run.Err.contains("history.jsonl: warning: line 2 skipped: torn line"),
                 run.Err.constData());
        // the next record starts on a line of its own
        QCOMPARE(Import(QStringLiteral("inst=2")).Exit, 0);
        // Had the new record been added right behind the torn text, both would form one damaged
        // line and the count would stay at 1.
        QCOMPARE(History_Json(plant_).size(), 2);
    }

    // A history that cannot be written: the import and the build happen all the
    // same, with one line on stderr naming the file and the reason.
    void cannotWrite() {
        Fresh();
        QCOMPARE(Import(QStringLiteral("inst=1")).Exit, 0);
        QVERIFY(QFile::remove(plant_ + QStringLiteral("/history.jsonl")));
        // A folder under the file's name can't be opened for writing by any user, whereas taking
        // away permissions would not stop a test run as root.
        QVERIFY(QDir().mkdir(plant_ + QStringLiteral("/history.jsonl")));
        TRun run = Import(QStringLiteral("inst=2"));
        QCOMPARE(run.Exit, 0);
        // The exact file for the new settings, with the ipnet=100 that Import puts in front, shows
        // that the import was completed.
        QCOMPARE(Read_File(plant_ + QStringLiteral("/ParGen.xml")),
                 Settings(QStringLiteral("ipnet=100 inst=2")));
        // One line end means one warning and nothing else, for the import here and for the build
        // below.
        QCOMPARE(run.Err.count('\n'), 1);
        QVERIFY2(run.Err.startsWith(
                     QByteArray("rk40913-tool: warning: The history of this configuration could "
                                "not be written. Nothing else is affected: " +
                                QFile::encodeName(plant_) + "/history.jsonl (")),
                 run.Err.constData());
        run = Run_Tool({QStringLiteral("build"), plant_ + QStringLiteral("/ParGen.xml"),
                        plant_ + QStringLiteral("/bin/bank.bin")});
        QCOMPARE(run.Exit, 0);
        QCOMPARE(Read_File(plant_ + QStringLiteral("/bin/bank.bin")).size(), Bin_Image_Size);
        QCOMPARE(run.Err.count('\n'), 1);
        // history itself cannot read it either
        run = Run_Tool({QStringLiteral("history"), plant_});
        // For import and build the history is a side matter and they exit 0; for the history
        // command it is the work itself, so the same folder makes it exit 2.
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.contains("is a folder, not a file"), run.Err.constData());

        // A history at its size limit: not added to, and said so.
        QVERIFY(QDir().rmdir(plant_ + QStringLiteral("/history.jsonl")));
        QFile big(plant_ + QStringLiteral("/history.jsonl"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Extends the empty file to the limit without writing the contents.
        QVERIFY(big.resize(History_Max_Bytes));
        big.close();
        run = Import(QStringLiteral("inst=3"));
        QCOMPARE(run.Exit, 0);
        QCOMPARE(Read_File(plant_ + QStringLiteral("/ParGen.xml")),
                 Settings(QStringLiteral("ipnet=100 inst=3")));
        QVERIFY2(run.Err.contains("has reached 16 MiB and is no longer added to"),
                 run.Err.constData());
        // Not a single byte was added. The message checked above spells the limit as 16 MiB, so it
        // has to agree with History_Max_Bytes.
        QCOMPARE(QFileInfo(plant_ + QStringLiteral("/history.jsonl")).size(), History_Max_Bytes);
    }
    // ---- The attacks, repeated through the tool ----------------------------------

    // Links inside a configuration folder: nothing is written through them, each
    // refusal names the link, and the target keeps its bytes.
    void linksInAConfiguration_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("command"); // import, build or restore
        // 0 where only the history is a link, since the work goes on without its record. Where the
        // link stands for the file to be written or read, the command is refused: 1 for import, 2
        // for build and restore.
        QTest::addColumn<int>("exit");
        QTest::newRow("history.jsonl, import") << "history.jsonl"
                                               << "import" << 0;
        QTest::newRow("history.jsonl, build") << "history.jsonl"
                                              << "build" << 0;
        QTest::newRow("ParGen.xml, import") << "ParGen.xml"
                                            << "import" << 1;
        QTest::newRow("bank.bin, build") << "bin/bank.bin"
                                         << "build" << 2;
        // The digits in the name are the time 2026-12-14T16:55:02Z without its separators, the
        // very time passed to restore below.
        QTest::newRow("kept file, restore") << "history/ParGen-20261214T165502Z.xml"
                                            << "restore" << 2;
        QTest::newRow("ParGen.xml, restore") << "ParGen.xml"
                                             << "restore" << 2;
    }
    void linksInAConfiguration() {
        QFETCH(QString, link);
        QFETCH(QString, command);
        QFETCH(int, exit);
        Fresh();
        QCOMPARE(Import(QStringLiteral("inst=1")).Exit, 0);
        const QString kept = QStringLiteral("history/ParGen-20261214T165502Z.xml");
        // When the link is ParGen.xml, a real kept file must exist, or restore would stop at
        // finding nothing kept and never come to the link.
        if (command == QLatin1String("restore") && link != kept)
            QVERIFY(Write_File(plant_ + u'/' + kept, Settings(QStringLiteral("inst=5"))));
        const QString target = dir_.filePath(QStringLiteral("target%1").arg(n_));
        // What the link points at: a file the tool would otherwise replace.
        const QByteArray secret = link.endsWith(QLatin1String(".bin"))
                                      ? Image_From_ParGen_Bytes(nullptr, nullptr)
                                      : Settings(QStringLiteral("inst=77"));
        // The target is valid of its kind, an image or a settings file, so that a refusal can only
        // be due to the link and not to the contents.
        QVERIFY(Write_File(target, secret));
        // The first import keeps nothing, so the history folder may not exist yet, and a link
        // can't be made in a folder that is not there.
        QVERIFY(QDir().mkpath(plant_ + QStringLiteral("/history")));
        // QFile::link does not replace an existing file. The result is ignored because the kept
        // file and bank.bin may not exist at this point.
        QFile::remove(plant_ + u'/' + link);
        QVERIFY(QFile::link(target, plant_ + u'/' + link));
        const QByteArray parGen = Read_File(plant_ + QStringLiteral("/ParGen.xml"));

        TRun run;
        if (command == QLatin1String("import"))
            run = Import(QStringLiteral("inst=2"));
        else if (command == QLatin1String("build"))
            run = Run_Tool({QStringLiteral("build"), plant_ + QStringLiteral("/ParGen.xml"),
                            plant_ + QStringLiteral("/bin/bank.bin")});
        else
            run = Run_Tool(
                {QStringLiteral("restore"), plant_, QStringLiteral("2026-12-14T16:55:02Z")});
        QVERIFY2(run.Exit == exit, run.Err.constData());
        QCOMPARE(Read_File(target), secret);
        // Needed besides the check of the target: writing a new file and renaming it over the link
        // would leave the target untouched but turn the link into a plain file.
        QVERIFY(QFileInfo(plant_ + u'/' + link).isSymLink());
        // The streams are joined because the commands need not report a refusal on the same one.
        const QByteArray said = run.Out + run.Err;
        QVERIFY2(said.contains("symbolic link") &&
                     said.contains(QFile::encodeName(plant_ + u'/' + link)),
                 said.constData());
        // Checked for this row alone: in the other restore row ParGen.xml is itself the link, and
        // its contents were compared through the target.
        if (command == QLatin1String("restore") && link == kept)
            QCOMPARE(Read_File(plant_ + QStringLiteral("/ParGen.xml")), parGen);
    }

    // restore of a kept file that is no settings file: refused, said what it is.
    void restoreOfNoSettingsFile() {
        Fresh();
        QCOMPARE(Import(QStringLiteral("inst=1")).Exit, 0);
        const QByteArray parGen = Read_File(plant_ + QStringLiteral("/ParGen.xml"));
        // The name fits the time asked for, so the file is found and only its contents can lead to
        // the refusal.
        QVERIFY(Write_File(plant_ + QStringLiteral("/history/ParGen-20261214T165502Z.xml"),
                           "#!/bin/sh\nrm -rf /\n"));
        const TRun run =
            Run_Tool({QStringLiteral("restore"), plant_, QStringLiteral("2026-12-14T16:55:02Z")});
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.contains("is not a settings file"), run.Err.constData());
        QVERIFY(run.Out.isEmpty());
        QCOMPARE(Read_File(plant_ + QStringLiteral("/ParGen.xml")), parGen);
    }

    // A history of junk: its records shown, one warning with the count, and the
    // site report reads only back to the last update (one warning at most).
    void junkHistory() {
        Fresh();
        QCOMPARE(Import(QStringLiteral("inst=1")).Exit, 0);
        QFile f(plant_ + QStringLiteral("/history.jsonl"));
        QVERIFY(f.open(QIODevice::Append));
        QByteArray junk;
        for (int i = 0; i < 50000; ++i)
            junk += "$(junk)\n";
        f.write(junk);
        f.close();
        QCOMPARE(Import(QStringLiteral("inst=2")).Exit, 0);
        for (const QStringList &args :
             {QStringList{QStringLiteral("history"), plant_},
              QStringList{QStringLiteral("history"), plant_, QStringLiteral("--json")}}) {
            const TRun run = Run_Tool(args);
            QCOMPARE(run.Exit, 0);
            // One line for all the damage, not one for each skipped line.
            QCOMPARE(run.Err.count('\n'), 1);
            QVERIFY2(run.Err.contains("history.jsonl: warning: 50000 lines skipped (torn or "
                                      "damaged); the first, line 2: damaged line"),
                     run.Err.constData());
            // Three arguments means --json: two array elements there, two text lines otherwise,
            // for the records on either side of the junk.
            if (args.size() == 3)
                QCOMPARE(QJsonDocument::fromJson(run.Out).array().size(), 2);
            else
                QCOMPARE(run.Out.count('\n'), 2);
        }
        // No update was ever recorded, so the search for the last one finds nothing to stop at and
        // goes through the junk as well; it must still warn only once.
        const TRun site = Run_Tool({QStringLiteral("site"), projects_});
        QVERIFY2(site.Err.count("skipped") == 1, site.Err.constData());
        QVERIFY2(site.Out.contains("last update: none recorded"), site.Out.constData());
    }

    // history --json streams the same array the records make, empty or not.
    void jsonOfAnEmptyHistory() {
        Fresh();
        // The folder exists but holds no history file. That counts as an empty history with exit
        // 0, unlike a folder that does not exist, which refused expects to end with 2.
        QVERIFY(QDir().mkpath(plant_));
        const TRun run = Run_Tool({QStringLiteral("history"), plant_, QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        QCOMPARE(run.Out, QByteArray("[]\n"));
    }
};

// Runs on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestHistoryTool)
#include "test_history_tool.moc"

// The history of a configuration without windows: each record with its fields,
// the kept settings files and their restore, torn lines, the gist a person reads,
// the last update, and a history that cannot be written.
#include "Test_Files.h"
#include "comm/ParGenFile.h"
#include "history/History.h"
#include "image/USaveBincc.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened yields the marker "<missing>" instead of an empty array, so a
// comparison tells an absent file from an empty one and a failure message shows which it was.
QByteArray Read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// WriteOnly truncates, so an existing file is replaced whole. The containing folder must already
// exist, and a write that takes fewer bytes than given counts as a failure.
bool Write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The base set is taken by value, so the caller's copy stays as it was. Without a second argument
// the changes apply to the defaults; settingsSaved passes its previous set instead, so that just
// the listed keys differ from the file on disk. If a key is listed twice, the later value wins.
ParGen_Values With(const QList<std::pair<int, QString>> &changes,
                   ParGen_Values values = ParGen_Defaults()) {
    for (const auto &[key, value] : changes)
        values[key] = value;
    return values;
}

// QVERIFY returns from a void function and cannot be used here, so an unreadable history ends the
// whole test program through qFatal. Skipped lines are not reported by this helper; tests about
// torn or damaged lines call Read_History themselves and look at its Skipped part.
QList<QJsonObject> Records(const QString &folder) {
    THistory history;
    QString error;
    if (!Read_History(folder, &history, &error)) qFatal("%s", qPrintable(error));
    return history.Records;
}

// One record line as Append_History writes it.
QByteArray Records_Line(const QString &event) {
    // The event text goes in without JSON escaping, so it must hold no quotes, backslashes or
    // control characters. Lines for one event all have the same length, which overTheBound relies
    // on when it divides the size limit by the length of a line.
    return "{\"time\":\"2026-12-14T16:55:02Z\",\"event\":\"" + event.toUtf8() +
           "\",\"program\":\"rk40913 1.005\"}\n";
}

// One call of the problem handler. The handler set in init() fills this by position, so the fields
// must stay in the order of the handler's parameters.
struct TTold {
    History_Problem Problem;
    QString Path;
    QString Why;
};

} // namespace

// Each test function, and each data row of it, works in a configuration folder of its own under
// one temporary directory. The problem handler and the clock are set through free functions and so
// are shared by the whole process: init() sets them before a test and cleanup() clears them after
// it. What the history reports during a test collects in told_, and many tests end by checking
// that it is empty or holds exactly one entry.
class TestHistory : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString folder_; // the configuration folder of the running test
    QList<TTold> told_;
    QDateTime fixed_;

    // Both paths are worked out from folder_ at each call, so they follow init() to the new folder
    // and must not be used before it has run.
    QString ParGen() const { return folder_ + QStringLiteral("/ParGen.xml"); }
    QString History_File() const { return folder_ + QStringLiteral("/history.jsonl"); }

    // `processes` processes at once, each saving the settings `saves` times with
    // device instances of its own (1000 per process plus the save's number); true
    // when every process saw every save succeed.
    bool Save_From_Processes(int processes, int saves, const QString &event) const {
        QList<pid_t> children;
        for (int p = 0; p < processes; ++p) {
            // A forked child inherits folder_ and any clock the test has set, which lets all
            // processes save into one folder in the same fixed second. Its told_ is a copy:
            // problems reported in a child are not seen by the parent, and just the exit status
            // comes back.
            const pid_t pid = ::fork();
            if (pid < 0) return false;
            // The child must leave through _exit. A return would run the rest of the test program
            // a second time, and a normal exit could run clean-up that belongs to the parent,
            // which still needs the temporary directory.
            if (pid == 0) {
                bool ok = true;
                for (int i = 0; i < saves; ++i) {
                    QString why;
                    // The save stands to the left of "&& ok", so it runs even after an earlier one
                    // failed and the number of attempts stays the same. The values differ from
                    // save to save: process 0 writes 1000, 1001 and so on, process 1 writes 2000,
                    // 2001 and so on. The ranges stay apart as long as a process makes at most
                    // 1000 saves, and each save therefore changes the file and leaves a record.
                    ok = Save_ParGen_Recorded(
                             ParGen(),
                             With({{PG_Dev_Instance, QString::number(1000 * (p + 1) + i)}}), event,
                             &why) &&
                         ok;
                }
                ::_exit(ok ? 0 : 1);
            }
            children << pid;
        }
        bool all = true;
        for (pid_t pid : children) {
            int status = 0;
            // waitpid is evaluated before "&& all", so every child is waited for even when an
            // earlier one failed. WIFEXITED comes before WEXITSTATUS because a child ended by a
            // signal has no exit status to read.
            all = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0 && all;
        }
        return all;
    }

private Q_SLOTS:
    // If the temporary directory could not be made, this failure makes Qt Test skip the test
    // functions, rather than let them work on paths without a valid root.
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void init() {
        static int n = 0;
        // The counter is static and init() runs before each data row too, so the folders are
        // Plant1, Plant2 and so on without reuse. Files that tests put beside the folder, such as
        // the "-outside" targets, take their names from it and so cannot collide either.
        folder_ = dir_.filePath(QStringLiteral("Plant%1").arg(++n));
        QVERIFY(QDir().mkpath(folder_ + QStringLiteral("/bin")));
        told_.clear();
        Reset_History_Reports();
        // The handler captures this and writes to told_, so it must be taken away again before the
        // test object goes; cleanup() does that. Tests that need a different handler, such as
        // shortWrite, replace it in a child process.
        Set_History_Problem_Handler(
            [this](History_Problem p, const QString &path, const QString &why) {
                told_.append({p, path, why});
            });
        fixed_ = QDateTime();
        // An empty clock means the real time, which commonFields depends on when it compares a
        // record's time with the present. Tests that need several saves within one second set a
        // fixed clock after this point.
        Set_History_Clock({});
    }
    // Qt Test calls this after a failed test as well, so a fixed clock does not leak into the test
    // that follows.
    void cleanup() {
        Set_History_Problem_Handler({});
        Set_History_Clock({});
    }

    // Every record carries time, event, program, user and host, on a line of its
    // own, the common fields first.
    void commonFields() {
        QVERIFY(Append_History(folder_, QStringLiteral("image-built"),
                               QJsonObject{{QStringLiteral("sha256"), QStringLiteral("ab")},
                                           {QStringLiteral("checksum"), 1}}));
        const QByteArray text = Read(History_File());
        QVERIFY(text.endsWith('\n'));
        // One line break in all means that none stands inside the record. The readers take the
        // history line by line, so a break within a record would split it into two damaged lines.
        QCOMPARE(text.count('\n'), 1);
        // This is checked on the raw bytes because a parsed QJsonObject no longer shows the order
        // of writing. QJsonObject sorts its keys, so a record written straight from one would
        // begin with "checksum" here, not with "time".
        QVERIFY2(text.startsWith("{\"time\":\""), text.constData());
        const QList<QJsonObject> records = Records(folder_);
        QCOMPARE(records.size(), 1);
        const QJsonObject r = records.first();
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(r.value(QStringLiteral("time")).toString())
                    .hasMatch());
        const QDateTime when =
            QDateTime::fromString(r.value(QStringLiteral("time")).toString(), Qt::ISODate);
        // The trailing Z makes the parsed time UTC, so it is compared with the current UTC time. A
        // minute of tolerance allows for a slow machine and for the fraction of a second that the
        // record drops.
        QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(r.value(QStringLiteral("event")).toString(), QStringLiteral("image-built"));
        QCOMPARE(r.value(QStringLiteral("program")).toString(), QStringLiteral("rk40913 1.005"));
        QVERIFY(!r.value(QStringLiteral("user")).toString().isEmpty());
        // The host need only be present and may be empty, while the user checked above must have a
        // value.
        QVERIFY(r.contains(QStringLiteral("host")));
        QCOMPARE(r.value(QStringLiteral("checksum")).toInt(), 1);
        QVERIFY(told_.isEmpty());
    }

    // settings-saved: only what changed, in the file's key order, the replaced file
    // kept byte for byte; nothing at all when nothing changed.
    void settingsSaved() {
        QString error;
        // The first save: every key is new, nothing to keep.
        QVERIFY(Save_ParGen_Recorded(ParGen(), ParGen_Defaults(), History_Event::Settings_Saved,
                                     &error));
        QList<QJsonObject> records = Records(folder_);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].value(QStringLiteral("changes")).toArray().size(), ParGen_Count);
        // isNull() is true for a JSON null and false for a missing key, which reads as undefined.
        // The check therefore asks for an "old" that is written out as null when the key had no
        // earlier value.
        QVERIFY(records[0]
                    .value(QStringLiteral("changes"))
                    .toArray()
                    .at(0)
                    .toObject()
                    .value(QStringLiteral("old"))
                    .isNull());
        // With no earlier file there is nothing to keep, so the record has no "kept" field and the
        // history folder is not even created.
        QVERIFY(!records[0].contains(QStringLiteral("kept")));
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/history")));

        // A file written by hand (odd but readable) is kept exactly as it was.
        const QByteArray byHand = "<ParGen><BACnet_IP_Dev_Instance>1001"
                                  "</BACnet_IP_Dev_Instance>  <!-- mine --></ParGen>";
        // The odd spacing and the XML comment would be lost if the file were parsed and written
        // again, so finding them in the kept file proves a copy of the bytes.
        QVERIFY(Write(ParGen(), byHand));
        const ParGen_Values next = With(
            {{PG_MSTP_Network, QStringLiteral("7")}, {PG_Dev_Instance, QStringLiteral("1007")}});
        QVERIFY(Save_ParGen_Recorded(ParGen(), next, History_Event::Settings_Saved, &error));
        QCOMPARE(Read(ParGen()), ParGen_Bytes(next));
        records = Records(folder_);
        QCOMPARE(records.size(), 2);
        const QJsonArray changes = records[1].value(QStringLiteral("changes")).toArray();
        // every key but the device instance was absent from the hand-written file
        QCOMPARE(changes.size(), ParGen_Count);
        // Indexing the array by the key number works here because every key changed, so positions
        // in the array and key numbers agree. In a record with fewer changes the entry would have
        // to be found by its "key" field.
        const QJsonObject instance = changes.at(PG_Dev_Instance).toObject();
        QCOMPARE(instance.value(QStringLiteral("key")).toString(),
                 QStringLiteral("BACnet_IP_Dev_Instance"));
        QCOMPARE(instance.value(QStringLiteral("old")).toString(), QStringLiteral("1001"));
        QCOMPARE(instance.value(QStringLiteral("new")).toString(), QStringLiteral("1007"));
        const QString kept = records[1].value(QStringLiteral("kept")).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^history/ParGen-\\d{8}T\\d{6}Z\\.xml$"))
                     .match(kept)
                     .hasMatch(),
                 qPrintable(kept));
        // The "kept" field is a path relative to the configuration folder, with the "history/"
        // part included. TKept_File::Name, in contrast, is the bare file name, so tests using it
        // add the folder themselves.
        QCOMPARE(Read(folder_ + u'/' + kept), byHand);

        // Two values changed: two changes, in writing order.
        const ParGen_Values third =
            With({{PG_Port, QStringLiteral("47809")}, {PG_IP4, QStringLiteral("11")}}, next);
        // The port was listed before the address octet when the set was built, yet the record
        // below must name BACnet_IP_IP4 first: the order comes from the file's keys and not from
        // the caller. The event name is passed through as given, here "imported".
        QVERIFY(Save_ParGen_Recorded(ParGen(), third, History_Event::Imported, &error));
        records = Records(folder_);
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[2].value(QStringLiteral("event")).toString(), QStringLiteral("imported"));
        QCOMPARE(QJsonDocument(records[2].value(QStringLiteral("changes")).toArray())
                     .toJson(QJsonDocument::Compact),
                 QByteArray(R"([{"key":"BACnet_IP_IP4","new":"11","old":"10"},)"
                            R"({"key":"BACnet_IP_Port","new":"47809","old":"47808"}])"));
        QCOMPARE(Read(folder_ + u'/' + records[2].value(QStringLiteral("kept")).toString()),
                 ParGen_Bytes(next));

        // The same values again: the file is written, nothing recorded or kept.
        const int keptBefore = Kept_Files(folder_).size();
        // The event is Settings_Saved this time while the values equal those of the import, so it
        // is the values that decide whether a record is written.
        QVERIFY(Save_ParGen_Recorded(ParGen(), third, History_Event::Settings_Saved, &error));
        QCOMPARE(Records(folder_).size(), 3);
        QCOMPARE(Kept_Files(folder_).size(), keptBefore);
        QVERIFY(told_.isEmpty());
    }

    // A settings file that a save cannot write: no record, no kept file left.
    void failedSaveRecordsNothing() {
        QString error;
        QVERIFY(Save_ParGen_Recorded(ParGen(), ParGen_Defaults(), History_Event::Settings_Saved,
                                     &error));
        // A folder named ParGen.xml stands where the settings file belongs, so no file can be put
        // in its place. This makes the save fail for the superuser as well, which removing
        // permissions would not.
        const QString blocked = folder_ + QStringLiteral("/sub");
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/ParGen.xml")));
        QVERIFY(!Save_ParGen_Recorded(blocked + QStringLiteral("/ParGen.xml"), ParGen_Defaults(),
                                      History_Event::Settings_Saved, &error));
        QVERIFY(!error.isEmpty());
        // The history belongs to the folder of the settings file being saved, so it is looked for
        // in "sub" and not in folder_. Its absence shows that no record of a save is left behind
        // when the save did not happen.
        QVERIFY(!QFileInfo::exists(blocked + QStringLiteral("/history.jsonl")));
    }

    // The records must come out in the order of the calls: r[0] is the built image, r[1] and r[2]
    // the first update, r[3] and r[4] the one that timed out, r[5] the tool that did not start.
    // The argument list is read by position: the first entry becomes the address, the third to
    // sixth the options, the seventh the update file and the eighth the image that is hashed.
    void imageAndUpdate() {
        TBin_Record record;
        Init_Record(record);
        record.Device_Instance = 1007;
        QByteArray image(Bin_Image_Size, '\0');
        // Build_Image writes through a bare pointer, so the array has to be sized to
        // Bin_Image_Size beforehand.
        Build_Image(record, reinterpret_cast<uint8_t *>(image.data()));
        QVERIFY(Write(folder_ + QStringLiteral("/bin/bank.bin"), image));
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());

        Record_Image_Built(folder_, image);
        const QStringList args{QStringLiteral("192.168.0.17"),
                               QStringLiteral("2007"),
                               QStringLiteral("FW"),
                               QStringLiteral("NO"),
                               QStringLiteral("PW"),
                               QStringLiteral("PR"),
                               QStringLiteral("/x/MASTER/sim40913.sim"),
                               folder_ + QStringLiteral("/bin/bank.bin")};
        Record_Update_Started(folder_, args);
        Record_Update_Finished(folder_, 0, false, 41.04);
        Record_Update_Started(folder_, args,
                              QJsonObject{{QStringLiteral("device_instance"), 1007}});
        // No exit code together with the timeout flag means that the wait ended before the tool
        // did. The next call also has no exit code but carries an error text, which is how a tool
        // that could not be started is told apart.
        Record_Update_Finished(folder_, std::nullopt, true, 150.0);
        Record_Update_Finished(folder_, std::nullopt, false, 0, QStringLiteral("No such file"));

        const QList<QJsonObject> r = Records(folder_);
        QCOMPARE(r.size(), 6);
        QCOMPARE(r[0].value(QStringLiteral("sha256")).toString(), sha);
        QCOMPARE(r[0].value(QStringLiteral("checksum")).toInteger(),
                 qint64(Stored_Checksum(reinterpret_cast<const uint8_t *>(image.constData()))));
        QCOMPARE(r[1].value(QStringLiteral("event")).toString(), QStringLiteral("update-started"));
        QCOMPARE(r[1].value(QStringLiteral("address")).toString(), QStringLiteral("192.168.0.17"));
        QCOMPARE(r[1].value(QStringLiteral("options")).toArray(),
                 QJsonArray({QStringLiteral("FW"), QStringLiteral("NO"), QStringLiteral("PW"),
                             QStringLiteral("PR")}));
        QCOMPARE(r[1].value(QStringLiteral("sha256")).toString(), sha);
        // An update file that cannot be read is not hashed: null, not made up.
        QVERIFY(r[1].contains(QStringLiteral("update_file_sha256")));
        // Together with the contains() check this asks for a null that is really written. A
        // missing key would not do, since a reader could not tell "not readable" from "not
        // recorded".
        QVERIFY(r[1].value(QStringLiteral("update_file_sha256")).isNull());
        // The first start was recorded without an identity object, so the field is left out
        // altogether; the second one passed an object, and r[3] holds it under "identity".
        QVERIFY(!r[1].contains(QStringLiteral("identity")));
        QCOMPARE(r[2].value(QStringLiteral("exit_code")).toInt(), 0);
        QCOMPARE(r[2].value(QStringLiteral("timed_out")).toBool(), false);
        // The 41.04 seconds handed in are stored as 41.0, that is, rounded to a tenth.
        QCOMPARE(r[2].value(QStringLiteral("seconds")).toDouble(), 41.0);
        QCOMPARE(r[3].value(QStringLiteral("identity"))
                     .toObject()
                     .value(QStringLiteral("device_instance"))
                     .toInt(),
                 1007);
        QVERIFY(r[4].value(QStringLiteral("exit_code")).isNull());
        QCOMPARE(r[4].value(QStringLiteral("timed_out")).toBool(), true);
        QCOMPARE(r[5].value(QStringLiteral("error")).toString(), QStringLiteral("No such file"));

        // An image that cannot be read is recorded as unknown.
        Record_Update_Started(folder_, {QStringLiteral("10.0.0.1"), QStringLiteral("2007"),
                                        QStringLiteral("FW"), QStringLiteral("FR"),
                                        QStringLiteral("PW"), QStringLiteral("PR"),
                                        QStringLiteral("/x"), QStringLiteral("/no/such")});
        QVERIFY(Records(folder_).last().value(QStringLiteral("sha256")).isNull());

        // The update file handed over beside the image is hashed as well.
        const QByteArray master("update file of the box");
        QVERIFY(Write(folder_ + QStringLiteral("/sim40913.sim"), master));
        Record_Update_Started(folder_,
                              {QStringLiteral("10.0.0.1"), QStringLiteral("2007"),
                               QStringLiteral("FW"), QStringLiteral("FR"), QStringLiteral("PW"),
                               QStringLiteral("PR"), folder_ + QStringLiteral("/sim40913.sim"),
                               folder_ + QStringLiteral("/bin/bank.bin")});
        QCOMPARE(Records(folder_).last().value(QStringLiteral("update_file_sha256")).toString(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(master, QCryptographicHash::Sha256).toHex()));
    }

    // Two saves in one second keep two files; a time names one of them.
    void keptInOneSecond() {
        // With the clock standing still, the kept files compete for one name. The first save
        // replaces nothing; the second keeps the defaults as ParGen-20261214T165502Z.xml; the
        // third keeps the version with instance 1 under the same name with "-2" added.
        Set_History_Clock([] { return QDateTime(QDate(2026, 12, 14), QTime(16, 55, 2), Qt::UTC); });
        QString error;
        QVERIFY(Save_ParGen_Recorded(ParGen(), ParGen_Defaults(), History_Event::Settings_Saved,
                                     &error));
        const QByteArray first = Read(ParGen());
        QVERIFY(Save_ParGen_Recorded(ParGen(), With({{PG_Dev_Instance, QStringLiteral("1")}}),
                                     History_Event::Settings_Saved, &error));
        const QByteArray second = Read(ParGen());
        QVERIFY(Save_ParGen_Recorded(ParGen(), With({{PG_Dev_Instance, QStringLiteral("2")}}),
                                     History_Event::Settings_Saved, &error));
        const QList<TKept_File> kept = Kept_Files(folder_);
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].Name, QStringLiteral("ParGen-20261214T165502Z.xml"));
        QCOMPARE(kept[1].Name, QStringLiteral("ParGen-20261214T165502Z-2.xml"));
        // The "-2" is part of the file name and not of the time, so both entries carry the same
        // Time and sorting or searching by time alone cannot separate them.
        QCOMPARE(kept[1].Time, QStringLiteral("2026-12-14T16:55:02Z"));
        QCOMPARE(Read(folder_ + QStringLiteral("/history/") + kept[0].Name), first);
        QCOMPARE(Read(folder_ + QStringLiteral("/history/") + kept[1].Name), second);

        TKept_File found;
        // The bare time fits two files, so the search refuses instead of picking one, and the
        // message must show the suffix that settles it.
        QVERIFY(!Find_Kept_File(folder_, QStringLiteral("2026-12-14T16:55:02Z"), &found, &error));
        QVERIFY2(error.contains(QStringLiteral("-2")), qPrintable(error));
        // Three spellings lead to the same file: the time with separators, the compact time, and
        // the full file name, each with the "-2".
        for (const char *time :
             {"2026-12-14T16:55:02Z-2", "20261214T165502Z-2", "ParGen-20261214T165502Z-2.xml"}) {
            QVERIFY2(Find_Kept_File(folder_, QString::fromLatin1(time), &found, &error),
                     qPrintable(error));
            QCOMPARE(found.Name, kept[1].Name);
        }
        // A time one second off finds nothing: the search does not fall back to the nearest file.
        QVERIFY(!Find_Kept_File(folder_, QStringLiteral("2026-12-14T16:55:03Z"), &found, &error));
        QVERIFY(!Find_Kept_File(folder_, QStringLiteral("yesterday"), &found, &error));
        // The second of that second puts back exactly what its save replaced.
        QVERIFY(Find_Kept_File(folder_, QStringLiteral("2026-12-14T16:55:02Z-2"), &found, &error));
        QVERIFY2(Restore_Kept_File(folder_, found, &error), qPrintable(error));
        QCOMPARE(Read(ParGen()), second);
    }

    // restore gives back the exact bytes, keeps the file it replaces and says so.
    void restore() {
        QString error;
        // The mixed line breaks, first \r\n and then \n, would not survive being parsed and
        // written anew, so the comparison after the restore proves that the bytes were put back
        // unchanged.
        const QByteArray byHand = "<ParGen>\r\n<BACnet_IP_Dev_Instance>1001"
                                  "</BACnet_IP_Dev_Instance>\n</ParGen>\n";
        QVERIFY(Write(ParGen(), byHand));
        QVERIFY(Save_ParGen_Recorded(ParGen(), With({{PG_Dev_Instance, QStringLiteral("1007")}}),
                                     History_Event::Settings_Saved, &error));
        const QByteArray saved = Read(ParGen());
        const QList<TKept_File> kept = Kept_Files(folder_);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(Restore_Kept_File(folder_, kept[0], &error), qPrintable(error));
        QCOMPARE(Read(ParGen()), byHand);
        const QJsonObject r = Records(folder_).last();
        QCOMPARE(r.value(QStringLiteral("event")).toString(), QStringLiteral("restored"));
        QCOMPARE(r.value(QStringLiteral("file")).toString(),
                 QStringLiteral("history/") + kept[0].Name);
        const QString keptNow = r.value(QStringLiteral("kept")).toString();
        QVERIFY(!keptNow.isEmpty());
        QCOMPARE(Read(folder_ + u'/' + keptNow), saved);
        // The changes in a "restored" record run from the file that was in place to the one put
        // back, so the instance goes from 1007 to 1001, the reverse of the save before.
        QVERIFY(History_Gist(r).contains(QStringLiteral("device_instance 1007 -> 1001")));

        // A kept file that is gone: nothing changes.
        TKept_File missing = kept[0];
        // Just the name is altered while the time still belongs to a real kept file, so the
        // restore has to go by the name.
        missing.Name = QStringLiteral("ParGen-20000101T000000Z.xml");
        QVERIFY(!Restore_Kept_File(folder_, missing, &error));
        QCOMPARE(Read(ParGen()), byHand);
    }

    // A line torn by a crash is skipped with a warning; the next record starts on
    // a fresh line and every whole record stays readable.
    void tornLine() {
        Record_Update_Finished(folder_, 0, false, 1);
        Record_Update_Finished(folder_, 1, false, 2);
        QFile f(History_File());
        QVERIFY(f.open(QIODevice::Append));
        f.write("{\"time\":\"2026-12-14T16:5");
        f.close();
        THistory history;
        QString error;
        QVERIFY(Read_History(folder_, &history, &error));
        QCOMPARE(history.Records.size(), 2);
        QCOMPARE(history.Skipped.Count, 1);
        // Lines are numbered from 1, and the fragment follows two whole records. It counts as torn
        // because it is the last line and has no line break at its end.
        QCOMPARE(history.Skipped.Listed[0].Line, 3);
        QVERIFY(history.Skipped.Listed[0].Reason.contains(QStringLiteral("torn")));

        Record_Update_Finished(folder_, 3, false, 3);
        QVERIFY(Read_History(folder_, &history, &error));
        QCOMPARE(history.Records.size(), 3);
        QCOMPARE(history.Records.last().value(QStringLiteral("exit_code")).toInt(), 3);
        QCOMPARE(history.Skipped.Count, 1);
        QVERIFY(history.Skipped.Listed[0].Reason.contains(QStringLiteral("damaged")));
        QVERIFY(told_.isEmpty());
    }

    // Rows with more than one line feed earlier records first, because the text for an end of an
    // update takes its image and address from the start before it. The expected text is that of
    // the last line.
    void gist_data() {
        QTest::addColumn<QByteArray>("records"); // earlier records, then the one shown
        QTest::addColumn<QString>("gist");
        QTest::newRow("device instance")
            << QByteArray(
                   R"({"event":"settings-saved","changes":[{"key":"BACnet_IP_Dev_Instance","old":"1001","new":"1007"}]})")
            << "device_instance 1001 -> 1007";
        // The one changed octet is shown with stars for the others, whose values the record does
        // not hold. The stored baud is an index: 0 is shown as 9600 and 5 as 115200. The gist has
        // an order of its own, so the device name comes before the baud although the record lists
        // it last.
        QTest::newRow("address octets, baud as a speed")
            << QByteArray(
                   R"({"event":"imported","changes":[{"key":"BACnet_IP_IP4","old":"10","new":"17"},)"
                   R"({"key":"BACnet_MSTP_Baud","old":"0","new":"5"},{"key":"BACnet_IP_Device_Name","old":"a","new":"b"}]})")
            << "ip_address *.*.*.10 -> *.*.*.17, device_name \"a\" -> \"b\", mstp_baud 9600 -> "
               "115200";
        QTest::newRow("kept file named")
            << QByteArray(
                   R"({"event":"settings-saved","kept":"history/ParGen-20261214T165502Z.xml",)"
                   R"("changes":[{"key":"BACnet_MSTP_Network","old":"1","new":"2"}]})")
            << "mstp_network 1 -> 2 (replaced file kept as history/ParGen-20261214T165502Z.xml)";
        QTest::newRow("image")
            << QByteArray(R"({"event":"image-built","sha256":"3f2a1b2c4d5e6f70","checksum":4209})")
            << "image 3f2a1b2c..., checksum 4209";
        QTest::newRow("update started")
            << QByteArray(
                   R"({"event":"update-started","address":"192.168.0.17","options":["FW","FR","NO","NO"],"sha256":"3f2a1b2c4d"})")
            << "image 3f2a1b2c... to 192.168.0.17, options FW FR NO NO";
        QTest::newRow("update finished")
            << QByteArray(
                   R"({"event":"update-started","address":"192.168.0.17","options":[],"sha256":"3f2a1b2c4d"})"
                   "\n"
                   R"({"event":"update-finished","exit_code":0,"timed_out":false,"seconds":41.2})")
            << "image 3f2a1b2c... to 192.168.0.17, exit 0 after 41 s";
        QTest::newRow("update failed")
            << QByteArray(
                   R"({"event":"update-started","address":"10.0.0.9","options":[],"sha256":null})"
                   "\n"
                   R"({"event":"update-finished","exit_code":7,"timed_out":false,"seconds":3})")
            << "image (unknown) to 10.0.0.9, exit 7 after 3 s";
        // The first end uses up the start. The second end then has none left to refer to and is
        // shown without image and address, not wrongly tied to an update that was already over.
        QTest::newRow("a second end names no start")
            << QByteArray(
                   R"({"event":"update-started","address":"10.0.0.9","options":[],"sha256":null})"
                   "\n"
                   R"({"event":"update-finished","exit_code":7,"timed_out":false,"seconds":3})"
                   "\n"
                   R"({"event":"update-finished","exit_code":1,"timed_out":false,"seconds":2})")
            << "exit 1 after 2 s";
        QTest::newRow("wait ended first")
            << QByteArray(
                   R"({"event":"update-finished","exit_code":null,"timed_out":true,"seconds":150})")
            << "the wait ended after 150 s with the tool still running";
    }
    void gist() {
        QFETCH(QByteArray, records);
        QFETCH(QString, gist);
        // The object remembers the last start between calls, so the lines must be fed in file
        // order and through one and the same object. A fresh object for each line would lose the
        // image and address from the text of an end.
        THistory_Gists gists;
        QString last;
        for (const QByteArray &line : records.split('\n'))
            last = gists.Next(QJsonDocument::fromJson(line).object());
        QCOMPARE(last, gist);
    }

    // The image is filled with one letter and is no valid image, which does not matter here: its
    // bytes are hashed and compared with the hash in the record, not interpreted. The history is
    // read again after each step because THistory is a snapshot of the file.
    void lastUpdate() {
        QByteArray image(Bin_Image_Size, 'x');
        QVERIFY(Write(folder_ + QStringLiteral("/bin/bank.bin"), image));
        THistory history;
        QString error;
        QVERIFY(Read_History(folder_, &history, &error));
        QVERIFY(!Last_Update(history, image));

        const QStringList args{
            QStringLiteral("192.168.0.17"), QStringLiteral("2007"),
            QStringLiteral("FW"),           QStringLiteral("FR"),
            QStringLiteral("PW"),           QStringLiteral("PR"),
            QStringLiteral("/m"),           folder_ + QStringLiteral("/bin/bank.bin")};
        Record_Update_Started(folder_, args);
        QVERIFY(Read_History(folder_, &history, &error));
        std::optional<THistory_Last_Update> u = Last_Update(history, image);
        QVERIFY(u);
        QVERIFY(!u->Finished);
        // A start without an end is still an update. It is reported as unfinished, which differs
        // from the empty result above for a history with no update at all.
        QCOMPARE(u->Outcome_Text(), QStringLiteral("no end recorded"));
        Record_Update_Finished(folder_, 7, false, 3);
        QVERIFY(Read_History(folder_, &history, &error));
        u = Last_Update(history, image);
        QCOMPARE(u->Address, QStringLiteral("192.168.0.17"));
        QCOMPARE(u->Exit_Code.value_or(-1), 7);
        QCOMPARE(u->Matches_Today, std::optional<bool>(true));
        QCOMPARE(Last_Update(history, QByteArray(Bin_Image_Size, 'y'))->Matches_Today,
                 std::optional<bool>(false));
        // With no image to compare, the result has no value instead of false, so "cannot tell" is
        // kept apart from "a different image".
        QVERIFY(!Last_Update(history, QByteArray())->Matches_Today);
    }

    // A history that cannot be written never stops the save; it is told once.
    void cannotWrite_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("problem");
        QTest::newRow("a folder in its place") << "folder" << int(History_Problem::Not_Written);
        QTest::newRow("read-only folder") << "read-only" << int(History_Problem::Not_Written);
        QTest::newRow("over 16 MiB") << "full" << int(History_Problem::Full);
        QTest::newRow("a file in place of the kept files' folder")
            << "kept" << int(History_Problem::Not_Written);
    }
    // Two saves and one update record run into the same obstacle, yet told_ must hold a single
    // entry at the end. The settings file must nevertheless carry the values of the last save, 6.
    void cannotWrite() {
        QFETCH(QString, kind);
        QFETCH(int, problem);
        QString error;
        QVERIFY(Save_ParGen_Recorded(ParGen(), ParGen_Defaults(), History_Event::Settings_Saved,
                                     &error));
        QByteArray before;
        if (kind == QLatin1String("folder")) {
            QVERIFY(QFile::remove(History_File()));
            QVERIFY(QDir().mkdir(History_File()));
        } else if (kind == QLatin1String("read-only")) {
            if (::geteuid() == 0) QSKIP("the superuser writes into read-only folders");
            // The file has to go before the folder is made read-only, because an existing
            // history.jsonl could still be opened and appended to: folder permissions govern
            // creating and removing files, not writing into them.
            QVERIFY(QFile::remove(History_File()));
            QVERIFY(QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner));
        } else if (kind == QLatin1String("kept")) {
            QVERIFY(Write(folder_ + QStringLiteral("/history"), "not a folder"));
        } else {
            QFile f(History_File());
            // ReadWrite keeps the record already in the file, where WriteOnly would truncate it.
            // The resize then leaves 10 bytes below the limit, too few for another record.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(History_Max_Bytes - 10)); // a sparse file
            f.close();
            before = Read(History_File());
        }
        const ParGen_Values next = With({{PG_Dev_Instance, QStringLiteral("5")}});
        QVERIFY(Save_ParGen_Recorded(ParGen(), next, History_Event::Settings_Saved, &error));
        QVERIFY(Save_ParGen_Recorded(ParGen(), With({{PG_Dev_Instance, QStringLiteral("6")}}),
                                     History_Event::Settings_Saved, &error));
        Record_Update_Finished(folder_, 0, false, 1);
        // The folder must be writable again before the temporary directory is removed, and it is
        // restored ahead of the checks below because a failing QCOMPARE leaves the function at
        // once.
        if (kind == QLatin1String("read-only"))
            QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(Read(ParGen()), ParGen_Bytes(With({{PG_Dev_Instance, QStringLiteral("6")}})));
        QCOMPARE(told_.size(), 1);
        QCOMPARE(int(told_[0].Problem), problem);
        // The path names what stood in the way: the "history" folder when a copy could not be
        // kept, otherwise the history file itself.
        QCOMPARE(told_[0].Path, kind == QLatin1String("kept") ? folder_ + QStringLiteral("/history")
                                                              : History_File());
        QVERIFY(!told_[0].Why.isEmpty());
        if (kind == QLatin1String("kept")) { // the records are written all the same
            const QList<QJsonObject> r = Records(folder_);
            // The four records are the first save, the two saves after the obstacle and the update
            // end. The second one did replace a file but could not keep it, so it must not name a
            // kept file.
            QCOMPARE(r.size(), 4);
            QVERIFY(!r[1].contains(QStringLiteral("kept")));
        }
        if (kind == QLatin1String("full")) {
            QVERIFY(told_[0].Why.contains(QStringLiteral("16 MiB")));
            QCOMPARE(Read(History_File()), before);
        }
    }

    // A full disk (a file-size limit in a child) leaves no part of the line.
    void shortWrite() {
        Record_Update_Finished(folder_, 0, false, 1);
        const QByteArray before = Read(History_File());
        // The limit lets 10 more bytes into the file, so a write of the next record is cut short
        // after it has begun. Because this runs in a child, the outcome comes back as an exit
        // code: 0 when the handler was given the text for EFBIG, otherwise 1. The unchanged bytes
        // checked afterwards show that the part already written was taken back.
        const int exitCode = Run_With_File_Limit(before.size() + 10, [this] {
            QString why;
            Set_History_Problem_Handler(
                [&why](History_Problem, const QString &, const QString &w) { why = w; });
            Record_Update_Finished(folder_, 1, false, 2);
            return why == QString::fromLocal8Bit(std::strerror(EFBIG)) ? 0 : 1;
        });
        QCOMPARE(exitCode, 0);
        QCOMPARE(Read(History_File()), before);
    }
    // ---- Files that cannot be turned against their user --------------------------

    // A link in place of history.jsonl, ParGen.xml or the kept files' folder (a
    // configuration unpacked from someone else's archive) is never written
    // through: its target stays as it was, and the refusal names the link.
    void linksAreRefused_data() {
        QTest::addColumn<QString>("link"); // what is a link, relative to the folder
        QTest::addColumn<bool>("saved");   // whether the save itself goes on
        QTest::newRow("history.jsonl") << "history.jsonl" << true;
        QTest::newRow("ParGen.xml") << "ParGen.xml" << false;
        QTest::newRow("the kept files' folder") << "history" << true;
    }
    void linksAreRefused() {
        QFETCH(QString, link);
        QFETCH(bool, saved);
        QString error;
        QVERIFY(Save_ParGen_Recorded(ParGen(), ParGen_Defaults(), History_Event::Settings_Saved,
                                     &error));
        const QString outside = folder_ + QStringLiteral("-outside");
        const QString linkPath = folder_ + u'/' + link;
        const bool folder = link == QLatin1String("history");
        // The target is a readable settings file with values of its own, so a refusal for
        // ParGen.xml cannot come from bad contents, and any write through the link would show as a
        // difference.
        const QByteArray secret = ParGen_Bytes(With({{PG_Device_Name, QStringLiteral("secret")}}));
        if (folder)
            QVERIFY(QDir().mkpath(outside));
        else
            QVERIFY(Write(outside, secret));
        // The result is not checked: in the "history" row nothing stands there yet, since the
        // first save had no file to keep.
        QFile::remove(linkPath);
        QVERIFY(QFile::link(outside, linkPath));

        const bool ok = Save_ParGen_Recorded(
            ParGen(), With({{PG_Device_Name, QStringLiteral("$(touch /tmp/x)")}}),
            History_Event::Settings_Saved, &error);
        QCOMPARE(ok, saved);
        if (folder) {
            QVERIFY(QDir(outside).isEmpty());
        } else {
            QCOMPARE(Read(outside), secret);
        }
        // The link itself must still be there, so it was neither followed nor replaced by a new
        // file.
        QVERIFY(QFileInfo(linkPath).isSymLink());
        // The reason arrives by two routes. When the save goes on, the history problem goes to the
        // handler; when the save is refused, it comes back in the error. An empty told_ gives an
        // empty text, so the check below fails cleanly and does not index an empty list.
        const QString why = saved ? (told_.isEmpty() ? QString() : told_[0].Why) : error;
        QVERIFY2(why.contains(QStringLiteral("symbolic link")), qPrintable(why));
        if (saved) {
            QCOMPARE(told_.size(), 1);
            QCOMPARE(told_[0].Path, linkPath);
        } else {
            QVERIFY2(error.contains(linkPath), qPrintable(error));
            // The refusal has to come before any copy is kept, so no history folder exists, and
            // the one record is that of the first save.
            QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/history")));
            QCOMPARE(Records(folder_).size(), 1);
        }
    }

    // restore puts back only a kept file that is a settings file of its own, and
    // only over a ParGen.xml that is no link; otherwise it says what it found and
    // changes nothing.
    void restoreRefuses_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("a link as kept file") << "kept link"
                                             << "is a symbolic link";
        QTest::newRow("not XML") << "text"
                                 << "is not a settings file";
        QTest::newRow("XML without settings") << "xml"
                                              << "holds none of the 23 settings";
        QTest::newRow("a folder as kept file") << "folder"
                                               << "is a folder, not a file";
        QTest::newRow("ParGen.xml is a link") << "target link"
                                              << "is a symbolic link";
    }
    void restoreRefuses() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString error;
        QVERIFY(Save_ParGen_Recorded(ParGen(), ParGen_Defaults(), History_Event::Settings_Saved,
                                     &error));
        QVERIFY(QDir().mkpath(folder_ + QStringLiteral("/history")));
        // The entry is made by hand and not taken from Kept_Files, so the restore is also tried
        // with something the listing leaves out, such as a folder under a kept file's name.
        TKept_File kept;
        kept.Name = QStringLiteral("ParGen-20261214T165502Z.xml");
        kept.Time = QStringLiteral("2026-12-14T16:55:02Z");
        const QString keptPath = folder_ + QStringLiteral("/history/") + kept.Name;
        const QString outside = folder_ + QStringLiteral("-secret.xml");
        QVERIFY(Write(outside, ParGen_Bytes(With({{PG_Device_Name, QStringLiteral("root")}}))));
        QVERIFY(QFile::setPermissions(outside, QFile::ReadOwner | QFile::WriteOwner));
        if (kind == QLatin1String("kept link"))
            QVERIFY(QFile::link(outside, keptPath));
        else if (kind == QLatin1String("text"))
            QVERIFY(Write(keptPath, "hello\n"));
        else if (kind == QLatin1String("xml"))
            QVERIFY(Write(keptPath, "<a><b>1</b></a>"));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(keptPath));
        else
            QVERIFY(Write(keptPath, ParGen_Bytes(ParGen_Defaults())));
        // In this row the kept file is a proper settings file, written by the last branch above,
        // so the link in place of ParGen.xml is the one thing left to refuse.
        if (kind == QLatin1String("target link")) {
            QVERIFY(QFile::remove(ParGen()));
            QVERIFY(QFile::link(outside, ParGen()));
        }
        const QByteArray before = Read(ParGen());
        const int records = Records(folder_).size();
        QVERIFY(!Restore_Kept_File(folder_, kept, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // The message must name the path at fault: the settings file when that is the link,
        // otherwise the kept file.
        QVERIFY2(error.contains(kind == QLatin1String("target link") ? ParGen() : keptPath),
                 qPrintable(error));
        QCOMPARE(Read(ParGen()), before);
        QCOMPARE(Read(outside), ParGen_Bytes(With({{PG_Device_Name, QStringLiteral("root")}})));
        QCOMPARE(Records(folder_).size(), records);
        // The listing goes by name and leaves out folders, but does not judge contents: a link or
        // a text file with a fitting name still counts as one. A count of 1 also shows that the
        // refused restore kept no copy of the current settings.
        QCOMPARE(Kept_Files(folder_).size(), kind == QLatin1String("folder") ? 0 : 1);
    }

    // Several processes saving one configuration in the same second: every record
    // that names a kept file has one of its own, and that file holds the settings
    // the record says were replaced.
    void keptFilesFromSeveralProcesses() {
        // The clock is fixed before the fork, so the children inherit it and all 60 saves ask for
        // the same file name. Each process must therefore claim its number in a way the others
        // respect.
        Set_History_Clock([] { return QDateTime(QDate(2026, 12, 14), QTime(16, 55, 2), Qt::UTC); });
        QString error;
        QVERIFY(Save_ParGen_Recorded(ParGen(), ParGen_Defaults(), History_Event::Settings_Saved,
                                     &error));
        const int processes = 4, saves = 15;
        QVERIFY(Save_From_Processes(processes, saves, History_Event::Settings_Saved));
        QSet<QString> names;
        int named = 0;
        for (const QJsonObject &r : Records(folder_)) {
            const QString kept = r.value(QStringLiteral("kept")).toString();
            // The very first save replaced nothing and names no kept file.
            if (kept.isEmpty()) continue;
            ++named;
            names.insert(kept);
            ParGen_Values values;
            QString why;
            QVERIFY2(Read_ParGen_Bytes(Read(folder_ + u'/' + kept), &values, &why),
                     qPrintable(kept + QStringLiteral(": ") + why));
            for (const QJsonValue &c : r.value(QStringLiteral("changes")).toArray()) {
                const QJsonObject change = c.toObject();
                if (change.value(QStringLiteral("key")).toString() !=
                    QLatin1String("BACnet_IP_Dev_Instance"))
                    continue;
                // The kept file must hold the instance that the record gives as old. If two
                // processes had mixed up their copies, the file would be readable but the value
                // would differ.
                QCOMPARE(*values[PG_Dev_Instance], change.value(QStringLiteral("old")).toString());
            }
        }
        QCOMPARE(named, processes * saves);
        // Three counts must agree at 4 times 15, that is 60: records naming a file, distinct
        // names, and files in the folder. Fewer names would mean two records sharing a file, and
        // more files would mean copies that no record mentions.
        QCOMPARE(names.size(), named);
        QCOMPARE(Kept_Files(folder_).size(), named);
    }

    // Two writers changing one configuration at once (two imports): under the
    // configuration's lock each save reads, keeps and replaces in one step, so
    // every record names as old value the new value of the record before it,
    // and every replaced version is kept.
    void concurrentWritersKeepEveryVersion() {
        QString error;
        QVERIFY(Save_ParGen_Recorded(ParGen(), With({{PG_Dev_Instance, QStringLiteral("1")}}),
                                     History_Event::Imported, &error));
        const int writers = 2, saves = 40;
        QVERIFY(Save_From_Processes(writers, saves, History_Event::Imported));
        const QList<QJsonObject> records = Records(folder_);
        // No instance value is used twice (1 at the start, then 1000 to 1039 and 2000 to 2039), so
        // every save is a change and leaves a record: 1 plus 2 times 40 makes 81.
        QCOMPARE(records.size(), 1 + writers * saves);
        // Returns the "old" or "new" value of the device instance in a record, or an empty string
        // when the record does not change it.
        auto instance = [](const QJsonObject &r, const char *which) {
            for (const QJsonValue &c : r.value(QStringLiteral("changes")).toArray())
                if (c.toObject().value(QStringLiteral("key")).toString() ==
                    QLatin1String("BACnet_IP_Dev_Instance"))
                    return c.toObject().value(QLatin1String(which)).toString();
            return QString();
        };
        for (int i = 1; i < records.size(); ++i) {
            // The records must form a chain in file order. The record after the first save has to
            // give 1 as its old value, whichever process wrote it. A save that read the settings
            // outside the lock could name a version that another one had already replaced, and the
            // chain would break.
            QCOMPARE(instance(records.at(i), "old"), instance(records.at(i - 1), "new"));
            const QString kept = records.at(i).value(QStringLiteral("kept")).toString();
            ParGen_Values values;
            QString why;
            QVERIFY2(Read_ParGen_Bytes(Read(folder_ + u'/' + kept), &values, &why),
                     qPrintable(kept + QStringLiteral(": ") + why));
            QCOMPARE(*values[PG_Dev_Instance], instance(records.at(i), "old"));
        }
        QCOMPARE(Kept_Files(folder_).size(), writers * saves);
        // The lock is the folder itself: nothing is left beside the files.
        QStringList files = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
        // The folders "bin" and "history" are not listed because of QDir::Files. The default sort
        // compares character codes, so the capital P of ParGen.xml comes before the h of
        // history.jsonl, as in the expected list.
        files.sort();
        QCOMPARE(files,
                 (QStringList{QStringLiteral("ParGen.xml"), QStringLiteral("history.jsonl")}));
    }

    // A settings file too large to read is kept whole, byte for byte, before it
    // is replaced; when even that copy cannot be made, nothing is replaced.
    void unreadableFileKeptWhole_data() {
        QTest::addColumn<bool>("historyBlocked");
        QTest::newRow("kept, then replaced") << false;
        QTest::newRow("cannot be kept: not replaced") << true;
    }
    void unreadableFileKeptWhole() {
        QFETCH(bool, historyBlocked);
        QByteArray large = ParGen_Bytes(ParGen_Defaults());
        // The padding alone is as long as the size limit, so the file exceeds it whatever the
        // settings before it take up. The content is otherwise well formed, which leaves the size
        // as the reason for not reading it.
        large += "<!--" + QByteArray(int(ParGen_Max_File_Size), 'x') + "-->\n";
        QVERIFY(Write(ParGen(), large));
        if (historyBlocked) QVERIFY(Write(folder_ + QStringLiteral("/history"), "a file"));
        QString error;
        const ParGen_Values next = With({{PG_Dev_Instance, QStringLiteral("42")}});
        const bool saved =
            Save_ParGen_Recorded(ParGen(), next, History_Event::Settings_Saved, &error);
        QCOMPARE(saved, !historyBlocked);
        if (historyBlocked) {
            QVERIFY2(error.contains(QStringLiteral("nothing was replaced")), qPrintable(error));
            QVERIFY2(error.contains(ParGen()), qPrintable(error));
            // Without a readable old version and without a copy of it, replacing the file would
            // destroy it for good, so here a blocked history folder stops the save, unlike in
            // cannotWrite.
            QCOMPARE(Read(ParGen()), large);
            return;
        }
        QCOMPARE(Read(ParGen()), ParGen_Bytes(next));
        const QList<TKept_File> kept = Kept_Files(folder_);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(Read(folder_ + QStringLiteral("/history/") + kept.first().Name), large);
        const QJsonObject record = Records(folder_).last();
        // With the old values unknown, the record says so through this flag, and the kept file is
        // the way back to them.
        QVERIFY(record.value(QStringLiteral("replaced_unreadable")).toBool());
        QCOMPARE(record.value(QStringLiteral("kept")).toString(),
                 QStringLiteral("history/") + kept.first().Name);
    }

    // A planted line longer than any record is skipped unread with a note, from
    // the front and from the end; a record with values past its known keys keeps
    // the first of each key and its gist says how many were dropped.
    void plantedLargeLines() {
        QByteArray bytes = Records_Line(QStringLiteral("image-built"));
        bytes += "{\"time\":\"2026-12-14T16:55:02Z\",\"event\":\"imported\",\"x\":\"" +
                 QByteArray(3 << 20, 'x') + "\"}\n";
        QByteArray changes;
        // All 5000 entries carry the same key, running from 0 -> 1 up to 4999 -> 5000. Just the
        // first is kept, which leaves the 4999 skipped values expected below.
        for (int i = 0; i < 5000; ++i)
            changes += QByteArray(i ? "," : "") + "{\"key\":\"BACnet_IP_Dev_Instance\",\"old\":\"" +
                       QByteArray::number(i) + "\",\"new\":\"" + QByteArray::number(i + 1) + "\"}";
        bytes += "{\"time\":\"2026-12-14T16:55:03Z\",\"event\":\"settings-saved\",\"changes\":[" +
                 changes + "]}\n";
        bytes += "{\"time\":\"2026-12-14T16:55:04Z\",\"event\":\"update-started\",\"address\":"
                 "\"10.0.0.1\","
                 "\"pad\":\"" +
                 QByteArray(2 << 20, 'y') + "\"}\n";
        QVERIFY(Write(History_File(), bytes));
        THistory history;
        QString error;
        QVERIFY2(Read_History(folder_, &history, &error), qPrintable(error));
        QCOMPARE(history.Records.size(), 2);
        QCOMPARE(history.Skipped.Count, 2);
        QCOMPARE(history.Skipped.Listed.first().Line, 2);
        QVERIFY2(history.Skipped.Listed.first().Reason.contains(QStringLiteral("longer than any "
                                                                               "record")),
                 qPrintable(history.Skipped.Listed.first().Reason));
        const QJsonObject saved = history.Records.at(1);
        QCOMPARE(saved.value(QStringLiteral("changes")).toArray().size(), 1);
        QCOMPARE(saved.value(QStringLiteral("skipped_values")).toInt(), 4999);
        QVERIFY2(History_Gist(saved).contains(QStringLiteral("4999 more values")),
                 qPrintable(History_Gist(saved)));
        // From the end: the long update-started is skipped, none is found.
        std::optional<THistory_Last_Update> last;
        THistory_Skips skipped;
        // The long last line holds an update-started record with its address near the front. It
        // must not be taken for the last update just because its beginning looks right.
        QVERIFY(Read_Last_Update(folder_, {}, &last, &skipped, &error));
        QVERIFY2(!last, qPrintable(last ? last->Address.left(40) + last->Time : QString()));
        QVERIFY(skipped.Count >= 1);
    }

    // The update-verified record is one type written and read here: what is
    // written reads back the same; the wait allowed stands under a key that says
    // so, beside the time the router took; a record of an earlier version (the
    // wait allowed under waited_seconds only) still reads.
    void verificationRecord() {
        THistory_Verification v;
        v.Address = QStringLiteral("10.0.0.7");
        v.Port = 47809;
        v.Planned_Address = QStringLiteral("10.0.0.7");
        v.Flashed_Address = QStringLiteral("192.168.0.10");
        v.Old_Address_Answers = false;
        v.Result = QStringLiteral("different");
        // Each row holds a name, the planned value, the value of the device and whether they
        // match. One row is marked as not matching, which gives "1 value differs" below.
        v.Values = {
            {QStringLiteral("baud"), QStringLiteral("38400"), QStringLiteral("9600"), false},
            {QStringLiteral("device_instance"), QStringLiteral("7"), QStringLiteral("7"), true}};
        v.Not_Read = {{QStringLiteral("max_master"), QStringLiteral("not answered")}};
        v.Seconds = 3.14159;
        v.Wait_Allowed_Seconds = 30;
        v.Answered_After_Seconds = 2.5;
        QVERIFY(Record_Update_Verified(folder_, v));
        const QJsonObject record = Records(folder_).first();
        QCOMPARE(record.value(QStringLiteral("wait_allowed_seconds")).toInt(), 30);
        // The wait is written under both keys with the same number, so a reader that knows just
        // the older key still finds it.
        QCOMPARE(record.value(QStringLiteral("waited_seconds")).toInt(), 30);
        QCOMPARE(record.value(QStringLiteral("answered_after_seconds")).toDouble(), 2.5);
        // 3.14159 is stored as 3.142: this record keeps thousandths, where an update-finished
        // record keeps tenths.
        QCOMPARE(record.value(QStringLiteral("seconds")).toDouble(), 3.142);
        const std::optional<THistory_Verification> back = Verification_From_Record(record);
        QVERIFY(back);
        QCOMPARE(back->Address, v.Address);
        QCOMPARE(back->Port, v.Port);
        QCOMPARE(back->Flashed_Address, v.Flashed_Address);
        QCOMPARE(back->Old_Address_Answers, v.Old_Address_Answers);
        QCOMPARE(back->Result, v.Result);
        QCOMPARE(back->Values.size(), 2);
        QCOMPARE(back->Values.first().Device, QStringLiteral("9600"));
        QCOMPARE(back->Not_Read.first().Why, QStringLiteral("not answered"));
        QCOMPARE(back->Wait_Allowed_Seconds, 30);
        QCOMPARE(back->Answered_After_Seconds, std::optional<double>(2.5));
        QCOMPARE(back->Result_Text(), QStringLiteral("1 value differs"));
        QVERIFY(!back->Time.isEmpty());

        // Not back: no answer time; the earlier form of the record.
        const QJsonObject old{{QStringLiteral("time"), QStringLiteral("2026-12-14T16:57:40Z")},
                              {QStringLiteral("event"), History_Event::Update_Verified},
                              {QStringLiteral("result"), QStringLiteral("not-back")},
                              {QStringLiteral("waited_seconds"), 45}};
        const std::optional<THistory_Verification> earlier = Verification_From_Record(old);
        QVERIFY(earlier);
        // The record has no wait_allowed_seconds, so the 45 is taken from waited_seconds. That key
        // is not mistaken for the time the answer took, which stays without a value.
        QCOMPARE(earlier->Wait_Allowed_Seconds, 45);
        QVERIFY(!earlier->Answered_After_Seconds);
        QCOMPARE(earlier->Result_Text(), QStringLiteral("did not come back within 45 s"));
        QVERIFY(History_Gist(old).contains(QStringLiteral("not back within 45 s")));
        // The event name alone is not enough: a record without a result gives no verification, not
        // one filled with empty fields.
        QVERIFY(!Verification_From_Record(
            QJsonObject{{QStringLiteral("event"), History_Event::Update_Verified}}));
    }

    // A history of junk is read in one pass: every bad line counted, the first
    // few listed, one warning told.
    void junkIsCountedNotListed() {
        QByteArray junk;
        // Every third line is valid JSON whose time is a number and which has no event, the others
        // are not JSON at all; both kinds must count as skipped. The whole comes to about 500 KB,
        // far below the size limit, so Cut stays false.
        for (int i = 0; i < 100000; ++i)
            junk += i % 3 ? "x\n" : "{\"time\":1}\n";
        QVERIFY(Write(History_File(), junk));
        Record_Update_Finished(folder_, 0, false, 1);
        THistory history;
        QString error;
        QVERIFY(Read_History(folder_, &history, &error));
        QCOMPARE(history.Records.size(), 1);
        QCOMPARE(history.Skipped.Count, 100000);
        // The count goes on to the end, but the list stops at a fixed length, so junk cannot make
        // the result grow with the size of the file.
        QCOMPARE(history.Skipped.Listed.size(), History_Listed_Skips);
        QCOMPARE(history.Skipped.Listed.first().Line, 1);
        QVERIFY(!history.Skipped.Cut);
        const QStringList warnings = history.Skipped.Warnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(
            warnings.first().startsWith(QStringLiteral("100000 lines skipped (torn or damaged); "
                                                       "the first, line 1: ")),
            qPrintable(warnings.first()));
    }

    // A history larger than the bound: its first 16 MiB are read, the cut said.
    void overTheBound() {
        const QByteArray line = Records_Line(QStringLiteral("image-built"));
        QByteArray text;
        // The loop runs until the text is past the limit. With lines of 80 bytes, 16 MiB hold
        // 209715 whole lines and 16 bytes of the next one, so the division below rounds down to
        // what must be read.
        while (text.size() <= History_Max_Bytes)
            text += line;
        QVERIFY(Write(History_File(), text));
        THistory history;
        QString error;
        QVERIFY(Read_History(folder_, &history, &error));
        QCOMPARE(history.Records.size(), int(History_Max_Bytes / line.size()));
        QVERIFY(history.Skipped.Cut);
        // The line that the limit cuts through is not a damaged one: it is covered by the Cut flag
        // and must not be counted as skipped as well.
        QCOMPARE(history.Skipped.Count, 0);
        QCOMPARE(
            history.Skipped.Warnings(),
            QStringList{QStringLiteral("the file is larger than 16 MiB; the rest was not read")});
    }

    // The last update read from the end of the file is the one the whole history
    // gives, whatever stands around it.
    void lastUpdateFromTheEnd_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("skipped"); // lines skipped on the way back
        const QByteArray s1 =
            R"({"time":"2026-01-01T00:00:01Z","event":"update-started","address":"10.0.0.1","sha256":"aa"})";
        const QByteArray f1 =
            R"({"time":"2026-01-01T00:00:02Z","event":"update-finished","exit_code":3,"timed_out":false,"seconds":4})";
        const QByteArray s2 =
            R"({"time":"2026-01-01T00:00:03Z","event":"update-started","address":"10.0.0.2","sha256":"bb"})";
        const QByteArray f2 =
            R"({"time":"2026-01-01T00:00:04Z","event":"update-finished","exit_code":0,"timed_out":false,"seconds":9})";
        const QByteArray other =
            R"({"time":"2026-01-01T00:00:05Z","event":"image-built","sha256":"cc"})";
        const QByteArray big(300 * 1024, 'j'); // longer than a piece read at a time
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("no update") << other + "\n" << 0;
        QTest::newRow("started only") << s1 + "\n" << 0;
        QTest::newRow("started and finished") << s1 + "\n" + f1 + "\n" << 0;
        // The second start has no end, so the result must be unfinished. The end before it belongs
        // to the first start.
        QTest::newRow("the later of two") << s1 + "\n" + f1 + "\n" + s2 + "\n" + other + "\n" << 0;
        // Going backwards, f1 is met before f2, yet the end that counts is the first one after the
        // start. The reader therefore has to go on replacing the end it holds until it reaches the
        // start, and arrives at exit code 0, not 3.
        QTest::newRow("the first end after the start") << s2 + "\n" + f2 + "\n" + f1 + "\n" << 0;
        QTest::newRow("no final line break") << s1 + "\n" + f1 << 0;
        QTest::newRow("torn last line") << s1 + "\n" + f1 + "\n{\"time\":\"2026" << 1;
        QTest::newRow("junk on the way") << s1 + "\nx\ny\n" + f1 + "\nz\n" << 3;
        QTest::newRow("long junk lines") << s1 + "\n" + big + "\n" + f1 + "\n" + big + "\n" << 2;
        // The long line here is a valid record: the closing brace is cut off, the padding added
        // and the brace put back. It is longer than one piece but must be put together and read,
        // so nothing counts as skipped.
        QTest::newRow("long records around it")
            << s2 + "\n" + other.left(other.size() - 1) + ",\"pad\":\"" + big + "\"}\n" + f2 << 0;
        // The backward reading stops at the start it was looking for, so the junk before it is not
        // seen and not counted.
        QTest::newRow("junk before the start, not read") << QByteArray("x\n") + s1 + "\n" << 0;
        QTest::newRow("blank lines") << "\n\n" + s1 + "\n\n" + f1 + "\n\n" << 0;
    }
    void lastUpdateFromTheEnd() {
        QFETCH(QByteArray, text);
        QFETCH(int, skipped);
        // For the empty row no file is written at all, so both readers must treat a missing
        // history as an empty one and not as an error.
        if (!text.isEmpty()) QVERIFY(Write(History_File(), text));
        const QByteArray image = "image";
        THistory history;
        QString error;
        QVERIFY(Read_History(folder_, &history, &error));
        const std::optional<THistory_Last_Update> whole = Last_Update(history, image);
        std::optional<THistory_Last_Update> fromEnd;
        THistory_Skips skips;
        QVERIFY2(Read_Last_Update(folder_, image, &fromEnd, &skips, &error), qPrintable(error));
        QCOMPARE(fromEnd.has_value(), whole.has_value());
        if (whole) {
            QCOMPARE(fromEnd->Time, whole->Time);
            QCOMPARE(fromEnd->Address, whole->Address);
            QCOMPARE(fromEnd->Finished, whole->Finished);
            QCOMPARE(fromEnd->Exit_Code, whole->Exit_Code);
            QCOMPARE(fromEnd->Seconds, whole->Seconds);
        }
        // The count is compared with the row's own number and not with history.Skipped, because
        // the forward reading also counts damaged lines in front of the last start.
        QCOMPARE(skips.Count, skipped);
        // The one row with a single skipped line is the torn last line. Reading from the end, the
        // warning describes it by its place, "the last line", instead of by a line number.
        if (skipped == 1)
            QVERIFY(skips.Warnings().first().startsWith(QStringLiteral("the last line")));
    }

    // Reading refuses a link in history.jsonl's place: it names it.
    void readingRefusesALink() {
        // The target holds an update-started record, so a reader that followed the link would find
        // something to report.
        const QString outside = folder_ + QStringLiteral("-outside.jsonl");
        QVERIFY(Write(outside, "{\"time\":\"t\",\"event\":\"update-started\"}\n"));
        QVERIFY(QFile::link(outside, History_File()));
        THistory history;
        QString error;
        QVERIFY(!Read_History(folder_, &history, &error));
        QVERIFY2(error.contains(History_File()) && error.contains(QStringLiteral("symbolic link")),
                 qPrintable(error));
        std::optional<THistory_Last_Update> update;
        // The caller may pass a null pointer for the skips when it does not want them.
        QVERIFY(!Read_Last_Update(folder_, {}, &update, nullptr, &error));
        QVERIFY(!update);
    }
};

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"

// Nothing the program writes is ever left half-written. A child process writes
// ParGen.xml, Velmora.xml or bank.bin over and over, old and new contents in
// turn, and is killed at a random moment, many times: the file is always there
// and always one of the two contents whole, also for a reader looking while the
// writer runs. A write that fails part-way (a file-size limit) keeps the old
// file and leaves no temporary file behind. A configuration's history, appended
// to and killed at a random moment, keeps every record written before.
#include "Test_Files.h"
#include "comm/ParGenFile.h"
#include "history/History.h"
#include "image/USaveBincc.h"
#include "state/Settings.h"
#include "state/UComon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Writer { ParGen, Settings, Bin };

// One writer with its file and two contents of different sizes, so that any mix
// of them or any cut is neither.
struct TWrite_Case {
    QString Path;
    std::array<QByteArray, 2> Bytes;
    std::function<bool(int which, QString *error)> Write;
};

TWrite_Case Make_Case(Writer w, const QString &folder) {
    TWrite_Case c;
    switch (w) {
    case Writer::ParGen: {
        c.Path = folder + QStringLiteral("/ParGen.xml");
        std::array<ParGen_Values, 2> v{ParGen_Defaults(), ParGen_Defaults()};
        v[1][PG_Device_Name] = QString(20000, u'n');
        v[1][PG_Dev_Instance] = QStringLiteral("4194302");
        for (int i = 0; i < 2; ++i)
            c.Bytes[i] = ParGen_Bytes(v[i]);
        c.Write = [path = c.Path, v](int which, QString *error) {
            return Write_ParGen(path, v[which], error);
        };
        break;
    }
    case Writer::Settings: {
        c.Path = folder + QStringLiteral("/Velmora.xml");
        std::array<TSettings, 2> s;
        s[0].Project_Name = QStringLiteral("Plant1");
        s[1].Project_Name = QString(20000, u'p');
        s[1].Enable_Internet = 1;
        for (int i = 0; i < 2; ++i)
            c.Bytes[i] = Settings_Bytes(s[i]);
        c.Write = [path = c.Path, s](int which, QString *error) {
            return Write_Settings(path, s[which], error);
        };
        break;
    }
    case Writer::Bin: {
        Path_Project = folder + QStringLiteral("/Plant1");
        QDir().mkpath(Path_Project);
        c.Path = Path_Project + QStringLiteral("/bin/bank.bin");
        TBin_Record record;
        Init_Record(record);
        for (int i = 0; i < 2; ++i) {
            record.Device_Instance = i ? 4194302 : 0;
            record.MSTP_Baud = i ? 76800 : 9600;
            QByteArray image(Bin_Image_Size, '\0');
            Build_Image(record, reinterpret_cast<uint8_t *>(image.data()));
            c.Bytes[i] = image;
        }
        c.Write = [images = c.Bytes](int which, QString *error) {
            std::memcpy(Bin_Buffer, images[which].constData(), size_t(Bin_Image_Size));
            Bin_Length = Bin_Image_Size;
            return Save_Bin(error);
        };
        break;
    }
    }
    return c;
}

// Which of the two contents the file holds: 0, 1, or -1 for neither.
int Which(const TWrite_Case &c) {
    const QByteArray now = Read_All(c.Path);
    return now == c.Bytes[0] ? 0 : now == c.Bytes[1] ? 1 : -1;
}

// The folder's entries other than the file itself (temporary files).
QStringList Others(const TWrite_Case &c) {
    const QFileInfo info(c.Path);
    QStringList list =
        info.dir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    list.removeAll(info.fileName());
    return list;
}

void Add_Writers() {
    QTest::addColumn<int>("writer");
    QTest::newRow("ParGen.xml") << int(Writer::ParGen);
    QTest::newRow("Velmora.xml") << int(Writer::Settings);
    QTest::newRow("bank.bin") << int(Writer::Bin);
}

} // namespace

class TestCrashWrites : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    int folders_ = 0;

    QString New_Folder() {
        const QString folder = dir_.filePath(QString::number(++folders_));
        QDir().mkpath(folder);
        return folder;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void init() { Reset_Shared_State(); }

    void killedWriter_data() { Add_Writers(); }
    void killedWriter() {
        QFETCH(int, writer);
        const TWrite_Case c = Make_Case(Writer(writer), New_Folder());
        QString error;
        QVERIFY2(c.Write(0, &error), qPrintable(error));

        // The longest pause before the kill: a few whole writes, measured here.
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10; ++i)
            QVERIFY2(c.Write(i % 2, &error), qPrintable(error));
        QVERIFY(c.Write(0, &error));
        const qint64 span_us = qMax<qint64>(2000, clock.nsecsElapsed() / 1000 / 11 * 4);

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int ended[2] = {0, 0};
        QElapsedTimer budget;
        budget.start();
        for (int round = 0; round < 300 && budget.elapsed() < 3000; ++round) {
            int ready[2];
            QVERIFY(::pipe(ready) == 0);
            const int first = Which(c);
            QVERIFY(first >= 0);
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                // The writer: the other content, then the first again, without end;
                // a byte down the pipe after every whole write.
                ::close(ready[0]);
                for (int which = 1 - first;; which = 1 - which) {
                    if (!c.Write(which, nullptr)) ::_exit(3);
                    (void)!::write(ready[1], "w", 1);
                }
            }
            ::close(ready[1]);
            char byte = 0;
            // Once the writer has finished one write it is inside its loop; it is
            // killed at a random moment of the writes that follow.
            const bool running = ::read(ready[0], &byte, 1) == 1;
            const qint64 wait_us = qint64(random.bounded(quint32(span_us)));
            QElapsedTimer pause;
            pause.start();
            while (pause.nsecsElapsed() / 1000 < wait_us) {
                const int seen = Which(c); // a reader meanwhile sees whole files only
                if (seen < 0) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                    QFAIL(qPrintable(
                        QStringLiteral("a reader saw neither content (seed %1)").arg(seed)));
                }
            }
            ::kill(pid, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            ::close(ready[0]);
            QVERIFY2(running && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                     "the writer failed by itself");
            const int now = Which(c);
            QVERIFY2(now >= 0, qPrintable(QStringLiteral("round %1 left %2 bytes, seed %3")
                                              .arg(round)
                                              .arg(Read_All(c.Path).size())
                                              .arg(seed)));
            ++ended[now];
        }
        qInfo("kills ending on the old / new content: %d / %d (seed %u)", ended[0], ended[1], seed);
        // Temporary files of killed writers stay behind; they never stop a new write.
        QVERIFY2(c.Write(1, &error), qPrintable(error));
        QCOMPARE(Which(c), 1);
    }

    // A writer appending records to a history is killed at a random moment, over
    // and over: every record it finished is there, whole and in order, and the
    // next append after the kill is read back too.
    void killedAppend() {
        const QString folder = New_Folder();
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int finished = 0; // records known to be complete
        QElapsedTimer budget;
        budget.start();
        for (int round = 0; round < 200 && budget.elapsed() < 3000; ++round) {
            int ready[2];
            QVERIFY(::pipe(ready) == 0);
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                ::close(ready[0]);
                for (int n = 0;; ++n) {
                    if (!Append_History(
                            folder, QStringLiteral("image-built"),
                            QJsonObject{{QStringLiteral("round"), round},
                                        {QStringLiteral("n"), n},
                                        {QStringLiteral("sha256"), QString(200 + n % 50, u'a')}}))
                        ::_exit(3);
                    (void)!::write(ready[1], "w", 1);
                }
            }
            ::close(ready[1]);
            char byte = 0;
            const bool running = ::read(ready[0], &byte, 1) == 1;
            ::usleep(useconds_t(random.bounded(2000u)));
            ::kill(pid, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QVERIFY2(running && WIFSIGNALED(status), "the writer failed by itself");
            int confirmed = 1;
            ::fcntl(ready[0], F_SETFL, O_NONBLOCK);
            while (::read(ready[0], &byte, 1) == 1)
                ++confirmed;
            ::close(ready[0]);

            THistory history;
            QString error;
            QVERIFY2(Read_History(folder, &history, &error), qPrintable(error));
            // Each kill tears at most the line it was writing. The next append
            // starts on a fresh line, so a line torn in an earlier round now stands
            // inside the file (read as damaged: cut short); no other line is lost.
            QVERIFY2(history.Skipped.Count <= round + 1,
                     qPrintable(QStringLiteral("%1 lines skipped after %2 kills (seed %3)")
                                    .arg(history.Skipped.Count)
                                    .arg(round + 1)
                                    .arg(seed)));
            for (const THistory_Skip &skip : history.Skipped.Listed)
                QVERIFY2(skip.Reason.contains(QStringLiteral("torn")) ||
                             skip.Reason.contains(QStringLiteral("unterminated")) ||
                             skip.Reason.contains(QStringLiteral("damaged")),
                         qPrintable(QStringLiteral("line %1: %2 (seed %3)")
                                        .arg(skip.Line)
                                        .arg(skip.Reason)
                                        .arg(seed)));
            QVERIFY2(history.Records.size() >= finished + confirmed,
                     qPrintable(QStringLiteral("%1 records, %2 finished (seed %3)")
                                    .arg(history.Records.size())
                                    .arg(finished + confirmed)
                                    .arg(seed)));
            finished = int(history.Records.size());
            // In order within the round: 0, 1, 2, ...
            int expected = 0;
            for (const QJsonObject &r : history.Records) {
                if (r.value(QStringLiteral("round")).toInt() != round) continue;
                QCOMPARE(r.value(QStringLiteral("n")).toInt(), expected++);
            }
        }
        QVERIFY(Append_History(folder, QStringLiteral("image-built"),
                               QJsonObject{{QStringLiteral("round"), -1}}));
        THistory history;
        QString error;
        QVERIFY(Read_History(folder, &history, &error));
        QCOMPARE(history.Records.last().value(QStringLiteral("round")).toInt(), -1);
    }

    // A file-size limit stops the write part-way (the superuser is bound too):
    // the write reports the system's description, the old file stays whole and
    // no temporary file is left. A limit that the new content fits in lets it
    // through. Run in a child, so the limit binds the writer only.
    void failingWrite_data() {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("limit"); // bytes; -1 = the new content's size, -2 = one less
        for (const auto &[name, w] :
             {std::pair{"ParGen.xml", Writer::ParGen}, std::pair{"Velmora.xml", Writer::Settings},
              std::pair{"bank.bin", Writer::Bin}}) {
            for (const int limit : {0, 1, 1000, -2, -1})
                QTest::addRow("%s, limit %d", name, limit) << int(w) << limit;
        }
    }
    void failingWrite() {
        QFETCH(int, writer);
        QFETCH(int, limit);
        const TWrite_Case c = Make_Case(Writer(writer), New_Folder());
        QString error;
        QVERIFY2(c.Write(0, &error), qPrintable(error));
        const qint64 size = c.Bytes[1].size();
        const qint64 bytes = limit == -1 ? size : limit == -2 ? size - 1 : limit;
        const bool fits = bytes >= size;

        const int exitCode = Run_With_File_Limit(bytes, [&c] {
            QString reason;
            if (c.Write(1, &reason)) return 0;
            return reason.contains(QString::fromLocal8Bit(std::strerror(EFBIG))) ? 1 : 2;
        });
        QCOMPARE(exitCode, fits ? 0 : 1); // 2: failed without the system's reason
        QCOMPARE(Which(c), fits ? 1 : 0);
        QCOMPARE(Others(c), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCrashWrites)
#include "test_crash_writes.moc"

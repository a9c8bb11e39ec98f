// Every writer against a failing system call at every point. Each writer runs in
// a child process under the fault shim (fault_shim.c), which makes its Nth call
// of open, write, fsync, rename, link, mkdir or close on the test's folder fail
// with ENOSPC, EIO or EACCES, for N = 1, 2, ... until a run makes no call that
// fails. After every run:
//   - each file is whole in its old content or whole in its new one (or absent
//     where it was absent before or is absent after a clean run);
//   - no other file is there (no temporary file is left behind);
//   - a run that reports success has written every file;
//   - a run that reports failure names a file of the folder.
// The writers: the settings file, ParGen.xml, bank.bin (into an existing and a
// new bin folder), and the tool's outputs: build, the site sheet (--csv) and the
// CSV import.
#include "Fault_Contents.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every entry under the folder: files by their contents, folders as "<folder>".
using TSnapshot = QMap<QString, QByteArray>;

const QByteArray Folder_Mark = "<folder>";

// A configuration's history carries the time of each record and of each kept
// file: runs at other moments compare alike once those times are taken out.
QString Timeless(QString text) {
    static const QRegularExpression stamp(
        QStringLiteral("\\d{4}-?\\d{2}-?\\d{2}T\\d{2}:?\\d{2}:?\\d{2}Z"));
    return text.replace(stamp, QStringLiteral("TIME"));
}

// A history is appended to, never rewritten: what must hold under a failure is
// that it is old or new in its records, each line whole. Its records' details
// (a kept file that could not be made, say) may differ from a run without it.
QByteArray Events_Of(const QByteArray &history) {
    QByteArray events;
    for (const QByteArray &line : history.split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonDocument record = QJsonDocument::fromJson(line);
        events += record.isObject()
                      ? record.object().value(QStringLiteral("event")).toString().toUtf8()
                      : QByteArray("<torn line>");
        events += '\n';
    }
    return events;
}

TSnapshot Snapshot(const QString &root) {
    TSnapshot snap;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = Timeless(QDir(root).relativeFilePath(path));
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) {
            snap.insert(rel, Folder_Mark);
        } else {
            QFile f(path);
            QByteArray bytes =
                f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
            if (rel.endsWith(QLatin1String("history.jsonl"))) {
                bytes = Events_Of(bytes);
                if (bytes.isEmpty()) continue; // a history with no record is none
            }
            snap.insert(rel, bytes);
        }
    }
    return snap;
}

bool Put(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString Tool() {
    return qEnvironmentVariable("RK_BIN_DIR") + QStringLiteral("/rk40913-tool");
}

// A sheet that site --csv wrote before: the kind of file it replaces.
QByteArray Old_Sheet() {
    QByteArray sheet = "Name";
    for (const TParGen_Key &key : ParGen_Keys)
        sheet += QByteArray(",") + key.Key;
    return sheet + "\r\nold,row\r\n";
}

// A writer: how its folder is prepared, and the command run in it.
struct TWriter {
    std::function<bool(const QString &folder)> Prepare;
    std::function<QStringList(const QString &folder)> Command; // program and arguments
    // Where the failures are made, inside the folder ("" for all of it): the site
    // sheet's inputs are read outside it, since a configuration that cannot be
    // read rightly leaves its row out of a sheet that is then whole.
    QString Fault_Sub = {};
};

TWriter Writer(const QString &name) {
    const QString helper = QStringLiteral(RK_FAULT_WRITER);
    auto own = [helper](const char *mode) {
        return [helper, mode](const QString &folder) {
            return QStringList{helper, QString::fromLatin1(mode), folder};
        };
    };
    if (name == QLatin1String("settings"))
        return {[](const QString &f) {
                    return Put(f + QStringLiteral("/Velmora.xml"), Settings_Bytes(Old_Settings()));
                },
                own("settings")};
    if (name == QLatin1String("pargen"))
        return {[](const QString &f) {
                    return Put(f + QStringLiteral("/ParGen.xml"), ParGen_Bytes(Old_ParGen()));
                },
                own("pargen")};
    if (name == QLatin1String("bankbin"))
        return {[](const QString &f) {
                    return Put(f + QStringLiteral("/Plant1/bin/bank.bin"), Old_Image());
                },
                own("bankbin")};
    if (name == QLatin1String("bankbin, new bin folder"))
        return {[](const QString &f) { return QDir().mkpath(f + QStringLiteral("/Plant1")); },
                own("bankbin")};
    if (name == QLatin1String("tool build"))
        return {[](const QString &f) {
                    return Put(f + QStringLiteral("/in/ParGen.xml"), ParGen_Bytes(New_ParGen())) &&
                           Put(f + QStringLiteral("/bank.bin"), Old_Image());
                },
                [](const QString &f) {
                    return QStringList{Tool(), QStringLiteral("build"),
                                       f + QStringLiteral("/in/ParGen.xml"),
                                       f + QStringLiteral("/bank.bin")};
                }};
    if (name == QLatin1String("tool site --csv"))
        return {[](const QString &f) {
                    return Put(f + QStringLiteral("/PROJECTS/Plant1/ParGen.xml"),
                               ParGen_Bytes(New_ParGen())) &&
                           Put(f + QStringLiteral("/PROJECTS/Plant2/ParGen.xml"),
                               ParGen_Bytes(Other_ParGen())) &&
                           Put(f + QStringLiteral("/out/sheet.csv"), Old_Sheet());
                },
                [](const QString &f) {
                    return QStringList{Tool(), QStringLiteral("site"),
                                       f + QStringLiteral("/PROJECTS"), QStringLiteral("--csv"),
                                       f + QStringLiteral("/out/sheet.csv")};
                },
                QStringLiteral("out")};
    if (name == QLatin1String("tool site --import"))
        return {[](const QString &f) {
                    // One configuration changed, one made anew, one left as it is.
                    QByteArray sheet = "Name";
                    for (const TParGen_Key &key : ParGen_Keys)
                        sheet += QByteArray(",") + key.Key;
                    sheet += "\r\n";
                    for (const auto &[row, values] :
                         {std::pair{"Plant1", New_ParGen()}, std::pair{"Plant2", Other_ParGen()},
                          std::pair{"Plant3", Old_ParGen()}}) {
                        sheet += row;
                        for (const auto &v : values)
                            sheet += ',' + v.value_or(QString()).toUtf8();
                        sheet += "\r\n";
                    }
                    return Put(f + QStringLiteral("/PROJECTS/Plant1/ParGen.xml"),
                               ParGen_Bytes(Old_ParGen())) &&
                           Put(f + QStringLiteral("/PROJECTS/Plant3/ParGen.xml"),
                               ParGen_Bytes(Old_ParGen())) &&
                           Put(f + QStringLiteral("/sheet.csv"), sheet);
                },
                [](const QString &f) {
                    return QStringList{Tool(), QStringLiteral("site"), QStringLiteral("--import"),
                                       f + QStringLiteral("/sheet.csv"),
                                       f + QStringLiteral("/PROJECTS")};
                }};
    return {};
}

struct TRun_Result {
    bool Finished = false;
    int Exit = -1;
    QByteArray Output; // stdout and stderr
    QByteArray Report; // what the shim noted
};

TRun_Result Run(const QStringList &command, const QString &folder, const QString &sub, long at,
                const char *code) {
    const QString report = folder + QStringLiteral(".report");
    QFile::remove(report);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RK_FAULT_SHIM));
    env.insert(QStringLiteral("FAULT_DIR"), sub.isEmpty() ? folder : folder + u'/' + sub);
    env.insert(QStringLiteral("FAULT_AT"), QString::number(at));
    env.insert(QStringLiteral("FAULT_ERRNO"), QString::fromLatin1(code));
    env.insert(QStringLiteral("FAULT_REPORT"), report);
    // A sanitizer build wants its runtime first; the shim only wraps calls.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                   QStringLiteral(":verify_asan_link_order=0"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.first(), command.mid(1));
    TRun_Result r;
    r.Finished = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit;
    r.Exit = p.exitCode();
    r.Output = p.readAll();
    QFile f(report);
    if (f.open(QIODevice::ReadOnly)) r.Report = f.readAll();
    return r;
}

bool Is_History(const QString &key) {
    return key.endsWith(QLatin1String("history.jsonl")) || key.contains(QLatin1String("/history/"));
}

// What is wrong with the folder after a run, or an empty text.
QString Check(const TSnapshot &before, const TSnapshot &after, const TSnapshot &now,
              const TRun_Result &run, const QString &folder) {
    if (!run.Finished) return QStringLiteral("the writer crashed or hung");
    if (run.Exit != 0 && run.Exit != 1 && run.Exit != 2)
        return QStringLiteral("unexpected exit code %1").arg(run.Exit);
    for (auto it = now.begin(); it != now.end(); ++it) {
        const bool wasOld = before.contains(it.key()) && before.value(it.key()) == it.value();
        const bool isNew = after.contains(it.key()) && after.value(it.key()) == it.value();
        if (!wasOld && !isNew)
            return (before.contains(it.key()) || after.contains(it.key()))
                       ? QStringLiteral("%1 is neither its old nor its new content").arg(it.key())
                       : QStringLiteral("%1 was left behind").arg(it.key());
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!now.contains(it.key()) && after.contains(it.key()))
            return QStringLiteral("%1 is gone").arg(it.key());
    // A success has written every file. An empty folder the writer may leave out
    // (the "bin" of a new configuration, made again when an image is saved) is
    // no file.
    // A configuration's history never holds up a save: a record or a kept copy
    // of the old settings that could not be written is told on stderr instead.
    auto files = [](const TSnapshot &snap) {
        TSnapshot only;
        for (auto it = snap.begin(); it != snap.end(); ++it)
            if (it.value() != Folder_Mark && !Is_History(it.key()))
                only.insert(it.key(), it.value());
        return only;
    };
    auto history = [](const TSnapshot &snap) {
        TSnapshot only;
        for (auto it = snap.begin(); it != snap.end(); ++it)
            if (Is_History(it.key())) only.insert(it.key(), it.value());
        return only;
    };
    if (run.Exit == 0 && history(now) != history(after) &&
        !run.Output.contains("The history of this configuration could not be written"))
        return QStringLiteral("the history was not written and nobody was told");
    if (run.Exit == 0 && files(now) != files(after))
        return QStringLiteral("success was reported but not everything was written");
    if (run.Exit != 0 && !run.Output.contains(QByteArray(QFile::encodeName(folder) + '/')))
        return QStringLiteral("the failure names no file: ") + QString::fromUtf8(run.Output);
    return QString();
}

} // namespace

class TestFaultInjection : public QObject {
    Q_OBJECT
    int tried_ = 0;
    int held_ = 0;

private Q_SLOTS:
    void everyFailurePoint_data() {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("code");
        for (const char *w : {"settings", "pargen", "bankbin", "bankbin, new bin folder",
                              "tool build", "tool site --csv", "tool site --import"})
            for (const char *code : {"ENOSPC", "EIO", "EACCES"})
                QTest::addRow("%s, %s", w, code) << QString::fromLatin1(w) << code;
    }
    void everyFailurePoint() {
        QFETCH(QString, writer);
        QFETCH(QString, code);
        const TWriter w = Writer(writer);
        QVERIFY(w.Prepare);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray errno_name = code.toLatin1();

        // A clean run gives the new contents.
        const QString clean = dir.filePath(QStringLiteral("clean"));
        QVERIFY(QDir().mkpath(clean) && w.Prepare(clean));
        const TSnapshot before = Snapshot(clean);
        const TRun_Result reference =
            Run(w.Command(clean), clean, w.Fault_Sub, 0, errno_name.constData());
        QVERIFY2(reference.Finished && reference.Exit == 0, reference.Output.constData());
        const TSnapshot after = Snapshot(clean);
        QVERIFY(after != before);
        const int calls =
            reference.Report.mid(reference.Report.indexOf("count ") + 6).trimmed().toInt();
        QVERIFY2(calls > 0, reference.Report.constData());

        int points = 0;
        for (long at = 1;; ++at) {
            QVERIFY2(at <= calls + 1, "the runs do not end");
            const QString folder = dir.filePath(QStringLiteral("run%1").arg(at));
            QVERIFY(QDir().mkpath(folder) && w.Prepare(folder));
            const TRun_Result run =
                Run(w.Command(folder), folder, w.Fault_Sub, at, errno_name.constData());
            if (!run.Report.contains("hit ")) {
                // No call failed: the write is whole.
                QCOMPARE(run.Exit, 0);
                QVERIFY(Snapshot(folder) == after);
                break;
            }
            ++points;
            ++tried_;
            const QString fault = Check(before, after, Snapshot(folder), run, folder);
            const QByteArray hit = run.Report.left(run.Report.indexOf('\n'));
            QVERIFY2(
                fault.isEmpty(),
                qPrintable(
                    QStringLiteral("call %1 (%2): %3").arg(at).arg(QString::fromUtf8(hit), fault)));
            ++held_;
            QDir(folder).removeRecursively();
        }
        qInfo("%s, %s: %d failure points tried, all held", qPrintable(writer),
              errno_name.constData(), points);
    }

    void cleanupTestCase() {
        qInfo("failure points tried: %d, held: %d", tried_, held_);
        QVERIFY(tried_ > 0);
        QCOMPARE(held_, tried_);
    }
};

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "test_fault_injection.moc"

// rk40913-tool report as scripts use it: the JSON it gives for a site with
// flashed, verified and untouched routers, the files it writes and those it
// refuses to replace, and its exit statuses.
#include "Tool_Run.h"

#include "history/History.h"

#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Runs the tool's report command on small sites built in a temporary folder and checks the exit
// status, both output streams and the files left behind. Before each test, init supplies a new,
// empty PROJECTS folder; the test fills it with configurations, history lines or a site.conf, in
// that order where history is needed, and Report then runs the command on it. The statuses tested
// are 1 for a report written with open items, 2 for a refused run that leaves its targets alone,
// and 3 for a report whose history could not be read.
class TestReportTool : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    QString Projects;
    // Raised by init and also used in the names of the report files, so that outputs in the common
    // Dir keep apart: the first test works in "site1" and would write "r1.html".
    int Count = 0;

    QString Folder(const QString &name) const { return Projects + u'/' + name; }

    // History lines as another program wrote them.
    void Add_History(const QString &name, const QByteArray &lines) {
        // Append creates the file when it is not there but not its folder, so the configuration
        // has to be made first. The file object closes at the end of this function, which puts the
        // bytes on disk before the tool starts. A failed check returns from this helper only; the
        // calling test goes on, though it is recorded as failed.
        QFile f(Folder(name) + u'/' + History_File_Name);
        QVERIFY(f.open(QIODevice::Append));
        QCOMPARE(f.write(lines), lines.size());
    }

    // The folder comes before the options, so a test passes only what follows "report PROJECTS". A
    // test of the folder argument itself has to call Run_Tool directly, as missing_folder does.
    TRun Report(QStringList args) {
        return Run_Tool(QStringList{QStringLiteral("report"), Projects} + args);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and before every data row, so the four rows of
    // usage get four sites. PROJECTS lies one level below "siteN", which keeps report files
    // written straight into Dir outside it.
    void init() {
        QVERIFY(Dir.isValid());
        Projects = Dir.filePath(QStringLiteral("site%1/PROJECTS").arg(++Count));
        QVERIFY(QDir().mkpath(Projects));
    }

    // One router verified with a difference, one as planned, one never flashed
    // and two that clash: the JSON names each as the HTML does.
    void json() {
        Make_Configuration(
            Projects, QStringLiteral("north"),
            QStringLiteral("ip=10.0.0.5 inst=501 ipnet=1 mstpnet=11 gw=10.0.0.1 name=n"));
        // baud=0 is a position in the list of rates, and the report is expected to give the rate
        // itself, "9600". The instance 502 is used again by west below, which makes the one clash
        // of this site.
        Make_Configuration(Projects, QStringLiteral("south"),
                           QStringLiteral("ip=10.0.0.6 inst=502 ipnet=1 mstpnet=12 baud=0 name=s"));
        Make_Configuration(Projects, QStringLiteral("west"),
                           QStringLiteral("ip=10.0.0.7 inst=502 ipnet=1 mstpnet=13 name=w"));
        // Three lines make one flash and its verification: the address of last_flashed comes from
        // the first, its exit code from the second. Of the two compared values only max_master
        // differs (127 planned, 32 in the device), hence "1 value differs"; baud was not read and
        // is listed apart, not counted as a difference.
        Add_History(
            QStringLiteral("north"),
            "{\"time\":\"2026-12-14T09:00:00Z\",\"event\":\"update-started\",\"address\":"
            "\"10.0.0.200\",\"options\":[\"FW\"],\"sha256\":null}\n"
            "{\"time\":\"2026-12-14T09:00:41Z\",\"event\":\"update-finished\",\"exit_code\":0,"
            "\"timed_out\":false,\"seconds\":41}\n"
            "{\"time\":\"2026-12-14T09:01:30Z\",\"event\":\"update-verified\",\"address\":"
            "\"10.0.0.5\",\"port\":47808,\"planned_address\":\"10.0.0.5\",\"flashed_address\":"
            "\"10.0.0.200\",\"old_address_answers\":false,\"result\":\"different\",\"values\":["
            "{\"key\":\"device_instance\",\"planned\":\"501\",\"device\":\"501\",\"same\":true},"
            "{\"key\":\"max_master\",\"planned\":\"127\",\"device\":\"32\",\"same\":false}],"
            "\"not_read\":[{\"key\":\"baud\",\"why\":\"not answered\"}],\"seconds\":1.25,"
            "\"waited_seconds\":30}\n");
        Add_History(
            QStringLiteral("south"),
            "{\"time\":\"2026-12-14T10:00:00Z\",\"event\":\"update-started\",\"address\":"
            "\"10.0.0.6\",\"options\":[\"FW\"],\"sha256\":null}\n"
            "{\"time\":\"2026-12-14T10:00:40Z\",\"event\":\"update-finished\",\"exit_code\":0,"
            "\"timed_out\":false,\"seconds\":40}\n"
            "{\"time\":\"2026-12-14T10:01:10Z\",\"event\":\"update-verified\",\"address\":"
            "\"10.0.0.6\",\"port\":47808,\"planned_address\":\"10.0.0.6\",\"flashed_address\":"
            "null,\"old_address_answers\":null,\"result\":\"as-planned\",\"values\":[],"
            "\"not_read\":[],\"seconds\":0.5,\"waited_seconds\":0}\n");

        // The "&" in the title shows that the JSON carries the text as given, without the escaping
        // an HTML page needs.
        const TRun run = Report({QStringLiteral("--json"), QStringLiteral("-"),
                                 QStringLiteral("--title"), QStringLiteral("Plant & Co")});
        // North differs, west was never flashed, south and west clash: open items.
        QCOMPARE(run.Exit, 1);
        const QJsonObject doc = run.Json();
        // 2 since history.recent became history.milestones.
        QCOMPARE(doc.value(QStringLiteral("format")).toInt(), 2);
        QCOMPARE(doc.value(QStringLiteral("report")).toString(), QStringLiteral("commissioning"));
        QCOMPARE(doc.value(QStringLiteral("title")).toString(), QStringLiteral("Plant & Co"));
        QCOMPARE(doc.value(QStringLiteral("routers")).toInt(), 3);
        QCOMPARE(doc.value(QStringLiteral("flashed")).toInt(), 2);
        QCOMPARE(doc.value(QStringLiteral("verified")).toInt(), 2);
        QCOMPARE(doc.value(QStringLiteral("verified_as_planned")).toInt(), 1);
        QVERIFY(QDateTime::fromString(doc.value(QStringLiteral("made")).toString(), Qt::ISODate)
                    .isValid());

        // The configurations are read by index below, so the test depends on the order north,
        // south, west.
        const QJsonArray configurations = doc.value(QStringLiteral("configurations")).toArray();
        QCOMPARE(configurations.size(), 3);
        const QJsonObject north = configurations.at(0).toObject();
        QCOMPARE(north.value(QStringLiteral("name")).toString(), QStringLiteral("north"));
        const QJsonObject settings = north.value(QStringLiteral("settings")).toObject();
        QCOMPARE(settings.value(QStringLiteral("device_instance")).toString(),
                 QStringLiteral("501"));
        QCOMPARE(settings.value(QStringLiteral("default_gateway")).toString(),
                 QStringLiteral("10.0.0.1"));
        QCOMPARE(settings.value(QStringLiteral("mstp_network")).toString(), QStringLiteral("11"));
        QVERIFY(north.value(QStringLiteral("image_checksum")).isDouble());
        const QJsonObject flashed = north.value(QStringLiteral("last_flashed")).toObject();
        QCOMPARE(flashed.value(QStringLiteral("address")).toString(), QStringLiteral("10.0.0.200"));
        QCOMPARE(flashed.value(QStringLiteral("exit_code")).toInt(), 0);
        const QJsonObject verified = north.value(QStringLiteral("last_verified")).toObject();
        QCOMPARE(verified.value(QStringLiteral("result")).toString(), QStringLiteral("different"));
        QCOMPARE(verified.value(QStringLiteral("result_text")).toString(),
                 QStringLiteral("1 value differs"));
        QCOMPARE(verified.value(QStringLiteral("flashed_address")).toString(),
                 QStringLiteral("10.0.0.200"));
        // Compared as a QJsonValue because toBool() would also turn a null or a missing key into
        // false. Here the old address was asked and did not answer, which is not the same as never
        // having been asked.
        QCOMPARE(verified.value(QStringLiteral("old_address_answers")), QJsonValue(false));
        // Only the entry with "same":false may appear, and without its "same" key; the equal
        // device_instance must not be in the list.
        QCOMPARE(verified.value(QStringLiteral("differences")).toArray(),
                 QJsonArray({QJsonObject{{QStringLiteral("key"), QStringLiteral("max_master")},
                                         {QStringLiteral("planned"), QStringLiteral("127")},
                                         {QStringLiteral("device"), QStringLiteral("32")}}}));
        QCOMPARE(verified.value(QStringLiteral("not_read")).toArray().size(), 1);
        QCOMPARE(north.value(QStringLiteral("verified_as_planned")), QJsonValue(false));
        QCOMPARE(north.value(QStringLiteral("history"))
                     .toObject()
                     .value(QStringLiteral("records"))
                     .toInt(),
                 3);

        const QJsonObject south = configurations.at(1).toObject();
        QCOMPARE(south.value(QStringLiteral("verified_as_planned")), QJsonValue(true));
        QCOMPARE(south.value(QStringLiteral("settings"))
                     .toObject()
                     .value(QStringLiteral("baud"))
                     .toString(),
                 QStringLiteral("9600"));
        QVERIFY(south.value(QStringLiteral("settings"))
                    .toObject()
                    .value(QStringLiteral("default_gateway"))
                    .isNull());

        // Never flashed, never verified: nulls, not made-up values.
        const QJsonObject west = configurations.at(2).toObject();
        // isNull() is false for a key that is absent, so these two lines also require the keys to
        // be there with an explicit null.
        QVERIFY(west.value(QStringLiteral("last_flashed")).isNull());
        QVERIFY(west.value(QStringLiteral("last_verified")).isNull());
        QCOMPARE(west.value(QStringLiteral("history")).toObject().value(QStringLiteral("records")),
                 QJsonValue(0));

        // The site's checks, as site reports them: south and west share 502.
        const QJsonArray clashes = doc.value(QStringLiteral("clashes")).toArray();
        QCOMPARE(clashes.size(), 1);
        QCOMPARE(clashes.at(0).toObject().value(QStringLiteral("rule")).toString(),
                 QStringLiteral("device-instance"));
        QStringList open;
        // Each item becomes "CONFIGURATION:KIND". The clash belongs to the site and names no
        // configuration, so its text starts with the colon. South has no item of its own although
        // it shares 502: it was flashed and verified as planned.
        for (const QJsonValue &v : doc.value(QStringLiteral("open_items")).toArray())
            open << v.toObject().value(QStringLiteral("configuration")).toString() + u':' +
                        v.toObject().value(QStringLiteral("kind")).toString();
        QCOMPARE(open,
                 QStringList({QStringLiteral(":site-clash"), QStringLiteral("north:not-as-planned"),
                              QStringLiteral("west:never-flashed"),
                              QStringLiteral("west:never-verified")}));
        QVERIFY(run.Err.contains("west: warning: open: never flashed"));
    }

    // The hand-over lines of site.conf: the title, the owner and contractor,
    // and the devices list no command needs typed; a PDF of the same report,
    // written by the tool, read back.
    void handover() {
        Make_Configuration(Projects, QStringLiteral("b05"),
                           QStringLiteral("ip=10.0.0.5 inst=501 ipnet=1 mstpnet=4205 mac=0"));
        // The comment behind the owner must be cut off together with the blanks before it, since
        // the JSON is compared with exactly "ACME Estates". The value of a line may hold blanks,
        // as "North Plant" does.
        Make_File(Projects + QStringLiteral("/site.conf"),
                  "name North Plant\r\nowner ACME Estates  # who signs\r\n"
                  "contractor Controls Ltd\r\ndevices trunks.csv\r\n");
        Make_File(Projects + QStringLiteral("/trunks.csv"), "4205,12,420512,vav-12\n");
        const QString pdf = Dir.filePath(QStringLiteral("r%1.pdf").arg(Count));
        // Neither --title nor --devices is given, so the title and the planned trunk device
        // checked below can only come from site.conf.
        TRun run =
            Report({QStringLiteral("--json"), QStringLiteral("-"), QStringLiteral("--pdf"), pdf});
        QCOMPARE(run.Exit, 1); // never flashed
        const QJsonObject doc = run.Json();
        QCOMPARE(doc.value(QStringLiteral("title")).toString(), QStringLiteral("North Plant"));
        const QJsonObject handover = doc.value(QStringLiteral("handover")).toObject();
        QCOMPARE(handover.value(QStringLiteral("owner")).toString(),
                 QStringLiteral("ACME Estates"));
        QCOMPARE(handover.value(QStringLiteral("contractor")).toString(),
                 QStringLiteral("Controls Ltd"));
        const QJsonObject trunk = doc.value(QStringLiteral("configurations"))
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value(QStringLiteral("trunk"))
                                      .toObject();
        QCOMPARE(trunk.value(QStringLiteral("planned")).toInt(), 1);
        QVERIFY(Read_File(pdf).startsWith("%PDF-"));
        // Replaced by the next run as a report of its own kind.
        run = Report({QStringLiteral("--pdf"), pdf});
        QCOMPARE(run.Exit, 1);
        // QSKIP returns from the test function, so the checks further down, those of site.conf and
        // devices.csv included, run only where pdftotext is found.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        // The PDF's text keeps the font's ligatures ("\uFB02" for "fl").
        const QString words = QString::fromUtf8(text.readAllStandardOutput())
                                  .normalized(QString::NormalizationForm_KC);
        for (const char *expected :
             {"Commissioning report: North Plant", "ACME Estates", "Controls Ltd", "Open items",
              "b05: never flashed", "420512", "vav-12", "Sign-off", "Page 1 of"})
            QVERIFY2(words.contains(QLatin1String(expected)), expected);

        // A hand-over line without its text names its line.
        Make_File(Projects + QStringLiteral("/site.conf"), "name North\nowner\n");
        run = Report({QStringLiteral("--json"), QStringLiteral("-")});
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.contains("line 2: \"owner\" needs a text after it"), run.Err.constData());

        // Without a devices line, the site's own devices.csv is its list.
        Make_File(Projects + QStringLiteral("/site.conf"), "name North Plant\n");
        Make_File(Projects + QStringLiteral("/devices.csv"), "4205,12,420512\n4205,14,420514\n");
        // trunks.csv with its one device is still in the folder. A planned count of 2 therefore
        // shows that devices.csv was read and that the former list is no longer used.
        run = Report({QStringLiteral("--json"), QStringLiteral("-")});
        QCOMPARE(run.Json()
                     .value(QStringLiteral("configurations"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("trunk"))
                     .toObject()
                     .value(QStringLiteral("planned"))
                     .toInt(),
                 2);
    }

    // Both forms at once, each replaced by the next run; a file that is not a
    // report is kept unless --force; a target inside a configuration never.
    void files() {
        Make_Configuration(Projects, QStringLiteral("a"), QStringLiteral("inst=1 mstpnet=2"));
        const QString html = Dir.filePath(QStringLiteral("r%1.html").arg(Count));
        const QString json = Dir.filePath(QStringLiteral("r%1.json").arg(Count));
        TRun run = Report({QStringLiteral("--html"), html, QStringLiteral("--json"), json});
        QCOMPARE(run.Exit, 1); // "a" is never flashed: written, with open items
        QVERIFY(Read_File(html).startsWith("<!DOCTYPE html>"));
        // Only the router count is compared between the two forms, since the "made" time can
        // differ from one run to the next.
        QCOMPARE(
            Run_Tool(
                {QStringLiteral("report"), Projects, QStringLiteral("--json"), QStringLiteral("-")})
                .Json()
                .value(QStringLiteral("routers")),
            QJsonDocument::fromJson(Read_File(json)).object().value(QStringLiteral("routers")));
        // The same two targets a second time and without --force: each holds a report of its own
        // kind and may be replaced.
        run = Report({QStringLiteral("--html"), html, QStringLiteral("--json"), json});
        QCOMPARE(run.Exit, 1); // "a" is never flashed: written, with open items

        const QString other = Dir.filePath(QStringLiteral("notes%1.html").arg(Count));
        Make_File(other, "<p>my notes</p>");
        run = Report({QStringLiteral("--html"), other});
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Err.contains("it is not replaced without --force"));
        QCOMPARE(Read_File(other), QByteArray("<p>my notes</p>"));
        // The html report is not the json one either; nothing is written when
        // one target is refused.
        run = Report({QStringLiteral("--html"), html, QStringLiteral("--json"), html});
        QCOMPARE(run.Exit, 2);
        const QByteArray before = Read_File(html);
        // The targets are swapped, so each file is a report, but of the other kind. Both count as
        // foreign files, and the html one must keep its bytes.
        run = Report({QStringLiteral("--html"), json, QStringLiteral("--json"), html});
        QCOMPARE(run.Exit, 2);
        QCOMPARE(Read_File(html), before);
        run = Report({QStringLiteral("--html"), other, QStringLiteral("--force")});
        QCOMPARE(run.Exit, 1); // "a" is never flashed: written, with open items
        QVERIFY(Read_File(other).startsWith("<!DOCTYPE html>"));

        // --force lifts the check of what a file holds, not the rule that a report never goes into
        // a configuration folder.
        const QString inside = Folder(QStringLiteral("a")) + QStringLiteral("/report.html");
        run = Report({QStringLiteral("--html"), inside, QStringLiteral("--force")});
        QCOMPARE(run.Exit, 2);
        QVERIFY(!QFileInfo::exists(inside));
    }

    // Each row holds what follows "report PROJECTS" and is wrong by itself. A title of one blank
    // counts as empty.
    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no form") << QStringList{};
        QTest::newRow("one file for both")
            << QStringList{QStringLiteral("--html"), QStringLiteral("x"), QStringLiteral("--json"),
                           QStringLiteral("x")};
        QTest::newRow("both to stdout")
            << QStringList{QStringLiteral("--html"), QStringLiteral("-"), QStringLiteral("--json"),
                           QStringLiteral("-")};
        QTest::newRow("empty title") << QStringList{QStringLiteral("--json"), QStringLiteral("-"),
                                                    QStringLiteral("--title"), QStringLiteral(" ")};
    }

    void usage() {
        QFETCH(QStringList, args);
        const TRun run = Report(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.contains("usage: rk40913-tool report"), run.Err.constData());
        QVERIFY(run.Out.isEmpty());
    }

    // A history that cannot be read: the report is written and says so, and
    // the exit status tells that it is not the whole story.
    void incomplete() {
        Make_Configuration(Projects, QStringLiteral("a"), QStringLiteral("inst=1 mstpnet=2"));
        // A folder under the history file's name cannot be read as a file by any user, root
        // included, which taking away permissions would not achieve.
        QVERIFY(QDir().mkpath(Folder(QStringLiteral("a")) + u'/' + History_File_Name));
        const TRun run = Report({QStringLiteral("--json"), QStringLiteral("-")});
        // 3 and not the 1 of open items. The report still goes to standard output, where the
        // configuration's history carries the error text.
        QCOMPARE(run.Exit, 3);
        QVERIFY(run.Err.contains("history cannot be read"));
        const QJsonObject history = run.Json()
                                        .value(QStringLiteral("configurations"))
                                        .toArray()
                                        .at(0)
                                        .toObject()
                                        .value(QStringLiteral("history"))
                                        .toObject();
        QVERIFY(!history.value(QStringLiteral("error")).toString().isEmpty());
    }

    void missing_folder() {
        const TRun run = Run_Tool({QStringLiteral("report"), Dir.filePath(QStringLiteral("none")),
                                   QStringLiteral("--json"), QStringLiteral("-")});
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Err.contains("no such folder"));
        QVERIFY(run.Out.isEmpty());
    }
};

// The guiless main starts the tests with a QCoreApplication, so they need no display. The moc file
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestReportTool)
#include "test_report_tool.moc"

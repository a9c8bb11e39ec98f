// The site sheet through a real spreadsheet: a 40-router plan on three IP
// subnets, with names and values a spreadsheet likes to rewrite, is written by
// site --csv, opened by Debian's LibreOffice (headless) with its comma,
// semicolon and UTF-8 filters, saved as xlsx and back as CSV, and comes back
// with no cell changed: site --import finds every configuration unchanged and
// nothing a spreadsheet rewrote; the free columns (location, remarks) and the
// whole addresses come back as well.
#include "Tool_Run.h"

#include "site/Csv.h"
#include "site/Site.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestSpreadsheet : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    QString Office;
    QString Projects;
    QMap<QString, QByteArray> Before;
    QMap<QString, QByteArray> Notes_Before;

    // Every configuration's notes.conf, by configuration.
    static QMap<QString, QByteArray> Notes_Files(const QString &projects) {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString path =
                projects + u'/' + name + u'/' + QLatin1String(Site_Notes_File_Name);
            if (QFileInfo::exists(path)) files.insert(name, Read_File(path));
        }
        return files;
    }

    // LibreOffice converts `in` to `format` into `out`, with its own profile
    // and home in the test's folder and a time limit.
    bool Convert(const QString &in, const QString &infilter, const QString &format,
                 const QString &out, QString *why) {
        QProcess office;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Dir.filePath(QStringLiteral("home")));
        office.setProcessEnvironment(env);
        // With the channels merged, the readAll below also returns what LibreOffice writes to
        // stderr.
        office.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("-env:UserInstallation=file://") +
                             Dir.filePath(QStringLiteral("profile")),
                         QStringLiteral("--headless"), QStringLiteral("--norestore")};
        // An empty filter name leaves the import filter to LibreOffice, as for the workbook; a CSV
        // sheet comes with one that fixes its separator and character set.
        if (!infilter.isEmpty()) args << QStringLiteral("--infilter=") + infilter;
        args << QStringLiteral("--convert-to") << format << QStringLiteral("--outdir") << out << in;
        office.start(Office, args);
        if (!office.waitForFinished(120000)) {
            office.kill();
            // The second, short wait lets the killed process end before office is destroyed.
            office.waitForFinished(5000);
            *why = QStringLiteral("LibreOffice did not finish within 120 s");
            return false;
        }
        *why = QString::fromUtf8(office.readAll());
        // An exit code of 0 does not prove that a file was written, so roundTrip also looks for
        // the output file. why holds LibreOffice's output on success too, to explain such a case.
        return office.exitStatus() == QProcess::NormalExit && office.exitCode() == 0;
    }

    static QList<QStringList> Cells(const QByteArray &bytes) {
        QList<TCsv_Record> records;
        QList<QStringList> cells;
        // The separator is taken from the bytes, so one function reads comma and semicolon sheets.
        // A sheet that does not parse gives an empty list, which roundTrip catches by its record
        // count.
        if (!Parse_Csv(bytes, &records, nullptr, Csv_Separator(bytes))) return cells;
        for (const TCsv_Record &r : records)
            cells << r.Fields;
        return cells;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        Office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // CI never skips a peer it could not install.
        if (Office.isEmpty() && qEnvironmentVariable("CI") == QStringLiteral("true"))
            QFAIL("LibreOffice is not installed, and CI needs it");
        if (Office.isEmpty())
            QSKIP("LibreOffice is not installed (scripts/test.sh installs Debian's "
                  "libreoffice-calc-nogui): the sheet is not tried in a spreadsheet");
        QVERIFY(QDir().mkpath(Dir.filePath(QStringLiteral("home"))));

        // 40 routers on 10.1.0.0/22 and 10.2.0.0/24 (joined: network 1001) and
        // 10.3.0.0/24 (network 1003); instances 10001-10040, MS/TP 2001-2040.
        Projects = Dir.filePath(QStringLiteral("PROJECTS"));
        // Names and device names a spreadsheet would read as numbers, dates,
        // times, fractions, percentages or truth values, and some UTF-8.
        const QStringList names = {QStringLiteral("0815"),  QStringLiteral("1E10"),
                                   QStringLiteral("007"),   QStringLiteral("12:30"),
                                   QStringLiteral("50%"),   QStringLiteral("true"),
                                   QStringLiteral("2.5"),   QStringLiteral("Jan 5"),
                                   QStringLiteral(" R09 "), QStringLiteral("Ca\u00f1\u00f3n 3")};
        const QStringList devices = {QStringLiteral("0815"),  QStringLiteral("1e10"),
                                     QStringLiteral("007"),   QStringLiteral("12:30"),
                                     QStringLiteral("1/2"),   QStringLiteral("50%"),
                                     QStringLiteral("false"), QStringLiteral("1,000"),
                                     QStringLiteral("(5)"),   QStringLiteral("ca\u00f1\u00f3n 3")};
        const QStringList locations = {QStringLiteral("Panel P4, plant room 2"),
                                       QStringLiteral("0815"),
                                       QStringLiteral("12:30"),
                                       QStringLiteral("1/2"),
                                       QStringLiteral("50%"),
                                       QStringLiteral("Sch\u00e4chte 3 \u2013 Nord"),
                                       QStringLiteral("=B2"),
                                       QStringLiteral("  blanks kept? no")};
        for (int i = 1; i <= 40; ++i) {
            const QString subnet = i <= 20   ? QStringLiteral("10.1.%1.%2").arg(i % 4).arg(10 + i)
                                   : i <= 30 ? QStringLiteral("10.2.0.%1").arg(i)
                                             : QStringLiteral("10.3.0.%1").arg(i);
            ParGen_Values values = Settings_Values(
                QStringLiteral("ip=%1 mask=%2 inst=%3 ipnet=%4 mstpnet=%5 mif=2 mm=127 mac=1 "
                               "baud=%6 par=0")
                    .arg(subnet, i <= 20 ? QStringLiteral("255.255.252.0")
                                         : QStringLiteral("255.255.255.0"))
                    .arg(10000 + i)
                    .arg(i <= 30 ? 1001 : 1003)
                    .arg(2000 + i)
                    .arg(i % 6));
            QString name = QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0'));
            QString device = QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0'));
            if (i <= names.size()) name = names.at(i - 1);
            if (i > 10 && i <= 10 + devices.size()) device = devices.at(i - 11);
            values[PG_Device_Name] = device;
            if (i == 19) values[PG_Dev_Instance] = QStringLiteral("010019");
            if (i == 20) values[PG_MSTP_MAC] = QStringLiteral("007");
            if (i == 21) values[PG_IP4] = QStringLiteral(" 21");
            QVERIFY(Write_File(Projects + u'/' + name + QStringLiteral("/ParGen.xml"),
                               ParGen_Bytes(values)));
            // The free columns, with texts a spreadsheet likes to rewrite too.
            if (i <= locations.size()) {
                TSite_Notes notes{locations.at(i - 1),
                                  i % 2 ? QStringLiteral("fed from UPS %1").arg(i) : QString()};
                QString error;
                QVERIFY2(Write_Site_Notes(Projects, name, notes, &error), qPrintable(error));
            }
        }
        QVERIFY(
            Write_File(Projects + QStringLiteral("/site.conf"), "join 10.1.0.0/22,10.2.0.0/24\n"));
        Before = Settings_Files(Projects);
        QCOMPARE(Before.size(), 40);
        Notes_Before = Notes_Files(Projects);
        QCOMPARE(Notes_Before.size(), 8);
        const TRun site = Run_Tool({QStringLiteral("site"), Projects});
        QVERIFY2(site.Exit == 0, site.Out.constData());
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("filter"); // LibreOffice's CSV filter options, without the format
        QTest::addColumn<bool>("xlsx");      // through an xlsx workbook, or CSV to CSV
        // Field separator, text delimiter ("), character set 76 (UTF-8), first
        // line 1, no column types, language en-US, quoted fields not forced to
        // text, special numbers (dates, times, percentages) detected.
        QTest::newRow("comma, xlsx") << ","
                                     << "44,34,76,1,,1033,false,true" << true;
        QTest::newRow("semicolon, xlsx") << ";"
                                         << "59,34,76,1,,1033,false,true" << true;
        QTest::newRow("comma, CSV to CSV") << ","
                                           << "44,34,76,1,,1033,false,true" << false;
    }
    void roundTrip() {
        QFETCH(QString, separator);
        QFETCH(QString, filter);
        QFETCH(bool, xlsx);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        const QString folder = Dir.filePath(tag);
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/xlsx")));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/back")));
        const QString sheet = folder + QStringLiteral("/site.csv");
        QCOMPARE(Run_Tool({QStringLiteral("site"), Projects, QStringLiteral("--csv"), sheet,
                           QStringLiteral("--separator"), separator})
                     .Exit,
                 0);
        const QString csvFilter = QStringLiteral("Text - txt - csv (StarCalc):") + filter;
        QString why;
        QString back = folder + QStringLiteral("/back/site.csv");
        if (xlsx) {
            QVERIFY2(Convert(sheet, csvFilter, QStringLiteral("xlsx"),
                             folder + QStringLiteral("/xlsx"), &why),
                     qPrintable(why));
            const QString workbook = folder + QStringLiteral("/xlsx/site.xlsx");
            QVERIFY2(QFileInfo::exists(workbook), qPrintable(why));
            QVERIFY2(Convert(workbook, QString(),
                             QStringLiteral("csv:") + csvFilter.section(u',', 0, 3),
                             folder + QStringLiteral("/back"), &why),
                     qPrintable(why));
        } else {
            QVERIFY2(Convert(sheet, csvFilter,
                             QStringLiteral("csv:") + csvFilter.section(u',', 0, 3),
                             folder + QStringLiteral("/back"), &why),
                     qPrintable(why));
        }
        QVERIFY2(QFileInfo::exists(back), qPrintable(why));

        // No cell changed.
        const QList<QStringList> written = Cells(Read_File(sheet));
        const QList<QStringList> returned = Cells(Read_File(back));
        QCOMPARE(written.size(), 41);
        QCOMPARE(returned.size(), written.size());
        for (int i = 0; i < written.size(); ++i)
            QCOMPARE(returned.at(i), written.at(i));

        // Back over the site: nothing changes, nothing is flagged.
        const TRun in = Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), back,
                                  Projects, QStringLiteral("--json")});
        QVERIFY2(in.Exit == 0, in.Out.constData());
        for (const QJsonValue &row : in.Json()[QStringLiteral("rows")].toArray()) {
            QCOMPARE(row[QStringLiteral("outcome")].toString(), QStringLiteral("unchanged"));
            QVERIFY(row[QStringLiteral("spreadsheet")].toArray().isEmpty());
        }
        QCOMPARE(Settings_Files(Projects), Before);
        QCOMPARE(Notes_Files(Projects), Notes_Before);
        // Into an empty folder: the same files, byte for byte.
        const QString copy = folder + QStringLiteral("/copy");
        QVERIFY(QDir().mkpath(copy));
        QVERIFY(Write_File(copy + QStringLiteral("/site.conf"), "join 10.1.0.0/22,10.2.0.0/24\n"));
        const TRun fresh =
            Run_Tool({QStringLiteral("site"), QStringLiteral("--import"), back, copy});
        QVERIFY2(fresh.Exit == 0, fresh.Out.constData());
        QCOMPARE(Settings_Files(copy), Before);
        QCOMPARE(Notes_Files(copy), Notes_Before);
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"

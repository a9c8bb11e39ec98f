// rk40913-tool diff: settings files and images compared as the device sees them.
#include "Tool_Run.h"

#include "image/USaveBincc.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

// Each row of diff_data describes two files by recipe; Make writes them into the temporary folder,
// and diff runs the tool on the pair twice, as text and with --json, expecting the same fields
// from both. One object serves all the rows, so files made by earlier rows stay in Dir until the
// end.
class TestDiff : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Raised once per Make call, so no two fixtures share a path. The row "img:mac=4" against
    // itself therefore compares two separate files, not one file with itself.
    int Made = 0;

    // A file made from a fixture description; its path.
    //   set:CHANGES             settings file (Settings_Values changes)
    //   img:CHANGES[|OFF=BYTE...][|fix]
    //                           the image built from those settings, with bytes
    //                           changed, and the checksum recomputed after "fix"
    //   none                    the image of a configuration without ParGen.xml
    //   text:BYTES              a file holding exactly BYTES
    //   missing, folder         no file; a folder
    QString Make(const QString &recipe) {
        // The number is used up whatever the kind, so "missing" returns a path at which nothing
        // has been created.
        const QString path = Dir.filePath(QStringLiteral("f%1").arg(++Made));
        const QString kind = recipe.section(QLatin1Char(':'), 0, 0);
        // Everything after the first colon, later colons included: "text:a:b" leaves "a:b". A
        // recipe without a colon, such as "none", leaves an empty string.
        const QString rest = recipe.section(QLatin1Char(':'), 1);
        QString error;
        if (kind == QStringLiteral("set")) {
            // The QVERIFY macros leave by a plain return, which does not fit a function returning
            // a QString; qFatal ends the whole run instead.
            if (!Write_File(path, Settings(rest))) qFatal("cannot write %s", qPrintable(path));
        } else if (kind == QStringLiteral("img") || kind == QStringLiteral("none")) {
            // Empty parts are kept: "img:|24=5|fix" gives "", "24=5" and "fix", so the first part
            // is always the settings changes, even when there are none. For "none" the list is a
            // single empty string, which the loop below passes over.
            QStringList parts = rest.split(QLatin1Char('|'));
            QByteArray image;
            if (kind == QStringLiteral("none")) {
                // Make names its files f1, f2, f1.xml and so on, so this path stays absent
                // throughout the run.
                image = Image_From_ParGen(Dir.filePath(QStringLiteral("no-such-file.xml")), &error);
            } else {
                // The settings lie beside the image as f3.xml for f3, a name that no other fixture
                // takes.
                const QString source = path + QStringLiteral(".xml");
                if (!Write_File(source, Settings(parts.takeFirst())))
                    qFatal("cannot write %s", qPrintable(source));
                image = Image_From_ParGen(source, &error);
            }
            // Parts apply from left to right, so "fix" takes in only the byte changes written
            // before it.
            for (const QString &part : parts) {
                auto *data = reinterpret_cast<uint8_t *>(image.data());
                if (part == QStringLiteral("fix")) {
                    const uint32_t sum = Bin_Checksum(data, Bin_Checksum_Offset);
                    // Stored lowest byte first: a sum of 0x11223344 becomes the bytes 44 33 22 11.
                    for (int i = 0; i < 4; ++i)
                        data[Bin_Checksum_Offset + i] = uint8_t(sum >> (8 * i));
                } else if (!part.isEmpty()) {
                    // Offset and value are both decimal: "400=1" sets byte 400 to 1. The offset
                    // has to lie inside the image, and a value above 255 keeps only its low eight
                    // bits.
                    data[part.section(u'=', 0, 0).toInt()] = uint8_t(part.section(u'=', 1).toInt());
                }
            }
            if (!Write_File(path, image)) qFatal("cannot write %s", qPrintable(path));
        } else if (kind == QStringLiteral("text")) {
            if (!Write_File(path, rest.toUtf8())) qFatal("cannot write %s", qPrintable(path));
        } else if (kind == QStringLiteral("folder")) {
            QDir().mkpath(path);
        } else if (kind != QStringLiteral("missing")) {
            // A misspelt kind stops the run here; without this it would pass for a missing file,
            // and a row expecting exit 2 could succeed for the wrong reason.
            qFatal("unknown fixture %s", qPrintable(recipe));
        }
        return path;
    }

private Q_SLOTS:
    // Qt Test runs this first, and a failure here skips the test functions, so a tool that was not
    // built gives one clear message instead of a failure per row.
    void initTestCase() {
        QVERIFY(Dir.isValid());
        QVERIFY2(QFileInfo(Tool_Path()).isExecutable(), "rk40913-tool is not built");
    }

    // Exit 0 means equal, 1 different, 2 not comparable. The field list is filled only for exit 1,
    // in rising order of offset, and there Bin_Checksum comes last, because a changed byte changes
    // the sum as well.
    void diff_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("fields"); // "Name@offset" in image order

        const QStringList none;
        QTest::newRow("settings and the image built from them")
            << "set:inst=7 ipnet=5 gw=192.168.0.254"
            << "img:inst=7 ipnet=5 gw=192.168.0.254" << 0 << none;
        QTest::newRow("image and the settings it was built from")
            << "img:name=plant1 baud=5"
            << "set:name=plant1 baud=5" << 0 << none;
        // The two settings files differ as text, but 007 and 7 are the same number and an address
        // given with gwoff does not reach the image. Only the images are compared, so this counts
        // as equal.
        QTest::newRow("settings whose images agree") << "set:inst=007 gwoff=10.0.0.1"
                                                     << "set:inst=7" << 0 << none;
        QTest::newRow("an image and its copy") << "img:mac=4"
                                               << "img:mac=4" << 0 << none;

        QTest::newRow("two settings, device instance")
            << QStringLiteral("set:inst=5") << QStringLiteral("set:inst=6") << 1
            << QStringList{QStringLiteral("Device_Instance@352"),
                           QStringLiteral("Bin_Checksum@2044")};
        QTest::newRow("settings and the image of others")
            << QStringLiteral("set:ip=10.0.0.5 name=a mstpnet=3")
            << QStringLiteral("img:name=b mstpnet=4") << 1
            << QStringList{QStringLiteral("IP_Address@40"), QStringLiteral("Device_Name@80"),
                           QStringLiteral("MSTP_Network@318"), QStringLiteral("Bin_Checksum@2044")};
        // Both sides carry the same address; what differs is whether it is in use, and that alone
        // has to show up at IP_Gateway.
        QTest::newRow("gateway in use or not")
            << QStringLiteral("set:gw=192.168.0.1") << QStringLiteral("img:gwoff=192.168.0.1") << 1
            << QStringList{QStringLiteral("IP_Gateway@48"), QStringLiteral("Bin_Checksum@2044")};
        // An image made with no settings file is not the image of an untouched dialog; this row
        // pins down the exact fields in which the two part.
        QTest::newRow("no settings file and the dialog's defaults")
            << QStringLiteral("none") << QStringLiteral("set:") << 1
            << QStringList{QStringLiteral("Fixed_054@54"),
                           QStringLiteral("IP_Port@56"),
                           QStringLiteral("Device_Name@80"),
                           QStringLiteral("MSTP_Max_Master@257"),
                           QStringLiteral("MSTP_Max_Info_Frames@258"),
                           QStringLiteral("IP_Network@316"),
                           QStringLiteral("MSTP_Network@318"),
                           QStringLiteral("Bin_Checksum@2044")};
        QTest::newRow("one element of an array")
            << QStringLiteral("img:") << QStringLiteral("img:|24=5|fix") << 1
            << QStringList{QStringLiteral("Fixed_020[1]@24"), QStringLiteral("Bin_Checksum@2044")};
        // An element is named by its index but located by its byte: 356 + 11 * 4 = 400, so byte
        // 400 begins element 11 of the four-byte elements.
        QTest::newRow("the reserved block")
            << QStringLiteral("img:") << QStringLiteral("img:|400=1|fix") << 1
            << QStringList{QStringLiteral("Reserved_356[11]@400"),
                           QStringLiteral("Bin_Checksum@2044")};
        QTest::newRow("after the reserved block")
            << QStringLiteral("img:|1912=9|fix") << QStringLiteral("img:") << 1
            << QStringList{QStringLiteral("Fixed_1912[0]@1912"),
                           QStringLiteral("Bin_Checksum@2044")};
        // Both names read "ab", ending before byte 83. The field must still be reported, since the
        // comparison covers its bytes and not just the text they spell.
        QTest::newRow("bytes after the name's end")
            << QStringLiteral("img:name=ab") << QStringLiteral("img:name=ab|83=7|fix") << 1
            << QStringList{QStringLiteral("Device_Name@80"), QStringLiteral("Bin_Checksum@2044")};
        // Without "fix" the stored sum stays wrong. The row relies on the default image's lowest
        // checksum byte not being 0 already, or the two files would be equal.
        QTest::newRow("a damaged checksum")
            << QStringLiteral("img:") << QStringLiteral("img:|2044=0") << 1
            << QStringList{QStringLiteral("Bin_Checksum@2044")};

        QTest::newRow("no such file") << "set:"
                                      << "missing" << 2 << none;
        QTest::newRow("a folder") << "folder"
                                  << "set:" << 2 << none;
        QTest::newRow("neither XML nor an image") << "img:"
                                                  << "text:hello" << 2 << none;
        QTest::newRow("XML that is not well-formed") << "text:<Par_Gen>"
                                                     << "img:" << 2 << none;
        QTest::newRow("an empty file") << "text:"
                                       << "img:" << 2 << none;
        // The checksum's four bytes start at 2044, so a full image is 2048 bytes; 2047 must be
        // refused and not compared in part.
        QTest::newRow("an image one byte short")
            << QStringLiteral("img:") << QStringLiteral("text:") + QString(2047, u'x') << 2 << none;
    }
    void diff() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, exitCode);
        QFETCH(QStringList, fields);
        const QString pathA = Make(a);
        const QString pathB = Make(b);

        const TRun text = Run_Tool({QStringLiteral("diff"), pathA, pathB});
        QCOMPARE(text.Exit, exitCode);
        // Skipping empty parts drops the piece after the final newline, and turns empty output
        // into an empty list that matches the rows without fields.
        const QStringList lines = QString::fromUtf8(text.Out).split(u'\n', Qt::SkipEmptyParts);
        QStringList shown;
        for (const QString &line : lines) {
            // "Name (offset N): A vs B"
            static const QRegularExpression form(
                QStringLiteral(R"(^(\S+) \(offset (\d+)\): .* vs .*$)"));
            const QRegularExpressionMatch m = form.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            shown << m.captured(1) + u'@' + m.captured(2);
        }
        // Comparing whole lists also checks the order and that no field is missing, extra or
        // repeated.
        QCOMPARE(shown, fields);
        if (exitCode == 2) {
            QVERIFY(text.Out.isEmpty());
            QVERIFY(!text.Err.isEmpty());
        }
        // A damaged image is compared all the same, with a warning.
        QCOMPARE(text.Err.contains("warning"), b.contains(QStringLiteral("2044=0")));

        const TRun json =
            Run_Tool({QStringLiteral("diff"), QStringLiteral("--json"), pathA, pathB});
        QCOMPARE(json.Exit, exitCode);
        // The checks below need both files to have been read, so rows with exit 2 stop here.
        if (exitCode == 2) return;
        const QJsonObject object = json.Json();
        QCOMPARE(object[QStringLiteral("equal")].toBool(), fields.isEmpty());
        QStringList listed;
        for (const QJsonValue &d : object[QStringLiteral("differences")].toArray())
            listed << d[QStringLiteral("field")].toString() + u'@' +
                          QString::number(d[QStringLiteral("offset")].toInt());
        QCOMPARE(listed, fields);
        // Rows that get this far use only set, img and none; the last two are both images, so the
        // prefix "set" is enough to tell the kinds apart.
        QCOMPARE(object[QStringLiteral("a")][QStringLiteral("kind")].toString(),
                 a.startsWith(QStringLiteral("set")) ? QStringLiteral("settings")
                                                     : QStringLiteral("image"));
        QCOMPARE(object[QStringLiteral("b")][QStringLiteral("kind")].toString(),
                 b.startsWith(QStringLiteral("set")) ? QStringLiteral("settings")
                                                     : QStringLiteral("image"));
    }

    // Both values of each field, in the forms decode uses.
    void diffValues() {
        const QString a = Make(QStringLiteral("set:ip=10.1.2.3 inst=4194302 name=a\"b baud=5"));
        const QString b = Make(QStringLiteral("img:inst=9 name=x"));
        const TRun text = Run_Tool({QStringLiteral("diff"), a, b});
        QCOMPARE(text.Exit, 1);
        // The added newline pins the end of each line: "4194302 vs 9" would otherwise also be
        // found in a line ending in "vs 96". The quote in the name is escaped in text output,
        // while JSON gives it back plain after parsing.
        for (const char *line : {"IP_Address (offset 40): 10.1.2.3 vs 192.168.0.10",
                                 "MSTP_Baud (offset 12): 115200 vs 9600",
                                 "Device_Name (offset 80): \"a\\\"b\" vs \"x\"",
                                 "Device_Instance (offset 352): 4194302 vs 9"})
            QVERIFY2(text.Out.contains(QByteArray(QByteArray(line) + '\n')), line);

        // Here --json follows the files, whereas diff puts it before them; both places must work.
        const TRun json = Run_Tool({QStringLiteral("diff"), a, b, QStringLiteral("--json")});
        QCOMPARE(json.Exit, 1);
        // Looking up by name makes the order irrelevant here. A field that was not reported gives
        // an empty object, whose values then fail the comparisons.
        QHash<QString, QJsonObject> byField;
        for (const QJsonValue &d : json.Json()[QStringLiteral("differences")].toArray())
            byField.insert(d[QStringLiteral("field")].toString(), d.toObject());
        QCOMPARE(byField[QStringLiteral("IP_Address")][QStringLiteral("a")].toString(),
                 QStringLiteral("10.1.2.3"));
        QCOMPARE(byField[QStringLiteral("IP_Address")][QStringLiteral("length")].toInt(), 4);
        QCOMPARE(byField[QStringLiteral("Device_Name")][QStringLiteral("a")].toString(),
                 QStringLiteral("a\"b"));
        QCOMPARE(byField[QStringLiteral("Device_Name")][QStringLiteral("b")].toString(),
                 QStringLiteral("x"));
        // toInteger gives 0 for a string, so this also checks that the instance is written as a
        // JSON number.
        QCOMPARE(byField[QStringLiteral("Device_Instance")][QStringLiteral("a")].toInteger(),
                 4194302);
        QCOMPARE(byField[QStringLiteral("MSTP_Baud")][QStringLiteral("b")].toInteger(), 9600);
        QCOMPARE(json.Json()[QStringLiteral("b")].toObject()[QStringLiteral("checksum_ok")].toBool(
                     false),
                 true);
    }

    // None of the named files is created, so the arguments must be rejected before any file is
    // opened; an error about a file would lack the usage text.
    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no files") << QStringList{QStringLiteral("diff")};
        QTest::newRow("one file") << QStringList{QStringLiteral("diff"), QStringLiteral("a.xml")};
        QTest::newRow("three files") << QStringList{QStringLiteral("diff"), QStringLiteral("a"),
                                                    QStringLiteral("b"), QStringLiteral("c")};
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("diff"), QStringLiteral("--bytes"), QStringLiteral("a"),
                           QStringLiteral("b")};
        QTest::newRow("json twice")
            << QStringList{QStringLiteral("diff"), QStringLiteral("--json"), QStringLiteral("a"),
                           QStringLiteral("b"), QStringLiteral("--json")};
    }
    void usage() {
        QFETCH(QStringList, args);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
        QCOMPARE(run.Err.count('\n'), 1);
        QVERIFY(run.Err.contains("usage: rk40913-tool diff"));
        // Adding --help to each faulty command line must turn the error into plain help: exit 0,
        // with the usage on stdout instead of stderr.
        const TRun help = Run_Tool(args + QStringList{QStringLiteral("--help")});
        QCOMPARE(help.Exit, 0);
        QVERIFY(help.Out.startsWith("usage: rk40913-tool diff"));
    }
};

// Runs without a display, since the test uses no windows.
QTEST_GUILESS_MAIN(TestDiff)
#include "test_diff.moc"

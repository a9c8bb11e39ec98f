// rk40913-tool diff: settings files and images compared as the device sees them.
#include "Tool_Run.h"

#include "image/USaveBincc.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

class TestDiff : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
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
        const QString path = Dir.filePath(QStringLiteral("f%1").arg(++Made));
        const QString kind = recipe.section(QLatin1Char(':'), 0, 0);
        const QString rest = recipe.section(QLatin1Char(':'), 1);
        QString error;
        if (kind == "set") {
            if (!Write_File(path, Settings(rest))) qFatal("cannot write %s", qPrintable(path));
        } else if (kind == "img" || kind == "none") {
            QStringList parts = rest.split(QLatin1Char('|'));
            QByteArray image;
            if (kind == "none") {
                image = Image_From_ParGen(Dir.filePath("no-such-file.xml"), &error);
            } else {
                const QString source = path + ".xml";
                if (!Write_File(source, Settings(parts.takeFirst())))
                    qFatal("cannot write %s", qPrintable(source));
                image = Image_From_ParGen(source, &error);
            }
            for (const QString &part : parts) {
                auto *data = reinterpret_cast<uint8_t *>(image.data());
                if (part == "fix") {
                    const uint32_t sum = Bin_Checksum(data, Bin_Checksum_Offset);
                    for (int i = 0; i < 4; ++i)
                        data[Bin_Checksum_Offset + i] = uint8_t(sum >> (8 * i));
                } else if (!part.isEmpty()) {
                    data[part.section('=', 0, 0).toInt()] = uint8_t(part.section('=', 1).toInt());
                }
            }
            if (!Write_File(path, image)) qFatal("cannot write %s", qPrintable(path));
        } else if (kind == "text") {
            if (!Write_File(path, rest.toUtf8())) qFatal("cannot write %s", qPrintable(path));
        } else if (kind == "folder") {
            QDir().mkpath(path);
        } else if (kind != "missing") {
            qFatal("unknown fixture %s", qPrintable(recipe));
        }
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        QVERIFY2(QFileInfo(Tool_Path()).isExecutable(), "rk40913-tool is not built");
    }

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
        QTest::newRow("settings whose images agree") << "set:inst=007 gwoff=10.0.0.1"
                                                     << "set:inst=7" << 0 << none;
        QTest::newRow("an image and its copy") << "img:mac=4"
                                               << "img:mac=4" << 0 << none;

        QTest::newRow("two settings, device instance")
            << "set:inst=5"
            << "set:inst=6" << 1 << QStringList{"Device_Instance@352", "Bin_Checksum@2044"};
        QTest::newRow("settings and the image of others")
            << "set:ip=10.0.0.5 name=a mstpnet=3"
            << "img:name=b mstpnet=4" << 1
            << QStringList{"IP_Address@40", "Device_Name@80", "MSTP_Network@318",
                           "Bin_Checksum@2044"};
        QTest::newRow("gateway in use or not")
            << "set:gw=192.168.0.1"
            << "img:gwoff=192.168.0.1" << 1 << QStringList{"IP_Gateway@48", "Bin_Checksum@2044"};
        QTest::newRow("no settings file and the dialog's defaults")
            << "none"
            << "set:" << 1
            << QStringList{"Fixed_054@54",
                           "IP_Port@56",
                           "Device_Name@80",
                           "MSTP_Max_Master@257",
                           "MSTP_Max_Info_Frames@258",
                           "IP_Network@316",
                           "MSTP_Network@318",
                           "Bin_Checksum@2044"};
        QTest::newRow("one element of an array")
            << "img:"
            << "img:|24=5|fix" << 1 << QStringList{"Fixed_020[1]@24", "Bin_Checksum@2044"};
        QTest::newRow("the reserved block")
            << "img:"
            << "img:|400=1|fix" << 1 << QStringList{"Reserved_356[11]@400", "Bin_Checksum@2044"};
        QTest::newRow("after the reserved block")
            << "img:|1912=9|fix"
            << "img:" << 1 << QStringList{"Fixed_1912[0]@1912", "Bin_Checksum@2044"};
        QTest::newRow("bytes after the name's end")
            << "img:name=ab"
            << "img:name=ab|83=7|fix" << 1 << QStringList{"Device_Name@80", "Bin_Checksum@2044"};
        QTest::newRow("a damaged checksum")
            << "img:"
            << "img:|2044=0" << 1 << QStringList{"Bin_Checksum@2044"};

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
        QTest::newRow("an image one byte short") << "img:"
                                                 << "text:" + QString(2047, 'x') << 2 << none;
    }
    void diff() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, exitCode);
        QFETCH(QStringList, fields);
        const QString pathA = Make(a);
        const QString pathB = Make(b);

        const TRun text = Run_Tool({"diff", pathA, pathB});
        QCOMPARE(text.Exit, exitCode);
        const QStringList lines = QString::fromUtf8(text.Out).split('\n', Qt::SkipEmptyParts);
        QStringList shown;
        for (const QString &line : lines) {
            // "Name (offset N): A vs B"
            static const QRegularExpression form(R"(^(\S+) \(offset (\d+)\): .* vs .*$)");
            const QRegularExpressionMatch m = form.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            shown << m.captured(1) + '@' + m.captured(2);
        }
        QCOMPARE(shown, fields);
        if (exitCode == 2) {
            QVERIFY(text.Out.isEmpty());
            QVERIFY(!text.Err.isEmpty());
        }
        // A damaged image is compared all the same, with a warning.
        QCOMPARE(text.Err.contains("warning"), b.contains("2044=0"));

        const TRun json = Run_Tool({"diff", "--json", pathA, pathB});
        QCOMPARE(json.Exit, exitCode);
        if (exitCode == 2) return;
        const QJsonObject object = json.Json();
        QCOMPARE(object["equal"].toBool(), fields.isEmpty());
        QStringList listed;
        for (const QJsonValue &d : object["differences"].toArray())
            listed << d["field"].toString() + '@' + QString::number(d["offset"].toInt());
        QCOMPARE(listed, fields);
        QCOMPARE(object["a"]["kind"].toString(), a.startsWith("set") ? "settings" : "image");
        QCOMPARE(object["b"]["kind"].toString(), b.startsWith("set") ? "settings" : "image");
    }

    // Both values of each field, in the forms decode uses.
    void diffValues() {
        const QString a = Make("set:ip=10.1.2.3 inst=4194302 name=a\"b baud=5");
        const QString b = Make("img:inst=9 name=x");
        const TRun text = Run_Tool({"diff", a, b});
        QCOMPARE(text.Exit, 1);
        for (const char *line : {"IP_Address (offset 40): 10.1.2.3 vs 192.168.0.10",
                                 "MSTP_Baud (offset 12): 115200 vs 9600",
                                 "Device_Name (offset 80): \"a\\\"b\" vs \"x\"",
                                 "Device_Instance (offset 352): 4194302 vs 9"})
            QVERIFY2(text.Out.contains(QByteArray(line) + '\n'), line);

        const TRun json = Run_Tool({"diff", a, b, "--json"});
        QCOMPARE(json.Exit, 1);
        QHash<QString, QJsonObject> byField;
        for (const QJsonValue &d : json.Json()["differences"].toArray())
            byField.insert(d["field"].toString(), d.toObject());
        QCOMPARE(byField["IP_Address"]["a"].toString(), "10.1.2.3");
        QCOMPARE(byField["IP_Address"]["length"].toInt(), 4);
        QCOMPARE(byField["Device_Name"]["a"].toString(), "a\"b");
        QCOMPARE(byField["Device_Name"]["b"].toString(), "x");
        QCOMPARE(byField["Device_Instance"]["a"].toInteger(), 4194302);
        QCOMPARE(byField["MSTP_Baud"]["b"].toInteger(), 9600);
        QCOMPARE(json.Json()["b"].toObject()["checksum_ok"].toBool(false), true);
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no files") << QStringList{"diff"};
        QTest::newRow("one file") << QStringList{"diff", "a.xml"};
        QTest::newRow("three files") << QStringList{"diff", "a", "b", "c"};
        QTest::newRow("unknown option") << QStringList{"diff", "--bytes", "a", "b"};
        QTest::newRow("json twice") << QStringList{"diff", "--json", "a", "b", "--json"};
    }
    void usage() {
        QFETCH(QStringList, args);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
        QCOMPARE(run.Err.count('\n'), 1);
        QVERIFY(run.Err.contains("usage: rk40913-tool diff"));
        const TRun help = Run_Tool(args + QStringList{"--help"});
        QCOMPARE(help.Exit, 0);
        QVERIFY(help.Out.startsWith("usage: rk40913-tool diff"));
    }
};

QTEST_GUILESS_MAIN(TestDiff)
#include "test_diff.moc"

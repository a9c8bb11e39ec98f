// rk40913-tool build, check and decode, run as a program the way scripts use it.
#include "comm/ParGenFile.h"
#include "image/USaveBincc.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

struct TRun {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

TRun Run_Tool(const QStringList &args) {
    TRun run;
    QProcess process;
    process.start(qEnvironmentVariable("RK_BIN_DIR") + QStringLiteral("/rk40913-tool"), args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) return run;
    run.Exit = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

bool Write_File(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Read_File(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The dialog's defaults with some values changed (an empty text removes the key).
QByteArray Settings(const QList<QPair<int, QString>> &changes = {}) {
    ParGen_Values values = ParGen_Defaults();
    for (const auto &[key, value] : changes)
        values[key] = value;
    QByteArray bytes = ParGen_Bytes(values);
    return bytes;
}

quint32 Le32(const QByteArray &bytes, int offset) {
    return quint32(quint8(bytes[offset])) | quint32(quint8(bytes[offset + 1])) << 8 |
           quint32(quint8(bytes[offset + 2])) << 16 | quint32(quint8(bytes[offset + 3])) << 24;
}

// Every field of the record, in image order.
const QStringList Field_Names = {"Fixed_000",
                                 "Fixed_004",
                                 "Fixed_008",
                                 "MSTP_Baud",
                                 "Fixed_016",
                                 "MSTP_Parity",
                                 "Fixed_020",
                                 "IP_Address",
                                 "IP_Mask",
                                 "IP_Gateway",
                                 "Fixed_052",
                                 "Fixed_054",
                                 "IP_Port",
                                 "Fixed_058",
                                 "Fixed_060",
                                 "Fixed_064",
                                 "Fixed_066",
                                 "Fixed_068",
                                 "Device_Name",
                                 "Fixed_096",
                                 "Fixed_100",
                                 "Fixed_104",
                                 "Fixed_106",
                                 "Fixed_108",
                                 "Fixed_128",
                                 "Fixed_132",
                                 "MSTP_MAC",
                                 "MSTP_Max_Master",
                                 "MSTP_Max_Info_Frames",
                                 "Fixed_259",
                                 "Fixed_260",
                                 "Fixed_304",
                                 "Fixed_308",
                                 "Fixed_312",
                                 "IP_Network",
                                 "MSTP_Network",
                                 "Fixed_320",
                                 "Fixed_324",
                                 "Device_Instance",
                                 "Fixed_1912",
                                 "Fixed_2040"};

} // namespace

class TestTool : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

    QString Path(const QString &name) const { return Dir.filePath(name); }

    // A settings file named `name` holding `bytes`; its path.
    QString Fixture(const QString &name, const QByteArray &bytes) {
        const QString path = Path(name);
        if (!Write_File(path, bytes)) qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }

    // The image the tool builds from `settings` (a path); empty when it fails.
    QByteArray Built(const QString &settings, const QString &name) {
        const TRun run = Run_Tool({"build", settings, Path(name)});
        if (run.Exit != 0) return {};
        return Read_File(Path(name));
    }

private Q_SLOTS:
    // rk40913-tool lang warns when a file without a byte-order mark is valid UTF-8
    // holding non-ASCII characters: it is read as Windows-1252 (and kept so), so
    // its accents would show garbled.
    void langWarnsOfUnmarkedUtf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("entry0");
        QTest::addColumn<bool>("warned");
        QTest::newRow("UTF-8 without a mark") << QByteArray("STR 0 = D\xC3\xA9"
                                                            "but\r\n")
                                              << u"D\u00c3\u00a9but"_s << true;
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF"
                                                         "STR 0 = D\xC3\xA9"
                                                         "but\r\n")
                                           << u"D\u00e9but"_s << false;
        QTest::newRow("Windows-1252") << QByteArray("STR 0 = D\xE9"
                                                    "but\r\n")
                                      << u"D\u00e9but"_s << false;
        QTest::newRow("ASCII only") << QByteArray("STR 0 = Debut\r\n") << u"Debut"_s << false;
        QTest::newRow("UTF-16 LE with a mark")
            << QByteArray("\xFF\xFES\0T\0R\0 \0\x30\0 \0=\0 \0\xE9\0\r\0\n\0", 24) << u"\u00e9"_s
            << false;
    }
    void langWarnsOfUnmarkedUtf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, entry0);
        QFETCH(bool, warned);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Test.lng"_s);
        QVERIFY(Write_File(path, bytes));

        const TRun text = Run_Tool({u"lang"_s, path});
        QCOMPARE(text.Exit, 0);
        const QString out = QString::fromUtf8(text.Out);
        QVERIFY2(out.startsWith(u"0\t\""_s + entry0 + u"\"\n"_s), qPrintable(out.left(80)));
        const QString err = QString::fromUtf8(text.Err);
        QCOMPARE(err.contains(path + u": warning: "_s), warned);
        if (warned) {
            QVERIFY2(err.contains(u"Windows-1252"_s), qPrintable(err));
            QVERIFY2(err.contains(u"byte-order mark"_s), qPrintable(err));
        }

        const TRun json = Run_Tool({u"lang"_s, path, u"--json"_s});
        QCOMPARE(json.Exit, 0);
        const QJsonObject report = QJsonDocument::fromJson(json.Out).object();
        QCOMPARE(report.value(u"entries"_s).toArray().at(0).toString(), entry0);
        QCOMPARE(report.value(u"warnings"_s).toArray().size(), warned ? 1 : 0);
    }

    void initTestCase() {
        QVERIFY(Dir.isValid());
        QVERIFY2(QFileInfo(qEnvironmentVariable("RK_BIN_DIR") + "/rk40913-tool").isExecutable(),
                 "rk40913-tool is not built");
    }

    // ---- Command line -------------------------------------------------------

    void help_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("tool") << QStringList{"--help"};
        QTest::newRow("build") << QStringList{"build", "--help"};
        QTest::newRow("check") << QStringList{"check", "--help"};
        QTest::newRow("decode") << QStringList{"decode", "--help"};
        QTest::newRow("decode, after arguments") << QStringList{"decode", "x.bin", "--help"};
    }
    void help() {
        QFETCH(QStringList, args);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 0);
        QVERIFY(run.Out.startsWith("usage: rk40913-tool"));
        QVERIFY(run.Err.isEmpty());
    }

    void usageError_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"flash"};
        QTest::newRow("build without arguments") << QStringList{"build"};
        QTest::newRow("build without target") << QStringList{"build", "a.xml"};
        QTest::newRow("build with three") << QStringList{"build", "a.xml", "b.bin", "c"};
        QTest::newRow("build unknown option") << QStringList{"build", "--force", "a.xml", "b.bin"};
        QTest::newRow("check without file") << QStringList{"check"};
        QTest::newRow("check with two") << QStringList{"check", "a.xml", "b.xml"};
        QTest::newRow("decode without file") << QStringList{"decode", "--json"};
        QTest::newRow("decode unknown option") << QStringList{"decode", "a.bin", "--xml"};
    }
    // One line on stderr, nothing on stdout, exit 2; no file is touched.
    void usageError() {
        QFETCH(QStringList, args);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
        QCOMPARE(run.Err.count('\n'), 1);
        QVERIFY(run.Err.endsWith('\n'));
        QVERIFY(!QFileInfo::exists(Path("b.bin")));
    }

    // ---- build --------------------------------------------------------------

    void build_data() {
        QTest::addColumn<QByteArray>("settings"); // empty: no file at the path
        QTest::addColumn<uint>("checksum");
        QTest::newRow("dialog defaults") << Settings() << 4209u;
        QTest::newRow("no settings file") << QByteArray() << 2849u;
        QTest::newRow("gateway, name, instance") << Settings({{PG_EN_GAT, "1"},
                                                              {PG_GAT1, "10"},
                                                              {PG_Device_Name, "plant7"},
                                                              {PG_Dev_Instance, "4194302"}})
                                                 << 0u; // compared with the core's own build below
    }
    void build() {
        QFETCH(QByteArray, settings);
        QFETCH(uint, checksum);
        const QString source =
            settings.isEmpty() ? Path("missing/ParGen.xml") : Fixture("build.xml", settings);
        const TRun run = Run_Tool({"build", source, Path("bank.bin")});
        QCOMPARE(run.Exit, 0);
        QVERIFY(run.Err.isEmpty());
        const QByteArray image = Read_File(Path("bank.bin"));
        QCOMPARE(image.size(), Bin_Image_Size);
        QString error;
        QCOMPARE(image.toHex(), Image_From_ParGen(source, &error).toHex());
        if (checksum) QCOMPARE(Le32(image, 2044), checksum);
        // The same bytes again, replacing the first file.
        QCOMPARE(Run_Tool({"build", source, Path("bank.bin")}).Exit, 0);
        QCOMPARE(Read_File(Path("bank.bin")), image);
    }

    // A settings file that is not well-formed: the parser's words, exit 2, and an
    // earlier output file untouched.
    void buildFromMalformedFile() {
        const QString source = Fixture("bad.xml", "<Par_Gen><BACnet_IP_IP1>1</Par_Gen>");
        const QString target = Path("kept.bin");
        QVERIFY(Write_File(target, "earlier"));
        ParGen_Values values;
        QString parserError;
        QCOMPARE(Read_ParGen(source, &values, &parserError), ParGen_Read_Status::Error);
        const TRun run = Run_Tool({"build", source, target});
        QCOMPARE(run.Exit, 2);
        QVERIFY2(QString::fromUtf8(run.Err).contains(parserError), run.Err.constData());
        QCOMPARE(Read_File(target), QByteArray("earlier"));
    }

    void buildIntoMissingFolder() {
        const TRun run = Run_Tool({"build", Fixture("ok.xml", Settings()), Path("no/bank.bin")});
        QCOMPARE(run.Exit, 2);
        QVERIFY(!run.Err.isEmpty());
        QVERIFY(!QFileInfo::exists(Path("no")));
    }

    // ---- check --------------------------------------------------------------

    void check_data() {
        QTest::addColumn<QByteArray>("settings"); // empty: no file at the path
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString ok = QStringLiteral("OK");
        QTest::newRow("dialog defaults") << Settings() << 0 << ok;
        QTest::newRow("no settings file") << QByteArray() << 0 << ok;
        QTest::newRow("absent values take the default texts")
            << "<Par_Gen><BACnet_IP_Port>47809</BACnet_IP_Port></Par_Gen>"_ba << 0 << ok;
        QTest::newRow("comment before the root")
            << "<!--c--><Par_Gen><BACnet_IP_IP1>x</BACnet_IP_IP1></Par_Gen>"_ba << 0 << ok;
        QTest::newRow("port 10000") << Settings({{PG_Port, "10000"}}) << 1
                                    << "Error BACnet/IP!! PORT must be between 0 and 65535 and "
                                       "different from 10000";
        QTest::newRow("empty octet") << Settings({{PG_IP1, ""}}) << 1
                                     << "Error BACnet/IP!! IP Address 1 must be between 0 and 255";
        QTest::newRow("first fault in the dialog's order")
            << Settings({{PG_MSTP_Network, "0"}, {PG_SM3, "256"}, {PG_Port, "10000"}}) << 1
            << "Error BACnet/IP!! SUBNET Mask 3 must be between 0 and 255";
        QTest::newRow("gateway octet 300, gateway not in use")
            << Settings({{PG_GAT2, "300"}}) << 0 << ok;
        QTest::newRow("gateway octet 300, gateway in use")
            << Settings({{PG_EN_GAT, "1"}, {PG_GAT2, "300"}}) << 1
            << "Error BACnet/IP!! GATEWAY IP 2 must be between 0 and 255";
        QTest::newRow("gateway flag yes is not in use")
            << Settings({{PG_EN_GAT, "yes"}, {PG_GAT2, "300"}}) << 0 << ok;
        QTest::newRow("instance 4194303")
            << Settings({{PG_Dev_Instance, "4194303"}}) << 1
            << "Error BACnet/IP!! Device Instance must be between 0 and 4194302";
        QTest::newRow("max info frames 101")
            << Settings({{PG_MSTP_Max_Info_Frames, "101"}}) << 1
            << "Error BACnet MS/TP!! Max Info Frames must be between 1 and 100";
        QTest::newRow("lists and name are not checked")
            << Settings({{PG_MSTP_Baud, "9"}, {PG_MSTP_Par, "-1"}, {PG_Device_Name, "A b!"}}) << 0
            << ok;
        QTest::newRow("not well-formed") << "<Par_Gen>"_ba << 2 << QString();
    }
    void check() {
        QFETCH(QByteArray, settings);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString source =
            settings.isEmpty() ? Path("missing.xml") : Fixture("check.xml", settings);
        const TRun run = Run_Tool({"check", source});
        QCOMPARE(run.Exit, exitCode);
        if (message.isEmpty()) {
            QVERIFY(run.Out.isEmpty());
            QVERIFY(!run.Err.isEmpty());
        } else {
            QCOMPARE(QString::fromUtf8(run.Out), message + QLatin1Char('\n'));
        }
    }

    // ---- decode -------------------------------------------------------------

    void decodeText() {
        const QByteArray image =
            Built(Fixture("text.xml", Settings({{PG_MSTP_Baud, "5"}, {PG_IP1, "10"}})), "text.bin");
        QCOMPARE(image.size(), Bin_Image_Size);
        const TRun run = Run_Tool({"decode", Path("text.bin")});
        QCOMPARE(run.Exit, 0);
        const QStringList lines = QString::fromUtf8(run.Out).split('\n', Qt::SkipEmptyParts);
        // Every field once, by name, in image order; then the two checksums.
        QCOMPARE(lines.size(), Field_Names.size() + 2);
        for (int i = 0; i < Field_Names.size(); ++i)
            QVERIFY2(lines[i].startsWith(Field_Names[i] + ": "), qPrintable(lines[i]));
        for (const char *expected :
             {"IP_Address: 10.168.0.10", "IP_Mask: 255.255.255.0", "IP_Gateway: 255.255.255.255",
              "MSTP_Baud: 115200", "Device_Name: devicename1", "Fixed_096: 4 32 0 0",
              "Fixed_000: 1000000", "IP_Port: 47808"})
            QVERIFY2(lines.contains(QString::fromLatin1(expected)), expected);
        const QString sum = QString::number(Le32(image, 2044));
        QCOMPARE(lines.at(lines.size() - 2), "Bin_Checksum: " + sum);
        QVERIFY(lines.last().contains(sum));
    }

    void decodeJson() {
        Built(Fixture("json.xml", Settings({{PG_EN_GAT, "1"},
                                            {PG_GAT4, "254"},
                                            {PG_Dev_Instance, "4194302"},
                                            {PG_Device_Name, "a\"b"}})),
              "json.bin");
        const TRun run = Run_Tool({"decode", "--json", Path("json.bin")});
        QCOMPARE(run.Exit, 0);
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(run.Out, &parseError);
        QVERIFY2(doc.isObject(), qPrintable(parseError.errorString()));
        const QJsonObject json = doc.object();
        for (const QString &name : Field_Names)
            QVERIFY2(json.contains(name), qPrintable(name));
        QCOMPARE(json["IP_Gateway"].toString(), QStringLiteral("192.168.0.254"));
        QCOMPARE(json["Device_Instance"].toInteger(), 4194302);
        QCOMPARE(json["Device_Name"].toString(), QStringLiteral("a\"b"));
        QCOMPARE(json["MSTP_Baud"].toInteger(), 9600);
        QCOMPARE(json["Fixed_096"].toArray(), (QJsonArray{4, 32, 0, 0}));
        QCOMPARE(json["Fixed_1912"].toArray().size(), 128);
        QCOMPARE(json["Bin_Checksum"].toInteger(), qint64(Le32(Read_File(Path("json.bin")), 2044)));
        QCOMPARE(json["checksum_ok"].toBool(false), true);
    }

    // The image of a configuration without ParGen.xml reads back its defaults.
    void decodeNoSettingsImage() {
        Built(Path("none.xml"), "none.bin");
        const TRun run = Run_Tool({"decode", Path("none.bin"), "--json"});
        QCOMPARE(run.Exit, 0);
        const QJsonObject json = QJsonDocument::fromJson(run.Out).object();
        QCOMPARE(json["Fixed_054"].toInteger(), 10001);
        QCOMPARE(json["IP_Port"].toInteger(), 10001);
        QCOMPARE(json["Device_Name"].toString(), QString());
        QCOMPARE(json["Bin_Checksum"].toInteger(), 2849);
    }

    void decodeDamaged_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("a data byte changed") << "byte" << 1;
        QTest::newRow("the stored checksum changed") << "checksum" << 1;
        QTest::newRow("2047 bytes") << "short" << 1;
        QTest::newRow("2049 bytes") << "long" << 1;
        QTest::newRow("empty file") << "empty" << 1;
        QTest::newRow("no file") << "missing" << 2;
    }
    void decodeDamaged() {
        QFETCH(QString, damage);
        QFETCH(int, exitCode);
        QByteArray image = Built(Fixture("d.xml", Settings()), "good.bin");
        QCOMPARE(image.size(), Bin_Image_Size);
        if (damage == "byte")
            image[300] = char(1);
        else if (damage == "checksum")
            image[2045] = char(image[2045] + 1);
        else if (damage == "short")
            image.chop(1);
        else if (damage == "long")
            image.append('\0');
        else if (damage == "empty")
            image.clear();
        const QString path = Path("damaged.bin");
        QFile::remove(path);
        if (damage != "missing") QVERIFY(Write_File(path, image));

        const TRun text = Run_Tool({"decode", path});
        QCOMPARE(text.Exit, exitCode);
        const TRun json = Run_Tool({"decode", path, "--json"});
        QCOMPARE(json.Exit, exitCode);
        if (damage == "byte" || damage == "checksum") {
            const QJsonObject object = QJsonDocument::fromJson(json.Out).object();
            QCOMPARE(object["checksum_ok"].toBool(true), false);
            QCOMPARE(object["Bin_Checksum"].toInteger(), qint64(Le32(image, 2044)));
        } else {
            QVERIFY(json.Out.isEmpty());
            QVERIFY(!json.Err.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestTool)
#include "test_tool.moc"

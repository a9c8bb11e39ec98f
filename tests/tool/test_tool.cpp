// rk40913-tool build, check and decode, run as a program the way scripts use it.
#include "Tool_Run.h"

#include "image/USaveBincc.h"
#include "lang/ULanguage.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The dialog's defaults with some values changed.
QByteArray Settings(const QList<QPair<int, QString>> &changes) {
    ParGen_Values values = ParGen_Defaults();
    for (const auto &[key, value] : changes)
        values[key] = value;
    return ParGen_Bytes(values);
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
        QTest::newRow("build unknown option") << QStringList{"build", "--fast", "a.xml", "b.bin"};
        QTest::newRow("build --defaults with IN") << QStringList{"build", "--defaults", "a.xml", "b.bin"};
        QTest::newRow("option given twice") << QStringList{"build", "--force", "a", "b.bin", "--force"};
        QTest::newRow("check --defaults with a file") << QStringList{"check", "--defaults", "a.xml"};
        QTest::newRow("help of an unknown command") << QStringList{"help", "flash"};
        QTest::newRow("--version with arguments") << QStringList{"--version", "build"};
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
        QVERIFY2(run.Err.startsWith("rk40913-tool: "), run.Err.constData());
        QVERIFY(run.Err.endsWith('\n'));
        QVERIFY(!QFileInfo::exists(Path("b.bin")));
    }

    // ---- build --------------------------------------------------------------

    void build_data() {
        QTest::addColumn<QByteArray>("settings"); // empty: no file at the path
        QTest::addColumn<uint>("checksum");
        QTest::newRow("dialog defaults") << Settings() << 4209u;
        QTest::newRow("no settings file (--defaults)") << QByteArray() << 2849u;
        QTest::newRow("gateway, name, instance") << Settings({{PG_EN_GAT, "1"},
                                                              {PG_GAT1, "10"},
                                                              {PG_Device_Name, "plant7"},
                                                              {PG_Dev_Instance, "4194302"}})
                                                 << 0u; // compared with the core's own build below
    }
    void build() {
        QFETCH(QByteArray, settings);
        QFETCH(uint, checksum);
        QFile::remove(Path("bank.bin"));
        const QString source =
            settings.isEmpty() ? Path("missing/ParGen.xml") : Fixture("build.xml", settings);
        const QStringList args = settings.isEmpty()
                                     ? QStringList{"build", "--defaults", Path("bank.bin")}
                                     : QStringList{"build", source, Path("bank.bin")};
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 0);
        QVERIFY(run.Err.isEmpty());
        const QByteArray image = Read_File(Path("bank.bin"));
        QCOMPARE(image.size(), Bin_Image_Size);
        QString error;
        QCOMPARE(image.toHex(), Image_From_ParGen(source, &error).toHex());
        if (checksum) QCOMPARE(Le32(image, 2044), checksum);
        // The same bytes again, replacing the first image.
        QCOMPARE(Run_Tool(args).Exit, 0);
        QCOMPARE(Read_File(Path("bank.bin")), image);
        // Through standard input and output: the same bytes.
        if (!settings.isEmpty()) {
            const TRun piped = Run_Tool({"build", "-", "-"}, settings);
            QCOMPARE(piped.Exit, 0);
            QCOMPARE(piped.Out, image);
        }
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
        QCOMPARE(Run_Tool({"build", "--defaults", Path("none.bin")}).Exit, 0);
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

    // ---- One parser, one message style -----------------------------------------

    void version() {
        const TRun run = Run_Tool({"--version"});
        QCOMPARE(run.Exit, 0);
        QCOMPARE(run.Out, QByteArray("rk40913-tool 1.005\n"));
    }

    void helpCommand_data() {
        QTest::addColumn<QString>("command");
        for (const char *command : {"build", "check", "decode", "diff", "site", "lang"})
            QTest::newRow(command) << QString::fromLatin1(command);
    }
    // help CMD is CMD --help, and -h is --help.
    void helpCommand() {
        QFETCH(QString, command);
        const TRun help = Run_Tool({"help", command});
        QCOMPARE(help.Exit, 0);
        QVERIFY(help.Out.startsWith("usage: rk40913-tool " + command.toLatin1()));
        QCOMPARE(Run_Tool({command, "--help"}).Out, help.Out);
        QCOMPARE(Run_Tool({command, "-h"}).Out, help.Out);
    }

    // After "--" every word is a file, even one that looks like an option.
    void doubleDashEndsOptions() {
        const QString odd = Fixture("--json", Settings({{PG_Dev_Instance, "12"}}));
        QVERIFY(QDir::setCurrent(Dir.path()));
        const TRun run = Run_Tool({"check", "--", "--json"});
        QCOMPARE(run.Exit, 0);
        QCOMPARE(run.Out, QByteArray("OK\n"));
        const TRun help = Run_Tool({"decode", "--", "--help"});
        QCOMPARE(help.Exit, 2);
        QCOMPARE(help.Err, QByteArray("rk40913-tool: --help: no such file\n"));
        QVERIFY(QFileInfo::exists(odd));
    }

    // A missing or mistyped file never passes: exit 2, one line naming it, and
    // nothing written.
    void typoNeverPasses_data() {
        QTest::addColumn<QStringList>("args"); // "@" is the missing file
        QTest::newRow("build") << QStringList{"build", "@", "out.bin"};
        QTest::newRow("check") << QStringList{"check", "@"};
        QTest::newRow("check --json") << QStringList{"check", "@", "--json"};
        QTest::newRow("decode") << QStringList{"decode", "@"};
        QTest::newRow("diff") << QStringList{"diff", "@", "out.bin"};
        QTest::newRow("lang") << QStringList{"lang", "@"};
        QTest::newRow("site --import") << QStringList{"site", ".", "--import", "@"};
        QTest::newRow("site --devices") << QStringList{"site", ".", "--devices", "@"};
    }
    void typoNeverPasses() {
        QFETCH(QStringList, args);
        const QString missing = Path("Plant1/ParGne.xml");
        for (QString &arg : args) {
            if (arg == "@") arg = missing;
            else if (arg == "out.bin") arg = Path("typo.bin");
            else if (arg == ".") arg = Dir.path();
        }
        QFile::remove(Path("typo.bin"));
        if (args.first() == "diff") QVERIFY(Write_File(Path("typo.bin"), "x"));
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
        QCOMPARE(QString::fromUtf8(run.Err), "rk40913-tool: " + missing + ": no such file\n");
        if (args.first() == "build") QVERIFY(!QFileInfo::exists(Path("typo.bin")));
    }

    void checkDefaults() {
        const TRun run = Run_Tool({"check", "--defaults", "--json"});
        QCOMPARE(run.Exit, 0);
        const QJsonObject json = run.Json();
        QCOMPARE(json["result"].toString(), "OK");
        QVERIFY(json["file"].isNull());
        QCOMPARE(json["device"].toObject()["IP_Address"].toString(), "192.168.0.10");
        QCOMPARE(json["device"].toObject()["MSTP_Max_Master"].toInt(), 1);
        QCOMPARE(Run_Tool({"check", "--defaults"}).Out, QByteArray("OK\n"));
    }

    // ---- build never destroys ---------------------------------------------------

    void buildNeverReplaces_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("exitCode"); // 0: the image replaced the target
        QTest::newRow("the settings file itself") << "settings" << false << 2;
        QTest::newRow("the settings file itself, --force") << "settings" << true << 2;
        QTest::newRow("the settings file by another path") << "settings-dotdot" << true << 2;
        QTest::newRow("the settings file through a link") << "settings-link" << true << 2;
        QTest::newRow("a text file") << "text" << false << 2;
        QTest::newRow("a text file, --force") << "text" << true << 0;
        QTest::newRow("another configuration's settings") << "other-settings" << false << 2;
        QTest::newRow("an empty file") << "empty" << false << 2;
        QTest::newRow("2047 bytes") << "short" << false << 2;
        QTest::newRow("2048 bytes, wrong checksum") << "bad-checksum" << false << 2;
        QTest::newRow("a device image") << "image" << false << 0;
        QTest::newRow("a folder") << "folder" << false << 2;
        QTest::newRow("a folder, --force") << "folder" << true << 2;
        QTest::newRow("a FIFO, --force") << "fifo" << true << 2;
        QTest::newRow("no file yet") << "none" << false << 0;
    }
    void buildNeverReplaces() {
        QFETCH(QString, target);
        QFETCH(bool, force);
        QFETCH(int, exitCode);
        const QString folder = Path("never-" + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder + "/A/bin"));
        const QByteArray settings = Settings({{PG_Dev_Instance, "77"}});
        const QString source = folder + "/A/ParGen.xml";
        QVERIFY(Write_File(source, settings));
        QString error;
        QByteArray image = Image_From_ParGen(source, &error);
        QString out = folder + "/target";
        QByteArray before;
        if (target == "settings") {
            out = source;
        } else if (target == "settings-dotdot") {
            out = folder + "/A/bin/../ParGen.xml";
        } else if (target == "settings-link") {
            QVERIFY(QFile::link(source, out));
        } else if (target == "text") {
            before = "notes\n";
        } else if (target == "other-settings") {
            before = Settings({{PG_Dev_Instance, "78"}});
        } else if (target == "empty") {
            QVERIFY(Write_File(out, {}));
        } else if (target == "short") {
            before = image.left(2047);
        } else if (target == "bad-checksum") {
            before = image;
            before[2044] = char(before[2044] + 1);
        } else if (target == "image") {
            before = Image_From_ParGen(Path("none.xml"), &error);
        } else if (target == "folder") {
            QVERIFY(QDir().mkpath(out));
        } else if (target == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(out).constData(), 0600), 0);
        }
        if (!before.isEmpty()) QVERIFY(Write_File(out, before));
        const QFileInfo info(out);
        const qint64 sizeBefore = info.isFile() ? info.size() : -1;

        QStringList args{"build", source, out};
        if (force) args << "--force";
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, exitCode);
        if (exitCode == 0) {
            QVERIFY(run.Err.isEmpty());
            QCOMPARE(Read_File(out), image);
        } else {
            QVERIFY(run.Err.startsWith("rk40913-tool: "));
            QCOMPARE(run.Err.count('\n'), 1);
            QCOMPARE(Read_File(source), settings); // the settings are never touched
            if (!before.isEmpty()) QCOMPARE(Read_File(out), before);
            if (sizeBefore >= 0) QCOMPARE(QFileInfo(out).size(), sizeBefore);
        }
        // No temporary file is left beside the target.
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : left)
            QVERIFY2(name == "target", qPrintable(name));
    }

    // ---- Standard input, pipes and FIFOs ----------------------------------------

    void readsPipesAlike_data() {
        QTest::addColumn<QStringList>("args"); // "@" is the input
        QTest::addColumn<QString>("input");    // "settings" or "image"
        QTest::newRow("check") << QStringList{"check", "@", "--json"} << "settings";
        QTest::newRow("build") << QStringList{"build", "@", "-"} << "settings";
        QTest::newRow("decode") << QStringList{"decode", "@"} << "image";
        QTest::newRow("diff") << QStringList{"diff", "@", "#"} << "image";
    }
    // A file, standard input and a FIFO give the same output.
    void readsPipesAlike() {
        QFETCH(QStringList, args);
        QFETCH(QString, input);
        const QString settings = Fixture("pipe.xml", Settings({{PG_IP3, "7"}}));
        QByteArray bytes = Read_File(settings);
        QString file = settings;
        if (input == "image") {
            bytes = Built(settings, "pipe.bin");
            file = Path("pipe.bin");
        }
        auto with = [&args, this](const QString &in) {
            QStringList list = args;
            list.replaceInStrings("@", in);
            list.replaceInStrings("#", Path("pipe.xml"));
            return list;
        };
        const TRun fromFile = Run_Tool(with(file));
        QVERIFY2(fromFile.Exit == 0 || fromFile.Exit == 1, fromFile.Err.constData());
        const TRun fromStdin = Run_Tool(with("-"), bytes);
        QCOMPARE(fromStdin.Exit, fromFile.Exit);
        QCOMPARE(QByteArray(fromStdin.Out).replace("\"-\"", "\"@\""),
                 QByteArray(fromFile.Out).replace(file.toUtf8(), "@"));

        const QString fifo = Path("pipe.fifo");
        QFile::remove(fifo);
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess writer;
        writer.start("sh", {"-c", "cat \"$1\" > \"$2\"", "sh", file, fifo});
        QVERIFY(writer.waitForStarted());
        const TRun fromFifo = Run_Tool(with(fifo));
        QVERIFY(writer.waitForFinished());
        QCOMPARE(fromFifo.Exit, fromFile.Exit);
        QCOMPARE(QByteArray(fromFifo.Out).replace(fifo.toUtf8(), "@"),
                 QByteArray(fromFile.Out).replace(file.toUtf8(), "@"));
    }

    // Standard input beyond the bound is refused like a file beyond it.
    void inputBound() {
        const TRun run = Run_Tool({"check", "-"}, QByteArray(16 * 1024 * 1024 + 1, ' '));
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.startsWith("rk40913-tool: -: File too large"), run.Err.constData());
    }

    // A name cannot forge a line of output: control characters are escaped.
    void namesEscaped() {
        const QString projects = Path("escape");
        const QString forged = "A\n0 configurations, 0 clashes\nB";
        QVERIFY(Write_File(projects + '/' + forged + "/ParGen.xml", Settings({{PG_Port, "10000"}})));
        const TRun site = Run_Tool({"site", projects});
        QCOMPARE(site.Exit, 1);
        const QList<QByteArray> lines = site.Out.split('\n');
        QVERIFY2(lines.first().startsWith("A\\n0 configurations, 0 clashes\\nB: Error"),
                 lines.first().constData());
        QCOMPARE(site.Out.count("clashes"), 2); // the forged name's and the real result line
        QVERIFY(site.Out.endsWith("1 configurations, 0 clashes, 0 warnings\n"));

        const TRun build = Run_Tool({"build", Path("x\n0 clashes\t.xml"), Path("x.bin")});
        QCOMPARE(build.Exit, 2);
        QCOMPARE(build.Err.count('\n'), 1);
        QVERIFY(build.Err.contains("x\\n0 clashes\\t.xml: no such file"));
    }

    // ---- One JSON style ---------------------------------------------------------

    void jsonStyle_data() {
        QTest::addColumn<QStringList>("args"); // "@S" a settings file, "@I" an image, "@P" a site
        QTest::newRow("check") << QStringList{"check", "@S", "--json"};
        QTest::newRow("check --defaults") << QStringList{"check", "--defaults", "--json"};
        QTest::newRow("decode") << QStringList{"decode", "@I", "--json"};
        QTest::newRow("diff") << QStringList{"diff", "@S", "@I", "--json"};
        QTest::newRow("site") << QStringList{"site", "@P", "--json"};
        QTest::newRow("site --next") << QStringList{"site", "@P", "--next", "instance", "--json"};
        QTest::newRow("lang") << QStringList{"lang", "@L", "--json"};
    }
    // Every --json output: one object opening with "format": 1, 2-space indent,
    // one field a line, numbers as numbers.
    void jsonStyle() {
        QFETCH(QStringList, args);
        const QString settings = Fixture("style.xml", Settings({{PG_Dev_Instance, "9"}}));
        Built(settings, "style.bin");
        QVERIFY(Write_File(Path("style-site/A/ParGen.xml"), Read_File(settings)));
        QVERIFY(Write_File(Path("style.lng"), "STR001=x\r\n"));
        args.replaceInStrings("@S", settings);
        args.replaceInStrings("@I", Path("style.bin"));
        args.replaceInStrings("@P", Path("style-site"));
        args.replaceInStrings("@L", Path("style.lng"));
        const TRun run = Run_Tool(args);
        QVERIFY2(run.Exit == 0 || run.Exit == 1, run.Err.constData());
        QVERIFY2(run.Out.startsWith("{\n  \"format\": 1,\n"), run.Out.left(40).constData());
        QVERIFY(run.Out.endsWith("}\n"));
        QVERIFY(!run.Out.contains('\t'));
        for (const QByteArray &line : run.Out.split('\n')) {
            qsizetype blanks = 0;
            while (blanks < line.size() && line[blanks] == ' ')
                ++blanks;
            QVERIFY2(blanks % 2 == 0, line.constData());
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(run.Out, &error);
        QVERIFY2(doc.isObject(), qPrintable(error.errorString()));
        QCOMPARE(doc.object()["format"], QJsonValue(1));
        // The device's settings carry the image's field names, numbers as numbers.
        QJsonValue instance(QJsonValue::Undefined);
        if (args.first() == "check") instance = doc.object()["device"].toObject()["Device_Instance"];
        if (args.first() == "decode") instance = doc.object()["Device_Instance"];
        if (args.first() == "site" && args.size() == 3)
            instance = doc.object()["configurations"].toArray()[0].toObject()["device"].toObject()["Device_Instance"];
        if (!instance.isUndefined()) QCOMPARE(instance, QJsonValue(args.contains("--defaults") ? 0 : 9));
    }

    // Any byte of the reserved block that is not 0 is listed.
    void decodeReserved() {
        QByteArray image = Built(Fixture("res.xml", Settings()), "res.bin");
        image[400] = char(7);
        image[1911] = char(1);
        const quint32 sum = Le32(image, 2044) + 8;
        for (int i = 0; i < 4; ++i)
            image[2044 + i] = char((sum >> (8 * i)) & 0xFF);
        QVERIFY(Write_File(Path("res.bin"), image));
        const TRun json = Run_Tool({"decode", Path("res.bin"), "--json"});
        QCOMPARE(json.Exit, 0);
        QCOMPARE(json.Json()["reserved_nonzero"].toArray(),
                 (QJsonArray{QJsonObject{{"offset", 400}, {"value", 7}},
                             QJsonObject{{"offset", 1911}, {"value", 1}}}));
        const TRun text = Run_Tool({"decode", Path("res.bin")});
        QVERIFY(text.Out.contains("\nReserved_356 offset 400: 7\nReserved_356 offset 1911: 1\n"));
        // A sound image has none.
        Built(Fixture("res2.xml", Settings()), "res2.bin");
        QCOMPARE(Run_Tool({"decode", Path("res2.bin"), "--json"}).Json()["reserved_nonzero"],
                 QJsonValue(QJsonArray()));
    }

    // lang: the catalogue a language file makes, and every entry line that sets
    // nothing on stderr with the file and line named.
    void lang() {
        QVERIFY(Write_File(Path("t.lng"), "; comment\r\nSTR 1 = Passo 1\r\nSTR x = y\r\n"));
        const TRun run = Run_Tool({"lang", Path("t.lng")});
        QCOMPARE(run.Exit, 0);
        const QList<QByteArray> lines = run.Out.split('\n');
        QCOMPARE(lines.size(), qsizetype(English_Texts().size()) + 1); // the entries and the end
        QCOMPARE(lines.at(1), QByteArray("1\t\"Passo 1\""));
        QVERIFY2(run.Err.startsWith("rk40913-tool: " + Path("t.lng").toUtf8() + ":3: "),
                 run.Err.constData());
        const TRun json = Run_Tool({"lang", "-", "--json"}, Read_File(Path("t.lng")));
        QCOMPARE(json.Json()["entries"].toArray().size(), qsizetype(English_Texts().size()));
        QCOMPARE(json.Json()["skipped"].toArray().size(), 1);
        QCOMPARE(json.Json()["file"].toString(), "-");
    }
};

QTEST_GUILESS_MAIN(TestTool)
#include "test_tool.moc"

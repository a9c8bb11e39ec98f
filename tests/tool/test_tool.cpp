// rk40913-tool build, check and decode, run as a program the way scripts use it.
#include "Tool_Run.h"

#include "image/USaveBincc.h"
#include "lang/ULanguage.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The dialog's defaults with some values changed.
QByteArray Settings(const QList<QPair<int, QString>> &changes) {
    // Starts from a complete set of values, so a test names just what it changes; a key given
    // twice keeps its last value. Nothing is validated here, which lets tests write faults such as
    // an octet of 300.
    ParGen_Values values = ParGen_Defaults();
    for (const auto &[key, value] : changes)
        values[key] = value;
    return ParGen_Bytes(values);
}

// Reads four bytes, lowest first; the caller must make sure that offset + 3 lies inside the array.
// The quint8 casts matter where char is signed: without them a byte of 0x80 or more would spread
// its sign over the upper bits. The bytes 71 10 00 00 (hex) give 0x1071, which is 4209.
quint32 Le32(const QByteArray &bytes, int offset) {
    return quint32(quint8(bytes[offset])) | quint32(quint8(bytes[offset + 1])) << 8 |
           quint32(quint8(bytes[offset + 2])) << 16 | quint32(quint8(bytes[offset + 3])) << 24;
}

// Every field of the record, in image order.
const QStringList Field_Names = {QStringLiteral("Fixed_000"),
                                 QStringLiteral("Fixed_004"),
                                 QStringLiteral("Fixed_008"),
                                 QStringLiteral("MSTP_Baud"),
                                 QStringLiteral("Fixed_016"),
                                 QStringLiteral("MSTP_Parity"),
                                 QStringLiteral("Fixed_020"),
                                 QStringLiteral("IP_Address"),
                                 QStringLiteral("IP_Mask"),
                                 QStringLiteral("IP_Gateway"),
                                 QStringLiteral("Fixed_052"),
                                 QStringLiteral("Fixed_054"),
                                 QStringLiteral("IP_Port"),
                                 QStringLiteral("Fixed_058"),
                                 QStringLiteral("Fixed_060"),
                                 QStringLiteral("Fixed_064"),
                                 QStringLiteral("Fixed_066"),
                                 QStringLiteral("Fixed_068"),
                                 QStringLiteral("Device_Name"),
                                 QStringLiteral("Fixed_096"),
                                 QStringLiteral("Fixed_100"),
                                 QStringLiteral("Fixed_104"),
                                 QStringLiteral("Fixed_106"),
                                 QStringLiteral("Fixed_108"),
                                 QStringLiteral("Fixed_128"),
                                 QStringLiteral("Fixed_132"),
                                 QStringLiteral("MSTP_MAC"),
                                 QStringLiteral("MSTP_Max_Master"),
                                 QStringLiteral("MSTP_Max_Info_Frames"),
                                 QStringLiteral("Fixed_259"),
                                 QStringLiteral("Fixed_260"),
                                 QStringLiteral("Fixed_304"),
                                 QStringLiteral("Fixed_308"),
                                 QStringLiteral("Fixed_312"),
                                 QStringLiteral("IP_Network"),
                                 QStringLiteral("MSTP_Network"),
                                 QStringLiteral("Fixed_320"),
                                 QStringLiteral("Fixed_324"),
                                 QStringLiteral("Device_Instance"),
                                 QStringLiteral("Fixed_1912"),
                                 QStringLiteral("Fixed_2040")};

} // namespace

// Runs the built program as a separate process through Run_Tool and checks its exit code, stdout,
// stderr and the files it leaves. Expected values come from fixed numbers or from the core's own
// functions called in this process, such as Image_From_ParGen. Most tests share the folder Dir, so
// a test that needs a file to be absent removes it first, and file names are best kept distinct
// between tests.
class TestTool : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

    // Builds a path inside Dir without creating anything, so it also serves for files that are
    // meant to be missing.
    QString Path(const QString &name) const { return Dir.filePath(name); }

    // A settings file named `name` holding `bytes`; its path.
    QString Fixture(const QString &name, const QByteArray &bytes) {
        // QVERIFY returns without a value and so cannot be used in a function that returns a path;
        // qFatal ends the run instead of letting a test go on with no input.
        const QString path = Path(name);
        if (!Write_File(path, bytes)) qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }

    // The image the tool builds from `settings` (a path); empty when it fails.
    QByteArray Built(const QString &settings, const QString &name) {
        // Some callers want the returned bytes, others just the file left at Path(name). An empty
        // result stands for a failed build, which decodeText and decodeDamaged notice by comparing
        // the size with Bin_Image_Size.
        const TRun run = Run_Tool({QStringLiteral("build"), settings, Path(name)});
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
        // Read as Windows-1252, the two bytes C3 A9 become two characters, so the expected text is
        // garbled on purpose. The literal is split before "but" because b is a hex digit and would
        // be taken into the escape \xA9.
        QTest::newRow("UTF-8 without a mark") << QByteArray("STR 0 = D\xC3\xA9"
                                                            "but\r\n")
                                              << u"D\u00c3\u00a9but"_s << true;
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF"
                                                         "STR 0 = D\xC3\xA9"
                                                         "but\r\n")
                                           << u"D\u00e9but"_s << false;
        // E9 opens a three-byte sequence in UTF-8 and the letter b cannot continue it, so this
        // file is not valid UTF-8 and earns no warning.
        QTest::newRow("Windows-1252") << QByteArray("STR 0 = D\xE9"
                                                    "but\r\n")
                                      << u"D\u00e9but"_s << false;
        QTest::newRow("ASCII only") << QByteArray("STR 0 = Debut\r\n") << u"Debut"_s << false;
        // The length is given because the text holds zero bytes: 2 for the mark and 11 characters
        // of 2 bytes make 24. The digit 0 is written \x30, since a plain 0 after \0 would be read
        // as part of an octal escape.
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
        // The text form prints the entry number, a tab and the quoted text. Entry 0 comes first,
        // so the start of the output is enough to see how the bytes were decoded.
        QVERIFY2(out.startsWith(u"0\t\""_s + entry0 + u"\"\n"_s), qPrintable(out.left(80)));
        const QString err = QString::fromUtf8(text.Err);
        // The comparison works both ways: a missing warning fails the first row, and an unwanted
        // one fails the others. The exit code stays 0 in either case.
        QCOMPARE(err.contains(path + u": warning: "_s), warned);
        if (warned) {
            QVERIFY2(err.contains(u"Windows-1252"_s), qPrintable(err));
            QVERIFY2(err.contains(u"byte-order mark"_s), qPrintable(err));
        }

        const TRun json = Run_Tool({u"lang"_s, path, u"--json"_s});
        QCOMPARE(json.Exit, 0);
        const QJsonObject report = QJsonDocument::fromJson(json.Out).object();
        QCOMPARE(report.value(u"entries"_s).toArray().at(0).toString(), entry0);
        // In JSON the warning is part of the report, and the array has to be empty when there is
        // nothing to warn of.
        QCOMPARE(report.value(u"warnings"_s).toArray().size(), warned ? 1 : 0);
    }

    // Qt Test runs this before the other tests wherever it stands in the class, and a failure here
    // stops them from running.
    void initTestCase() {
        QVERIFY(Dir.isValid());
        QVERIFY2(QFileInfo(qEnvironmentVariable("RK_BIN_DIR") + QStringLiteral("/rk40913-tool"))
                     .isExecutable(),
                 "rk40913-tool is not built");
    }

    // ---- Command line -------------------------------------------------------

    void help_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("tool") << QStringList{QStringLiteral("--help")};
        QTest::newRow("build") << QStringList{QStringLiteral("build"), QStringLiteral("--help")};
        QTest::newRow("check") << QStringList{QStringLiteral("check"), QStringLiteral("--help")};
        QTest::newRow("decode") << QStringList{QStringLiteral("decode"), QStringLiteral("--help")};
        // x.bin is not created by this test, so the row shows that --help wins before the file is
        // looked for.
        QTest::newRow("decode, after arguments") << QStringList{
            QStringLiteral("decode"), QStringLiteral("x.bin"), QStringLiteral("--help")};
    }
    void help() {
        QFETCH(QStringList, args);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 0);
        QVERIFY(run.Out.startsWith("usage: rk40913-tool"));
        // Help that was asked for is a result and belongs on stdout; usageError checks the
        // opposite case, where stdout stays empty.
        QVERIFY(run.Err.isEmpty());
    }

    void usageError_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{QStringLiteral("flash")};
        QTest::newRow("build without arguments") << QStringList{QStringLiteral("build")};
        QTest::newRow("build without target")
            << QStringList{QStringLiteral("build"), QStringLiteral("a.xml")};
        QTest::newRow("build with three")
            << QStringList{QStringLiteral("build"), QStringLiteral("a.xml"),
                           QStringLiteral("b.bin"), QStringLiteral("c")};
        QTest::newRow("build unknown option")
            << QStringList{QStringLiteral("build"), QStringLiteral("--fast"),
                           QStringLiteral("a.xml"), QStringLiteral("b.bin")};
        // --defaults takes the place of the settings file, so giving both is an error and not a
        // choice between them.
        QTest::newRow("build --defaults with IN")
            << QStringList{QStringLiteral("build"), QStringLiteral("--defaults"),
                           QStringLiteral("a.xml"), QStringLiteral("b.bin")};
        // The repeats stand on either side of the file names, so the row also covers an option
        // placed after its arguments.
        QTest::newRow("option given twice")
            << QStringList{QStringLiteral("build"), QStringLiteral("--force"), QStringLiteral("a"),
                           QStringLiteral("b.bin"), QStringLiteral("--force")};
        QTest::newRow("check --defaults with a file") << QStringList{
            QStringLiteral("check"), QStringLiteral("--defaults"), QStringLiteral("a.xml")};
        QTest::newRow("help of an unknown command")
            << QStringList{QStringLiteral("help"), QStringLiteral("flash")};
        QTest::newRow("--version with arguments")
            << QStringList{QStringLiteral("--version"), QStringLiteral("build")};
        QTest::newRow("check without file") << QStringList{QStringLiteral("check")};
        QTest::newRow("check with two") << QStringList{
            QStringLiteral("check"), QStringLiteral("a.xml"), QStringLiteral("b.xml")};
        QTest::newRow("decode without file")
            << QStringList{QStringLiteral("decode"), QStringLiteral("--json")};
        QTest::newRow("decode unknown option") << QStringList{
            QStringLiteral("decode"), QStringLiteral("a.bin"), QStringLiteral("--xml")};
    }
    // One line on stderr, nothing on stdout, exit 2; no file is touched.
    void usageError() {
        QFETCH(QStringList, args);
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
        // One newline, together with the check below that the text ends in it, means exactly one
        // complete line.
        QCOMPARE(run.Err.count('\n'), 1);
        QVERIFY2(run.Err.startsWith("rk40913-tool: "), run.Err.constData());
        QVERIFY(run.Err.endsWith('\n'));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("b.bin"))));
    }

    // ---- build --------------------------------------------------------------

    void build_data() {
        // An empty value makes build() use --defaults. The checksum column pins an image to a
        // known number; 0 means that no number is pinned for the row.
        QTest::addColumn<QByteArray>("settings"); // empty: no file at the path
        QTest::addColumn<uint>("checksum");
        QTest::newRow("dialog defaults") << Settings() << 4209u;
        QTest::newRow("no settings file (--defaults)") << QByteArray() << 2849u;
        QTest::newRow("gateway, name, instance")
            << Settings({{PG_EN_GAT, QStringLiteral("1")},
                         {PG_GAT1, QStringLiteral("10")},
                         {PG_Device_Name, QStringLiteral("plant7")},
                         {PG_Dev_Instance, QStringLiteral("4194302")}})
            << 0u; // compared with the core's own build below
    }
    void build() {
        QFETCH(QByteArray, settings);
        QFETCH(uint, checksum);
        // Removes the image of the row before, which could otherwise pass for the result of a
        // build that wrote nothing.
        QFile::remove(Path(QStringLiteral("bank.bin")));
        // For --defaults the path names a file that does not exist: the program gets no path at
        // all, while Image_From_ParGen below gets this one and must arrive at the same image.
        const QString source = settings.isEmpty() ? Path(QStringLiteral("missing/ParGen.xml"))
                                                  : Fixture(QStringLiteral("build.xml"), settings);
        const QStringList args =
            settings.isEmpty()
                ? QStringList{QStringLiteral("build"), QStringLiteral("--defaults"),
                              Path(QStringLiteral("bank.bin"))}
                : QStringList{QStringLiteral("build"), source, Path(QStringLiteral("bank.bin"))};
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 0);
        QVERIFY(run.Err.isEmpty());
        const QByteArray image = Read_File(Path(QStringLiteral("bank.bin")));
        QCOMPARE(image.size(), Bin_Image_Size);
        QString error;
        QCOMPARE(image.toHex(), Image_From_ParGen(source, &error).toHex());
        // The stored checksum fills the last four of the 2048 bytes, from offset 2044 on.
        if (checksum) QCOMPARE(Le32(image, 2044), checksum);
        // The same bytes again, replacing the first image.
        QCOMPARE(Run_Tool(args).Exit, 0);
        QCOMPARE(Read_File(Path(QStringLiteral("bank.bin"))), image);
        // Through standard input and output: the same bytes.
        if (!settings.isEmpty()) {
            // With "-" as the target the image itself goes to stdout, so a single extra byte
            // printed there would break the comparison.
            const TRun piped = Run_Tool(
                {QStringLiteral("build"), QStringLiteral("-"), QStringLiteral("-")}, settings);
            QCOMPARE(piped.Exit, 0);
            QCOMPARE(piped.Out, image);
        }
    }

    // A settings file that is not well-formed: the parser's words, exit 2, and an
    // earlier output file untouched.
    void buildFromMalformedFile() {
        const QString source =
            Fixture(QStringLiteral("bad.xml"), "<Par_Gen><BACnet_IP_IP1>1</Par_Gen>");
        const QString target = Path(QStringLiteral("kept.bin"));
        QVERIFY(Write_File(target, "earlier"));
        ParGen_Values values;
        QString parserError;
        // The wording is taken from the reader called in this process, so the test asks that the
        // program pass on the parser's message without fixing the text itself.
        QCOMPARE(Read_ParGen(source, &values, &parserError), ParGen_Read_Status::Error);
        const TRun run = Run_Tool({QStringLiteral("build"), source, target});
        QCOMPARE(run.Exit, 2);
        QVERIFY2(QString::fromUtf8(run.Err).contains(parserError), run.Err.constData());
        // The failed build must not have truncated or removed the image that was there.
        QCOMPARE(Read_File(target), QByteArray("earlier"));
    }

    void buildIntoMissingFolder() {
        const TRun run =
            Run_Tool({QStringLiteral("build"), Fixture(QStringLiteral("ok.xml"), Settings()),
                      Path(QStringLiteral("no/bank.bin"))});
        QCOMPARE(run.Exit, 2);
        QVERIFY(!run.Err.isEmpty());
        // The folder must still be missing: build does not create parent folders for its target.
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("no"))));
    }

    // ---- check --------------------------------------------------------------

    void check_data() {
        // The exit codes fall into three groups: 0 when the values pass, 1 when a value fails the
        // check, 2 when the file cannot be read. A row with an empty message expects its text on
        // stderr and nothing on stdout.
        QTest::addColumn<QByteArray>("settings"); // empty: no file at the path
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString ok = QStringLiteral("OK");
        QTest::newRow("dialog defaults") << Settings() << 0 << ok;
        // Just the port is given, so the OK depends on the other values being filled in before
        // they are checked.
        QTest::newRow("absent values take the default texts")
            << "<Par_Gen><BACnet_IP_Port>47809</BACnet_IP_Port></Par_Gen>"_ba << 0 << ok;
        // The row pins OK for this file although its first address octet is the letter x.
        QTest::newRow("comment before the root")
            << "<!--c--><Par_Gen><BACnet_IP_IP1>x</BACnet_IP_IP1></Par_Gen>"_ba << 0 << ok;
        // 10000 lies inside the range 0 to 65535 and is refused as a single excluded value.
        QTest::newRow("port 10000") << Settings({{PG_Port, QStringLiteral("10000")}}) << 1
                                    << "Error BACnet/IP!! PORT must be between 0 and 65535 and "
                                       "different from 10000";
        QTest::newRow("empty octet") << Settings({{PG_IP1, QStringLiteral("")}}) << 1
                                     << "Error BACnet/IP!! IP Address 1 must be between 0 and 255";
        // Three values are wrong and one message is expected. The mask is named although the
        // network comes first in the list above, so the order of checking does not follow the
        // order of the changes.
        QTest::newRow("first fault in the dialog's order")
            << Settings({{PG_MSTP_Network, QStringLiteral("0")},
                         {PG_SM3, QStringLiteral("256")},
                         {PG_Port, QStringLiteral("10000")}})
            << 1 << QStringLiteral("Error BACnet/IP!! SUBNET Mask 3 must be between 0 and 255");
        QTest::newRow("gateway octet 300, gateway not in use")
            << Settings({{PG_GAT2, QStringLiteral("300")}}) << 0 << ok;
        // The same octet 300 passes in the row before: the gateway is checked only while its flag
        // is on.
        QTest::newRow("gateway octet 300, gateway in use")
            << Settings({{PG_EN_GAT, QStringLiteral("1")}, {PG_GAT2, QStringLiteral("300")}}) << 1
            << QStringLiteral("Error BACnet/IP!! GATEWAY IP 2 must be between 0 and 255");
        // The flag counts as on with the text "1"; "yes" leaves the gateway unused, so the octet
        // 300 is ignored again.
        QTest::newRow("gateway flag yes is not in use")
            << Settings({{PG_EN_GAT, QStringLiteral("yes")}, {PG_GAT2, QStringLiteral("300")}}) << 0
            << ok;
        // BACnet reserves 4194303, the highest 22-bit number, as a wildcard, so the highest usable
        // instance is one lower.
        QTest::newRow("instance 4194303")
            << Settings({{PG_Dev_Instance, QStringLiteral("4194303")}}) << 1
            << QStringLiteral("Error BACnet/IP!! Device Instance must be between 0 and 4194302");
        QTest::newRow("max info frames 101")
            << Settings({{PG_MSTP_Max_Info_Frames, QStringLiteral("101")}}) << 1
            << "Error BACnet MS/TP!! Max Info Frames must be between 1 and 100";
        QTest::newRow("lists and name are not checked")
            << Settings({{PG_MSTP_Baud, QStringLiteral("9")},
                         {PG_MSTP_Par, QStringLiteral("-1")},
                         {PG_Device_Name, QStringLiteral("A b!")}})
            << 0 << ok;
        // A file that cannot be parsed ends with 2, not with the 1 of a failed check, so a script
        // can tell the two apart.
        QTest::newRow("not well-formed") << "<Par_Gen>"_ba << 2 << QString();
    }
    void check() {
        QFETCH(QByteArray, settings);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString source = settings.isEmpty() ? Path(QStringLiteral("missing.xml"))
                                                  : Fixture(QStringLiteral("check.xml"), settings);
        const TRun run = Run_Tool({QStringLiteral("check"), source});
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
        // The two changed values show a translation each: the baud setting is an index, 5 standing
        // for 115200, and the first octet turns the address into 10.168.0.10.
        const QByteArray image =
            Built(Fixture(QStringLiteral("text.xml"), Settings({{PG_MSTP_Baud, QStringLiteral("5")},
                                                                {PG_IP1, QStringLiteral("10")}})),
                  QStringLiteral("text.bin"));
        QCOMPARE(image.size(), Bin_Image_Size);
        const TRun run = Run_Tool({QStringLiteral("decode"), Path(QStringLiteral("text.bin"))});
        QCOMPARE(run.Exit, 0);
        // Dropping empty parts removes the piece after the last newline, so the list holds real
        // lines only.
        const QStringList lines = QString::fromUtf8(run.Out).split(u'\n', Qt::SkipEmptyParts);
        // Every field once, by name, in image order; then the two checksums.
        QCOMPARE(lines.size(), Field_Names.size() + 2);
        for (int i = 0; i < Field_Names.size(); ++i)
            QVERIFY2(lines[i].startsWith(Field_Names[i] + QStringLiteral(": ")),
                     qPrintable(lines[i]));
        for (const char *expected :
             {"IP_Address: 10.168.0.10", "IP_Mask: 255.255.255.0", "IP_Gateway: 255.255.255.255",
              "MSTP_Baud: 115200", "Device_Name: devicename1", "Fixed_096: 4 32 0 0",
              "Fixed_000: 1000000", "IP_Port: 47808"})
            QVERIFY2(lines.contains(QString::fromLatin1(expected)), expected);
        const QString sum = QString::number(Le32(image, 2044));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("Bin_Checksum: ") + sum);
        // The last line has to repeat the stored sum, since the image is undamaged and both sums
        // agree.
        QVERIFY(lines.last().contains(sum));
    }

    void decodeJson() {
        // The returned bytes are not needed; the test works on the file json.bin. The quote inside
        // the device name checks the escaping, and the instance is the highest one allowed.
        Built(Fixture(QStringLiteral("json.xml"),
                      Settings({{PG_EN_GAT, QStringLiteral("1")},
                                {PG_GAT4, QStringLiteral("254")},
                                {PG_Dev_Instance, QStringLiteral("4194302")},
                                {PG_Device_Name, QStringLiteral("a\"b")}})),
              QStringLiteral("json.bin"));
        const TRun run = Run_Tool(
            {QStringLiteral("decode"), QStringLiteral("--json"), Path(QStringLiteral("json.bin"))});
        QCOMPARE(run.Exit, 0);
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(run.Out, &parseError);
        // doc is no object after a parse error either, so the parser's message is printed as the
        // reason.
        QVERIFY2(doc.isObject(), qPrintable(parseError.errorString()));
        const QJsonObject json = doc.object();
        for (const QString &name : Field_Names)
            QVERIFY2(json.contains(name), qPrintable(name));
        // One octet and the flag were changed; the other three octets come from the dialog's
        // defaults.
        QCOMPARE(json[QStringLiteral("IP_Gateway")].toString(), QStringLiteral("192.168.0.254"));
        QCOMPARE(json[QStringLiteral("Device_Instance")].toInteger(), 4194302);
        QCOMPARE(json[QStringLiteral("Device_Name")].toString(), QStringLiteral("a\"b"));
        QCOMPARE(json[QStringLiteral("MSTP_Baud")].toInteger(), 9600);
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        QCOMPARE(json[QStringLiteral("Fixed_096")].toArray(), (QJsonArray{4, 32, 0, 0}));
        // The field runs from offset 1912 up to Fixed_2040, and 2040 - 1912 = 128 bytes.
        QCOMPARE(json[QStringLiteral("Fixed_1912")].toArray().size(), 128);
        QCOMPARE(json[QStringLiteral("Bin_Checksum")].toInteger(),
                 qint64(Le32(Read_File(Path(QStringLiteral("json.bin"))), 2044)));
        // The fallback is the opposite of the expected value, so a missing key fails the test;
        // decodeDamaged does the same with true.
        QCOMPARE(json[QStringLiteral("checksum_ok")].toBool(false), true);
    }

    // The image of a configuration without ParGen.xml reads back its defaults.
    void decodeNoSettingsImage() {
        QCOMPARE(Run_Tool({QStringLiteral("build"), QStringLiteral("--defaults"),
                           Path(QStringLiteral("none.bin"))})
                     .Exit,
                 0);
        const TRun run = Run_Tool(
            {QStringLiteral("decode"), Path(QStringLiteral("none.bin")), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        const QJsonObject json = QJsonDocument::fromJson(run.Out).object();
        // These differ from the dialog's defaults, whose image carries port 47808 and the name
        // devicename1. The defaults without a settings file are a set of their own.
        QCOMPARE(json[QStringLiteral("Fixed_054")].toInteger(), 10001);
        QCOMPARE(json[QStringLiteral("IP_Port")].toInteger(), 10001);
        QCOMPARE(json[QStringLiteral("Device_Name")].toString(), QString());
        QCOMPARE(json[QStringLiteral("Bin_Checksum")].toInteger(), 2849);
    }

    void decodeDamaged_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("exitCode");
        // Exit 1 means that the file was read but is not an intact image, exit 2 that there was no
        // file to read.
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
        QByteArray image =
            Built(Fixture(QStringLiteral("d.xml"), Settings()), QStringLiteral("good.bin"));
        QCOMPARE(image.size(), Bin_Image_Size);
        // The stored checksum stays as it was while a data byte changes, so the two no longer
        // agree.
        if (damage == QStringLiteral("byte"))
            image[300] = char(1);
        else if (damage == QStringLiteral("checksum"))
            image[2045] = char(image[2045] + 1);
        else if (damage == QStringLiteral("short"))
            image.chop(1);
        else if (damage == QStringLiteral("long"))
            image.append('\0');
        else if (damage == QStringLiteral("empty"))
            image.clear();
        const QString path = Path(QStringLiteral("damaged.bin"));
        // Removes the file of the row before. The row "missing" depends on this, as it writes none
        // itself.
        QFile::remove(path);
        if (damage != QStringLiteral("missing")) QVERIFY(Write_File(path, image));

        const TRun text = Run_Tool({QStringLiteral("decode"), path});
        QCOMPARE(text.Exit, exitCode);
        const TRun json = Run_Tool({QStringLiteral("decode"), path, QStringLiteral("--json")});
        QCOMPARE(json.Exit, exitCode);
        // An image of the right size is still decoded and printed when its checksum is wrong, so
        // both rows must give a JSON report. With any other damage stdout stays empty and stderr
        // tells why.
        if (damage == QStringLiteral("byte") || damage == QStringLiteral("checksum")) {
            const QJsonObject object = QJsonDocument::fromJson(json.Out).object();
            QCOMPARE(object[QStringLiteral("checksum_ok")].toBool(true), false);
            // The report shows the sum as stored in the file, not a corrected one: 4209 in the
            // first row and 4465 in the second.
            QCOMPARE(object[QStringLiteral("Bin_Checksum")].toInteger(), qint64(Le32(image, 2044)));
        } else {
            QVERIFY(json.Out.isEmpty());
            QVERIFY(!json.Err.isEmpty());
        }
    }

    // ---- One parser, one message style -----------------------------------------

    void version() {
        const TRun run = Run_Tool({QStringLiteral("--version")});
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
        const TRun help = Run_Tool({QStringLiteral("help"), command});
        QCOMPARE(help.Exit, 0);
        // The usage text must name the command itself, so a general help text would not pass for
        // all six rows.
        QVERIFY(help.Out.startsWith(QByteArray("usage: rk40913-tool " + command.toLatin1())));
        QCOMPARE(Run_Tool({command, QStringLiteral("--help")}).Out, help.Out);
        QCOMPARE(Run_Tool({command, QStringLiteral("-h")}).Out, help.Out);
    }

    // After "--" every word is a file, even one that looks like an option.
    void doubleDashEndsOptions() {
        const QString odd =
            Fixture(QStringLiteral("--json"), Settings({{PG_Dev_Instance, QStringLiteral("12")}}));
        // The file has to be named by the bare word --json, since an absolute path would not look
        // like an option. The program inherits this working folder, and the change lasts beyond
        // this test.
        QVERIFY(QDir::setCurrent(Dir.path()));
        const TRun run =
            Run_Tool({QStringLiteral("check"), QStringLiteral("--"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        // The plain OK shows that --json was taken as a file name: as an option it would have
        // asked for a JSON report.
        QCOMPARE(run.Out, QByteArray("OK\n"));
        const TRun help =
            Run_Tool({QStringLiteral("decode"), QStringLiteral("--"), QStringLiteral("--help")});
        QCOMPARE(help.Exit, 2);
        // Here no such file exists, and the complaint about a missing file proves that --help was
        // not obeyed.
        QCOMPARE(help.Err, QByteArray("rk40913-tool: --help: no such file\n"));
        QVERIFY(QFileInfo::exists(odd));
    }

    // A missing or mistyped file never passes: exit 2, one line naming it, and
    // nothing written.
    void typoNeverPasses_data() {
        QTest::addColumn<QStringList>("args"); // "@" is the missing file
        QTest::newRow("build") << QStringList{QStringLiteral("build"), QStringLiteral("@"),
                                              QStringLiteral("out.bin")};
        QTest::newRow("check") << QStringList{QStringLiteral("check"), QStringLiteral("@")};
        QTest::newRow("check --json")
            << QStringList{QStringLiteral("check"), QStringLiteral("@"), QStringLiteral("--json")};
        QTest::newRow("decode") << QStringList{QStringLiteral("decode"), QStringLiteral("@")};
        QTest::newRow("diff") << QStringList{QStringLiteral("diff"), QStringLiteral("@"),
                                             QStringLiteral("out.bin")};
        QTest::newRow("lang") << QStringList{QStringLiteral("lang"), QStringLiteral("@")};
        QTest::newRow("site --import")
            << QStringList{QStringLiteral("site"), QStringLiteral("."), QStringLiteral("--import"),
                           QStringLiteral("@")};
        QTest::newRow("site --devices")
            << QStringList{QStringLiteral("site"), QStringLiteral("."), QStringLiteral("--devices"),
                           QStringLiteral("@")};
    }
    void typoNeverPasses() {
        QFETCH(QStringList, args);
        // The folder Plant1 does not exist either, so the message must name the whole path and not
        // just its first missing part.
        const QString missing = Path(QStringLiteral("Plant1/ParGne.xml"));
        for (QString &arg : args) {
            // The words are compared whole, so options and command names pass through unchanged.
            if (arg == QStringLiteral("@"))
                arg = missing;
            else if (arg == QStringLiteral("out.bin"))
                arg = Path(QStringLiteral("typo.bin"));
            else if (arg == QStringLiteral("."))
                arg = Dir.path();
        }
        QFile::remove(Path(QStringLiteral("typo.bin")));
        // diff needs its second file to exist, so that the missing one is the single fault. Its
        // content is no image, yet the message must still be about the missing file.
        if (args.first() == QStringLiteral("diff"))
            QVERIFY(Write_File(Path(QStringLiteral("typo.bin")), "x"));
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, 2);
        QVERIFY(run.Out.isEmpty());
        // The whole of stderr is compared, which rules out a second line or a different wording in
        // any of the commands.
        QCOMPARE(QString::fromUtf8(run.Err),
                 QStringLiteral("rk40913-tool: ") + missing + QStringLiteral(": no such file\n"));
        // Limited to build, because for diff this test wrote typo.bin itself.
        if (args.first() == QStringLiteral("build"))
            QVERIFY(!QFileInfo::exists(Path(QStringLiteral("typo.bin"))));
    }

    void checkDefaults() {
        const TRun run = Run_Tool(
            {QStringLiteral("check"), QStringLiteral("--defaults"), QStringLiteral("--json")});
        QCOMPARE(run.Exit, 0);
        const QJsonObject json = run.Json();
        QCOMPARE(json[QStringLiteral("result")].toString(), QStringLiteral("OK"));
        // No file was read, so the key is present with null; a missing key would come back as
        // undefined and fail here.
        QVERIFY(json[QStringLiteral("file")].isNull());
        QCOMPARE(json[QStringLiteral("device")].toObject()[QStringLiteral("IP_Address")].toString(),
                 QStringLiteral("192.168.0.10"));
        QCOMPARE(
            json[QStringLiteral("device")].toObject()[QStringLiteral("MSTP_Max_Master")].toInt(),
            1);
        QCOMPARE(Run_Tool({QStringLiteral("check"), QStringLiteral("--defaults")}).Out,
                 QByteArray("OK\n"));
    }

    // ---- build never destroys ---------------------------------------------------

    void buildNeverReplaces_data() {
        // Without --force a target may be absent or an intact device image, and anything else is
        // refused. With --force a text file may go too, but the settings file being built from, a
        // folder and a FIFO stay refused.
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
        const QString folder =
            Path(QStringLiteral("never-") + QString::fromLatin1(QTest::currentDataTag()));
        // The folder A/bin has to exist, or the path A/bin/../ParGen.xml used below would not
        // resolve. Each row works in a folder named after it, so no target is left over from
        // another row.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/A/bin")));
        const QByteArray settings = Settings({{PG_Dev_Instance, QStringLiteral("77")}});
        const QString source = folder + QStringLiteral("/A/ParGen.xml");
        QVERIFY(Write_File(source, settings));
        QString error;
        // Computed before the program runs, because some rows aim the build at the source file
        // itself.
        QByteArray image = Image_From_ParGen(source, &error);
        QString out = folder + QStringLiteral("/target");
        QByteArray before;
        if (target == QStringLiteral("settings")) {
            out = source;
        } else if (target == QStringLiteral("settings-dotdot")) {
            // The same file under a different spelling: a plain comparison of the two path texts
            // would miss it.
            out = folder + QStringLiteral("/A/bin/../ParGen.xml");
        } else if (target == QStringLiteral("settings-link")) {
            QVERIFY(QFile::link(source, out));
        } else if (target == QStringLiteral("text")) {
            before = "notes\n";
        } else if (target == QStringLiteral("other-settings")) {
            before = Settings({{PG_Dev_Instance, QStringLiteral("78")}});
        } else if (target == QStringLiteral("empty")) {
            // Written directly, because an empty before means further down that there is nothing
            // to write.
            QVERIFY(Write_File(out, {}));
        } else if (target == QStringLiteral("short")) {
            before = image.left(2047);
        } else if (target == QStringLiteral("bad-checksum")) {
            // The size is right and the first byte of the stored sum is off by one, so the size
            // alone cannot decide what counts as a device image.
            before = image;
            before[2044] = char(before[2044] + 1);
        } else if (target == QStringLiteral("image")) {
            // none.xml does not exist, so this is the image of the defaults. It differs from the
            // new one with instance 77, which lets the later comparison prove that the target was
            // replaced.
            before = Image_From_ParGen(Path(QStringLiteral("none.xml")), &error);
        } else if (target == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(out));
        } else if (target == QStringLiteral("fifo")) {
            // No reader is started, and an ordinary open of a FIFO for writing would wait for one,
            // so the program has to refuse the target before opening it that way.
            QCOMPARE(mkfifo(QFile::encodeName(out).constData(), 0600), 0);
        }
        if (!before.isEmpty()) QVERIFY(Write_File(out, before));
        const QFileInfo info(out);
        // QFileInfo follows links, so the link row records the size of the settings file. Folders,
        // FIFOs and absent targets get -1, which switches the size check off.
        const qint64 sizeBefore = info.isFile() ? info.size() : -1;

        QStringList args{QStringLiteral("build"), source, out};
        if (force) args << QStringLiteral("--force");
        const TRun run = Run_Tool(args);
        QCOMPARE(run.Exit, exitCode);
        if (exitCode == 0) {
            QVERIFY(run.Err.isEmpty());
            QCOMPARE(Read_File(out), image);
        } else {
            QVERIFY(run.Err.startsWith("rk40913-tool: "));
            // A refusal is a single line, whatever the reason.
            QCOMPARE(run.Err.count('\n'), 1);
            QCOMPARE(Read_File(source), settings); // the settings are never touched
            if (!before.isEmpty()) QCOMPARE(Read_File(out), before);
            // Covers the empty target, which the check above passes over because before is empty:
            // its size must still be 0.
            if (sizeBefore >= 0) QCOMPARE(QFileInfo(out).size(), sizeBefore);
        }
        // No temporary file is left beside the target.
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : left)
            QVERIFY2(name == QStringLiteral("target"), qPrintable(name));
    }

    // ---- Standard input, pipes and FIFOs ----------------------------------------

    void readsPipesAlike_data() {
        QTest::addColumn<QStringList>("args"); // "@" is the input
        QTest::addColumn<QString>("input");    // "settings" or "image"
        QTest::newRow("check") << QStringList{QStringLiteral("check"), QStringLiteral("@"),
                                              QStringLiteral("--json")}
                               << QStringLiteral("settings");
        QTest::newRow("build") << QStringList{QStringLiteral("build"), QStringLiteral("@"),
                                              QStringLiteral("-")}
                               << QStringLiteral("settings");
        QTest::newRow("decode") << QStringList{QStringLiteral("decode"), QStringLiteral("@")}
                                << QStringLiteral("image");
        QTest::newRow("diff") << QStringList{QStringLiteral("diff"), QStringLiteral("@"),
                                             QStringLiteral("#")}
                              << QStringLiteral("image");
    }
    // A file, standard input and a FIFO give the same output.
    void readsPipesAlike() {
        QFETCH(QStringList, args);
        QFETCH(QString, input);
        const QString settings =
            Fixture(QStringLiteral("pipe.xml"), Settings({{PG_IP3, QStringLiteral("7")}}));
        QByteArray bytes = Read_File(settings);
        QString file = settings;
        // decode and diff take an image as input, so the settings are built first and the image
        // stands in for "@". The settings file remains as the other side of diff, under "#".
        if (input == QStringLiteral("image")) {
            bytes = Built(settings, QStringLiteral("pipe.bin"));
            file = Path(QStringLiteral("pipe.bin"));
        }
        // Works on a copy of args, because the same row is filled in three times with different
        // inputs.
        auto with = [&args, this](const QString &in) {
            QStringList list = args;
            list.replaceInStrings(QStringLiteral("@"), in);
            list.replaceInStrings(QStringLiteral("#"), Path(QStringLiteral("pipe.xml")));
            return list;
        };
        const TRun fromFile = Run_Tool(with(file));
        // 0 and 1 are both results, as when a comparison finds differences; 2 would mean that the
        // input could not be read, and the runs below would then agree on a failure.
        QVERIFY2(fromFile.Exit == 0 || fromFile.Exit == 1, fromFile.Err.constData());
        const TRun fromStdin = Run_Tool(with(QStringLiteral("-")), bytes);
        QCOMPARE(fromStdin.Exit, fromFile.Exit);
        // The input's name appears in the output and has to be made equal before comparing. The
        // dash is replaced only with its quotes, since a bare dash may occur in other text.
        // QByteArray(...) makes a copy, as replace changes its object.
        QCOMPARE(QByteArray(fromStdin.Out).replace("\"-\"", "\"@\""),
                 QByteArray(fromFile.Out).replace(file.toUtf8(), "@"));

        const QString fifo = Path(QStringLiteral("pipe.fifo"));
        // mkfifo fails when the path exists, and every row uses the same name.
        QFile::remove(fifo);
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess writer;
        // The words after the script become $0, $1 and $2, so the second sh fills $0, file is read
        // and fifo is written. Passing them as arguments spares quoting the paths inside the
        // script.
        writer.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("cat \"$1\" > \"$2\""),
                      QStringLiteral("sh"), file, fifo});
        // The writer runs beside the program: its open of the FIFO waits for a reader, and the
        // program's open waits for a writer. Run one after the other, the first would not finish.
        QVERIFY(writer.waitForStarted());
        const TRun fromFifo = Run_Tool(with(fifo));
        // The writer ends once its bytes are taken, so this also shows that the program did not
        // leave it hanging.
        QVERIFY(writer.waitForFinished());
        QCOMPARE(fromFifo.Exit, fromFile.Exit);
        QCOMPARE(QByteArray(fromFifo.Out).replace(fifo.toUtf8(), "@"),
                 QByteArray(fromFile.Out).replace(file.toUtf8(), "@"));
    }

    // Standard input beyond the bound is refused like a file beyond it.
    void inputBound() {
        // 16 MiB and one byte, 16777217 blanks, is the smallest input beyond the bound. The
        // message has to name the input as "-".
        const TRun run = Run_Tool({QStringLiteral("check"), QStringLiteral("-")},
                                  QByteArray(16 * 1024 * 1024 + 1, ' '));
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.startsWith("rk40913-tool: -: File too large"), run.Err.constData());
    }

    // A name cannot forge a line of output: control characters are escaped.
    void namesEscaped() {
        const QString projects = Path(QStringLiteral("escape"));
        const QString forged = QStringLiteral("A\n0 configurations, 0 clashes\nB");
        // Port 10000 fails the check, which makes the program print the folder's name at the start
        // of an error line, the place where a forged line would show. No folder is made first, so
        // the write relies on Write_File creating it.
        QVERIFY(Write_File(projects + u'/' + forged + QStringLiteral("/ParGen.xml"),
                           Settings({{PG_Port, QStringLiteral("10000")}})));
        const TRun site = Run_Tool({QStringLiteral("site"), projects});
        QCOMPARE(site.Exit, 1);
        const QList<QByteArray> lines = site.Out.split('\n');
        // In the expected text \\n is a backslash and the letter n. Had the newline been printed
        // as it is, the first line would end after the A.
        QVERIFY2(lines.first().startsWith("A\\n0 configurations, 0 clashes\\nB: Error"),
                 lines.first().constData());
        QCOMPARE(site.Out.count("clashes"), 2); // the forged name's and the real summary line
        // The leading newline ties the match to the start of a line, so text inside the escaped
        // name cannot satisfy it.
        QVERIFY2(site.Out.contains("\nsummary: 1 configurations (0 ok, 1 failing a check); "
                                   "clashes: 0; "),
                 site.Out.constData());

        // The name takes the other way out, through an error message on stderr, and adds a tab to
        // the newline.
        const TRun build =
            Run_Tool({QStringLiteral("build"), Path(QStringLiteral("x\n0 clashes\t.xml")),
                      Path(QStringLiteral("x.bin"))});
        QCOMPARE(build.Exit, 2);
        QCOMPARE(build.Err.count('\n'), 1);
        QVERIFY(build.Err.contains("x\\n0 clashes\\t.xml: no such file"));
    }

    // ---- One JSON style ---------------------------------------------------------

    void jsonStyle_data() {
        QTest::addColumn<QStringList>("args"); // "@S" a settings file, "@I" an image, "@P" a site
        QTest::newRow("check") << QStringList{QStringLiteral("check"), QStringLiteral("@S"),
                                              QStringLiteral("--json")};
        QTest::newRow("check --defaults") << QStringList{
            QStringLiteral("check"), QStringLiteral("--defaults"), QStringLiteral("--json")};
        QTest::newRow("decode") << QStringList{QStringLiteral("decode"), QStringLiteral("@I"),
                                               QStringLiteral("--json")};
        QTest::newRow("diff") << QStringList{QStringLiteral("diff"), QStringLiteral("@S"),
                                             QStringLiteral("@I"), QStringLiteral("--json")};
        QTest::newRow("site") << QStringList{QStringLiteral("site"), QStringLiteral("@P"),
                                             QStringLiteral("--json")};
        QTest::newRow("site --next")
            << QStringList{QStringLiteral("site"), QStringLiteral("@P"), QStringLiteral("--next"),
                           QStringLiteral("instance"), QStringLiteral("--json")};
        // "@L" stands for a language file, which jsonStyle writes itself.
        QTest::newRow("lang") << QStringList{QStringLiteral("lang"), QStringLiteral("@L"),
                                             QStringLiteral("--json")};
    }
    // Every --json output: one object opening with "format": 1, 2-space indent,
    // one field a line, numbers as numbers.
    void jsonStyle() {
        QFETCH(QStringList, args);
        const QString settings = Fixture(QStringLiteral("style.xml"),
                                         Settings({{PG_Dev_Instance, QStringLiteral("9")}}));
        // The image comes from the same settings, so the check, decode and site rows can expect
        // the same instance 9.
        Built(settings, QStringLiteral("style.bin"));
        QVERIFY(Write_File(Path(QStringLiteral("style-site/A/ParGen.xml")), Read_File(settings)));
        QVERIFY(Write_File(Path(QStringLiteral("style.lng")), "STR001=x\r\n"));
        // A row may use several of the marks, as diff does; a mark that is absent changes nothing.
        args.replaceInStrings(QStringLiteral("@S"), settings);
        args.replaceInStrings(QStringLiteral("@I"), Path(QStringLiteral("style.bin")));
        args.replaceInStrings(QStringLiteral("@P"), Path(QStringLiteral("style-site")));
        args.replaceInStrings(QStringLiteral("@L"), Path(QStringLiteral("style.lng")));
        const TRun run = Run_Tool(args);
        // Differences or a failed check still produce a report, so 1 is accepted here and just a
        // failure to run is not.
        QVERIFY2(run.Exit == 0 || run.Exit == 1, run.Err.constData());
        // QJsonDocument::toJson indents by 4 and sorts its keys, so its output would not pass: the
        // order and the 2-space indent have to come from the program's own writer.
        QVERIFY2(run.Out.startsWith("{\n  \"format\": 1,\n"), run.Out.left(40).constData());
        QVERIFY(run.Out.endsWith("}\n"));
        QVERIFY(!run.Out.contains('\t'));
        for (const QByteArray &line : run.Out.split('\n')) {
            qsizetype blanks = 0;
            while (blanks < line.size() && line[blanks] == ' ')
                ++blanks;
            // Two blanks a level give 0, 2, 4 and so on, so an odd count shows a line outside the
            // style. The empty piece after the last newline counts 0.
            QVERIFY2(blanks % 2 == 0, line.constData());
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(run.Out, &error);
        QVERIFY2(doc.isObject(), qPrintable(error.errorString()));
        QCOMPARE(doc.object()[QStringLiteral("format")], QJsonValue(1));
        // The device's settings carry the image's field names, numbers as numbers.
        QJsonValue instance(QJsonValue::Undefined);
        if (args.first() == QStringLiteral("check"))
            instance = doc.object()[QStringLiteral("device")]
                           .toObject()[QStringLiteral("Device_Instance")];
        if (args.first() == QStringLiteral("decode"))
            instance = doc.object()[QStringLiteral("Device_Instance")];
        // Three words are site, the folder and --json; the --next row has five and gives a
        // different report.
        if (args.first() == QStringLiteral("site") && args.size() == 3)
            instance = doc.object()[QStringLiteral("configurations")]
                           .toArray()[0]
                           .toObject()[QStringLiteral("device")]
                           .toObject()[QStringLiteral("Device_Instance")];
        if (!instance.isUndefined())
            QCOMPARE(instance, QJsonValue(args.contains(QStringLiteral("--defaults")) ? 0 : 9));
    }

    // Any byte of the reserved block that is not 0 is listed.
    void decodeReserved() {
        QByteArray image =
            Built(Fixture(QStringLiteral("res.xml"), Settings()), QStringLiteral("res.bin"));
        // Offset 400 lies inside the block and 1911 is its last byte, right before Fixed_1912.
        image[400] = char(7);
        image[1911] = char(1);
        // The checksum adds up the bytes, and both were 0 before, so 7 and 1 raise it by 8.
        // Without this correction decode would end with 1, as in decodeDamaged.
        const quint32 sum = Le32(image, 2044) + 8;
        for (int i = 0; i < 4; ++i)
            image[2044 + i] = char((sum >> (8 * i)) & 0xFF);
        QVERIFY(Write_File(Path(QStringLiteral("res.bin")), image));
        const TRun json = Run_Tool(
            {QStringLiteral("decode"), Path(QStringLiteral("res.bin")), QStringLiteral("--json")});
        QCOMPARE(json.Exit, 0);
        // The entries are expected in order of offset, and the comparison of whole arrays allows
        // no others.
        QCOMPARE(json.Json()[QStringLiteral("reserved_nonzero")].toArray(),
                 (QJsonArray{
                     QJsonObject{{QStringLiteral("offset"), 400}, {QStringLiteral("value"), 7}},
                     QJsonObject{{QStringLiteral("offset"), 1911}, {QStringLiteral("value"), 1}}}));
        const TRun text = Run_Tool({QStringLiteral("decode"), Path(QStringLiteral("res.bin"))});
        QVERIFY(text.Out.contains("\nReserved_356 offset 400: 7\nReserved_356 offset 1911: 1\n"));
        // A sound image has none.
        Built(Fixture(QStringLiteral("res2.xml"), Settings()), QStringLiteral("res2.bin"));
        // The key must be present with an empty array; a missing key would be undefined and not
        // equal to it.
        QCOMPARE(Run_Tool({QStringLiteral("decode"), Path(QStringLiteral("res2.bin")),
                           QStringLiteral("--json")})
                     .Json()[QStringLiteral("reserved_nonzero")],
                 QJsonValue(QJsonArray()));
    }

    // lang: the catalogue a language file makes, and every entry line that sets
    // nothing on stderr with the file and line named.
    void lang() {
        // Three lines, one of each kind: a comment, a usable entry and an entry line whose number
        // is no number.
        QVERIFY(Write_File(Path(QStringLiteral("t.lng")),
                           "; comment\r\nSTR 1 = Passo 1\r\nSTR x = y\r\n"));
        const TRun run = Run_Tool({QStringLiteral("lang"), Path(QStringLiteral("t.lng"))});
        // A line that sets nothing is reported but does not make the command fail.
        QCOMPARE(run.Exit, 0);
        const QList<QByteArray> lines = run.Out.split('\n');
        // Each entry takes one line, and the split adds an empty piece after the final newline.
        // Entries the file does not set are listed too, so the count follows English_Texts and not
        // the file.
        QCOMPARE(lines.size(), qsizetype(English_Texts().size()) + 1); // the entries and the end
        QCOMPARE(lines.at(1), QByteArray("1\t\"Passo 1\""));
        QVERIFY2(run.Err.startsWith(QByteArray(
                     "rk40913-tool: " + Path(QStringLiteral("t.lng")).toUtf8() + ":3: ")),
                 run.Err.constData());
        const TRun json =
            Run_Tool({QStringLiteral("lang"), QStringLiteral("-"), QStringLiteral("--json")},
                     Read_File(Path(QStringLiteral("t.lng"))));
        QCOMPARE(json.Json()[QStringLiteral("entries")].toArray().size(),
                 qsizetype(English_Texts().size()));
        // The comment line is not counted as skipped, just the entry line that sets nothing.
        QCOMPARE(json.Json()[QStringLiteral("skipped")].toArray().size(), 1);
        QCOMPARE(json.Json()[QStringLiteral("file")].toString(), QStringLiteral("-"));
    }
};

QTEST_GUILESS_MAIN(TestTool)
#include "test_tool.moc"

// ParGen.xml: the number rule, the reading rules, the written bytes and the
// behaviour of a write that fails.
#include "Test_Files.h"
#include "comm/ParGenFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// The values read from `bytes` as key -> text for every present value.
QVariantMap Present_Values(const ParGen_Values &values) {
    // An absent value gets no entry, while a value that is present but empty gets an entry with
    // empty text, so comparing maps tells the two cases apart. The map is keyed by the element
    // names in ParGen_Keys, which lets test rows name keys as they stand in the XML.
    QVariantMap map;
    for (int i = 0; i < ParGen_Count; ++i)
        if (values[i]) map.insert(QString::fromLatin1(ParGen_Keys[i].Key), *values[i]);
    return map;
}

// The exact bytes expected when the defaults are written: the root and its elements on one line,
// then the comment on a second line, each line ended by a newline. Changing a default, a key name
// or the writing order means changing this text too, and the replacements in writtenBytes search
// for two of its elements literally.
const QByteArray Default_File =
    "<Par_Gen><BACnet_IP_IP1>192</BACnet_IP_IP1><BACnet_IP_IP2>168</BACnet_IP_IP2>"
    "<BACnet_IP_IP3>0</BACnet_IP_IP3><BACnet_IP_IP4>10</BACnet_IP_IP4>"
    "<BACnet_IP_SM1>255</BACnet_IP_SM1><BACnet_IP_SM2>255</BACnet_IP_SM2>"
    "<BACnet_IP_SM3>255</BACnet_IP_SM3><BACnet_IP_SM4>0</BACnet_IP_SM4>"
    "<BACnet_IP_EN_GAT>0</BACnet_IP_EN_GAT><BACnet_IP_GAT1>192</BACnet_IP_GAT1>"
    "<BACnet_IP_GAT2>168</BACnet_IP_GAT2><BACnet_IP_GAT3>0</BACnet_IP_GAT3>"
    "<BACnet_IP_GAT4>1</BACnet_IP_GAT4><BACnet_IP_Port>47808</BACnet_IP_Port>"
    "<BACnet_IP_Device_Name>devicename1</BACnet_IP_Device_Name>"
    "<BACnet_IP_Dev_Instance>0</BACnet_IP_Dev_Instance><BACnet_IP_Network>1</BACnet_IP_Network>"
    "<BACnet_MSTP_Baud>0</BACnet_MSTP_Baud><BACnet_MSTP_Par>0</BACnet_MSTP_Par>"
    "<BACnet_MSTP_MAC_Address>0</BACnet_MSTP_MAC_Address>"
    "<BACnet_MSTP_Max_Master>1</BACnet_MSTP_Max_Master>"
    "<BACnet_MSTP_Max_Info_Frames>1</BACnet_MSTP_Max_Info_Frames>"
    "<BACnet_MSTP_Network>1</BACnet_MSTP_Network></Par_Gen>\n"
    "<!--SW_VERSION = 1.005-->\n";

} // namespace

// Each private slot is a test that Qt Test calls by itself. Where a slot has a partner ending in
// _data, the partner runs first to fill a table, and the slot then runs once per row, fetching the
// columns by name. Tests that touch the disk make their own temporary folder, so no file is
// carried from one row to the next.
class TestParGenFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textToInt_data() {
        QTest::addColumn<QString>("text");
        // No row holds a text that means -77, so getting -77 back shows that the text was refused
        // and not converted.
        QTest::addColumn<int>("expected"); // with fallback -77
        QTest::newRow("plain") << "12" << 12;
        // Spaces are skipped only in front of the number. A trailing space, a space after the sign
        // or a leading tab makes the whole text invalid, as rows further down show.
        QTest::newRow("leading blank") << " 7" << 7;
        QTest::newRow("several leading blanks") << "   12" << 12;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("plus") << "+5" << 5;
        QTest::newRow("minus") << "-5" << -5;
        QTest::newRow("blank then sign") << " -5" << -5;
        QTest::newRow("minus zero") << "-0" << 0;
        QTest::newRow("empty") << "" << -77;
        QTest::newRow("blanks only") << "   " << -77;
        QTest::newRow("lone minus") << "-" << -77;
        QTest::newRow("lone plus") << "+" << -77;
        QTest::newRow("two signs") << "+-5" << -77;
        QTest::newRow("sign then blank") << "- 5" << -77;
        QTest::newRow("trailing blank") << "7 " << -77;
        QTest::newRow("decimal point") << "1.5" << -77;
        QTest::newRow("letters") << "abc" << -77;
        QTest::newRow("digits then letter") << "12a" << -77;
        QTest::newRow("leading tab") << "\t7" << -77;
        // These are the Arabic-Indic digits one and two. Unicode classes them as digits, so a
        // check such as QChar::isDigit would let them through; the rule takes only the ASCII
        // digits.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662") << -77;
        QTest::newRow("full-width digits") << QString::fromUtf8("\uFF11\uFF12") << -77;
        QTest::newRow("int max") << "2147483647" << 2147483647;
        // A decimal number outside the int range gives the fallback; it is neither clamped to the
        // limit nor wrapped round.
        QTest::newRow("int max + 1") << "2147483648" << -77;
        QTest::newRow("int min") << "-2147483648" << int(-2147483647 - 1);
        QTest::newRow("int min - 1") << "-2147483649" << -77;
        QTest::newRow("far too long") << "99999999999999999999999" << -77;
        // The value decides, not the length of the text: leading zeros must not count towards
        // overflow, so this gives 42 while the long row of nines is refused.
        QTest::newRow("long run of zeros") << "000000000000000000000042" << 42;
        // Hexadecimal needs a prefix: $, x, X, 0x or 0X. A sign may stand before the prefix but
        // not after it, so -$10 is -16 and $-1 is refused.
        QTest::newRow("$10") << "$10" << 16;
        QTest::newRow("x10") << "x10" << 16;
        QTest::newRow("X10") << "X10" << 16;
        QTest::newRow("0x10") << "0x10" << 16;
        QTest::newRow("0X10") << "0X10" << 16;
        QTest::newRow("$FF") << "$FF" << 255;
        QTest::newRow("0xff") << "0xff" << 255;
        QTest::newRow("mixed case hex") << "$aBc" << 0xABC;
        QTest::newRow("hex with plus") << "+$10" << 16;
        QTest::newRow("hex with minus") << "-$10" << -16;
        QTest::newRow("hex after blank") << " 0x1F" << 31;
        QTest::newRow("hex 7FFFFFFF") << "$7FFFFFFF" << 2147483647;
        // Hexadecimal digits fill a 32-bit pattern that is then read as a signed int. $80000000
        // therefore gives the smallest int and $FFFFFFFF gives -1, although the same amounts
        // written in decimal would be out of range.
        QTest::newRow("hex 80000000 is a pattern") << "$80000000" << int(-2147483647 - 1);
        QTest::newRow("hex FFFFFFFF is -1") << "$FFFFFFFF" << -1;
        QTest::newRow("hex leading zeros") << "$000000000010" << 16;
        // This needs 33 bits, so it no longer fits the pattern and gives the fallback.
        QTest::newRow("hex past 32 bits") << "$100000000" << -77;
        QTest::newRow("prefix without digits $") << "$" << -77;
        QTest::newRow("prefix without digits 0x") << "0x" << -77;
        QTest::newRow("sign and prefix only") << "-$" << -77;
        QTest::newRow("bad hex digit") << "$1G" << -77;
        QTest::newRow("two prefixes") << "0x$1" << -77;
        QTest::newRow("sign after prefix") << "$-1" << -77;
        QTest::newRow("hex trailing blank") << "$10 " << -77;
        // Just one zero may stand before the x, so a second one spoils the prefix.
        QTest::newRow("zero before x prefix") << "00x10" << -77;
        QTest::newRow("hex letters without prefix") << "FF" << -77;
    }
    void textToInt() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(Text_To_Int(text, -77), expected);
    }

    void constants() {
        // The comparison covers order as well as content, so moving an entry within either list
        // fails here.
        QCOMPARE(Baud_List, QStringList({QStringLiteral("9600"), QStringLiteral("19200"),
                                         QStringLiteral("38400"), QStringLiteral("57600"),
                                         QStringLiteral("76800"), QStringLiteral("115200")}));
        QCOMPARE(Parity_List, QStringList({QStringLiteral("NONE"), QStringLiteral("ODD"),
                                           QStringLiteral("EVEN")}));
        // Writing order, key names and default texts are all visible in the
        // written defaults, so the exact file pins them down.
        QCOMPARE(ParGen_Bytes(ParGen_Defaults()), Default_File);
        // Only the port is set, and the other values stay absent. ParGen_With_Defaults must keep
        // the port at 1 instead of 47808 and fill the gaps, for example with devicename1.
        ParGen_Values some;
        some[PG_Port] = QStringLiteral("1");
        const ParGen_Values filled = ParGen_With_Defaults(some);
        QCOMPARE(*filled[PG_Port], QStringLiteral("1"));
        QCOMPARE(*filled[PG_Device_Name], QStringLiteral("devicename1"));
        QCOMPARE(*filled[PG_GAT4], QStringLiteral("1"));
    }

    void readRules_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QVariantMap>("expected"); // key -> text; other keys absent
        const QVariantMap none;
        const QVariantMap ip1_5{{QStringLiteral("BACnet_IP_IP1"), QStringLiteral("5")}};
        // The text 007 comes back unchanged: reading does not convert or tidy numbers.
        QTest::newRow("compact, as written")
            << QByteArray("<Par_Gen><BACnet_IP_IP1>007</BACnet_IP_IP1>"
                          "<BACnet_IP_Port>47808</BACnet_IP_Port></Par_Gen>")
            << QVariantMap{{QStringLiteral("BACnet_IP_IP1"), QStringLiteral("007")},
                           {QStringLiteral("BACnet_IP_Port"), QStringLiteral("47808")}};
        QTest::newRow("comment after root")
            << QByteArray("<Par_Gen><BACnet_IP_IP1>5</BACnet_IP_IP1></Par_Gen>\n<!--SW_VERSION = "
                          "1.005-->\n")
            << ip1_5;
        // With a declaration, comment, processing instruction or document type in front of the
        // root, the read still succeeds but yields no values. The same comment placed after the
        // root does no harm, as the row above shows.
        QTest::newRow("declaration first")
            << QByteArray(
                   "<?xml version=\"1.0\" "
                   "encoding=\"UTF-8\"?>\n<Par_Gen><BACnet_IP_IP1>5</BACnet_IP_IP1></Par_Gen>")
            << none;
        QTest::newRow("comment first")
            << QByteArray(
                   "<!--SW_VERSION = 1.005--><Par_Gen><BACnet_IP_IP1>5</BACnet_IP_IP1></Par_Gen>")
            << none;
        QTest::newRow("processing instruction first")
            << QByteArray("<?style x?><Par_Gen><BACnet_IP_IP1>5</BACnet_IP_IP1></Par_Gen>") << none;
        QTest::newRow("document type first")
            << QByteArray("<!DOCTYPE Par_Gen><Par_Gen><BACnet_IP_IP1>5</BACnet_IP_IP1></Par_Gen>")
            << none;
        // A UTF-8 byte-order mark and line breaks are not nodes, so the root still counts as the
        // first thing in the file.
        QTest::newRow("byte-order mark and blank lines before root")
            << QByteArray("\xEF\xBB\xBF\n\n<Par_Gen><BACnet_IP_IP1>5</BACnet_IP_IP1></Par_Gen>")
            << ip1_5;
        // The name of the root is not checked, whereas key names must match exactly, including
        // case.
        QTest::newRow("other root name")
            << QByteArray("<Other><BACnet_IP_IP1>5</BACnet_IP_IP1></Other>") << ip1_5;
        QTest::newRow("lower-case key")
            << QByteArray("<Par_Gen><bacnet_ip_ip1>5</bacnet_ip_ip1></Par_Gen>") << none;
        QTest::newRow("duplicate key: first counts")
            << QByteArray("<Par_Gen><BACnet_IP_IP1>5</BACnet_IP_IP1><BACnet_IP_IP1>6</"
                          "BACnet_IP_IP1></Par_Gen>")
            << ip1_5;
        // The first element with a key settles that key even when its content cannot be used. The
        // later 6 is not taken as a substitute, and the value stays absent.
        QTest::newRow("duplicate key, first unreadable")
            << QByteArray("<Par_Gen><BACnet_IP_IP1><a/></BACnet_IP_IP1><BACnet_IP_IP1>6</"
                          "BACnet_IP_IP1></Par_Gen>")
            << none;
        // A value has to be a single piece of text. Any further node inside the element makes the
        // value absent as a whole, so the 5 in front of the child is not kept.
        QTest::newRow("child element")
            << QByteArray("<Par_Gen><BACnet_IP_IP1>5<b>6</b></BACnet_IP_IP1></Par_Gen>") << none;
        QTest::newRow("comment in value")
            << QByteArray("<Par_Gen><BACnet_IP_IP1>5<!--c--></BACnet_IP_IP1></Par_Gen>") << none;
        // A CDATA section next to plain text counts as a second node, so the result is absent and
        // not 56. A CDATA section on its own is accepted, as a later row shows.
        QTest::newRow("text and character data: two nodes")
            << QByteArray("<Par_Gen><BACnet_IP_IP1>5<![CDATA[6]]></BACnet_IP_IP1></Par_Gen>")
            << none;
        // Keys are looked for only among the direct children of the root.
        QTest::newRow("key one level too deep")
            << QByteArray("<Par_Gen><G><BACnet_IP_IP1>5</BACnet_IP_IP1></G></Par_Gen>") << none;
        // Both spellings of an empty element give a present value with empty text, which differs
        // from a key that does not occur at all.
        QTest::newRow("empty element")
            << QByteArray("<Par_Gen><BACnet_IP_IP1></BACnet_IP_IP1><BACnet_IP_IP2/></Par_Gen>")
            << QVariantMap{{QStringLiteral("BACnet_IP_IP1"), QStringLiteral("")},
                           {QStringLiteral("BACnet_IP_IP2"), QStringLiteral("")}};
        QTest::newRow("character data")
            << QByteArray("<Par_Gen><BACnet_IP_Device_Name><![CDATA[<a&"
                          "b>]]></BACnet_IP_Device_Name></Par_Gen>")
            << QVariantMap{{QStringLiteral("BACnet_IP_Device_Name"), QStringLiteral("<a&b>")}};
        QTest::newRow("whitespace-only value")
            << QByteArray("<Par_Gen><BACnet_IP_Device_Name> \t </BACnet_IP_Device_Name></Par_Gen>")
            << QVariantMap{{QStringLiteral("BACnet_IP_Device_Name"), QStringLiteral(" \t ")}};
        // The blanks survive reading, and Text_To_Int would then refuse this text because of the
        // trailing one.
        QTest::newRow("blanks around value kept")
            << QByteArray("<Par_Gen><BACnet_IP_IP1> 5 </BACnet_IP_IP1></Par_Gen>")
            << QVariantMap{{QStringLiteral("BACnet_IP_IP1"), QStringLiteral(" 5 ")}};
        // Unlike CDATA, entity and character references merge with the text around them, so the
        // value remains one node and is accepted.
        QTest::newRow("references resolved into one text")
            << QByteArray("<Par_Gen><BACnet_IP_Device_Name>a&amp;b&#233;&lt;</"
                          "BACnet_IP_Device_Name></Par_Gen>")
            << QVariantMap{
                   {QStringLiteral("BACnet_IP_Device_Name"), QString::fromUtf8("a&b\u00e9<")}};
        QTest::newRow("non-ASCII") << QByteArray("<Par_Gen><BACnet_IP_Device_Name>Ger\xC3\xA4t "
                                                 "\xE6\x97\xA5</BACnet_IP_Device_Name></Par_Gen>")
                                   << QVariantMap{{QStringLiteral("BACnet_IP_Device_Name"),
                                                   QString::fromUtf8("Ger\u00e4t \u65e5")}};
        QTest::newRow("attribute ignored")
            << QByteArray("<Par_Gen><BACnet_IP_IP1 a=\"1\">5</BACnet_IP_IP1></Par_Gen>") << ip1_5;
        // Indentation, Windows line ends, comments and unknown elements between the keys are
        // skipped without affecting the values found.
        QTest::newRow("pretty-printed, other elements and comments between")
            << QByteArray("<Par_Gen>\r\n  <!-- note -->\r\n  <Extra>9</Extra>\r\n"
                          "  "
                          "<BACnet_IP_IP1>5</BACnet_IP_IP1>\r\n\t<BACnet_IP_Port>47808</"
                          "BACnet_IP_Port>\r\n"
                          "</Par_Gen>\r\n<!--SW_VERSION = 1.005-->\r\n")
            << QVariantMap{{QStringLiteral("BACnet_IP_IP1"), QStringLiteral("5")},
                           {QStringLiteral("BACnet_IP_Port"), QStringLiteral("47808")}};
        QTest::newRow("root without children") << QByteArray("<Par_Gen/>") << none;
        QTest::newRow("root holding only text") << QByteArray("<Par_Gen> 5 </Par_Gen>") << none;
    }
    void readRules() {
        QFETCH(QByteArray, xml);
        QFETCH(QVariantMap, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ParGen.xml"));
        QVERIFY(Write_File(path, xml));
        ParGen_Values values;
        // Rows that expect no value for this key would show the old text if the read only filled
        // in what it found.
        values[PG_IP1] = QStringLiteral("left over"); // must be replaced by the read
        QString error;
        // The status must be Read for every row, including those that expect no values: a
        // well-formed file without usable keys is not an error.
        QCOMPARE(Read_ParGen(path, &values, &error), ParGen_Read_Status::Read);
        QCOMPARE(Present_Values(values), expected);
    }

    void noFile() {
        QTemporaryDir dir;
        // Starting from a full set makes the final check meaningful: the values must have been
        // cleared, not merely left empty.
        ParGen_Values values = ParGen_Defaults();
        QString error;
        QCOMPARE(Read_ParGen(dir.filePath(QStringLiteral("ParGen.xml")), &values, &error),
                 ParGen_Read_Status::No_File);
        QVERIFY(Present_Values(values).isEmpty());
    }

    void readErrors_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("error"); // exact, or the "(line N)" ending
        // The mismatched end tag stands on the third line, after the root's line and the first
        // element's line.
        QTest::newRow("tag mismatch")
            << QByteArray("<Par_Gen>\n<BACnet_IP_IP1>1</BACnet_IP_IP1>\n<BACnet_IP_IP2>2</"
                          "BACnet_IP_IP1>\n</Par_Gen>")
            << "Opening and ending tag mismatch. (line 3)";
        QTest::newRow("unclosed root")
            << QByteArray("<Par_Gen>\n<BACnet_IP_IP1>1</BACnet_IP_IP1>\n") << "(line 3)";
        QTest::newRow("empty file") << QByteArray() << "(line 1)";
        QTest::newRow("comment only") << QByteArray("<!--SW_VERSION = 1.005-->\n") << "(line 2)";
        QTest::newRow("two roots") << QByteArray("<a/>\n<b/>") << "(line 2)";
        QTest::newRow("undefined entity")
            << QByteArray("<Par_Gen><BACnet_IP_IP1>&nope;</BACnet_IP_IP1></Par_Gen>") << "(line 1)";
        QTest::newRow("entity declarations refused")
            << QByteArray("<!DOCTYPE r [\n<!ENTITY a \"aaaaaaaaaa\">\n<!ENTITY b "
                          "\"&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n"
                          "<r><BACnet_IP_IP1>&b;&b;&b;&b;&b;&b;&b;&b;</BACnet_IP_IP1></r>")
            << "Entity declarations are not accepted. (line 4)";
        QTest::newRow("external entity refused")
            << QByteArray("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                          "<r><BACnet_IP_IP1>&x;</BACnet_IP_IP1></r>")
            << "Entity declarations are not accepted. (line 1)";
        // None of these elements is closed, so the expected message also shows that the depth
        // limit takes effect before the parser reaches the premature end.
        QTest::newRow("nesting too deep")
            << QByteArray("<a>").repeated(1000) << "Elements nested too deeply. (line 1)";
        // The two tags take 9 and 10 bytes around 65536 spaces, which gives 65555. The XML is well
        // formed, so size alone is the reason for refusal.
        QTest::newRow("file too large")
            << QByteArray("<Par_Gen>") + QByteArray(64 * 1024, ' ') + QByteArray("</Par_Gen>")
            << "File too large to read: 65555 bytes (limit 65536 bytes)";
    }
    void readErrors() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ParGen.xml"));
        QVERIFY(Write_File(path, xml));
        ParGen_Values values = ParGen_Defaults();
        QString message;
        QCOMPARE(Read_ParGen(path, &values, &message), ParGen_Read_Status::Error);
        if (error.startsWith(u'('))
            QVERIFY2(message.endsWith(u' ' + error) && message.size() > error.size() + 1,
                     qPrintable(message));
        else
            QCOMPARE(message, error);
        QVERIFY(Present_Values(values).isEmpty()); // no value is taken
    }

    void folderInPlaceOfFileIsAnError() {
        QTemporaryDir dir;
        // Something does exist at the path, so the result must be Error and not No_File.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ParGen.xml")));
        ParGen_Values values;
        QString message;
        QCOMPARE(Read_ParGen(dir.filePath(QStringLiteral("ParGen.xml")), &values, &message),
                 ParGen_Read_Status::Error);
        QVERIFY(!message.isEmpty());
    }

    void writtenBytes() {
        ParGen_Values values = ParGen_Defaults();
        // Covers each escaping case in one text. The angle brackets and the ampersand are escaped,
        // quotes stay as they are, and é is written as its two UTF-8 bytes. The carriage return
        // becomes a character reference because XML parsers turn a literal one into a line feed,
        // while the line feed is written directly.
        values[PG_Device_Name] = QString::fromUtf8("a<b>&c \"q\" '\u00e9'\r\n");
        // A null QString still counts as a present value here and is written as an opening and a
        // closing tag, not left out or shortened to a single empty tag.
        values[PG_IP1] = QString();
        QByteArray expected = Default_File;
        expected.replace("<BACnet_IP_IP1>192</BACnet_IP_IP1>", "<BACnet_IP_IP1></BACnet_IP_IP1>");
        expected.replace("<BACnet_IP_Device_Name>devicename1</BACnet_IP_Device_Name>",
                         "<BACnet_IP_Device_Name>a&lt;b&gt;&amp;c \"q\" '\xC3\xA9'&#13;\n"
                         "</BACnet_IP_Device_Name>");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ParGen.xml"));
        QString error;
        QVERIFY2(Write_ParGen(path, values, &error), qPrintable(error));
        QCOMPARE(Read_All(path), expected);
        // Hidden entries are included so that a leftover temporary file would show up whatever its
        // name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("ParGen.xml")});
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("leading zeros") << "007";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks around") << "  5  ";
        QTest::newRow("whitespace only") << " \t ";
        QTest::newRow("markup") << "<a href=\"x\">&amp;</a>";
        // XML does not allow this sequence literally in element text, so the writer has to escape
        // at least its closing bracket.
        QTest::newRow("end of character data") << "]]>";
        // Without the reference for carriage returns, this text would come back with line feeds
        // only.
        QTest::newRow("line ends") << "a\r\nb\rc\n";
        // The last character lies outside the 16-bit range, so QString holds it as a surrogate
        // pair that must become a single UTF-8 sequence and turn back into the same pair.
        QTest::newRow("non-ASCII")
            << QString::fromUtf8("Ger\u00e4t-\u03a9-\u65e5\u672c-\U0001F600");
        QTest::newRow("looks like a comment") << "<!--x-->";
    }
    void roundTrip() {
        QFETCH(QString, text);
        ParGen_Values values;
        // Every key gets the same text, including those that normally hold numbers, so neither
        // writing nor reading may reject a value for not being a number.
        for (auto &v : values)
            v = text;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ParGen.xml"));
        QString error;
        QVERIFY2(Write_ParGen(path, values, &error), qPrintable(error));
        ParGen_Values back;
        QCOMPARE(Read_ParGen(path, &back, &error), ParGen_Read_Status::Read);
        QCOMPARE(back, values);
    }

    void writeReplacesWholeFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ParGen.xml"));
        // The old file has a declaration, a comment, another root name and an unknown element.
        // None of it may survive, and the 9 must give way to the default 192: writing does not
        // merge with what is there.
        QVERIFY(Write_File(path,
                           "<?xml version=\"1.0\"?>\n<!--hand made-->\n<Root>\n  <Extra>1</Extra>\n"
                           "  <BACnet_IP_IP1>9</BACnet_IP_IP1>\n</Root>\n"));
        QString error;
        QVERIFY2(Write_ParGen(path, ParGen_Defaults(), &error), qPrintable(error));
        QCOMPARE(Read_All(path), Default_File);
    }

    // Every failing write reports a description and leaves what stood there.
    void writeFailures_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("file where the parent folder should be") << "file-as-parent";
        QTest::newRow("folder where the file should be") << "folder-as-file";
        QTest::newRow("file size limit reached while writing") << "size-limit";
        QTest::newRow("value XML cannot carry") << "control-char";
    }
    void writeFailures() {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("ParGen.xml"));
        ParGen_Values values = ParGen_Defaults();
        const QByteArray previous = "<Par_Gen><BACnet_IP_IP1>1</BACnet_IP_IP1></Par_Gen>";
        QString error;
        // Starting with true means that a branch which forgets to store the result fails at the
        // check below.
        bool written = true;
        if (how == QStringLiteral("file-as-parent")) {
            // Plant1 is an ordinary file, so no file can be created beneath it. Its content is
            // compared afterwards to show that it was not replaced by a folder.
            QVERIFY(Write_File(dir.filePath(QStringLiteral("Plant1")), previous));
            path = dir.filePath(QStringLiteral("Plant1/ParGen.xml"));
            written = Write_ParGen(path, values, &error);
            QCOMPARE(Read_All(dir.filePath(QStringLiteral("Plant1"))), previous);
        } else if (how == QStringLiteral("folder-as-file")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ParGen.xml")));
            // The file inside shows that the folder's contents survive as well as the folder
            // itself.
            QVERIFY(Write_File(dir.filePath(QStringLiteral("ParGen.xml/inside")), previous));
            written = Write_ParGen(path, values, &error);
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(Read_All(dir.filePath(QStringLiteral("ParGen.xml/inside"))), previous);
        } else if (how == QStringLiteral("size-limit")) {
            QVERIFY(Write_File(path, previous));
            // A file-size limit below the new file's size makes the write fail
            // even for root; the signal it raises is ignored so write() reports it.
            rlimit old{};
            QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
            rlimit small = old;
            // Only the soft limit is lowered. The hard limit stays as it was, so the process may
            // raise the soft one again without special rights.
            small.rlim_cur = 200;
            // This has to come before the limit is set, because the default action of SIGXFSZ ends
            // the process.
            auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
            written = Write_ParGen(path, values, &error);
            // The limit applies to the whole process, so it is lifted before any comparison: a
            // failing QCOMPARE returns from the function at once and would leave the limit in
            // force for the tests that follow.
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
            // The reason is built from EFBIG instead of being spelled out, so it matches the
            // system's own wording.
            QCOMPARE(error, QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                                QString::fromLocal8Bit(std::strerror(EFBIG)));
            QCOMPARE(Read_All(path), previous);
        } else {
            QVERIFY(Write_File(path, previous));
            // XML 1.0 has no way to carry U+0001, not even as a character reference, so escaping
            // cannot help and the write must be refused. The message names the key so that the
            // offending value can be found.
            values[PG_Device_Name] = QString::fromUtf8("name\x01");
            written = Write_ParGen(path, values, &error);
            QCOMPARE(error, QStringLiteral("The value of BACnet_IP_Device_Name holds a "
                                           "character that cannot be saved."));
            QCOMPARE(Read_All(path), previous);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        // No temporary file is left behind beside the target.
        const QStringList left =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Each branch leaves exactly one entry in the top folder: Plant1 in the first, ParGen.xml
        // as a folder in the second and as a file in the others. The listing is not recursive, so
        // the file inside the folder does not count.
        QVERIFY2(left.size() == 1, qPrintable(left.join(QStringLiteral(", "))));
    }
};

// Supplies a main function with a QCoreApplication, so the tests run without a display. The moc
// output is included after it because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestParGenFile)
#include "test_pargen_file.moc"

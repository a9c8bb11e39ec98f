// The device record, the image bank.bin and its file.
#include "Test_Files.h"
#include "comm/ParGenFile.h"
#include "image/USaveBincc.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using TElements = QList<QPair<QString, QString>>;

// A settings file as the dialog writes it: the root, the elements without
// whitespace between them, then the version comment.
QByteArray ParGen_Doc(const TElements &elements, const QString &root = QStringLiteral("Par_Gen")) {
    // The pieces are joined as raw text with no escaping, so a caller can pass markup as a value,
    // such as <on>1</on> or a&amp;b, and a plain & or < has to arrive already written as an
    // entity.
    QString text = QLatin1Char('<') + root + QLatin1Char('>');
    for (const auto &[key, value] : elements)
        text += QStringLiteral("<%1>%2</%1>").arg(key, value);
    // The root name fills both the end tag here and the start tag above, so a test that changes
    // the root still gets a well-formed document.
    text += QStringLiteral("</%1>\n<!--SW_VERSION = 1.005-->\n").arg(root);
    return text.toUtf8();
}

// The 23 values the settings dialog saves when the user changes nothing.
const TElements Dialog_Defaults = {
    {QStringLiteral("BACnet_IP_IP1"), QStringLiteral("192")},
    {QStringLiteral("BACnet_IP_IP2"), QStringLiteral("168")},
    {QStringLiteral("BACnet_IP_IP3"), QStringLiteral("0")},
    {QStringLiteral("BACnet_IP_IP4"), QStringLiteral("10")},
    {QStringLiteral("BACnet_IP_SM1"), QStringLiteral("255")},
    {QStringLiteral("BACnet_IP_SM2"), QStringLiteral("255")},
    {QStringLiteral("BACnet_IP_SM3"), QStringLiteral("255")},
    {QStringLiteral("BACnet_IP_SM4"), QStringLiteral("0")},
    {QStringLiteral("BACnet_IP_EN_GAT"), QStringLiteral("0")},
    {QStringLiteral("BACnet_IP_GAT1"), QStringLiteral("192")},
    {QStringLiteral("BACnet_IP_GAT2"), QStringLiteral("168")},
    {QStringLiteral("BACnet_IP_GAT3"), QStringLiteral("0")},
    {QStringLiteral("BACnet_IP_GAT4"), QStringLiteral("1")},
    {QStringLiteral("BACnet_IP_Port"), QStringLiteral("47808")},
    {QStringLiteral("BACnet_IP_Device_Name"), QStringLiteral("devicename1")},
    {QStringLiteral("BACnet_IP_Dev_Instance"), QStringLiteral("0")},
    {QStringLiteral("BACnet_IP_Network"), QStringLiteral("1")},
    {QStringLiteral("BACnet_MSTP_Baud"), QStringLiteral("0")},
    {QStringLiteral("BACnet_MSTP_Par"), QStringLiteral("0")},
    {QStringLiteral("BACnet_MSTP_MAC_Address"), QStringLiteral("0")},
    {QStringLiteral("BACnet_MSTP_Max_Master"), QStringLiteral("1")},
    {QStringLiteral("BACnet_MSTP_Max_Info_Frames"), QStringLiteral("1")},
    {QStringLiteral("BACnet_MSTP_Network"), QStringLiteral("1")},
};

// Overwrites bytes in place: as many are taken out as are put in, so later offsets don't move. The
// patch has to end within the image, or the array would grow.
void Put_Hex(QByteArray &image, int offset, const char *hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    image.replace(offset, bytes.size(), bytes);
}

// The image of a configuration without ParGen.xml, byte for byte.
QByteArray No_File_Image() {
    // The image starts as zeros, so a full comparison also checks that the bytes not patched below
    // are zero.
    QByteArray image(Bin_Image_Size, '\0');
    Put_Hex(image, 0, "40420f00");
    Put_Hex(image, 12, "80250000");
    Put_Hex(image, 16, "0800");
    Put_Hex(image, 40, "c0a8000affffff00ffffffff");
    // Three 16-bit numbers, low byte first: 10000 at 52, 10001 at 54 and 10001 at 56, the port.
    // Once a settings file exists, 54 holds 0 and the port falls back to 47808 instead.
    Put_Hex(image, 52, "102711271127");
    Put_Hex(image, 60, "80250000");
    Put_Hex(image, 64, "0800");
    Put_Hex(image, 96, "04200000");
    // The sum of the bytes before offset 2044, stored low byte first: 0x0b21 is 2849. Whoever
    // changes a patch above has to work this number out again.
    Put_Hex(image, 2044, "210b0000"); // 2849
    return image;
}

// The image of a ParGen.xml holding the dialog's defaults without a gateway.
QByteArray Default_Image() {
    // Starts from the image without a file, so the patches below are exactly what the dialog's
    // defaults change.
    QByteArray image = No_File_Image();
    // 10000 at 52 stays, 54 drops to 0 and the port at 56 becomes 47808, which is 0xbac0 and so c0
    // ba in the image.
    Put_Hex(image, 52, "10270000c0ba");
    // The explicit length 16 keeps the five zero bytes. Without it the array would end after 11
    // characters, and the replace would shorten the image by five bytes and shift all that
    // follows.
    image.replace(80, 16, QByteArray("devicename1\0\0\0\0\0", 16));
    Put_Hex(image, 256, "000101");
    Put_Hex(image, 316, "01000100");
    // From 2849 the six bytes at 52 go from a sum of 167 to 433, the name adds 1090, and the
    // patches at 256 and 316 add 2 each: 2849 - 167 + 433 + 1090 + 4 = 4209.
    Put_Hex(image, 2044, "71100000"); // 4209
    return image;
}

// Returns a deep copy, so a test can hold on to one image and compare it after a later build has
// written to the shared buffer again.
QByteArray Current_Image() {
    return QByteArray(reinterpret_cast<const char *>(Bin_Buffer), Bin_Length);
}

// The cast to quint8 comes before widening, because char may be signed and a byte such as 0xff
// would otherwise spread ones over the upper bits. Four bytes must exist from offset on.
quint32 Le32(const QByteArray &bytes, int offset) {
    return quint32(quint8(bytes[offset])) | quint32(quint8(bytes[offset + 1])) << 8 |
           quint32(quint8(bytes[offset + 2])) << 16 | quint32(quint8(bytes[offset + 3])) << 24;
}

// Bytes count as 0 to 255, hence the cast. For 2044 bytes the sum is at most 521220, far from
// overflowing 32 bits.
quint32 Byte_Sum(const QByteArray &bytes, int length) {
    quint32 sum = 0;
    for (int i = 0; i < length; ++i)
        sum += quint8(bytes[i]);
    return sum;
}

} // namespace

// Qt Test calls init and cleanup around each test function and each data row, so a row gets a new
// folder and reset globals. The tests talk to the code under test largely through those globals:
// Path_Project, File_ParGen, and the buffer with its length.
class TestSaveBin : public QObject {
    Q_OBJECT

    QTemporaryDir *Dir = nullptr;

    // A configuration folder with its bin folder; Path_Project and File_ParGen
    // point into it.
    void Open_Configuration(bool withBin = true) {
        // A QVERIFY that fails in this helper returns from the helper only, with the failure
        // recorded; the caller goes on with its next statement.
        const QString project = Dir->filePath(QStringLiteral("Plant1"));
        QVERIFY(QDir().mkpath(project));
        if (withBin) QVERIFY(QDir(project).mkdir(QStringLiteral("bin")));
        // The path goes into the global before Set_Files, which takes no argument naming the
        // folder. saveFailures keeps the same order when it closes the configuration.
        Path_Project = project;
        Set_Files();
    }

    // Built from Path_Project at the time of the call. With that path cleared it would name
    // /bin/bank.bin at the root of the file system, so the case without an open configuration
    // doesn't use it.
    QString Bank_Path() const { return Path_Project + QStringLiteral("/bin/bank.bin"); }

private Q_SLOTS:
    // The reset comes before Open_Configuration, so that the paths set there still stand when the
    // test body starts.
    void init() {
        Reset_Shared_State();
        Dir = new QTemporaryDir;
        QVERIFY(Dir->isValid());
        Open_Configuration();
    }
    // Deleting the QTemporaryDir also removes the folder and its contents from disk. The global
    // paths go on naming it until the next init.
    void cleanup() {
        delete Dir;
        Dir = nullptr;
    }

    // ---- The two images given byte for byte ----------------------------------

    void imageWithoutSettingsFile() {
        // init creates the folders but no ParGen.xml, so this build runs without a settings file
        // and still has to succeed.
        QString error;
        QVERIFY(Create_Bin(&error));
        QCOMPARE(Bin_Length, Bin_Image_Size);
        QCOMPARE(Current_Image().toHex(), No_File_Image().toHex());
        QCOMPARE(Le32(Current_Image(), 2044), 2849u);
    }

    void imageOfDialogDefaults() {
        QVERIFY(Write_File(File_ParGen, ParGen_Doc(Dialog_Defaults)));
        QString error;
        QVERIFY2(Create_Bin(&error), qPrintable(error));
        QCOMPARE(Current_Image().toHex(), Default_Image().toHex());
        QCOMPARE(Le32(Current_Image(), 2044), 4209u);
    }

    // The same image when the file comes from the writer the dialog uses.
    void imageOfWrittenDefaults() {
        // Checks two ways from the same file to the same bytes: through the shared buffer with
        // Create_Bin, and as a returned array with Image_From_ParGen.
        QString error;
        QVERIFY2(Write_ParGen(File_ParGen, ParGen_Defaults(), &error), qPrintable(error));
        QVERIFY2(Create_Bin(&error), qPrintable(error));
        QCOMPARE(Current_Image().toHex(), Default_Image().toHex());
        QCOMPARE(Image_From_ParGen(File_ParGen, &error).toHex(), Default_Image().toHex());
    }

    // ---- How each key of the settings file lands in the image -----------------

    // xml: the whole file; expected: "offset:hex" pairs checked in the image.
    void settingsFile_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");

        // Copies the dialog's defaults in their order, leaving out removed keys and swapping
        // changed values. A change whose key isn't among the defaults has no effect, so a misspelt
        // key would silently test the plain defaults.
        auto with = [](const TElements &changes, const QStringList &removed = {}) {
            TElements elements;
            for (const auto &element : Dialog_Defaults) {
                // Removal is looked at first, so a key that is both removed and changed stays out.
                if (removed.contains(element.first)) continue;
                QString value = element.second;
                for (const auto &change : changes)
                    if (change.first == element.first) value = change.second;
                elements << qMakePair(element.first, value);
            }
            return ParGen_Doc(elements);
        };
        const TElements gateway10 = {{QStringLiteral("BACnet_IP_GAT1"), QStringLiteral("10")},
                                     {QStringLiteral("BACnet_IP_GAT2"), QStringLiteral("0")},
                                     {QStringLiteral("BACnet_IP_GAT3"), QStringLiteral("0")},
                                     {QStringLiteral("BACnet_IP_GAT4"), QStringLiteral("254")}};
        auto gateway = [&](const QString &flag) {
            TElements changes = gateway10;
            changes << qMakePair(QStringLiteral("BACnet_IP_EN_GAT"), flag);
            return with(changes);
        };

        // Gateway: off for exactly "0" or no readable flag, else as read.
        QTest::newRow("gateway in use") << gateway(QStringLiteral("1")) << "48:0a0000fe";
        // The octets are still in the file; the flag alone makes the image carry ffffffff in their
        // place.
        QTest::newRow("gateway flag 0") << gateway(QStringLiteral("0")) << "48:ffffffff";
        QTest::newRow("gateway flag missing")
            << with(gateway10, {QStringLiteral("BACnet_IP_EN_GAT")}) << "48:ffffffff";
        // A nested element leaves the flag without readable text of its own, which counts the same
        // as a missing flag.
        QTest::newRow("gateway flag holds an element")
            << gateway(QStringLiteral("<on>1</on>")) << "48:ffffffff";
        // The flag is compared as text, not as a number. So 00, a blank before the 0, an empty
        // element and yes all leave the gateway in use.
        QTest::newRow("gateway flag 00 is not 0") << gateway(QStringLiteral("00")) << "48:0a0000fe";
        QTest::newRow("gateway flag 0 after a blank is not 0")
            << gateway(QStringLiteral(" 0")) << "48:0a0000fe";
        // An empty element differs from a missing one: its text is there and isn't "0", so the
        // gateway stays in use.
        QTest::newRow("gateway flag empty is not 0")
            << gateway(QStringLiteral("")) << "48:0a0000fe";
        QTest::newRow("gateway flag yes") << gateway(QStringLiteral("yes")) << "48:0a0000fe";
        // With the flag set, missing octets take their own fallbacks 192, 168, 0 and 1, which
        // gives c0a80001.
        QTest::newRow("gateway in use, octets missing")
            << with({{QStringLiteral("BACnet_IP_EN_GAT"), QStringLiteral("1")}},
                    {QStringLiteral("BACnet_IP_GAT1"), QStringLiteral("BACnet_IP_GAT2"),
                     QStringLiteral("BACnet_IP_GAT3"), QStringLiteral("BACnet_IP_GAT4")})
            << QStringLiteral("48:c0a80001");
        // The third byte comes out as 01 here, while a missing third octet gives 00 in the row
        // above. The two cases must not be merged.
        QTest::newRow("gateway in use, octet not a number")
            << with({{QStringLiteral("BACnet_IP_EN_GAT"), QStringLiteral("1")},
                     {QStringLiteral("BACnet_IP_GAT3"), QStringLiteral("x1")}})
            << QStringLiteral("48:c0a80101");

        // Baud list positions become bit/s.
        const char *bauds[] = {"80250000", "004b0000", "00960000",
                               "00e10000", "002c0100", "00c20100"};
        // The rates are stored as 32 bits, low byte first. Position 0 gives 80250000, or 0x2580,
        // 9600 bit/s; position 5 gives 00c20100, or 0x1c200, 115200 bit/s.
        for (int i = 0; i < 6; ++i)
            QTest::newRow(qPrintable(QStringLiteral("baud position %1").arg(i)))
                << with({{QStringLiteral("BACnet_MSTP_Baud"), QString::number(i)}})
                << QStringLiteral("12:%1").arg(QLatin1String(bauds[i]));
        // Positions run from 0 to 5. Just past either end, or with text that is no number, the
        // rate falls back to 9600 and the build doesn't fail.
        QTest::newRow("baud position 6")
            << with({{QStringLiteral("BACnet_MSTP_Baud"), QStringLiteral("6")}})
            << QStringLiteral("12:80250000");
        QTest::newRow("baud position -1")
            << with({{QStringLiteral("BACnet_MSTP_Baud"), QStringLiteral("-1")}})
            << QStringLiteral("12:80250000");
        QTest::newRow("baud not a number")
            << with({{QStringLiteral("BACnet_MSTP_Baud"), QStringLiteral("fast")}})
            << QStringLiteral("12:80250000");
        // A leading $ marks hex, so $3 is position 3, 57600 bit/s.
        QTest::newRow("baud in hex")
            << with({{QStringLiteral("BACnet_MSTP_Baud"), QStringLiteral("$3")}})
            << QStringLiteral("12:00e10000");
        QTest::newRow("parity even")
            << with({{QStringLiteral("BACnet_MSTP_Par"), QStringLiteral("2")}})
            << QStringLiteral("18:0200");
        // Unlike the baud position, the parity has no fallback for -1: its low 16 bits go into the
        // image as ffff.
        QTest::newRow("parity none selected")
            << with({{QStringLiteral("BACnet_MSTP_Par"), QStringLiteral("-1")}})
            << QStringLiteral("18:ffff");

        // Low 8, 16 or 32 bits, no range test.
        QTest::newRow("octet 300")
            << with({{QStringLiteral("BACnet_IP_IP1"), QStringLiteral("300")}})
            << QStringLiteral("40:2ca8000a");
        // -1 has all bits set, so its low byte is ff. In the same way 300, which is 0x12c, leaves
        // 2c in the row above.
        QTest::newRow("octet -1") << with({{QStringLiteral("BACnet_IP_IP1"), QStringLiteral("-1")}})
                                  << QStringLiteral("40:ffa8000a");
        QTest::newRow("octet in hex")
            << with({{QStringLiteral("BACnet_IP_IP4"), QStringLiteral("0xff")}})
            << QStringLiteral("40:c0a800ff");
        // Numbers may have a blank in front, whereas the gateway flag, compared as text, may not.
        QTest::newRow("octet with a leading blank")
            << with({{QStringLiteral("BACnet_IP_IP4"), QStringLiteral(" 7")}})
            << QStringLiteral("40:c0a80007");
        // The text isn't read up to the point as 1; the whole value is dropped and the first octet
        // falls back to 192, c0.
        QTest::newRow("octet not a number")
            << with({{QStringLiteral("BACnet_IP_IP1"), QStringLiteral("1.5")}})
            << QStringLiteral("40:c0a8000a");
        // Empty text ends as 00, the same byte that a missing fourth mask octet gives in the row
        // "mask missing".
        QTest::newRow("octet empty")
            << with({{QStringLiteral("BACnet_IP_SM4"), QStringLiteral("")}})
            << QStringLiteral("44:ffffff00");
        QTest::newRow("octet holds an element")
            << with({{QStringLiteral("BACnet_IP_IP2"), QStringLiteral("<b>1</b>")}})
            << QStringLiteral("40:c0a8000a");
        QTest::newRow("mask missing")
            << with({}, {QStringLiteral("BACnet_IP_SM1"), QStringLiteral("BACnet_IP_SM2"),
                         QStringLiteral("BACnet_IP_SM3"), QStringLiteral("BACnet_IP_SM4")})
            << QStringLiteral("44:ffffff00");
        // 70000 is 0x11170. The low 16 bits are 0x1170, stored as 70 11, which is port 4464.
        QTest::newRow("port 70000")
            << with({{QStringLiteral("BACnet_IP_Port"), QStringLiteral("70000")}})
            << QStringLiteral("56:7011");
        // The fallback is 47808, not the 10001 found in the image built without any settings file.
        QTest::newRow("port missing")
            << with({}, {QStringLiteral("BACnet_IP_Port")}) << QStringLiteral("56:c0ba");
        QTest::newRow("port 10000 is not refused here")
            << with({{QStringLiteral("BACnet_IP_Port"), QStringLiteral("10000")}})
            << QStringLiteral("56:1027");
        // 4194302 is 0x3ffffe, the highest instance number BACnet allows for a device, and is
        // stored as fe ff 3f 00.
        QTest::newRow("instance 4194302")
            << with({{QStringLiteral("BACnet_IP_Dev_Instance"), QStringLiteral("4194302")}})
            << QStringLiteral("352:feff3f00");
        QTest::newRow("instance -1")
            << with({{QStringLiteral("BACnet_IP_Dev_Instance"), QStringLiteral("-1")}})
            << QStringLiteral("352:ffffffff");
        // Eight hex digits are taken as a 32-bit pattern, even where the number is beyond the
        // signed range.
        QTest::newRow("instance as 32-bit hex pattern")
            << with({{QStringLiteral("BACnet_IP_Dev_Instance"), QStringLiteral("$FFFFFFFE")}})
            << QStringLiteral("352:feffffff");
        // The same size of number in decimal doesn't wrap round to ffffffff, as -1 would give; the
        // instance ends as 0.
        QTest::newRow("instance beyond signed 32 bits")
            << with({{QStringLiteral("BACnet_IP_Dev_Instance"), QStringLiteral("4294967295")}})
            << QStringLiteral("352:00000000");
        QTest::newRow("MS/TP numbers")
            << with({{QStringLiteral("BACnet_MSTP_MAC_Address"), QStringLiteral("127")},
                     {QStringLiteral("BACnet_MSTP_Max_Master"), QStringLiteral("127")},
                     {QStringLiteral("BACnet_MSTP_Max_Info_Frames"), QStringLiteral("100")}})
            << QStringLiteral("256:7f7f64");
        // The fallback for a missing MAC address is 1, although the dialog saves 0 by default.
        // That is why this row expects 010101 and Default_Image has 000101.
        QTest::newRow("MS/TP numbers missing take their own fallbacks")
            << with({},
                    {QStringLiteral("BACnet_MSTP_MAC_Address"),
                     QStringLiteral("BACnet_MSTP_Max_Master"),
                     QStringLiteral("BACnet_MSTP_Max_Info_Frames"),
                     QStringLiteral("BACnet_IP_Network"), QStringLiteral("BACnet_MSTP_Network")})
            << QStringLiteral("256:010101 316:01000100");
        // Without a $ or 0x in front, a isn't read as hex 10; the address takes its fallback 1.
        QTest::newRow("MAC not a number")
            << with({{QStringLiteral("BACnet_MSTP_MAC_Address"), QStringLiteral("a")}})
            << QStringLiteral("256:01");
        // 65534 is 0xfffe and fits, stored as fe ff. 65537 is 0x10001 and keeps its low 16 bits,
        // 1, stored as 01 00.
        QTest::newRow("network numbers")
            << with({{QStringLiteral("BACnet_IP_Network"), QStringLiteral("65534")},
                     {QStringLiteral("BACnet_MSTP_Network"), QStringLiteral("65537")}})
            << QStringLiteral("316:feff0100");

        // Device name: at most 15 UTF-16 code units, low 8 bits each, zero-filled.
        QTest::newRow("name of 20 characters")
            << with({{QStringLiteral("BACnet_IP_Device_Name"),
                      QStringLiteral("abcdefghijklmnopqrst")}})
            << QStringLiteral("80:") + QString::fromLatin1(QByteArray("abcdefghijklmno").toHex()) +
                   QStringLiteral("00");
        // Fifteen characters are the longest name that survives whole; the sixteenth byte stays
        // zero, so the field ends with a terminator.
        QTest::newRow("name of 15 characters")
            << with({{QStringLiteral("BACnet_IP_Device_Name"), QStringLiteral("ABCDEFGHIJKLMNO")}})
            << QStringLiteral("80:") + QString::fromLatin1(QByteArray("ABCDEFGHIJKLMNO").toHex()) +
                   QStringLiteral("00");
        // U+0141 keeps its low byte 41, which is the letter A, and U+00E9 becomes e9. The cut is
        // made on the code units, not on UTF-8 bytes.
        QTest::newRow("name above U+00FF")
            << with({{QStringLiteral("BACnet_IP_Device_Name"), QStringLiteral("\u0141\u00e9")}})
            << "80:41e90000000000000000000000000000";
        // U+1F600 is the surrogate pair d83d de00, whose low bytes are 3d and 00. The name then
        // has a zero byte in its middle, with the b, 62, still stored after it.
        QTest::newRow("name outside the BMP counts two code units")
            << with({{QStringLiteral("BACnet_IP_Device_Name"), QStringLiteral("a\U0001F600b")}})
            << "80:613d006200";
        // The parser resolves the entities before the name is stored, so a&amp;b&lt;c takes five
        // bytes: 61 26 62 3c 63.
        QTest::newRow("name with markup characters")
            << with({{QStringLiteral("BACnet_IP_Device_Name"), QStringLiteral("a&amp;b&lt;c")}})
            << QStringLiteral("80:6126623c6300");
        // An empty name is kept as sixteen zero bytes; the fallback devicename1 is for a missing
        // element, as the next row shows.
        QTest::newRow("name empty")
            << with({{QStringLiteral("BACnet_IP_Device_Name"), QStringLiteral("")}})
            << QStringLiteral("80:00000000000000000000000000000000");
        QTest::newRow("name missing")
            << with({}, {QStringLiteral("BACnet_IP_Device_Name")})
            << QStringLiteral("80:") +
                   QString::fromLatin1(QByteArray("devicename1\0\0\0\0\0", 16).toHex());

        // The container and the lookups.
        QTest::newRow("root with another name")
            << ParGen_Doc({{QStringLiteral("BACnet_IP_IP1"), QStringLiteral("1")},
                           {QStringLiteral("BACnet_IP_EN_GAT"), QStringLiteral("1")}},
                          QStringLiteral("Config"))
            << QStringLiteral("40:01a8000a 48:c0a80001");
        // What a settings file gives when none of its keys is found. Shared by the three rows
        // below whose documents load but yield no values.
        const QByteArray fallbacks = "40:c0a8000a 44:ffffff00 48:ffffffff 52:10270000c0ba "
                                     "80:6465766963656e616d653100 256:010101 316:01000100";
        // With a comment ahead of the root, the keys inside take no effect and no error is raised:
        // address octet 1, the gateway flag and the name x all give way to fallbacks. The XML
        // declaration in the next row does the same.
        QTest::newRow("comment before the root")
            << "<!--x--><Par_Gen><BACnet_IP_IP1>1</BACnet_IP_IP1><BACnet_IP_EN_GAT>1"
               "</BACnet_IP_EN_GAT><BACnet_IP_Device_Name>x</BACnet_IP_Device_Name></Par_Gen>"_ba
            << QString::fromLatin1(fallbacks);
        QTest::newRow("XML declaration before the root")
            << "<?xml version=\"1.0\"?><Par_Gen><BACnet_IP_IP1>1</BACnet_IP_IP1></Par_Gen>"_ba
            << QString::fromLatin1(fallbacks);
        // A file without elements isn't the same as no file: here the port is 47808 and the name
        // devicename1, while No_File_Image has 10001 and zeros.
        QTest::newRow("empty root") << "<Par_Gen/>"_ba << QString::fromLatin1(fallbacks);
        // Keys are matched with case, so the lower-case element is passed over and the octet falls
        // back to 192.
        QTest::newRow("key in lower case")
            << "<Par_Gen><bacnet_ip_ip1>1</bacnet_ip_ip1></Par_Gen>"_ba
            << "40:c0a8000a";
        QTest::newRow("first of two equal keys")
            << "<Par_Gen><BACnet_IP_IP1>1</BACnet_IP_IP1><BACnet_IP_IP1>2</BACnet_IP_IP1>"
               "</Par_Gen>"_ba
            << "40:01a8000a";
        // Line breaks, a comment and an unknown element between the keys are skipped; the fourth
        // octet after them is still found.
        QTest::newRow("pretty-printed")
            << "<Par_Gen>\n  <BACnet_IP_IP1>1</BACnet_IP_IP1>\n  <!-- note -->\n"
               "  <Other>5</Other>\n  <BACnet_IP_IP4>2</BACnet_IP_IP4>\n</Par_Gen>\n"_ba
            << "40:01a80002";
    }

    // Writes one row's file, builds, and checks the listed places, then what holds for all rows.
    // Checks are split at single blanks, so "40:01a8000a 48:c0a80001" makes two.
    void settingsFile() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        QVERIFY(Write_File(File_ParGen, xml));
        QString error;
        QVERIFY2(Create_Bin(&error), qPrintable(error));
        const QByteArray image = Current_Image();
        QCOMPARE(image.size(), Bin_Image_Size);
        for (const QString &check : expected.split(QLatin1Char(' '))) {
            const int offset = check.section(QLatin1Char(':'), 0, 0).toInt();
            const QByteArray bytes = check.section(QLatin1Char(':'), 1).toLatin1();
            // Two hex digits make one byte, so 0a0000fe compares four bytes. toHex writes
            // lower-case digits, and the expected text has to do the same.
            QCOMPARE(image.mid(offset, bytes.size() / 2).toHex(), bytes);
        }
        // With a settings file, whatever it holds.
        QCOMPARE(image.mid(54, 2).toHex(), QByteArray("0000"));
        QCOMPARE(image.mid(96, 4).toHex(), QByteArray("04200000"));
        // The checksum is added up afresh for each row. The sum stops at 2044, so the stored
        // checksum isn't counted into itself.
        QCOMPARE(Le32(image, 2044), Byte_Sum(image, 2044));
    }

    // ---- Builds -------------------------------------------------------------

    // Each build starts from a fresh record: a long name or a gateway of an
    // earlier build never shows through, and the same file gives the same bytes.
    void buildsRepeatExactly() {
        const QByteArray first = ParGen_Doc(
            {{QStringLiteral("BACnet_IP_EN_GAT"), QStringLiteral("1")},
             {QStringLiteral("BACnet_IP_GAT1"), QStringLiteral("10")},
             {QStringLiteral("BACnet_IP_Device_Name"), QStringLiteral("abcdefghijklmno")},
             {QStringLiteral("BACnet_IP_Dev_Instance"), QStringLiteral("77")}});
        QVERIFY(Write_File(File_ParGen, first));
        QString error;
        QVERIFY(Create_Bin(&error));
        const QByteArray image = Current_Image();
        // Builds again from the unchanged file; the bytes kept from the first build must come out
        // the same.
        QVERIFY(Create_Bin(&error));
        QCOMPARE(Current_Image(), image);

        // The second file has a shorter name and neither gateway nor instance, so a leftover c, an
        // old gateway or instance 77 would show up in the three checks below.
        QVERIFY(Write_File(File_ParGen, ParGen_Doc({{QStringLiteral("BACnet_IP_Device_Name"),
                                                     QStringLiteral("ab")}})));
        QVERIFY(Create_Bin(&error));
        QCOMPARE(Current_Image().mid(80, 16), QByteArray("ab\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
        QCOMPARE(Current_Image().mid(48, 4).toHex(), QByteArray("ffffffff"));
        QCOMPARE(Current_Image().mid(352, 4).toHex(), QByteArray("00000000"));

        // With the file gone, the image must return to the one without settings, including 10001
        // at offsets 54 and 56, which the builds above had replaced.
        QVERIFY(QFile::remove(File_ParGen));
        QVERIFY(Create_Bin(&error));
        QCOMPARE(Current_Image().toHex(), No_File_Image().toHex());
    }

    // A file that cannot be loaded stops the build with the parser's words: the
    // buffer keeps the previous image and the bank.bin on disk stays as it was.
    void unreadableSettingsFile() {
        QString error;
        QVERIFY(Write_File(File_ParGen, ParGen_Doc(Dialog_Defaults)));
        QVERIFY(Create_Bin(&error));
        QVERIFY2(Save_Bin(&error), qPrintable(error));
        // One snapshot serves for two later checks, since the buffer and the file on disk hold the
        // same bytes at this point.
        const QByteArray saved = Read_All(Bank_Path());

        // The inner element is never closed, so the document is malformed and the parser has to
        // refuse it.
        QVERIFY(Write_File(File_ParGen, "<Par_Gen><BACnet_IP_IP1>1</Par_Gen>"));
        ParGen_Values ignored;
        QString parserError;
        // Reads the broken file directly to get the parser's message, so the test compares against
        // that wording without spelling it out.
        QCOMPARE(Read_ParGen(File_ParGen, &ignored, &parserError), ParGen_Read_Status::Error);
        error.clear();
        QVERIFY(!Create_Bin(&error));
        QCOMPARE(error, parserError);
        QVERIFY(!error.isEmpty());
        QCOMPARE(Current_Image(), saved);
        QCOMPARE(Read_All(Bank_Path()), saved);

        // Image_From_ParGen reports failure by an empty array along with the message. A file that
        // doesn't exist is no failure for it, as imageFromPath shows.
        error.clear();
        QVERIFY(Image_From_ParGen(File_ParGen, &error).isEmpty());
        QCOMPARE(error, parserError);
    }

    // The image a given path yields, without touching the process-wide buffer.
    void imageFromPath() {
        QString error;
        // Fills the buffer with the image without settings. It differs from the one built from
        // other.xml, so a write to the shared buffer would be noticed by the last check.
        QVERIFY(Create_Bin(&error));
        const QByteArray before = Current_Image();
        const QString other = Dir->filePath(QStringLiteral("other.xml"));
        QVERIFY(Write_File(other, ParGen_Doc(Dialog_Defaults)));
        QCOMPARE(Image_From_ParGen(other, &error).toHex(), Default_Image().toHex());
        QCOMPARE(Image_From_ParGen(Dir->filePath(QStringLiteral("none.xml")), &error).toHex(),
                 No_File_Image().toHex());
        QCOMPARE(Current_Image(), before);
    }

    // Reading an image back gives the record it was built from.
    void recordRoundTrip() {
        QVERIFY(Write_File(
            File_ParGen,
            ParGen_Doc({{QStringLiteral("BACnet_IP_IP1"), QStringLiteral("10")},
                        {QStringLiteral("BACnet_IP_SM3"), QStringLiteral("128")},
                        {QStringLiteral("BACnet_IP_EN_GAT"), QStringLiteral("1")},
                        {QStringLiteral("BACnet_IP_GAT4"), QStringLiteral("9")},
                        {QStringLiteral("BACnet_IP_Port"), QStringLiteral("47809")},
                        {QStringLiteral("BACnet_IP_Device_Name"), QStringLiteral("roundtrip")},
                        {QStringLiteral("BACnet_IP_Dev_Instance"), QStringLiteral("123456")},
                        {QStringLiteral("BACnet_IP_Network"), QStringLiteral("300")},
                        {QStringLiteral("BACnet_MSTP_Baud"), QStringLiteral("4")},
                        {QStringLiteral("BACnet_MSTP_Par"), QStringLiteral("1")},
                        {QStringLiteral("BACnet_MSTP_MAC_Address"), QStringLiteral("12")},
                        {QStringLiteral("BACnet_MSTP_Max_Master"), QStringLiteral("99")},
                        {QStringLiteral("BACnet_MSTP_Max_Info_Frames"), QStringLiteral("7")},
                        {QStringLiteral("BACnet_MSTP_Network"), QStringLiteral("4000")}})));
        QString error;
        QVERIFY(Create_Bin(&error));
        TBin_Record back;
        // Fills the record with a pattern first: a byte that Record_From_Image left alone would
        // still be 0xAA and make memcmp fail, unless the original held that value too. The
        // comparison covers the whole struct, any padding included.
        std::memset(&back, 0xAA, sizeof back);
        Record_From_Image(Bin_Buffer, &back);
        QVERIFY(std::memcmp(&back, &Bin_Record, sizeof back) == 0);
        // Position 4 in the file has become the rate itself, 76800, in the record.
        QCOMPARE(back.MSTP_Baud, 76800u);
        QCOMPARE(back.Device_Instance, 123456u);
        QCOMPARE(Stored_Checksum(Bin_Buffer), Bin_Checksum(Bin_Buffer, Bin_Checksum_Offset));
    }

    // The lists the dialog and the sheet show and the numbers the image carries
    // are one table: each list position gives the rate its text names, and the
    // parity's position itself.
    void mstpListsMatchTheImage_data() {
        QTest::addColumn<int>("position");
        // The rows come from the list itself, so a new rate gets its row without a change here;
        // the count of six in the test body does need one.
        for (int p = 0; p < Baud_List.size(); ++p)
            QTest::addRow("baud %s", qPrintable(Baud_List.at(p))) << p;
    }
    void mstpListsMatchTheImage() {
        QFETCH(int, position);
        QCOMPARE(Baud_List.size(), 6);
        QCOMPARE(Parity_List, (QStringList{u"NONE"_s, u"ODD"_s, u"EVEN"_s}));
        ParGen_Values values = ParGen_Defaults();
        values[PG_MSTP_Baud] = QString::number(position);
        // The remainder by three turns positions 0 to 5 into parities 0, 1, 2, 0, 1, 2, so the six
        // rows cover each parity twice.
        values[PG_MSTP_Par] = QString::number(position % Parity_List.size());
        TBin_Record r;
        // Init_Record has to come first, as the local record has no defined contents until then.
        // No file and no shared buffer take part.
        Init_Record(r);
        Load_Record_Values(r, values);
        // Compares as text, so the entries of Baud_List must be bare digits, without unit or
        // separator.
        QCOMPARE(QString::number(r.MSTP_Baud), Baud_List.at(position));
        QCOMPARE(int(r.MSTP_Parity), position % int(Parity_List.size()));
        QCOMPARE(Baud_Rates(position), r.MSTP_Baud);
    }
    // ---- Save_Bin -----------------------------------------------------------

    void saveWritesTheImage() {
        QString error;
        QVERIFY(Write_File(Bank_Path(), QByteArray(5000, 'x'))); // an older, longer file
        QVERIFY(Create_Bin(&error));
        QVERIFY2(Save_Bin(&error), qPrintable(error));
        QCOMPARE(Read_All(Bank_Path()).toHex(), No_File_Image().toHex());
        // Nothing but bank.bin may remain in the folder, so a visible temporary file left by the
        // save would fail here.
        QCOMPARE(QDir(Path_Project + QStringLiteral("/bin"))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("bank.bin")});
    }

    void saveCreatesMissingBinFolder() {
        // Removes the folder that init made, leaving the configuration folder in place. Save_Bin
        // may add this one level; a missing configuration folder is a failure, tested below.
        QVERIFY(QDir(Path_Project + QStringLiteral("/bin")).removeRecursively());
        QString error;
        QVERIFY(Create_Bin(&error));
        QVERIFY2(Save_Bin(&error), qPrintable(error));
        QCOMPARE(Read_All(Bank_Path()).size(), Bin_Image_Size);
    }

    // Every failure comes back with a description; nothing half-written is left.
    void saveFailures_data() {
        // The text picks the branch in saveFailures. "none open" has no test of its own there and
        // is reached by the last else, as a misspelt text would be.
        QTest::addColumn<QString>("setup");
        QTest::newRow("bank.bin is a folder") << "bank folder";
        QTest::newRow("bin is a file") << "bin file";
        QTest::newRow("configuration folder missing") << "no project";
        QTest::newRow("no configuration open") << "none open";
    }

    void saveFailures() {
        QFETCH(QString, setup);
        // Taken before the branches, because one of them clears Path_Project.
        const QString bin = Path_Project + QStringLiteral("/bin");
        if (setup == QLatin1String("bank folder")) {
            QVERIFY(QDir(bin).mkdir(QStringLiteral("bank.bin")));
        } else if (setup == QLatin1String("bin file")) {
            // The folder has to go first, since a file can't be created under a name that a folder
            // holds.
            QVERIFY(QDir(bin).removeRecursively());
            QVERIFY(Write_File(bin, "not a folder"));
        } else if (setup == QLatin1String("no project")) {
            QVERIFY(QDir(Path_Project).removeRecursively());
        } else {
            Path_Project.clear();
            Set_Files();
        }
        QString error;
        // The build still has to succeed in these setups, without a settings file or even a
        // folder, so the failure tested next comes from Save_Bin.
        QVERIFY(Create_Bin(&error));
        QVERIFY(!Save_Bin(&error));
        QVERIFY(!error.isEmpty());

        if (setup == QLatin1String("bank folder")) {
            QVERIFY(QFileInfo(Bank_Path()).isDir());
            // Hidden entries are listed too, so a leftover whose name starts with a dot is also
            // found.
            QCOMPARE(QDir(bin).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                     QStringList{QStringLiteral("bank.bin")});
            QVERIFY(QDir(Bank_Path()).isEmpty());
        } else if (setup == QLatin1String("bin file")) {
            QCOMPARE(Read_All(bin), QByteArray("not a folder"));
        } else if (setup == QLatin1String("no project")) {
            QVERIFY(!QFileInfo::exists(Path_Project)); // never made here
        }
    }

    // A write that stops short (full disk; here a file-size limit, which binds
    // the superuser too) is reported and the previous bank.bin stays whole.
    void saveStopsShort() {
        const QByteArray previous(2048, 'p');
        QVERIFY(Write_File(Bank_Path(), previous));
        QString error;
        QVERIFY(Create_Bin(&error));
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        rlimit small = old;
        // Lowers the soft limit to less than the image needs and leaves the hard limit alone, so
        // the process may raise it again afterwards.
        small.rlim_cur = 1000;
        // By default SIGXFSZ ends the process. With the signal ignored, the write that passes the
        // limit fails with EFBIG, which Save_Bin can then report.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        // The result is kept and checked only after the limit and handler are back. A QVERIFY
        // failing here would return at once and leave the limit on for the tests that follow.
        const bool saved = Save_Bin(&error);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!saved);
        // The message has to carry the system's own text for the error, so the cause reaches the
        // user.
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(error));
        QCOMPARE(Read_All(Bank_Path()), previous);
        QCOMPARE(QDir(Path_Project + QStringLiteral("/bin"))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("bank.bin")});
    }

    void saveIntoReadOnlyFolder() {
        if (::geteuid() == 0) QSKIP("file permissions do not bind the superuser");
        const QString bin = Path_Project + QStringLiteral("/bin");
        // The owner may still list and enter the folder but can't create, rename or delete entries
        // in it.
        QVERIFY(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner));
        QString error;
        QVERIFY(Create_Bin(&error));
        const bool saved = Save_Bin(&error);
        // Write permission returns before the checks, so that a failing check can't leave behind a
        // folder that cleanup is unable to empty.
        QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!saved);
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(bin).isEmpty());
    }

    void saveWithoutABuild() {
        // Sets the length to 0 to stand for no image built, and puts it back before the checks,
        // which may return early. Save_Bin must refuse, and not write an empty bank.bin.
        const int32_t length = Bin_Length;
        Bin_Length = 0;
        QString error;
        const bool saved = Save_Bin(&error);
        Bin_Length = length;
        QVERIFY(!saved);
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(Bank_Path()));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included after it
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(TestSaveBin)
#include "test_savebin.moc"

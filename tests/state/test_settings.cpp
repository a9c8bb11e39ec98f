// The program settings file: reading rules with their defaults, the written
// layout, round trip, and a write that fails.
#include "Test_Files.h"
#include "state/Settings.h"

#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A settings document with the given groups inside a root of the given name.
QByteArray Doc(const QByteArray &groups, const QByteArray &root = "Conf_Settings") {
    // The groups go in as they are, without escaping, so a caller can pass markup or broken
    // nesting. Both tags carry the same root name, so whether the document is well-formed depends
    // on the groups alone.
    return "<" + root + ">" + groups + "</" + root + ">";
}

const QByteArray Proj = "<lastproj><projectname>Plant1</projectname></lastproj>";
const QByteArray Ip = "<lastipadd><ipaddress>10.0.0.7</ipaddress></lastipadd>";
const QByteArray Lang = "<lastlang><language>Italiano</language></lastlang>";
const QByteArray Both = "<lastinternet><enable_internet>1</enable_internet>"
                        "<enable_update>1</enable_update></lastinternet>";
// Must stay below the four groups: constants of one source file that are set up at run time are
// initialised in the order of their definition.
const QByteArray All = Proj + Ip + Lang + Both;

// Varies only enable_internet. The fixed enable_update of 1 shows that the group was found and
// read even where the tested flag is expected to be 0.
QByteArray Internet(const QByteArray &internet) {
    return "<lastinternet><enable_internet>" + internet +
           "</enable_internet><enable_update>1</enable_update></lastinternet>";
}

} // namespace

// Qt Test runs each slot as a test, and one with a matching _data slot once per row. Reading is
// checked against hand-made XML and writing against exact bytes, so an error shared by reader and
// writer can't hide in the round trip.
class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts from the reset.
    void init() { Reset_Shared_State(); }

    void readRules_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("internet");
        QTest::addColumn<int>("update");
        // Expected defaults are spelled out here instead of being taken from a fresh TSettings, so
        // a changed default fails the rows.
        const QString dIp = QStringLiteral("192.168.2.205"), dLang = QStringLiteral("English");

        // With exists false the xml column is ignored and the path names a missing file.
        QTest::newRow("no file") << false << QByteArray() << "" << dIp << dLang << 0 << 0;
        // The QByteArray wrapper is needed: a bare literal streamed into a row becomes a QString,
        // which doesn't match the xml column's type.
        QTest::newRow("not well-formed")
            << true << QByteArray("<Conf_Settings><lastproj>") << "" << dIp << dLang << 0 << 0;
        // Differs from "no file": Write_File creates the file and succeeds, as 0 bytes written
        // equals the size 0.
        QTest::newRow("empty file") << true << QByteArray() << "" << dIp << dLang << 0 << 0;
        QTest::newRow("complete") << true << Doc(All) << "Plant1"
                                  << "10.0.0.7"
                                  << "Italiano" << 1 << 1;
        // The values are expected whatever the root is called; only the names below it matter.
        QTest::newRow("other root name") << true << Doc(All, "Whatever") << "Plant1"
                                         << "10.0.0.7"
                                         << "Italiano" << 1 << 1;
        QTest::newRow("declaration and comment before root")
            << true << "<?xml version=\"1.0\"?>\n<!-- kept by hand -->\n" + Doc(All) << "Plant1"
            << "10.0.0.7"
            << "Italiano" << 1 << 1;
        // Defaults apply value by value: the project is read while the absent groups keep theirs.
        // Line breaks and indentation between elements must not end up in the value.
        QTest::newRow("indented, CRLF")
            << true
            << QByteArray(
                   "<Conf_Settings>\r\n  <lastproj>\r\n    <projectname>Plant1</projectname>\r\n"
                   "  </lastproj>\r\n</Conf_Settings>\r\n")
            << "Plant1" << dIp << dLang << 0 << 0;
        QTest::newRow("no lastinternet: both flags 0") << true << Doc(Proj + Ip + Lang) << "Plant1"
                                                       << "10.0.0.7"
                                                       << "Italiano" << 0 << 0;
        QTest::newRow("lastinternet without enable_update")
            << true << Doc("<lastinternet><enable_internet>1</enable_internet></lastinternet>")
            << "" << dIp << dLang << 1 << 0;
        // This row and the next ones pin the rule that only the exact text 1 switches a flag on:
        // true, a 1 with a blank on either side, 01 and empty text all give 0.
        QTest::newRow("flag true") << true << Doc(Internet("true")) << "" << dIp << dLang << 0 << 1;
        QTest::newRow("flag blank 1")
            << true << Doc(Internet(" 1")) << "" << dIp << dLang << 0 << 1;
        QTest::newRow("flag 1 blank")
            << true << Doc(Internet("1 ")) << "" << dIp << dLang << 0 << 1;
        QTest::newRow("flag 01") << true << Doc(Internet("01")) << "" << dIp << dLang << 0 << 1;
        QTest::newRow("flag empty") << true << Doc(Internet("")) << "" << dIp << dLang << 0 << 1;
        // The comparison is made on the parsed text, so a CDATA section holding 1 counts as 1.
        QTest::newRow("flag 1 as character data")
            << true << Doc(Internet("<![CDATA[1]]>")) << "" << dIp << dLang << 1 << 1;
        // An element that is present but empty gives empty text; the default is only for one that
        // is missing, as the next row shows.
        QTest::newRow("empty ipaddress: empty text")
            << true << Doc("<lastipadd><ipaddress></ipaddress></lastipadd>") << ""
            << "" << dLang << 0 << 0;
        QTest::newRow("missing ipaddress: default")
            << true << Doc("<lastipadd><address>1.2.3.4</address></lastipadd>") << "" << dIp
            << dLang << 0 << 0;
        // The pieces around the inner element are not joined to Italiano; the whole value falls
        // back to English.
        QTest::newRow("value holding an element: default")
            << true << Doc("<lastlang><language>Ital<b/>iano</language></lastlang>") << "" << dIp
            << dLang << 0 << 0;
        QTest::newRow("value holding a comment: default")
            << true << Doc("<lastlang><language>Italiano<!--x--></language></lastlang>") << ""
            << dIp << dLang << 0 << 0;
        // The search stops at the first lastlang even though it is empty, so the Italiano in the
        // second is not used and the default stands.
        QTest::newRow("first group counts")
            << true << Doc("<lastlang/><lastlang><language>Italiano</language></lastlang>") << ""
            << dIp << dLang << 0 << 0;
        QTest::newRow("first value counts")
            << true
            << Doc("<lastlang><language>Deutsch</language><language>Italiano</language></lastlang>")
            << "" << dIp << "Deutsch" << 0 << 0;
        QTest::newRow("value directly under root not found")
            << true << Doc("<language>Italiano</language>") << "" << dIp << dLang << 0 << 0;
        QTest::newRow("names are case-sensitive")
            << true << Doc("<LastLang><language>Italiano</language></LastLang>") << "" << dIp
            << dLang << 0 << 0;
        // The bytes C3 9C and E6 97 A5 are UTF-8 for U+00DC and U+65E5. The document has no
        // declaration, so this also covers UTF-8 as the assumed encoding.
        QTest::newRow("non-ASCII and escaped text")
            << true
            << Doc("<lastproj><projectname>Anlage "
                   "\xC3\x9C&amp;\xE6\x97\xA5</projectname></lastproj>")
            << QString::fromUtf8("Anlage \u00dc&\u65e5") << dIp << dLang << 0 << 0;
        QTest::newRow("blanks kept")
            << true << Doc("<lastlang><language> English </language></lastlang>") << "" << dIp
            << " English " << 0 << 0;
    }
    void readRules() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, xml);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Velmora.xml"));
        if (exists) QVERIFY(Write_File(path, xml));
        const TSettings s = Read_Settings(path);
        QTEST(s.Project_Name, "project");
        QTEST(s.Last_IP_Address, "ip");
        QTEST(s.Language_Name, "language");
        // QTEST fetches the column as the type of the value given, so the flag has to be an int
        // like the column.
        QTEST(int(s.Enable_Internet), "internet");
        QTEST(int(s.Enable_Update), "update");
    }

    void folderInPlaceOfFileGivesDefaults() {
        QTemporaryDir dir;
        // The path exists but can't be read as a file, which is a different case from a missing
        // one.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Velmora.xml")));
        const TSettings s = Read_Settings(dir.filePath(QStringLiteral("Velmora.xml")));
        QCOMPARE(s.Last_IP_Address, QStringLiteral("192.168.2.205"));
        QCOMPARE(s.Language_Name, QStringLiteral("English"));
    }

    void writtenBytes() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Velmora.xml"));
        TSettings s;
        // A null string is expected as an empty element with both tags, not as a self-closing one.
        s.Project_Name = QString();
        s.Last_IP_Address = QStringLiteral("10.0.0.7");
        s.Language_Name = QString::fromUtf8("Fran\u00e7ais<&>");
        s.Enable_Internet = 1;
        s.Enable_Update = 2; // any non-zero flag is written as 1
        QString error;
        QVERIFY2(Write_Settings(path, s, &error), qPrintable(error));
        // Compared byte for byte, including indentation and the final line end. The literal is
        // split after \xA7 because a hex escape takes in every hex digit that follows, and the a
        // of "ais" is one.
        QCOMPARE(Read_All(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<Conf_Settings>\n"
                                            "  <lastproj>\n"
                                            "    <projectname></projectname>\n"
                                            "  </lastproj>\n"
                                            "  <lastipadd>\n"
                                            "    <ipaddress>10.0.0.7</ipaddress>\n"
                                            "  </lastipadd>\n"
                                            "  <lastlang>\n"
                                            "    <language>Fran\xC3\xA7"
                                            "ais&lt;&amp;&gt;</language>\n"
                                            "  </lastlang>\n"
                                            "  <lastinternet>\n"
                                            "    <enable_internet>1</enable_internet>\n"
                                            "    <enable_update>1</enable_update>\n"
                                            "  </lastinternet>\n"
                                            "</Conf_Settings>\n"));
    }

    // The two columns differ only in the last row, where a, 01, b, 1F comes back as "ab". Its
    // literal is split so that the b isn't taken into the escape before it.
    void roundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks") << "  a b  "
                                << "  a b  ";
        // The text itself contains an escaped ampersand. Its & must be escaped again on writing,
        // or reading would turn the five characters into one.
        QTest::newRow("markup") << "<x>&amp;\"'"
                                << "<x>&amp;\"'";
        // XML readers turn a literal CR LF into a single LF, so the carriage return survives only
        // if it is written in escaped form.
        QTest::newRow("line ends") << "a\r\nb"
                                   << "a\r\nb";
        // U+1F600 takes two UTF-16 units in a QString, so dropping invalid characters must not
        // remove valid surrogate pairs.
        QTest::newRow("non-ASCII")
            << QString::fromUtf8("\u041f\u0440\u043e\u0435\u043a\u0442 \U0001F600")
            << QString::fromUtf8("\u041f\u0440\u043e\u0435\u043a\u0442 \U0001F600");
        // Characters XML cannot hold are left out, so the file still reads back.
        QTest::newRow("control characters dropped") << QString::fromUtf8("a\x01"
                                                                         "b\x1f")
                                                    << "ab";
    }
    void roundTrip() {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Velmora.xml"));
        TSettings s;
        // One text goes through all three fields, so a field that skips the escaping is caught.
        s.Project_Name = s.Last_IP_Address = s.Language_Name = text;
        // The flags are left unequal, 0 and 1, so a swap between them would show.
        s.Enable_Update = 1;
        QString error;
        QVERIFY2(Write_Settings(path, s, &error), qPrintable(error));
        const TSettings back = Read_Settings(path);
        QCOMPARE(back.Project_Name, readBack);
        QCOMPARE(back.Last_IP_Address, readBack);
        QCOMPARE(back.Language_Name, readBack);
        QCOMPARE(int(back.Enable_Internet), 0);
        QCOMPARE(int(back.Enable_Update), 1);
    }

    void writeFailure_data() {
        QTest::addColumn<bool>("fileAsParent");
        QTest::newRow("file where the parent folder should be") << true;
        QTest::newRow("folder where the file should be") << false;
    }
    void writeFailure() {
        QFETCH(bool, fileAsParent);
        QTemporaryDir dir;
        const QByteArray previous = "keep me";
        QString path, survivor;
        // Each case sets up an obstacle that holds regardless of permissions, so the write also
        // fails when the tests run as root.
        if (fileAsParent) {
            survivor = dir.filePath(QStringLiteral("app"));
            path = survivor + QStringLiteral("/Velmora.xml");
            QVERIFY(Write_File(survivor, previous));
        } else {
            path = dir.filePath(QStringLiteral("Velmora.xml"));
            // The file inside lets the test see that the folder in the way was neither emptied nor
            // replaced.
            survivor = path + QStringLiteral("/inside");
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Velmora.xml")));
            QVERIFY(Write_File(survivor, previous));
        }
        QString error;
        QVERIFY(!Write_Settings(path, TSettings(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(Read_All(survivor), previous);
        // The one entry is the obstacle itself, app or Velmora.xml. A temporary file left behind
        // by the failed write would make it two, and hidden entries are counted because such a
        // file may have a name starting with a dot.
        QCOMPARE(QDir(dir.path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                     .size(),
                 1);
    }

    void sharedValues() {
        QTemporaryDir dir;
        // Comes before Settings_File, whose result is expected to lie directly in the folder given
        // here.
        Establish_Folders(dir.path());
        QCOMPARE(Settings_File(), dir.path() + QStringLiteral("/Velmora.xml"));

        TSettings s;
        s.Project_Name = QStringLiteral("Plant1");
        s.Last_IP_Address = QStringLiteral("10.1.2.3");
        s.Language_Name = QStringLiteral("Deutsch");
        s.Enable_Internet = 1;
        s.Enable_Update = 0;
        Settings_To_Shared(s);
        // The unqualified names are the shared variables, not the fields of s that have the same
        // names.
        QCOMPARE(Project_Name, QStringLiteral("Plant1"));
        QCOMPARE(Last_IP_Address, QStringLiteral("10.1.2.3"));
        QCOMPARE(Language_Name, QStringLiteral("Deutsch"));
        QCOMPARE(int(Enable_Internet), 1);
        QCOMPARE(int(Enable_Update), 0);

        // Changed after s was copied, so the 1 expected in back proves that the shared variables
        // are read at the time of the call; s still holds 0.
        Enable_Update = 1;
        const TSettings back = Settings_From_Shared();
        QCOMPARE(back.Project_Name, QStringLiteral("Plant1"));
        QCOMPARE(back.Last_IP_Address, QStringLiteral("10.1.2.3"));
        QCOMPARE(back.Language_Name, QStringLiteral("Deutsch"));
        QCOMPARE(int(back.Enable_Internet), 1);
        QCOMPARE(int(back.Enable_Update), 1);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"

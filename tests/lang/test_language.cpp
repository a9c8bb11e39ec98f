// The language catalogue: the built-in English texts, the language-file rules in
// every encoding and line-end style, the fallback to English, and the shipped files.
#include "Test_Files.h"
#include "lang/ULanguage.h"
#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>
#include <utility>

#include <sys/stat.h>

namespace {

// Opening and closing this mark around a text keeps its edge blanks: "STR 44 = ¶ / ¶" loads as " /
// ". In Windows-1252 it is the single byte 0xB6, so Cp1252_Byte passes it through and the pilcrow
// rows run in that encoding too.
const QChar Pilcrow(0x00B6);

// How a fixture is written to bytes. The three Unicode encodings begin with their byte-order mark;
// Cp1252 has none, and text without a mark is what the loader is expected to read as Windows-1252.
enum class TEnc { Utf8_Bom, Utf16Le_Bom, Utf16Be_Bom, Cp1252 };

// The characters of 0x80..0x9F that the fixtures use, as Windows-1252 writes them.
std::optional<char> Cp1252_Byte(QChar c) {
    const char16_t u = c.unicode();
    // In these two ranges the byte equals the code point, é (U+00E9) being 0xE9 for example. The
    // gap 0x80..0x9F must not pass here, because Windows-1252 puts other characters on those
    // bytes.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return char(u);
    switch (u) {
    case 0x20AC:
        return char(0x80); // euro sign
    case 0x2026:
        return char(0x85); // ellipsis
    case 0x2019:
        return char(0x92); // right single quotation mark
    case 0x0153:
        return char(0x9C); // oe ligature
    case 0x0178:
        return char(0x9F); // Y with diaeresis
    default:
        // A new fixture line that uses another character of that byte range, such as a curly
        // double quote, needs its own case above. Without one, Encode gives nothing and entryLine
        // quietly leaves Windows-1252 out for that row.
        return std::nullopt;
    }
}

// The bytes of text in an encoding, with its byte-order mark; nothing when the
// encoding cannot hold the text.
std::optional<QByteArray> Encode(const QString &text, TEnc enc) {
    QByteArray bytes;
    switch (enc) {
    case TEnc::Utf8_Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TEnc::Utf16Le_Bom:
    case TEnc::Utf16Be_Bom: {
        const bool le = enc == TEnc::Utf16Le_Bom;
        // Neither mark contains a zero byte, so building the array from a C string keeps both
        // bytes.
        bytes = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            // Each UTF-16 unit is split by hand, so the result does not depend on the byte order
            // of the machine. The euro sign U+20AC has lo 0xAC and hi 0x20: little-endian writes
            // AC 20, big-endian 20 AC.
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            bytes.append(le ? lo : hi).append(le ? hi : lo);
        }
        return bytes;
    }
    case TEnc::Cp1252:
        for (const QChar c : text) {
            const std::optional<char> b = Cp1252_Byte(c);
            // One character without a byte rejects the whole text. Putting a substitute in its
            // place would make the loader read something other than the row expects.
            if (!b) return std::nullopt;
            bytes.append(*b);
        }
        return bytes;
    }
    // Reached only by a value that is none of the enumerators, since each case above returns.
    return std::nullopt;
}

// Names the encoding in entryLine's failure messages, where one row covers several encodings and
// its name alone would not tell which one failed.
const char *Enc_Name(TEnc enc) {
    switch (enc) {
    case TEnc::Utf8_Bom:
        return "UTF-8";
    case TEnc::Utf16Le_Bom:
        return "UTF-16 LE";
    case TEnc::Utf16Be_Bom:
        return "UTF-16 BE";
    case TEnc::Cp1252:
        return "Windows-1252";
    }
    return "?";
}

// Puts something at path that exists but is no readable file: a folder, a named
// pipe (opening it would wait for a writer), a file whose reading fails, a file
// without the right to read it. Gives a reason to skip when the system cannot
// show that case.
QString Make_Unreadable(const QString &path, const QString &kind) {
    // An empty result means the case now stands at path; callers pass any other result to QSKIP.
    // Nothing may exist at path yet, because mkdir, mkfifo and the link all fail on a name that is
    // taken.
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path) ? QString() : QStringLiteral("cannot create a folder");
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0
                   ? QString()
                   : QStringLiteral("cannot create a named pipe");
    if (kind == QLatin1String("read error")) {
        // Reading this process's memory at offset 0 fails: nothing is mapped there.
        if (!QFileInfo(QStringLiteral("/proc/self/mem")).isFile())
            return QStringLiteral("no /proc/self/mem");
        // The link lets the test choose the file's name while the target stays a regular file. A
        // check for "is it a file" therefore passes, and the failure comes only when the bytes are
        // read.
        return QFile::link(QStringLiteral("/proc/self/mem"), path) ? QString()
                                                                   : QStringLiteral("no links");
    }
    // A kind that matches none of the names above also ends up here. The content is a valid line
    // for entry 0, so a loader that managed to read it would change Begin, which the callers
    // compare.
    if (!Write_File(path, "STR 0 = secret\n")) return QStringLiteral("cannot write");
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    // Permission bits do not stop a privileged user such as root. The probe tries the open for
    // real, and when it succeeds the case cannot be shown, so the caller skips it.
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly))
        return QStringLiteral("running with rights that read any file");
    return QString();
}

// Fills the catalogue with texts no file contains, to see which entries a file sets.
void Fill_With_Markers() {
    // Gives the list its full length first; the loop assigns by index and needs the entries to
    // exist.
    Default_Language();
    for (int i = 0; i < Lang_Count; ++i)
        Lang_Strings[i] = QStringLiteral("\x01unset %1").arg(i);
}

// RK_SOURCE_DIR has to name the source tree. When it is unset the path becomes relative to the
// working directory, and shippedFiles then fails with its "missing" row unless a LANGUAGE folder
// with enough files happens to be there.
QString Source_Language_Dir() {
    return QDir(qEnvironmentVariable("RK_SOURCE_DIR")).filePath(QStringLiteral("LANGUAGE"));
}

// The entries whose English text begins or ends with a blank: the layout joins
// them to other texts.
const int Blank_Edged[] = {9, 11, 42, 43, 44, 54, 55, 58, 77, 85};

} // namespace

// The tests share the global catalogue Lang_Strings, and some also set Path_Language and
// Language_Name. A typical test loads bytes or a file, then reads entries through Lang() and
// compares them with English_Texts(), the built-in table. Qt Test calls the function ending in
// _data first and then runs the test of that name once for each row.
class TestLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and again before each data row, so what one row loaded cannot make the
    // next one pass or fail. Tests that loop over several loads inside one row have to call
    // Default_Language themselves.
    void init() {
        Reset_Shared_State();
        Default_Language();
    }

    // ---- the built-in catalogue ---------------------------------------------

    void englishCatalogue_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("first") << 0 << "Begin";
        // The blank at the end is part of the entry, because the layout puts another text straight
        // after it. The comparison is exact, so a trimmed blank fails here.
        QTest::newRow("9") << 9 << "None Configuration Opened ";
        QTest::newRow("11") << 11 << "Opened Configuration of the Converter : ";
        // Compared letter for letter. A change to this wording has to be made in the built-in
        // table, in English.lng and here together, or this test or shippedEnglishEqualsBuiltIn
        // fails.
        QTest::newRow("35 as spelt") << 35 << "List of Avaliable Configurations";
        QTest::newRow("42") << 42 << "Selected Language : ";
        QTest::newRow("43") << 43 << "Page ";
        QTest::newRow("44") << 44 << " / ";
        QTest::newRow("54") << 54 << "Do you want to change the Language from ";
        QTest::newRow("55") << 55 << " to ";
        QTest::newRow("56") << 56 << "?";
        QTest::newRow("57 as spelt") << 57 << "Update Firmware from Etherner (UDP)";
        QTest::newRow("58") << 58 << "Insert the IP Address of ";
        QTest::newRow("77") << 77 << " BACnet/IP ";
        QTest::newRow("85") << 85 << " BACnet MS/TP ";
        QTest::newRow("104") << 104
                             << "Error BACnet/IP!! PORT must be between 0 and 65535 and different "
                                "from 10000";
        QTest::newRow("105") << 105
                             << "Error BACnet/IP!! BACnet Device Name is not correct (allowed "
                                "characters are 'a'..'z' and '0'..'9')";
        QTest::newRow("112") << 112 << "Do you want to exit without saving changes?";
        QTest::newRow("114") << 114 << "Expand";
        QTest::newRow("box Yes") << 115 << "Yes";
        QTest::newRow("box No") << 116 << "No";
        QTest::newRow("box OK") << 117 << "OK";
        QTest::newRow("Wine")
            << 118 << "The update tool is a Windows program: it needs Wine to run on this system";
        QTest::newRow("123") << 123 << "Close without saving the settings?";
        QTest::newRow("124") << 124 << "The update ran without the HandleCed event:";
        QTest::newRow("file read error") << 125 << "Cannot read %1: %2";
        QTest::newRow("143") << 143 << "The update tool %1: %2";
        QTest::newRow("152") << 152 << "The old address %1 still answers";
        QTest::newRow("153") << 153 << "Verification stopped";
        QTest::newRow("164") << 164 << "Device at %1";
        QTest::newRow("site button") << 165 << "Site Overview";
        QTest::newRow("site, before the trunk estimate")
            << 224 << "%1 to create, %2 to update, %3 unchanged, %4 refused; %5 new clashes";
        QTest::newRow("site, after the trunk estimate")
            << 227
            << "Nothing can be written: %1 rows are refused. Correct the sheet and import it "
               "again.";
        QTest::newRow("256") << 256 << "No network answers behind %1.";
        QTest::newRow("open item") << 257 << "open item";
        QTest::newRow("265") << 265
                             << "Behind %1: %2 device answered, %3 findings against the plan";
        QTest::newRow("not back") << 266 << "not back";
        QTest::newRow("267") << 267 << "not checked: %1";
        // The highest number in the table. When an entry is appended, this row no longer shows the
        // last one, and the literal 269 in the size checks and the "269 is outside" row of
        // entryLine_data have to move with it.
        QTest::newRow("last") << 268
                              << "%1; the system refused to send to %2 of the planned routers";
    }
    void englishCatalogue() {
        QFETCH(int, index);
        QFETCH(QString, text);
        // The count is written out rather than taken from the list, so an entry added or removed
        // by accident is noticed even when no row covers it.
        QCOMPARE(Lang_Count, 269);
        QCOMPARE(Lang_Strings.size(), 269);
        // Lang() reads the live catalogue, which init has just reset, while the next line reads
        // the built-in table. Both must give the row's text, so a reset that alters an entry is
        // caught as well.
        QCOMPARE(Lang(Text(index)), text);
        QCOMPARE(English_Texts().at(index), text);
    }

    // A shipped entry keeps its number for good: a translation made for an earlier
    // release sets entries by number, so an entry that moved would show another
    // entry's text (the box buttons in the BACnet line). Each name is pinned to
    // the number it shipped with; an entry added later is appended to the table.
    void entryNumbersNeverChange_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("english");
        // Takes the enumerator and the expected number separately, so the body can compare them.
        // The English text is decoded as UTF-8 because Verify_Running contains an ellipsis.
        auto row = [](const char *name, Text entry, int number, const char *english) {
            QTest::newRow(name) << int(entry) << number << QString::fromUtf8(english);
        };
        row("Begin", Text::Begin, 0, "Begin");
        row("Page_Of", Text::Page_Of, 44, " / ");
        row("Execute_Update", Text::Execute_Update, 68, "Execute update firmware");
        row("Expand", Text::Expand, 114, "Expand");
        row("Box_Yes", Text::Box_Yes, 115, "Yes");
        row("Box_No", Text::Box_No, 116, "No");
        row("Box_OK", Text::Box_OK, 117, "OK");
        row("Updater_Needs_Wine", Text::Updater_Needs_Wine, 118,
            "The update tool is a Windows program: it needs Wine to run on this system");
        row("Bacnet_Device_Line", Text::Bacnet_Device_Line, 119, "BACnet device %1");
        row("Bacnet_Other_Question", Text::Bacnet_Other_Question, 120,
            "The device at %1 answers as device %2 of configuration %3; update it with "
            "configuration %4 anyway?");
        row("History_Not_Written", Text::History_Not_Written, 121,
            "The history of this configuration could not be written. Nothing else is affected:");
        row("History_Full", Text::History_Full, 122,
            "The history of this configuration has reached 16 MiB and is no longer added to:");
        row("Close_Without_Saving_Settings", Text::Close_Without_Saving_Settings, 123,
            "Close without saving the settings?");
        row("Update_Without_Event", Text::Update_Without_Event, 124,
            "The update ran without the HandleCed event:");
        row("Updater_Outcome_Box", Text::Updater_Outcome_Box, 143, "The update tool %1: %2");
        row("Verify_Running", Text::Verify_Running, 144, "Verifying %1\u2026 %2 s");
        row("Verify_As_Planned", Text::Verify_As_Planned, 145, "Verified: as planned");
        row("Verify_Different", Text::Verify_Different, 146, "Verified: not as planned");
        row("Verify_Difference", Text::Verify_Difference, 147, "%1: planned %2, device %3");
        row("Verify_Not_Read", Text::Verify_Not_Read, 148, "%1: not read");
        row("Verify_Incomplete", Text::Verify_Incomplete, 149, "Verified in part");
        row("Verify_Not_Back", Text::Verify_Not_Back, 150,
            "The router did not come back within %1 s");
        row("Verify_Not_Possible", Text::Verify_Not_Possible, 151, "Verification not possible: %1");
        row("Verify_Old_Answers", Text::Verify_Old_Answers, 152,
            "The old address %1 still answers");
        row("Verify_Stopped", Text::Verify_Stopped, 153, "Verification stopped");
        row("Updater_Refused_Running", Text::Updater_Refused_Running, 155,
            "The update tool %1 is still running; it was not stopped. Execute again once it has "
            "ended.");
        row("Name_Hint", Text::Name_Hint, 157, "Device gets \"%1\"");
    }
    void entryNumbersNeverChange() {
        QFETCH(int, entry);
        QFETCH(int, number);
        QFETCH(QString, english);
        // The two checks catch different slips: this one fails when a name is inserted or moved
        // among the enumerators, the next when a text moves in the table while the names stay.
        QCOMPARE(entry, number);
        QCOMPARE(English_Texts().at(number), english);
    }

    // A translation made for the earlier release, which had the box buttons and the
    // Wine message at 115 to 118, still puts its texts where they belong.
    void earlierTranslationKeepsItsButtons() {
        // The UTF-8 mark is needed for the "ì", written as the bytes C3 AC; without it they would
        // be read as two Windows-1252 characters. The file stops at 118, as such a translation
        // would.
        Load_Language_Bytes(
            "\xEF\xBB\xBFSTR 114 = Espandi\nSTR 115 = S\xC3\xAC\nSTR 116 = No\nSTR 117 = OK\n"
            "STR 118 = Serve Wine\n");
        QCOMPARE(Lang(Text::Box_Yes), QStringLiteral("S\u00EC"));
        QCOMPARE(Lang(Text::Box_No), QStringLiteral("No"));
        QCOMPARE(Lang(Text::Box_OK), QStringLiteral("OK"));
        QCOMPARE(Lang(Text::Updater_Needs_Wine), QStringLiteral("Serve Wine"));
        // Entry 119 has no line in the file, so it must still be English. This also shows that the
        // Wine text stayed at 118 and did not slide into the next entry.
        QCOMPARE(Lang(Text::Bacnet_Device_Line), English_Text(Text::Bacnet_Device_Line));
    }

    // Every shipped file gives the box buttons at 115 to 117 and the BACnet line
    // (with its instance) at 119.
    void shippedButtonsAtTheirNumbers_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("yes");
        QTest::addColumn<QString>("no");
        // The first column is both the row name and the file's base name, so it is spelt as the
        // file is, without accents. The other two hold the expected button texts and are decoded
        // as UTF-8.
        const char *rows[][3] = {{"English", "Yes", "No"},
                                 {"Italiano", "S\u00EC", "No"},
                                 {"Deutsch", "Ja", "Nein"},
                                 {"Francais", "Oui", "Non"},
                                 {"Espanol", "S\u00ED", "No"}};
        for (const auto &r : rows)
            QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromUtf8(r[1])
                                << QString::fromUtf8(r[2]);
    }
    void shippedButtonsAtTheirNumbers() {
        QFETCH(QString, file);
        QFETCH(QString, yes);
        QFETCH(QString, no);
        QVERIFY(Load_Language_File(Source_Language_Dir() + u'/' + file + QStringLiteral(".lng")));
        QCOMPARE(Lang(Text::Box_Yes), yes);
        QCOMPARE(Lang(Text::Box_No), no);
        QVERIFY(Lang(Text::Bacnet_Device_Line).contains(QStringLiteral("%1")));
        QVERIFY(Lang(Text::Updater_Needs_Wine).contains(QStringLiteral("Wine")));
    }

    // A translation keeps every placeholder of its English text: a lost "%3" would
    // show the device's value as nothing, and a stray one would show the marker.
    void shippedTextsKeepTheirPlaceholders_data() { shippedButtonsAtTheirNumbers_data(); }
    void shippedTextsKeepTheirPlaceholders() {
        QFETCH(QString, file);
        Default_Language();
        QVERIFY(Load_Language_File(Source_Language_Dir() + u'/' + file + QStringLiteral(".lng")));
        // Lists which of %1 to %9 a text contains, in number order, however often and in whatever
        // order they stand. A translation may therefore turn "%1 of %2" into "%2: %1", as both
        // give 1 and 2. The pattern "%%1" with 3 filled in becomes "%3".
        const auto placeholders = [](const QString &text) {
            QStringList found;
            for (int n = 1; n <= 9; ++n)
                if (text.contains(QStringLiteral("%%1").arg(n))) found << QString::number(n);
            return found;
        };
        // An entry the file leaves out still holds its English text and passes here; shippedFiles
        // is the test that notices missing entries.
        for (int i = 0; i < Lang_Count; ++i)
            QVERIFY2(placeholders(Lang(Text(i))) == placeholders(English_Texts().at(i)),
                     qPrintable(QStringLiteral("entry %1: \"%2\"").arg(i).arg(Lang(Text(i)))));
    }

    void defaultLanguageRebuildsWholeCatalogue() {
        // Starts from a list that is both too short and wrong. Comparing the whole list afterwards
        // shows that the call replaces what was there and neither keeps "stale" nor appends after
        // it.
        Lang_Strings.clear();
        Lang_Strings << QStringLiteral("stale");
        Default_Language();
        QCOMPARE(Lang_Strings, English_Texts());
        // Repeated texts are entries of their own.
        for (int i : {28, 36, 50, 75})
            QCOMPARE(Lang(Text(i)), QStringLiteral("OK"));
        for (int i : {29, 37, 51, 61, 76})
            QCOMPARE(Lang(Text(i)), QStringLiteral("Cancel"));
    }

    // ---- one line of a language file, in every encoding and line end ----------

    void entryLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("expected"); // the entry's text after loading
        QTest::addColumn<bool>("reported");    // an entry line that set nothing

        const QString p = Pilcrow;
        // The English text of entry 12, expected wherever a line must leave that entry alone. Such
        // lines come in two kinds: one that does not begin with STR is no entry and passes
        // silently, while one that begins with STR but sets nothing is reported.
        const QString en12 = QStringLiteral("Information");
        auto row = [](const char *name, const QString &line, int entry, const QString &expected,
                      bool reported) {
            QTest::newRow(name) << line << entry << expected << reported;
        };
        row("sets entry 0", QStringLiteral("STR 0 = Inizio"), 0, QStringLiteral("Inizio"), false);
        row("sets entry 114", QStringLiteral("STR 114 = Espandi"), 114, QStringLiteral("Espandi"),
            false);
        row("sets entry 124", QStringLiteral("STR 124 = Serve Wine"), 124,
            QStringLiteral("Serve Wine"), false);
        row("sets entry 143", QStringLiteral("STR 143 = Programma %1: %2"), 143,
            QStringLiteral("Programma %1: %2"), false);
        row("sets entry 152", QStringLiteral("STR 152 = Il vecchio indirizzo %1"), 152,
            QStringLiteral("Il vecchio indirizzo %1"), false);
        row("sets entry 226", QStringLiteral("STR 226 = Giro stimato"), 226,
            QStringLiteral("Giro stimato"), false);
        row("sets entry 257", QStringLiteral("STR 257 = punto aperto"), 257,
            QStringLiteral("punto aperto"), false);
        row("sets entry 263", QStringLiteral("STR 263 = Riordinata"), 263,
            QStringLiteral("Riordinata"), false);
        row("sets entry 265", QStringLiteral("STR 265 = Dietro"), 265, QStringLiteral("Dietro"),
            false);
        row("sets entry 267", QStringLiteral("STR 267 = non verificato: %1"), 267,
            QStringLiteral("non verificato: %1"), false);
        row("sets entry 268", QStringLiteral("STR 268 = %1; il sistema"), 268,
            QStringLiteral("%1; il sistema"), false);
        // 269 is the first number past the end. The row watches entry 268, the last valid one, to
        // see that the number is refused and not pulled back into range.
        row("269 is outside", QStringLiteral("STR 269 = x"), 268, English_Texts().at(268), true);
        row("-1 is outside", QStringLiteral("STR -1 = x"), 0, QStringLiteral("Begin"), true);
        // Twenty digits do not fit in 64 bits. The line must be reported like any other number out
        // of range, not wrapped round to some valid entry.
        row("huge number", QStringLiteral("STR 99999999999999999999 = x"), 12, en12, true);
        // Read as decimal 12. Taken as octal it would be 10, and the body would see entry 10
        // changed and entry 12 still English.
        row("leading zeros", QStringLiteral("STR 012 = Info"), 12, QStringLiteral("Info"), false);
        row("lower-case str", QStringLiteral("str 12 = x"), 12, en12, false);
        row("other word first", QStringLiteral("Hello STR 12 = x"), 12, en12, false);
        row("comment line", QStringLiteral("; STR 12 = x"), 12, en12, false);
        row("blanks and tabs around", QStringLiteral(" \t STR 12 = Info \t "), 12,
            QStringLiteral("Info"), false);
        row("control chars at the ends", QString::fromUtf8("\x01STR 12 = Info\x02"), 12,
            QStringLiteral("Info"), false);
        // Only blanks, tabs and control characters are trimmed at the ends in these rows; U+00A0
        // counts as text. A translator can therefore end a text with a no-break space without
        // using pilcrows.
        row("no-break space is text", QStringLiteral("STR 12 = Info\u00A0"), 12,
            QStringLiteral("Info\u00A0"), false);
        // The first "=" separates number and text, and the later ones stay in the text with their
        // spacing.
        row("later = belongs to text", QStringLiteral("STR 12 = a = b=c"), 12,
            QStringLiteral("a = b=c"), false);
        // An empty text is taken as an unfinished line: it is reported and the English stays. To
        // empty an entry on purpose a file uses a pilcrow, as the "lone pilcrow empties" row
        // shows.
        row("nothing after =", QStringLiteral("STR 12 ="), 12, en12, true);
        row("only blanks after =", QStringLiteral("STR 12 =   \t"), 12, en12, true);
        row("no =", QStringLiteral("STR 12 Info"), 12, en12, true);
        row("no number", QStringLiteral("STR = Info"), 12, en12, true);
        // Begins with STR and so counts as an entry line, but "ING" is no number. It is therefore
        // reported, unlike the lower-case "str" row, which is silently passed over.
        row("word for number", QStringLiteral("STRING = Info"), 12, en12, true);
        row("two numbers", QStringLiteral("STR 1 2 = Info"), 12, en12, true);
        row("no blank before =", QStringLiteral("STR 12=Info"), 12, QStringLiteral("Info"), false);
        row("one digit, no blank before =", QStringLiteral("STR 5= Passo 5"), 5,
            QStringLiteral("Passo 5"), false);
        row("no blank after STR", QStringLiteral("STR12 = Info"), 12, QStringLiteral("Info"),
            false);
        row("remark cut", QStringLiteral("STR 12 = Info /#/ hint of a button"), 12,
            QStringLiteral("Info"), false);
        row("only a remark", QStringLiteral("STR 12 = /#/ hint"), 12, en12, true);
        row("first remark mark cuts", QStringLiteral("STR 12 = a /#/ b /#/ c"), 12,
            QStringLiteral("a"), false);
        row("pilcrows keep blanks", QStringLiteral("STR 44 = ") + p + QStringLiteral(" / ") + p, 44,
            QStringLiteral(" / "), false);
        // The remark is cut first and the pilcrows are looked at afterwards, so the blank in
        // "Nessuna " survives although a remark follows the closing mark.
        row("pilcrows then remark",
            QStringLiteral("STR 9 = ") + p + QStringLiteral("Nessuna ") + p +
                QStringLiteral(" /#/ x"),
            9, QStringLiteral("Nessuna "), false);
        row("lone pilcrow empties", QStringLiteral("STR 12 = ") + p, 12, QStringLiteral(""), false);
        row("two pilcrows empty", QStringLiteral("STR 12 = ") + p + p, 12, QStringLiteral(""),
            false);
        // A text that does not open with a pilcrow starts at its first character, and the first
        // pilcrow after that closes it: "ab¶cd" gives "ab".
        row("pilcrow in the middle cuts", QStringLiteral("STR 12 = ab") + p + QStringLiteral("cd"),
            12, QStringLiteral("ab"), false);
        row("text after closing pilcrow dropped",
            QStringLiteral("STR 12 = ") + p + QStringLiteral("ab") + p + QStringLiteral("cd") + p,
            12, QStringLiteral("ab"), false);
        // Without a closing mark the text runs to the end of the line, and the blank behind the
        // opening mark is kept.
        row("opening pilcrow only", QStringLiteral("STR 12 = ") + p + QStringLiteral(" ab"), 12,
            QStringLiteral(" ab"), false);
        // Shows the order of the two rules. Cutting the remark first leaves a lone pilcrow and an
        // empty text; pairing the pilcrows first would give " /#/ " instead.
        row("remark before pilcrow", QStringLiteral("STR 12 = ") + p + QStringLiteral(" /#/ ") + p,
            12, QStringLiteral(""), false);
        row("Latin-1 letters", QStringLiteral("STR 12 = Caf\u00E9 \u00C9t\u00E9"), 12,
            QStringLiteral("Caf\u00E9 \u00C9t\u00E9"), false);
        // Each of these characters lies in 0x80..0x9F in Windows-1252, where the byte differs from
        // the code point, so the row exercises the switch in Cp1252_Byte together with the
        // loader's own table.
        row("Windows-1252 specials",
            QStringLiteral("STR 12 = l\u2019app \u0153 \u0178 \u20AC \u2026"), 12,
            QStringLiteral("l\u2019app \u0153 \u0178 \u20AC \u2026"), false);
        // Encode gives nothing for Windows-1252 here, so this row runs in the three Unicode
        // encodings, 9 combinations in place of 12.
        row("beyond Windows-1252", QStringLiteral("STR 12 = \u65E5\u672C\u8A9E \u0416"), 12,
            QStringLiteral("\u65E5\u672C\u8A9E \u0416"), false);
    }
    void entryLine() {
        QFETCH(QString, line);
        QFETCH(int, entry);
        QFETCH(QString, expected);
        QFETCH(bool, reported);

        // One folder serves the whole row. Each round writes t.lng anew and is loaded from disk,
        // so the path through Load_Language_File is tested along with the parsing.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const char *ends[] = {"\r\n", "\n", "\r"};
        int tried = 0;
        for (TEnc enc : {TEnc::Utf8_Bom, TEnc::Utf16Le_Bom, TEnc::Utf16Be_Bom, TEnc::Cp1252}) {
            for (const char *eol : ends) {
                // A heading, the line under test, and an entry after it with no line end.
                const QString text = QStringLiteral("; heading") + QLatin1String(eol) + line +
                                     QLatin1String(eol) + QStringLiteral("STR 21 = Tail");
                const std::optional<QByteArray> bytes = Encode(text, enc);
                if (!bytes) continue; // the encoding cannot hold this line
                ++tried;
                const QString path = dir.filePath(QStringLiteral("t.lng"));
                QVERIFY(Write_File(path, *bytes));

                // The line end is given in hex, "0d0a" for CR LF, because the characters
                // themselves would be invisible in a failure message.
                const QString where = QStringLiteral("%1, line end %2")
                                          .arg(QLatin1String(Enc_Name(enc)),
                                               QString::fromLatin1(QByteArray(eol).toHex()));
                // Needed in each round: the entry set by the previous encoding would otherwise
                // still be there, and a loader that read nothing in this one would pass.
                Default_Language();
                QList<TLang_Skip> skipped;
                // True means that the file could be read. It is expected even when the line under
                // test is refused; refused lines show up in the list instead.
                QVERIFY2(Load_Language_File(path, &skipped), qPrintable(where));
                QVERIFY2(Lang(Text(entry)) == expected,
                         qPrintable(where + QStringLiteral(": got \"") + Lang(Text(entry)) + u'"'));
                QVERIFY2(Lang(Text::Receive_NMEA_2000) == QStringLiteral("Tail"),
                         qPrintable(where));
                QCOMPARE(Lang_Strings.size(), 269);
                // Entry 21 is the tail line. The others must be untouched, which catches a line
                // whose text landed at a wrong number.
                for (int i = 0; i < Lang_Count; ++i)
                    if (i != entry && i != 21)
                        QVERIFY2(Lang(Text(i)) == English_Texts().at(i), qPrintable(where));
                QVERIFY2(skipped.size() == (reported ? 1 : 0),
                         qPrintable(where + QStringLiteral(": %1 skipped").arg(skipped.size())));
                if (reported)
                    QVERIFY2(skipped.at(0).Line == 2 && !skipped.at(0).Reason.isEmpty(),
                             qPrintable(where));
            }
        }
        // A floor on the rounds that really ran. Only Windows-1252 may be left out; if Encode
        // began to refuse a Unicode encoding, the loop would skip it and the row would pass with
        // less tested.
        QVERIFY(tried >= 9); // at least the three Unicode encodings in each line end
    }

    // The same bytes through Load_Language_Bytes, for the encoding choice alone.
    void encodingByMark_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QByteArray line = "STR 12 = ";
        // After the mark, C3 A9 is é and E2 82 AC the euro sign. The next row gives the loader the
        // same C3 A9 without a mark and expects two characters, Ã and ©.
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF" + line + "\xC3\xA9\xE2\x82\xAC")
                                    << QStringLiteral("\u00E9\u20AC");
        QTest::newRow("UTF-8 without mark is Windows-1252")
            << QByteArray(line + "\xC3\xA9") << QStringLiteral("\u00C3\u00A9");
        QTest::newRow("Windows-1252 0x80") << QByteArray(line + "\x80") << QStringLiteral("\u20AC");
        QTest::newRow("Windows-1252 0x8C 0x9C")
            << QByteArray(line + "\x8C\x9C") << QStringLiteral("\u0152\u0153");
        QTest::newRow("Windows-1252 0x91..0x94")
            << QByteArray(line + "\x91\x92\x93\x94") << QStringLiteral("\u2018\u2019\u201C\u201D");
        QTest::newRow("Windows-1252 0x96 0x97 0x99")
            << QByteArray(line + "\x96\x97\x99") << QStringLiteral("\u2013\u2014\u2122");
        QTest::newRow("Windows-1252 0x9F") << QByteArray(line + "\x9F") << QStringLiteral("\u0178");
        // Windows-1252 assigns no character to 0x81. It must come through as the control character
        // U+0081, neither dropped nor cutting the text short.
        QTest::newRow("Windows-1252 undefined 0x81")
            << QByteArray(line + "a\x81z") << QStringLiteral("a\u0081z");
        QTest::newRow("Windows-1252 0xB6 pilcrow")
            << QByteArray(line + "\xB6 x \xB6") << QStringLiteral(" x ");
        QTest::newRow("Windows-1252 0xFF") << QByteArray(line + "\xFF") << QStringLiteral("\u00FF");
        const QString euro = QStringLiteral("STR 12 = \u20AC");
        // The result is dereferenced unchecked, which holds because the UTF-16 branch of Encode
        // gives a value for any text.
        QTest::newRow("UTF-16 LE mark")
            << *Encode(euro, TEnc::Utf16Le_Bom) << QStringLiteral("\u20AC");
        QTest::newRow("UTF-16 BE mark")
            << *Encode(euro, TEnc::Utf16Be_Bom) << QStringLiteral("\u20AC");
        // The extra "b" is half a UTF-16 unit. It must appear as one replacement character after
        // the "a", so a file cut in the middle of a character still loads.
        QTest::newRow("UTF-16 odd last byte")
            << QByteArray(*Encode(QStringLiteral("STR 12 = a"), TEnc::Utf16Le_Bom) + "b")
            << QStringLiteral("a\uFFFD");
        // The byte 0xFF cannot occur in UTF-8; it becomes U+FFFD and reading goes on with the "b".
        // The literals are split because "\xFFb" would be read as one longer hex escape.
        QTest::newRow("invalid UTF-8 after mark") << QByteArray("\xEF\xBB\xBF" + line +
                                                                "a\xFF"
                                                                "b")
                                                  << QStringLiteral("a\uFFFD"
                                                                    "b");
    }
    void encodingByMark() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QList<TLang_Skip> skipped;
        Load_Language_Bytes(bytes, &skipped);
        QCOMPARE(Lang(Text::Information), expected);
        // Bytes that cannot be decoded are replaced in the text but are no reason to report the
        // line.
        QVERIFY(skipped.isEmpty());
    }

    // ---- several lines -------------------------------------------------------

    void laterLineWinsAndOthersStayEnglish() {
        Load_Language_Bytes("STR 0 = Uno\r\nSTR 12 = first\r\nSTR 12 = second\r\n");
        QCOMPARE(Lang(Text::Begin), QStringLiteral("Uno"));
        QCOMPARE(Lang(Text::Information), QStringLiteral("second"));
        for (int i = 1; i < Lang_Count; ++i)
            if (i != 12) QCOMPARE(Lang(Text(i)), English_Texts().at(i));
        // An empty line later does not undo an earlier one.
        Load_Language_Bytes("STR 13 = Opzioni\nSTR 13 =\nSTR 13 = /#/ x\n");
        QCOMPARE(Lang(Text::Options), QStringLiteral("Opzioni"));
    }

    void lineNumbersCountEveryLineEnd_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("CR LF with empty line")
            << QByteArray("STR 1 = a\r\n\r\nSTR 900 = x\r\n") << QList<int>{3};
        QTest::newRow("mixed ends")
            << QByteArray("STR 1 = a\rSTR 2 =\nSTR 3 = c\r\nSTR 4\r") << QList<int>{2, 4};
        QTest::newRow("CR then CR LF is two ends") << QByteArray("x\r\r\nSTR = y") << QList<int>{3};
        QTest::newRow("LF CR is two ends") << QByteArray("x\n\rSTR = y") << QList<int>{3};
        QTest::newRow("empty file") << QByteArray() << QList<int>{};
        QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QList<int>{};
    }
    void lineNumbersCountEveryLineEnd() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, lines);
        QList<TLang_Skip> skipped;
        Load_Language_Bytes(bytes, &skipped);
        // Only the line numbers are compared, in the order the loader reports them; the wording of
        // the reasons is left free to change.
        QList<int> got;
        for (const TLang_Skip &s : skipped)
            got << s.Line;
        QCOMPARE(got, lines);
    }

    void fileLargerThanLimitIsReadInPart() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Big.lng"));
        // Line 1 sets entry 0; line 2 is a long comment ending 10 bytes before the
        // limit; line 3 crosses the limit and must not be applied, nor line 4.
        QByteArray bytes = "STR 0 = Go\n;";
        // The 12 bytes so far, the filler and the line end after it add up to 10 bytes below the
        // limit. Exactly "STR 1 = cr" then fits inside it, which looks like a complete entry, so a
        // loader that merely cut the bytes at the limit would set entry 1 to "cr".
        bytes.append(QByteArray(Lang_Max_File_Bytes - 10 - bytes.size() - 1, 'x'));
        bytes.append("\nSTR 1 = crosses the limit\nSTR 2 = after\n");
        QVERIFY(Write_File(path, bytes));
        {
            // The file object lives in its own block so that it is gone before the loader opens
            // the same path.
            QFile f(path); // far beyond the limit, without using the disk for it
            QVERIFY(f.resize(100LL * 1024 * 1024));
        }
        QList<TLang_Skip> skipped;
        // Reading only a part still counts as success: the entries before the limit are used and
        // the cut is told through the list.
        QVERIFY(Load_Language_File(path, &skipped));
        QCOMPARE(Lang(Text::Begin), QStringLiteral("Go"));
        QCOMPARE(Lang(Text::Step_1), English_Texts().at(1));
        QCOMPARE(Lang(Text::Step_2), English_Texts().at(2));
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(skipped.at(0).Line, 3);
    }

    void fileAtLimitIsReadWhole() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Full.lng"));
        QByteArray bytes = ";";
        const QByteArray last = "\nSTR 3 = last";
        // One byte for ";", the filler and the 13 bytes of last add up to the limit exactly. The
        // last line has no line end and finishes on the final allowed byte, so a limit check that
        // is off by one would drop or report it.
        bytes.append(QByteArray(Lang_Max_File_Bytes - 1 - last.size(), 'x')).append(last);
        QCOMPARE(qint64(bytes.size()), Lang_Max_File_Bytes);
        QVERIFY(Write_File(path, bytes));
        QList<TLang_Skip> skipped;
        QVERIFY(Load_Language_File(path, &skipped));
        QCOMPARE(Lang(Text::Step_3), QStringLiteral("last"));
        QVERIFY(skipped.isEmpty());
    }

    void unreadablePathChangesNothing_data() {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"missing", "folder", "pipe", "read error", "no read right"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void unreadablePathChangesNothing() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("X.lng"));
        // For "missing" nothing is created. The other kinds are put at the path, or the row is
        // skipped with the reason why this system cannot show them.
        if (kind != QLatin1String("missing"))
            if (const QString why = Make_Unreadable(path, kind); !why.isEmpty())
                QSKIP(qPrintable(why));
        // A text that is neither English nor in any file. It must survive the failed load, which
        // shows that the loader does not reset the catalogue before it knows the file can be read.
        Lang_Strings[0] = QStringLiteral("kept");
        QList<TLang_Skip> skipped;
        QVERIFY(!Load_Language_File(path, &skipped));
        QCOMPARE(Lang(Text::Begin), QStringLiteral("kept"));
        QVERIFY(skipped.isEmpty());
    }

    void loaderCompletesAnIncompleteCatalogue() {
        // With the list empty, writing entry 1 by index would be out of range, so the loader has
        // to fill in the English texts before it applies any line.
        Lang_Strings.clear();
        Load_Language_Bytes("STR 1 = Passo 1");
        QCOMPARE(Lang_Strings.size(), 269);
        QCOMPARE(Lang(Text::Step_1), QStringLiteral("Passo 1"));
        QCOMPARE(Lang(Text::Begin), QStringLiteral("Begin"));
    }

    // ---- Load_Language and its fallback ----------------------------------------

    void loadLanguageFallback_data() {
        QTest::addColumn<QString>("named");   // what stands at LANGUAGE/Italiano.lng
        QTest::addColumn<QString>("english"); // what stands at LANGUAGE/English.lng
        QTest::addColumn<QString>("name");    // Language_Name afterwards
        QTest::addColumn<QString>("entry0");  // entry 0 afterwards
        auto row = [](const char *title, const char *named, const char *english, const char *name,
                      const char *entry0) {
            QTest::newRow(title) << QString::fromLatin1(named) << QString::fromLatin1(english)
                                 << QString::fromLatin1(name) << QString::fromLatin1(entry0);
        };
        // English.lng holds "Begin (file)" and the built-in table "Begin", so entry0 tells which
        // of the two was used when both end with the name English.
        row("named file", "file", "file", "Italiano", "Inizio");
        row("named missing", "missing", "file", "English", "Begin (file)");
        row("named: folder", "folder", "file", "English", "Begin (file)");
        row("named: pipe", "pipe", "file", "English", "Begin (file)");
        row("named: read error", "read error", "file", "English", "Begin (file)");
        row("named: no read right", "no read right", "file", "English", "Begin (file)");
        // With no readable file at all the built-in texts are used, and the name must still change
        // to English so that it matches what is shown.
        row("both missing", "missing", "missing", "English", "Begin");
        row("both folders", "folder", "folder", "English", "Begin");
        row("English unreadable", "missing", "read error", "English", "Begin");
        row("no LANGUAGE folder", "no folder", "no folder", "English", "Begin");
        row("no folder set", "no folder set", "no folder set", "English", "Begin");
    }
    void loadLanguageFallback() {
        QFETCH(QString, named);
        QFETCH(QString, english);
        QFETCH(QString, name);
        QFETCH(QString, entry0);
        QTemporaryDir dir;
        Path_Language = dir.filePath(QStringLiteral("LANGUAGE"));
        // The two "no folder" kinds are told apart by the named column alone: one clears the path
        // itself, the other sets a path where no folder is made. Their rows carry the same word in
        // both columns.
        if (named == QLatin1String("no folder set"))
            Path_Language.clear();
        else if (named != QLatin1String("no folder"))
            QVERIFY(QDir().mkdir(Path_Language));
        const QString namedPath = Path_Language + QStringLiteral("/Italiano.lng");
        const QString englishPath = Path_Language + QStringLiteral("/English.lng");
        if (named == QLatin1String("file"))
            QVERIFY(Write_File(namedPath, "STR 0 = Inizio\nSTR 1 = Passo 1\n"));
        if (english == QLatin1String("file"))
            QVERIFY(Write_File(englishPath, "STR 0 = Begin (file)\n"));
        // Creates the unreadable cases for either file. The kind "file" was written above, and
        // "missing" and the "no folder" kinds need nothing at the path.
        for (const auto &[path, kind] :
             {std::pair{namedPath, named}, std::pair{englishPath, english}})
            if (kind != QLatin1String("file") && kind != QLatin1String("missing") &&
                !kind.startsWith(QLatin1String("no folder")))
                if (const QString why = Make_Unreadable(path, kind); !why.isEmpty())
                    QSKIP(qPrintable(why));

        // A catalogue left by an earlier language must not leak into the new one.
        Lang_Strings[5] = QStringLiteral("old");
        // Goes in as the wanted language and comes back as the one in use: Load_Language changes
        // it to English when the named file cannot be read.
        Language_Name = QStringLiteral("Italiano");
        Load_Language();
        QCOMPARE(Language_Name, name);
        QCOMPARE(Lang(Text::Begin), entry0);
        // Neither fixture file sets entry 5, so it must be English again and not the "old" put
        // there above.
        QCOMPARE(Lang(Text::Step_5), English_Texts().at(5));
        QCOMPARE(Lang_Strings.size(), 269);
        // Only Italiano.lng sets entry 1. After a fallback it must be English, which shows that
        // nothing of the named file was mixed in.
        QCOMPARE(Lang(Text::Step_1), name == QLatin1String("Italiano") ? QStringLiteral("Passo 1")
                                                                       : English_Texts().at(1));
    }

    void loadLanguageTwiceStartsAfresh() {
        QTemporaryDir dir;
        Path_Language = dir.path();
        // The two files set different entries, so after switching from A to B any text of A that
        // is still there shows up in entry 0.
        QVERIFY(Write_File(dir.filePath(QStringLiteral("A.lng")), "STR 0 = a0\n"));
        QVERIFY(Write_File(dir.filePath(QStringLiteral("B.lng")), "STR 1 = b1\n"));
        Language_Name = QStringLiteral("A");
        Load_Language();
        QCOMPARE(Lang(Text::Begin), QStringLiteral("a0"));
        Language_Name = QStringLiteral("B");
        Load_Language();
        QCOMPARE(Lang(Text::Begin), QStringLiteral("Begin"));
        QCOMPARE(Lang(Text::Step_1), QStringLiteral("b1"));
        QCOMPARE(Language_Name, QStringLiteral("B"));
    }

    // ---- the shipped language files ---------------------------------------------

    void shippedFiles_data() {
        QTest::addColumn<QString>("path");
        const QDir dir(Source_Language_Dir());
        const QStringList files = dir.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
        // Fewer files than this is taken as a wrong or incomplete folder. The empty path in the
        // row is the signal the body checks for.
        if (files.size() < 4) {
            // Fails the test in shippedFiles() rather than leaving the table empty.
            QTest::newRow("missing") << QString();
            return;
        }
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << dir.filePath(f);
    }
    void shippedFiles() {
        QFETCH(QString, path);
        QVERIFY2(!path.isEmpty(), qPrintable(QStringLiteral("fewer than four language files in ") +
                                             Source_Language_Dir()));
        // Works because Load_Language_File leaves entries without a line as they are. Starting
        // from English instead, an entry missing from the file would look translated.
        Fill_With_Markers();
        QList<TLang_Skip> skipped;
        QVERIFY(Load_Language_File(path, &skipped));
        // Prints the reasons before the check below, which ends the test and would not say which
        // lines were refused.
        for (const TLang_Skip &s : std::as_const(skipped))
            qWarning("line %d: %s", s.Line, qPrintable(s.Reason));
        QVERIFY(skipped.isEmpty());
        for (int i = 0; i < Lang_Count; ++i) {
            // The markers begin with character 1, so one that is still there means that the file
            // has no usable line for this entry. The test thus asks each shipped file to be
            // complete.
            QVERIFY2(!Lang(Text(i)).startsWith(QChar(1)),
                     qPrintable(QStringLiteral("entry %1 not set").arg(i)));
            QVERIFY2(!Lang(Text(i)).contains(Pilcrow), qPrintable(QString::number(i)));
            QVERIFY2(!Lang(Text(i)).isEmpty(), qPrintable(QString::number(i)));
        }
        // The layout joins these entries to other texts: their blanks must survive.
        for (int i : Blank_Edged) {
            const QString &en = English_Texts().at(i);
            QVERIFY2(Lang(Text(i)).startsWith(QLatin1Char(' ')) ==
                             en.startsWith(QLatin1Char(' ')) &&
                         Lang(Text(i)).endsWith(QLatin1Char(' ')) == en.endsWith(QLatin1Char(' ')),
                     qPrintable(QStringLiteral("entry %1: \"%2\"").arg(i).arg(Lang(Text(i)))));
        }
        // Its flag: a 48 x 48 bitmap of 24 bits per pixel.
        const QString flag = path.left(path.size() - 4) + QStringLiteral(".bmp");
        QFile f(flag);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(flag));
        const QByteArray head = f.read(30);
        // Checked before the fields are read: the last of them takes bytes 28 and 29, so a shorter
        // file would be read past its end.
        QCOMPARE(head.size(), 30);
        QVERIFY(head.startsWith("BM"));
        // The numbers in a BMP header are little-endian whatever the machine. Width is at offset
        // 18, height at 22 and bits per pixel at 28.
        auto le32 = [&head](int at) { return qFromLittleEndian<qint32>(head.constData() + at); };
        QCOMPARE(le32(18), 48);
        // A bitmap stored from the top row down has a negative height, so -48 is accepted as well
        // as 48.
        QCOMPARE(qAbs(le32(22)), 48);
        QCOMPARE(qFromLittleEndian<quint16>(head.constData() + 28), quint16(24));
    }

    void shippedEnglishEqualsBuiltIn() {
        // With markers in place, an entry missing from English.lng differs from the built-in text
        // and fails. Starting from the English catalogue it would pass unnoticed.
        Fill_With_Markers();
        QList<TLang_Skip> skipped;
        QVERIFY(
            Load_Language_File(Source_Language_Dir() + QStringLiteral("/English.lng"), &skipped));
        QVERIFY(skipped.isEmpty());
        // An entry whose built-in text is empty is exempt, as a plain empty line in the file would
        // set nothing and leave the marker.
        for (int i = 0; i < Lang_Count; ++i)
            QVERIFY2(English_Texts().at(i).isEmpty() || Lang(Text(i)) == English_Texts().at(i),
                     qPrintable(QStringLiteral("entry %1: \"%2\"").arg(i).arg(Lang(Text(i)))));
    }

    // The captions that act on the device name it in every language, so that
    // "Update Device" cannot be taken for an update of the configurator itself
    // (which the options dialog also offers).
    void shippedDeviceCaptionsNameTheDevice_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("device");
        const char *rows[][2] = {{"English", "device"},
                                 {"Deutsch", "Gerät"},
                                 {"Espanol", "dispositivo"},
                                 {"Francais", "appareil"},
                                 {"Italiano", "dispositivo"}};
        for (const auto &row : rows)
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) + QStringLiteral(".lng")
                                  << QString::fromUtf8(row[1]);
    }
    void shippedDeviceCaptionsNameTheDevice() {
        QFETCH(QString, file);
        QFETCH(QString, device);
        Default_Language();
        QVERIFY(Load_Language_File(QDir(Source_Language_Dir()).filePath(file)));
        // The comparison ignores case and looks for the word anywhere, so capitals, plurals and
        // compounds pass. An entry left untranslated keeps its English "device" and fails for the
        // other four languages, since none of their words contains it.
        for (int i : {17, 59, 63, 69, 70, 72, 82})
            QVERIFY2(Lang(Text(i)).contains(device, Qt::CaseInsensitive),
                     qPrintable(QStringLiteral("entry %1: \"%2\"").arg(i).arg(Lang(Text(i)))));
    }

    // Translators get one file in each encoding the loader reads, and a neutral flag.
    void shippedEncodingsAndDefaultFlag() {
        const QDir dir(Source_Language_Dir());
        QSet<QString> kinds;
        for (const QString &f : dir.entryList({QStringLiteral("*.lng")}, QDir::Files)) {
            QFile file(dir.filePath(f));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Three bytes are enough for the longest mark, that of UTF-8. A shorter file just
            // gives fewer bytes and matches none of the longer marks.
            const QByteArray start = file.read(3);
            // A file without a mark counts as Windows-1252, the same rule the loader follows in
            // encodingByMark.
            kinds << (start.startsWith("\xEF\xBB\xBF") ? QStringLiteral("UTF-8")
                      : start.startsWith("\xFF\xFE")   ? QStringLiteral("UTF-16 LE")
                      : start.startsWith("\xFE\xFF")   ? QStringLiteral("UTF-16 BE")
                                                       : QStringLiteral("Windows-1252"));
        }
        // UTF-16 BE is recognised above but not asked for, so the shipped set need not contain
        // such a file.
        for (const char *k : {"UTF-8", "UTF-16 LE", "Windows-1252"})
            QVERIFY2(kinds.contains(QLatin1String(k)), k);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("DefaultFlag.bmp"))).isFile());
    }
};

// Starts a QCoreApplication only, so the suite runs without a display. A test added here must not
// create widgets.
QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"

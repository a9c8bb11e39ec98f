// The language catalogue: built-in English texts overlaid by a language file.
#include "lang/ULanguage.h"

#include "base/FileIO.h"
#include "state/UComon.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

QStringList Lang_Strings;
int Lang_Count = 273; // Default_Language sets it again from the table

namespace {

constexpr QChar Pilcrow = QChar(0x00B6);

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five codes that code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of
// the same value, as Windows itself does.
constexpr char16_t Cp1252_High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

QString Decode_Cp1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(Cp1252_High[b - 0x80]) : QChar(char16_t(b));
    }
    return text;
}

QString Decode_With(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QString Decode_Language_Text(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Decode_With(QStringConverter::Utf8, bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return Decode_With(QStringConverter::Utf16LE, bytes.sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return Decode_With(QStringConverter::Utf16BE, bytes.sliced(2));
    return Decode_Cp1252(bytes);
}

QStringList Split_Language_Lines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines << text.sliced(start, i - start).toString();
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines << text.sliced(start).toString();
    return lines;
}

// Reads the entry number: the characters from the 4th up to the first "=", trimmed,
// as a decimal whole number. Gives -1 and a reason when they are not one in range.
int Read_Entry_Number(QStringView field, QString &reason) {
    const QStringView digits = Trim_Blanks(field);
    if (digits.isEmpty()) {
        reason = QStringLiteral("no entry number before \"=\"");
        return -1;
    }
    qsizetype i = 0;
    bool negative = false;
    if (digits[0] == u'+' || digits[0] == u'-') {
        negative = digits[0] == u'-';
        i = 1;
    }
    if (i == digits.size()) {
        reason = QStringLiteral("entry number \"%1\" is not a whole number").arg(digits);
        return -1;
    }
    qint64 value = 0;
    for (; i < digits.size(); ++i) {
        const char16_t c = digits[i].unicode();
        if (c < u'0' || c > u'9') {
            reason = QStringLiteral("entry number \"%1\" is not a whole number").arg(digits);
            return -1;
        }
        if (value <= Lang_Count) // saturates: anything larger is out of range anyway
            value = value * 10 + (c - u'0');
    }
    if (negative && value != 0) {
        reason = QStringLiteral("entry number %1 is negative").arg(digits);
        return -1;
    }
    if (value >= Lang_Count) {
        reason =
            QStringLiteral("entry number %1 is outside 0 to %2").arg(digits).arg(Lang_Count - 1);
        return -1;
    }
    return static_cast<int>(value);
}

// Applies one trimmed line that begins with "STR" to the catalogue. Returns the
// reason when it sets nothing or only the first Lang_Max_Entry_Chars characters
// of its text, an empty string when it sets its entry whole.
QString Apply_Entry_Line(QStringView line, QStringList &catalogue) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return QStringLiteral("no \"=\" in the line");
    QString reason;
    const int n = Read_Entry_Number(line.sliced(3, eq - 3), reason);
    if (n < 0) return reason;
    QStringView text = Trim_Blanks(line.sliced(eq + 1));
    if (text.isEmpty()) return QStringLiteral("empty text after \"=\"");
    const qsizetype comment = text.indexOf(u"/#/");
    if (comment >= 0) {
        text = Trim_Blanks(text.first(comment));
        if (text.isEmpty()) return QStringLiteral("the text is only a comment");
    }
    // A pilcrow at each end keeps the blanks between them.
    if (text.startsWith(Pilcrow)) text = text.sliced(1);
    const qsizetype pilcrow = text.indexOf(Pilcrow);
    if (pilcrow >= 0) text = text.first(pilcrow);
    if (text.size() > Lang_Max_Entry_Chars) {
        const qsizetype length = text.size();
        qsizetype keep = Lang_Max_Entry_Chars;
        if (text[keep - 1].isHighSurrogate()) --keep; // no half character
        catalogue[n] = text.first(keep).toString();
        return QStringLiteral("the text has %1 characters; only the first %2 are used")
            .arg(length)
            .arg(keep);
    }
    catalogue[n] = text.toString();
    return QString();
}

void Apply_Language_Text(const QString &text, QList<TLang_Skip> *skipped, bool truncated) {
    if (Lang_Strings.size() != Lang_Count || Lang_Count != int(English_Texts().size()))
        Default_Language();
    QStringList lines = Split_Language_Lines(text);
    // Of a file read only in part, the last line may be cut short: it is not used.
    if (truncated && !lines.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r'))
        lines.removeLast();
    QStringList catalogue = Lang_Strings;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = Trim_Blanks(lines.at(i));
        if (!line.startsWith(u"STR")) continue; // headings, free comments, empty lines
        const QString reason = Apply_Entry_Line(line, catalogue);
        if (!reason.isEmpty() && skipped) skipped->append({int(i + 1), reason});
    }
    if (truncated && skipped)
        skipped->append({int(lines.size() + 1),
                         QStringLiteral("the file is larger than %1 bytes; the rest was not read")
                             .arg(Lang_Max_File_Bytes)});
    Lang_Strings = catalogue;
}

} // namespace

const QStringList &English_Texts() {
    static const QStringList texts = {
        QStringLiteral("Begin"),                                                             // 0
        QStringLiteral("Step 1"),                                                            // 1
        QStringLiteral("Step 2"),                                                            // 2
        QStringLiteral("Step 3"),                                                            // 3
        QStringLiteral("Step 4"),                                                            // 4
        QStringLiteral("Step 5"),                                                            // 5
        QStringLiteral("Step 6"),                                                            // 6
        QStringLiteral("Step 7"),                                                            // 7
        QStringLiteral("Step 8"),                                                            // 8
        QStringLiteral("None Configuration Opened "),                                        // 9
        QStringLiteral("Use Step1 to open or create new configuration"),                     // 10
        QStringLiteral("Opened Configuration of the Converter : "),                          // 11
        QStringLiteral("Information"),                                                       // 12
        QStringLiteral("Options"),                                                           // 13
        QStringLiteral("Close Configurator"),                                                // 14
        QStringLiteral("New Configuration"),                                                 // 15
        QStringLiteral("Open Configuration"),                                                // 16
        QStringLiteral("Update Device"),                                                     // 17
        QStringLiteral("Error! Project not Valid"),                                          // 18
        QStringLiteral("New Version Available. Click Here for more Details"),                // 19
        QStringLiteral("Set Communication"),                                                 // 20
        QStringLiteral("Receive NMEA 2000"),                                                 // 21
        QStringLiteral("Transmit NMEA 2000"),                                                // 22
        QStringLiteral("Define NMEA 2000"),                                                  // 23
        QStringLiteral("Define NMEA 2000"),                                                  // 24
        QStringLiteral("Create New Configuration"),                                          // 25
        QStringLiteral("Create New Configuration"),                                          // 26
        QStringLiteral("Name of the new Configuration"),                                     // 27
        QStringLiteral("OK"),                                                                // 28
        QStringLiteral("Cancel"),                                                            // 29
        QStringLiteral("Error! Name project is not valid"),                                  // 30
        QStringLiteral("Error! Name project is not valid because directory already exists"), // 31
        QStringLiteral("Error! Name Project is not valid"),                                  // 32
        QStringLiteral("Open Configuration"),                                                // 33
        QStringLiteral("Open an Existing Configuration"),                                    // 34
        QStringLiteral("List of Avaliable Configurations"),                                  // 35
        QStringLiteral("OK"),                                                                // 36
        QStringLiteral("Cancel"),                                                            // 37
        QStringLiteral("Software Options"),                                                  // 38
        QStringLiteral("Software Options"),                                                  // 39
        QStringLiteral("Language"),                                                          // 40
        QStringLiteral("Connection Options"),                                                // 41
        QStringLiteral("Selected Language : "),                                              // 42
        QStringLiteral("Page "),                                                             // 43
        QStringLiteral(" / "),                                                               // 44
        QStringLiteral("Previous"),                                                          // 45
        QStringLiteral("Next"),                                                              // 46
        QStringLiteral("Enable Internet Connection"),                                        // 47
        QStringLiteral("Check Software Update at Start of Program"),                         // 48
        QStringLiteral("Check Available Update"),                                            // 49
        QStringLiteral("OK"),                                                                // 50
        QStringLiteral("Cancel"),                                                            // 51
        QStringLiteral("New Version Available. Click Here for more Details"),                // 52
        QStringLiteral("No Update Available"),                                               // 53
        QStringLiteral("Do you want to change the Language from "),                          // 54
        QStringLiteral(" to "),                                                              // 55
        QStringLiteral("?"),                                                                 // 56
        QStringLiteral("Update Firmware from Etherner (UDP)"),                               // 57
        QStringLiteral("Insert the IP Address of "),                                         // 58
        QStringLiteral("Check the Connection the device"),                                   // 59
        QStringLiteral("Ping"),                                                              // 60
        QStringLiteral("Cancel"),                                                            // 61
        QStringLiteral("Next"),                                                              // 62
        QStringLiteral("Update Device Options"),                                             // 63
        QStringLiteral("Firmware"),                                                          // 64
        QStringLiteral("Read Firmware when finish"),                                         // 65
        QStringLiteral("Configuration"),                                                     // 66
        QStringLiteral("Read Configuration when finish"),                                    // 67
        QStringLiteral("Execute update firmware"),                                           // 68
        QStringLiteral("Device Found!"),                                                     // 69
        QStringLiteral("Device Not Found!"),                                                 // 70
        QStringLiteral("Error!!! Check the Ip Address"),                                     // 71
        QStringLiteral("Device not found in network"),                                       // 72
        QStringLiteral("Set Communication"),                                                 // 73
        QStringLiteral("Set Communication Setting"),                                         // 74
        QStringLiteral("OK"),                                                                // 75
        QStringLiteral("Cancel"),                                                            // 76
        QStringLiteral(" BACnet/IP "),                                                       // 77
        QStringLiteral("IP ADDRESS"),                                                        // 78
        QStringLiteral("SUBNET Mask"),                                                       // 79
        QStringLiteral("GATEWAY"),                                                           // 80
        QStringLiteral("Port"),                                                              // 81
        QStringLiteral("BACnet Device Name"),                                                // 82
        QStringLiteral("Device Instance"),                                                   // 83
        QStringLiteral("BACnet/IP Network"),                                                 // 84
        QStringLiteral(" BACnet MS/TP "),                                                    // 85
        QStringLiteral("Baudrate"),                                                          // 86
        QStringLiteral("Parity"),                                                            // 87
        QStringLiteral("MAC Address"),                                                       // 88
        QStringLiteral("Max Master"),                                                        // 89
        QStringLiteral("Max Info Frames"),                                                   // 90
        QStringLiteral("MS/TP Network"),                                                     // 91
        QStringLiteral("Error BACnet/IP!! IP Address 1 must be between 0 and 255"),          // 92
        QStringLiteral("Error BACnet/IP!! IP Address 2 must be between 0 and 255"),          // 93
        QStringLiteral("Error BACnet/IP!! IP Address 3 must be between 0 and 255"),          // 94
        QStringLiteral("Error BACnet/IP!! IP Address 4 must be between 0 and 255"),          // 95
        QStringLiteral("Error BACnet/IP!! SUBNET Mask 1 must be between 0 and 255"),         // 96
        QStringLiteral("Error BACnet/IP!! SUBNET Mask 2 must be between 0 and 255"),         // 97
        QStringLiteral("Error BACnet/IP!! SUBNET Mask 3 must be between 0 and 255"),         // 98
        QStringLiteral("Error BACnet/IP!! SUBNET Mask 4 must be between 0 and 255"),         // 99
        QStringLiteral("Error BACnet/IP!! GATEWAY IP 1 must be between 0 and 255"),          // 100
        QStringLiteral("Error BACnet/IP!! GATEWAY IP 2 must be between 0 and 255"),          // 101
        QStringLiteral("Error BACnet/IP!! GATEWAY IP 3 must be between 0 and 255"),          // 102
        QStringLiteral("Error BACnet/IP!! GATEWAY IP 4 must be between 0 and 255"),          // 103
        QStringLiteral(
            "Error BACnet/IP!! PORT must be between 0 and 65535 and different from 10000"), // 104
        QStringLiteral("Error BACnet/IP!! BACnet Device Name is not correct (allowed characters "
                       "are 'a'..'z' and '0'..'9')"),                                      // 105
        QStringLiteral("Error BACnet/IP!! Device Instance must be between 0 and 4194302"), // 106
        QStringLiteral("Error BACnet/IP!! BACnet/IP Network must be between 1 and 65534"), // 107
        QStringLiteral("Error BACnet MS/TP!! MAC Address must be between 0 and 127"),      // 108
        QStringLiteral("Error BACnet MS/TP!! Max Master must be between 1 and 127"),       // 109
        QStringLiteral("Error BACnet MS/TP!! Max Info Frames must be between 1 and 100"),  // 110
        QStringLiteral("Error BACnet MS/TP!! MS/TP Network must be between 1 and 65534"),  // 111
        QStringLiteral("Do you want to exit without saving changes?"),                     // 112
        QStringLiteral("Collapse"),                                                        // 113
        QStringLiteral("Expand"),                                                          // 114
        // The standard buttons of message and confirmation boxes.
        QStringLiteral("Yes"), // 115
        QStringLiteral("No"),  // 116
        QStringLiteral("OK"),  // 117
        QStringLiteral("The update tool is a Windows program: it needs Wine to run on this "
                       "system"), // 118
        // The update dialog asks the device by BACnet/IP.
        QStringLiteral("BACnet device %1"), // 119: grey line under the ping result
        QStringLiteral("The device at %1 answers as device %2 of configuration %3; update it "
                       "with configuration %4 anyway?"), // 120: question at Execute
        // A configuration's history that cannot be written; the box adds the file
        // and the reason.
        QStringLiteral("The history of this configuration could not be written. Nothing else "
                       "is affected:"), // 121
        QStringLiteral("The history of this configuration has reached 16 MiB and is no longer "
                       "added to:"),                                   // 122
        QStringLiteral("Close without saving the settings?"),          // 123
        QStringLiteral("The update ran without the HandleCed event:"), // 124
        // The windows, third pass.
        QStringLiteral(
            "Cannot read %1: %2"), // 125: file error box (%1 the file, %2 the system's reason)
        QStringLiteral(
            "Cannot write %1: %2"), // 126: file error box (%1 the file, %2 the system's reason)
        QStringLiteral("Not loaded: defaults shown"), // 127: Set Communication, red, when
                                                      // ParGen.xml cannot be read
        QStringLiteral(
            "%1 could not be read. Replace it with the values shown? The configuration's history "
            "keeps a copy of the old file."), // 128: question at OK (%1 the file)
        QStringLiteral(
            "The configuration folder cannot be created in %1: %2"), // 129: New Configuration (%1
                                                                     // the PROJECTS folder, %2 the
                                                                     // system's reason)
        QStringLiteral("No language files (.lng) in %1"), // 130: Options, Language page (%1 the
                                                          // LANGUAGE folder)
        QStringLiteral("Checking\u2026 %1 s"), // 131: update dialog, beside Ping while the check
                                               // runs (%1 seconds)
        QStringLiteral(
            "Check cancelled"), // 132: update dialog, beside Ping after Cancel during the check
        QStringLiteral("Error!!! Address unreachable"), // 133: update dialog, beside Ping: no route
                                                        // to the address
        QStringLiteral("Asking the device by BACnet/IP\u2026"), // 134: update dialog, grey line
                                                                // while the device is asked
        QStringLiteral(
            "No BACnet/IP answer on port %1"), // 135: update dialog, grey line (%1 the UDP port)
        QStringLiteral(
            "Waiting for BACnet/IP\u2026 %1 s"), // 136: update dialog, beside Execute (%1 seconds)
        QStringLiteral("Running\u2026 %1 s"), // 137: update dialog, beside Execute while the update
                                              // tool runs (%1 seconds)
        QStringLiteral(
            "Ended normally"), // 138: update dialog, beside Execute: the update tool's outcome
        QStringLiteral("Ended with status %1"), // 139: update dialog, beside Execute and in the box
                                                // (%1 the exit status)
        QStringLiteral("Ended abnormally"), // 140: update dialog, beside Execute and in the box:
                                            // ended by a signal
        QStringLiteral(
            "Not started: %1"), // 141: update dialog, beside Execute and in the box (%1 the reason)
        QStringLiteral("Stopped waiting after %1 s"), // 142: update dialog, beside Execute and in
                                                      // the box (the tool is left running)
        QStringLiteral("The update tool %1: %2"), // 143: error box after a failed update (%1 the
                                                  // program, %2 its outcome)
        // Verifying the router after the update.
        QStringLiteral("Verifying %1\u2026 %2 s"),   // 144: update dialog, beside Execute while the
                                                     // router is verified (%1 the address asked)
        QStringLiteral("Verified: as planned"),      // 145: update dialog, under the options
        QStringLiteral("Verified: not as planned"),  // 146: heading over the differences
        QStringLiteral("%1: planned %2, device %3"), // 147: one difference (%1 the setting)
        QStringLiteral("%1: not read"),              // 148: a setting the router did not give
        QStringLiteral("Verified in part"), // 149: nothing differs, but something was not read
        QStringLiteral("The router did not come back within %1 s"), // 150: %1 seconds
        QStringLiteral("Verification not possible: %1"),            // 151: %1 the reason
        QStringLiteral("The old address %1 still answers"), // 152: under the result, when the
                                                            // router moved
        QStringLiteral("Verification stopped"), // 153: update dialog, under the options: the user
                                                // stopped the verification
        QStringLiteral(
            "It is still running; it was not stopped."), // 154: error box after the wait for the
                                                         // update tool ended, under its outcome
        QStringLiteral("The update tool %1 is still running; it was not stopped. Execute again "
                       "once it has ended."), // 155: error box at Execute while the tool left
                                              // running still runs (%1 the program)
        QStringLiteral("The tool left running has ended"), // 156: update dialog, beside Execute:
                                                           // the tool left running ended
        QStringLiteral("Device gets \"%1\""), // 157: Set Communication, beside the device name (%1
                                              // the name as the image holds it)
        QStringLiteral("Setting"),      // 158: update dialog, verification table: column heading
        QStringLiteral("Planned"),      // 159: update dialog, verification table: column heading
        QStringLiteral("Device"),       // 160: update dialog, verification table: column heading
        QStringLiteral("Same"),         // 161: update dialog, verification table: column heading
        QStringLiteral("Not read: %1"), // 162: update dialog, under the verification table (%1 the
                                        // settings the router did not give)
        QStringLiteral(
            "Configuration: %1"), // 163: update dialog, under the title (%1 the open configuration)
        QStringLiteral("Device at %1"), // 164: update dialog, options page (%1 the
                                        // address stored at Next)
        QStringLiteral(
            "Site Overview"), // 165: main window, button under the steps: opens the site window
        QStringLiteral("Site: %1"),    // 166: site window, title (%1 the PROJECTS folder)
        QStringLiteral("&Filter:"),    // 167: site window, label of the filter box
        QStringLiteral("all columns"), // 168: site window, the filter's column list: every column
        QStringLiteral("Name"),        // 169: site window, column
        QStringLiteral("IP address"),  // 170: site window, column
        QStringLiteral("Port"),        // 171: site window, column
        QStringLiteral("Device instance"),   // 172: site window, column
        QStringLiteral("Device name"),       // 173: site window, column
        QStringLiteral("BACnet/IP network"), // 174: site window, column
        QStringLiteral("MS/TP network"),     // 175: site window, column
        QStringLiteral("MAC"),               // 176: site window, column
        QStringLiteral("Baud"),              // 177: site window, column
        QStringLiteral("State"),             // 178: site window, column
        QStringLiteral("Last flash"),        // 179: site window, column
        QStringLiteral("Last verification"), // 180: site window, column
        QStringLiteral("Findings"), // 181: site window, column: the site rules' findings of the row
        QStringLiteral("settings unreadable"), // 182: site window, state
        QStringLiteral("no settings"),         // 183: site window, state: no ParGen.xml yet
        QStringLiteral("fails a check"),       // 184: site window, state: a range check fails
        QStringLiteral("no image"),            // 185: site window, state: no bank.bin built
        QStringLiteral(
            "image stale"), // 186: site window, state: bank.bin is not what the settings build
        QStringLiteral("image built"),         // 187: site window, state: built, never flashed
        QStringLiteral("flashed"),             // 188: site window, state
        QStringLiteral("verified as planned"), // 189: site window, state
        QStringLiteral("not as planned"), // 190: site window, state: verified and something differs
        QStringLiteral("&Open"), // 191: site window, button: opens the selected configuration in
                                 // the main window
        QStringLiteral(
            "&New from this one"), // 192: site window, button: a copy with the next free numbers
        QStringLiteral("&Export sheet"), // 193: site window, button
        QStringLiteral("&Import sheet"), // 194: site window, button
        QStringLiteral("&Survey"),       // 195: site window, button: asks the devices on the wire
        QStringLiteral("&Verify"),       // 196: site window, button: verifies the selected routers
        QStringLiteral(
            "&Trunk"), // 197: site window, button: the devices behind the selected router
        QStringLiteral("&History"), // 198: site window, button
        QStringLiteral("Re&port"),  // 199: site window, button: writes the commissioning report
        QStringLiteral("Re&load"),  // 200: site window, button: reads the site again
        QStringLiteral("&Cancel"),  // 201: site window, button: stops what runs
        QStringLiteral("C&lose"),   // 202: site window, button
        QStringLiteral("Survey &range:"), // 203: site window, label of the survey range
        QStringLiteral(
            "empty: the site's own subnets and ports"), // 204: site window, the empty survey range
        QStringLiteral(
            "%1 of %2 flashed, %3 verified as planned, %4 open items"), // 205: site window, status
                                                                        // line (%1 flashed, %2
                                                                        // configurations, %3
                                                                        // verified as planned)
        QStringLiteral("Reading the site: %1 of %2"), // 206: site window, status while it reads (%1
                                                      // read, %2 configurations)
        QStringLiteral("Survey: %1 of %2 addresses asked, %3 answered"), // 207: site window, status
                                                                         // during a survey
        QStringLiteral("Verifying %1 (%2 of %3)"), // 208: site window, status during a verification
                                                   // (%1 the configuration)
        QStringLiteral("Asking the devices behind %1: %2 answered"), // 209: site window, status
                                                                     // while the trunk is asked (%1
                                                                     // the router's address)
        QStringLiteral("Stopped"),     // 210: site window, status after Cancel
        QStringLiteral("Fin&dings:"),  // 211: site window, label of the findings pane
        QStringLiteral("clash"),       // 212: site window, kind of a finding
        QStringLiteral("warning"),     // 213: site window, kind of a finding
        QStringLiteral("note"),        // 214: site window, kind of a finding
        QStringLiteral("on the wire"), // 215: site window, kind of a finding of a survey,
                                       // verification or trunk
        QStringLiteral("Survey: %1 addresses asked, %2 devices answered, %3 findings against the "
                       "plan"), // 216: site window, status after a survey
        QStringLiteral(
            "Verification: %1 of %2 as planned"), // 217: site window, status after a verification
        QStringLiteral(
            "Behind %1: %2 devices answered, %3 findings against the plan"), // 218: site window,
                                                                             // status after the
                                                                             // trunk was asked
        QStringLiteral("New configuration from %1"), // 219: dialog of New from this one, title
        QStringLiteral(
            "&Name of the new configuration:"), // 220: dialog of New from this one, label
        QStringLiteral(
            "%1 (no free address in the subnet)"), // 221: dialog of New from this one: the address
                                                   // is kept (%1 the address)
        QStringLiteral("C&reate"),                 // 222: dialog of New from this one, button
        QStringLiteral("Import of %1"), // 223: dialog of the sheet's dry run, title (%1 the sheet)
        QStringLiteral(
            "%1 to create, %2 to update, %3 unchanged, %4 refused; %5 new clashes"), // 224: dialog
                                                                                     // of the
                                                                                     // sheet's dry
                                                                                     // run, its
                                                                                     // first line
        QStringLiteral("%1 masters, round %2"), // 225: Set Communication, the MS/TP group's
        // title line (%1 the masters of the router's trunk in the site's devices list,
        // %2 the token round with no data)
        QStringLiteral("Token round of the MS/TP trunk, estimated from the site's devices list "
                       "%1: %2 with no data and the polls, %3 with every master sending its Max "
                       "Info Frames of the longest frame"), // 226: Set Communication, the trunk
                                                            // estimate's hint
        // The site window, continued.
        QStringLiteral("Nothing can be written: %1 rows are refused. Correct the sheet and import "
                       "it again."),  // 227: dialog of the sheet's dry run, when rows are refused
        QStringLiteral("&Write all"), // 228: dialog of the sheet's dry run, button
        QStringLiteral(
            "The sheet adds %1 new clashes. Write it all the same?"), // 229: question before an
                                                                      // import with new clashes
        QStringLiteral("%1 configurations written."),                 // 230: after an import
        QStringLiteral(
            "The sheet %1 cannot be imported: %2"), // 231: error box (%1 the sheet, %2 why)
        QStringLiteral("Sheet written to %1"),      // 232: site window, status after an export
        QStringLiteral("History of %1"),            // 233: history dialog, title
        QStringLiteral("&Records:"),                // 234: history dialog, label of the list
        QStringLiteral("&Kept settings files:"),    // 235: history dialog, label of the kept files
        QStringLiteral("&Restore"),                 // 236: history dialog, button
        QStringLiteral(
            "Restore the settings kept at %1 in %2? These values change:"), // 237: question before
                                                                            // a restore (%1 the
                                                                            // time, %2 the
                                                                            // configuration); the
                                                                            // changes follow
        QStringLiteral(
            "The kept settings are the ones in use: nothing to restore."), // 238: history dialog,
                                                                           // message
        QStringLiteral("The settings cannot be restored: %1"), // 239: error box (%1 why)
        QStringLiteral(
            "Report written to %1. Open it now?"), // 240: question after the report was written
        QStringLiteral(
            "The report cannot be written to %1: %2"), // 241: error box (%1 the file, %2 why)
        QStringLiteral(
            "Select a configuration first."), // 242: message: an action needs a selected row
        QStringLiteral("The site %1 cannot be read: %2"), // 243: error box (%1 the folder, %2 why)
        QStringLiteral("Survey range: %1"), // 244: error box (%1 why the range is refused)
        QStringLiteral(
            "The configuration %1 cannot be made: %2"), // 245: error box (%1 the name, %2 why)
        QStringLiteral("Sheets (*.csv)"),               // 246: file dialog filter
        QStringLiteral("Reports (*.html *.pdf)"),       // 247: file dialog filter
        QStringLiteral(
            "create"), // 248: dialog of the sheet's dry run: the row makes a new configuration
        QStringLiteral(
            "update"), // 249: dialog of the sheet's dry run: the row changes a configuration
        QStringLiteral("unchanged"),   // 250: dialog of the sheet's dry run
        QStringLiteral("refused: %1"), // 251: dialog of the sheet's dry run (%1 why)
        QStringLiteral("new clash"), // 252: dialog of the sheet's dry run: a clash the sheet brings
        QStringLiteral("clash there before"), // 253: dialog of the sheet's dry run: a clash the
                                              // site had already
        QStringLiteral(
            "line %1: %2"), // 254: dialog of the sheet's dry run (%1 the sheet's line, %2 the row)
        QStringLiteral(
            "changed by a spreadsheet: %1"), // 255: dialog of the sheet's dry run (%1 what)
        QStringLiteral("No network answers behind %1."), // 256: site window, status after Trunk (%1
                                                         // the router's address)
        QStringLiteral("open item"), // 257: site window, kind of a finding: what keeps a router
                                     // from being accepted
        QStringLiteral("The configuration %1 is not opened: %2 is a link to another folder or no "
                       "folder, and its files would be written there."), // 258: error box at
                                                                         // Open, New and start-up
                                                                         // (%1 the name, %2 the
                                                                         // folder)
        QStringLiteral("The device image is not handed to the update tool: %1"), // 259: error box
                                                                                 // at Execute (%1
                                                                                 // why)
        QStringLiteral("Error! Name project is not valid: %1 holds a control or bidirectional "
                       "character, which makes it read as another name"), // 260: error box of New
                                                                          // (%1 the name, such
                                                                          // characters written
                                                                          // out)
        QStringLiteral("Error! Name project is not valid: it is not in composed Unicode form, "
                       "and typed another way it would be another configuration"), // 261: error
                                                                                   // box of New
        QStringLiteral("(warning: this name can read as another)"), // 262: main window and Open
                                                                    // list, after a name that
                                                                    // holds hidden characters or
                                                                    // is not in composed form
        QStringLiteral("The configuration %1 was left by a run that was cut off. It was "
                       "tidied:"), // 263: message box as a configuration opens (%1 the name);
                                   // what was done follows, one line each
        QStringLiteral("Survey: %1 addresses asked, %2 device answered, %3 findings against the "
                       "plan"), // 264: site window, status after a survey that one device answered
        QStringLiteral("Behind %1: %2 device answered, %3 findings against the plan"), // 265: site
                                                                                       // window,
                                                                                       // status
                                                                                       // after the
                                                                                       // trunk, one
                                                                                       // device
        QStringLiteral("not back"),        // 266: site window, state: the last verification had no
                                           // answer
        QStringLiteral("not checked: %1"), // 267: site window, state: the last verification
                                           // could not ask (%1 why)
        // 268: site window, status after a survey where some planned routers could
        // not be asked (%1 the summary, %2 how many)
        QStringLiteral("%1; the system refused to send to %2 of the planned routers"),
    };
    return texts;
}

void Default_Language() {
    Lang_Strings = English_Texts();
    Lang_Count = int(Lang_Strings.size());
}

void Load_Language_Bytes(const QByteArray &bytes, QList<TLang_Skip> *skipped) {
    Apply_Language_Text(Decode_Language_Text(bytes), skipped, false);
}

bool Unmarked_Utf8(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
        bytes.startsWith("\xFE\xFF"))
        return false;
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }))
        return false;
    // Valid exactly when it comes back unchanged: each invalid sequence would come
    // back as a replacement character.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

bool Load_Language_File(const QString &path, QList<TLang_Skip> *skipped, QString *encodingWarning) {
    if (encodingWarning) encodingWarning->clear();
    // Only a plain file is read: a folder, a device or a pipe of that name counts
    // as no file at all.
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    QByteArray bytes;
    bool truncated = false;
    TRead_Options options;
    options.Keep_Head = true;
    if (!Read_File_Bounded(path, Lang_Max_File_Bytes, &bytes, nullptr, options, &truncated))
        return false; // read error: nothing is changed
    Apply_Language_Text(Decode_Language_Text(bytes), skipped, truncated);
    if (encodingWarning) *encodingWarning = Encoding_Warning(bytes);
    return true;
}

QString Encoding_Warning(QByteArrayView bytes) {
    if (!Unmarked_Utf8(bytes)) return QString();
    return QStringLiteral(
        "the file has no byte-order mark and is read as Windows-1252, but it is valid "
        "UTF-8 with non-ASCII characters: they will show garbled; save it as UTF-8 with "
        "a byte-order mark (or in Windows-1252)");
}

bool Is_Language_File_Name(const QString &name) {
    // One entry of the folder: no separator and no NUL. A leading "." or a "\"
    // is part of a file name like any other character, as the options dialog
    // lists it; "..", joined with ".lng", still names a file in the folder.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0));
}

void Load_Language() {
    Default_Language();
    // Before the folders are established there is no LANGUAGE folder to read from
    // (joining an empty folder would point at the file system's root).
    const bool haveFolder = !Path_Language.isEmpty();
    // The name comes from the settings file: only a name of a file in the folder
    // is looked up; any other is unknown, as a missing file is.
    if (haveFolder && Is_Language_File_Name(Language_Name) &&
        Load_Language_File(Join_Path(Path_Language, Language_Name + QStringLiteral(".lng"))))
        return;
    // No readable file for the chosen language: English, from its file if there is one.
    Language_Name = QStringLiteral("English");
    if (haveFolder) Load_Language_File(Join_Path(Path_Language, QStringLiteral("English.lng")));
}

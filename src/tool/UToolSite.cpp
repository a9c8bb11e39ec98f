// rk40913-tool diff and site: comparing configurations and images, and the
// checks across all configurations of a site, with its sheet.
#include "UToolCommands.h"

#include "UToolShared.h"
#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "image/ImageDiff.h"
#include "projects/Csv.h"
#include "projects/Site.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The first line doubles as the usage line of error messages, so it must stay complete in itself.
const char Diff_Help[] =
    "usage: rk40913-tool diff A B [--json]\n"
    "\n"
    "Compares two configurations as the device sees them. A and B are each a\n"
    "settings file (ParGen.xml) or a device image (bank.bin), in any pairing, told\n"
    "apart by their content: a file of 2048 bytes whose checksum is right is an\n"
    "image; otherwise a well-formed XML file is a settings file, counted as the\n"
    "image the configurator builds from it; any other file of 2048 bytes is an\n"
    "image whose checksum is wrong (a warning on stderr says so). A settings file\n"
    "and the image built from it therefore compare equal, and so do two settings\n"
    "files whose images are the same.\n"
    "Prints one line per field that differs: its name, its byte offset in the image\n"
    "and both values (A first), e.g. \"Device_Instance (offset 352): 5 vs 6\";\n"
    "addresses dotted, Device_Name as a quoted text, MSTP_Baud in bit/s.\n"
    "Arrays are compared element by element (\"Fixed_020[1]\"), the addresses and\n"
    "Device_Name whole; Bin_Checksum follows from the other bytes. Nothing is\n"
    "printed when they agree. --json prints one object: {\"equal\", \"a\", \"b\",\n"
    "\"differences\": [{\"field\", \"offset\", \"length\", \"a\", \"b\"}]}.\n"
    "Exit codes: 0 equal; 1 they differ; 2 usage error or a file that cannot be\n"
    "read or is neither a settings file nor an image.\n";

// The first two literals join into one line, since the first has no line break. A usage error
// therefore shows both forms of the command, the survey and the import.
const char Site_Help[] =
    "usage: rk40913-tool site PROJECTS_FOLDER [--reserved FILE] [--csv FILE] [--json] | "
    "site --import FILE.csv PROJECTS_FOLDER [--json]\n"
    "\n"
    "Reads every configuration folder of PROJECTS_FOLDER as the configurator lists\n"
    "them and builds their images, and reports per configuration the range checks\n"
    "of the communication settings (\"OK\" or the first failing check's message)\n"
    "with warnings about settings that usually signal a mistake, then every clash\n"
    "across configurations, one line each beginning \"clash:\":\n"
    "  - a device instance used twice, or used and listed in the --reserved FILE\n"
    "    (the devices behind the routers: one instance per line, \"#\" starts a\n"
    "    comment);\n"
    "  - an MS/TP network number used twice;\n"
    "  - a number that is the BACnet/IP network of one configuration and the MS/TP\n"
    "    network of the same or another one (a network number must be unique on\n"
    "    the whole internetwork);\n"
    "  - one BACnet/IP network number on different IP segments. Routers on one\n"
    "    segment (the same subnet and mask and the same UDP port) share their\n"
    "    BACnet/IP network and its number, which is no clash;\n"
    "  - an IP address used twice;\n"
    "  - a gateway in use outside the device's subnet.\n"
    "A configuration without ParGen.xml, or whose ParGen.xml cannot be read, is\n"
    "named with its state and left out of the checks across configurations.\n"
    "--csv FILE also writes the sheet: a header (Name and the 23 keys) and one row\n"
    "per configuration with a readable ParGen.xml, its values as the settings\n"
    "dialog shows them; RFC 4180, UTF-8.\n"
    "--import FILE.csv creates or updates configurations from such a sheet (any\n"
    "subset of the key columns, in any order, with Name) through the dialog's\n"
    "checks and writer. A row that fails is refused with the reason and nothing is\n"
    "written for it; a new configuration gets its folder with an empty bin folder.\n"
    "Each configuration's last update from its history follows it: when, to which\n"
    "address, how it ended, and whether the image handed over then is the one its\n"
    "settings build today (\"last update: none recorded\" when there is none);\n"
    "in JSON \"last_update\" (null when none).\n"
    "--json prints one JSON object instead of the lines.\n"
    "Exit codes: 0 every configuration passes and nothing clashes (warnings do not\n"
    "count), or every row was imported; 1 a check fails, a ParGen.xml cannot be\n"
    "read, something clashes, or a row was refused; 2 usage error, or a folder or\n"
    "file that cannot be read or written.\n";

// The word for the "kind" key in the JSON of diff; whatever is not a settings file counts as an
// image.
QString Kind_Text(const TImage_Input &input) {
    return input.Type == TImage_Input::Kind::Settings ? QStringLiteral("settings")
                                                      : QStringLiteral("image");
}

// These words are the "status" values of the JSON report, so scripts depend on their spelling. The
// switch has no default label, which lets a compiler point out a state added later without a word;
// a value outside the enum gives an empty text.
QString Status_Text(TSite_Configuration::Status status) {
    switch (status) {
    case TSite_Configuration::Status::OK:
        return QStringLiteral("ok");
    case TSite_Configuration::Status::Check_Failed:
        return QStringLiteral("check_failed");
    case TSite_Configuration::Status::No_Settings:
        return QStringLiteral("no_settings");
    case TSite_Configuration::Status::Unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

// Used for both the text lines and the JSON of an import, so changing a word here changes both
// outputs.
QString Outcome_Text(TSheet_Row_Result::Outcome outcome) {
    switch (outcome) {
    case TSheet_Row_Result::Outcome::Created:
        return QStringLiteral("created");
    case TSheet_Row_Result::Outcome::Updated:
        return QStringLiteral("updated");
    case TSheet_Row_Result::Outcome::Unchanged:
        return QStringLiteral("unchanged");
    case TSheet_Row_Result::Outcome::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

// Gives an empty array when there are no warnings, so the key keeps its type.
QJsonArray Warnings_Json(const QList<TBin_Warning> &warnings) {
    QJsonArray list;
    for (const TBin_Warning &w : warnings)
        list.append(QJsonObject{{"id", w.Id}, {"text", w.Text}});
    return list;
}

// The settings the image carries, for scripts.
QJsonObject Device_Json(const TSite_Configuration &c) {
    // The values come from the built record and not from the settings text, so they are what the
    // image would carry. Tool_Site calls this for surveyed configurations alone.
    const TBin_Record &r = c.Record;
    QString name;
    // The name ends at the first zero byte, or at the end of the array when it fills it
    // completely. Each byte becomes the character of the same number, as in Latin-1: 0xE9 gives
    // U+00E9.
    for (uint8_t byte : r.Device_Name) {
        if (byte == 0) break;
        name += QChar(char16_t(byte));
    }
    // The gateway is null when it is not in use, so a script need not know which address stands
    // for none. The casts choose one numeric QJsonValue constructor; qint64 keeps values above
    // 2147483647 from turning negative.
    return QJsonObject{
        {"ip_address", Dotted(r.IP_Address)},
        {"subnet_mask", Dotted(r.IP_Mask)},
        {"gateway", c.Gateway_In_Use ? QJsonValue(Dotted(r.IP_Gateway)) : QJsonValue()},
        {"port", int(r.IP_Port)},
        {"device_name", name},
        {"device_instance", qint64(r.Device_Instance)},
        {"ip_network", int(r.IP_Network)},
        {"mstp_network", int(r.MSTP_Network)},
        {"mstp_baud", qint64(r.MSTP_Baud)},
        {"mstp_parity", int(r.MSTP_Parity)},
        {"mstp_mac", int(r.MSTP_MAC)},
        {"mstp_max_master", int(r.MSTP_Max_Master)},
        {"mstp_max_info_frames", int(r.MSTP_Max_Info_Frames)},
    };
}

// The last update a configuration's history records, for a person and a script.
QString Match_Text(const std::optional<bool> &matches) {
    // There are three answers, not two: an empty optional means the comparison could not be made
    // and must not be read as "differs". Testing it first also makes the dereference below valid.
    if (!matches) return QStringLiteral("whether today's settings build that image is not known");
    return *matches ? QStringLiteral("the image matches today's settings")
                    : QStringLiteral("the settings have changed since (today's image differs)");
}

QString Last_Update_Text(const TSite_Configuration &c) {
    // No recorded update is an ordinary state, so it gets a text of its own instead of an error.
    if (!c.Last_Update) return QStringLiteral("none recorded");
    const THistory_Last_Update &u = *c.Last_Update;
    // One arg() call with all four texts replaces the markers in a single pass. Chained calls
    // would also replace a "%2" that happened to stand inside an inserted value.
    return QStringLiteral("%1 to %2, %3; %4")
        .arg(u.Time, u.Address, u.Outcome_Text(), Match_Text(u.Matches_Today));
}

QJsonValue Last_Update_Json(const TSite_Configuration &c) {
    // A default QJsonValue is null, so the key stays in the object and tells "none recorded" from
    // an update with empty fields.
    if (!c.Last_Update) return QJsonValue();
    const THistory_Last_Update &u = *c.Last_Update;
    // The checksum text, the exit code and the match are null when the history does not have them.
    // An exit code of 0 is thus distinct from no exit code, and false for the match is distinct
    // from not known.
    QJsonObject object{
        {"time", u.Time},
        {"address", u.Address},
        {"sha256", u.Sha256.isEmpty() ? QJsonValue() : QJsonValue(u.Sha256)},
        {"finished", u.Finished},
        {"exit_code", u.Exit_Code ? QJsonValue(*u.Exit_Code) : QJsonValue()},
        {"timed_out", u.Timed_Out},
        {"seconds", u.Seconds},
        {"outcome", u.Outcome_Text()},
        {"matches_today", u.Matches_Today ? QJsonValue(*u.Matches_Today) : QJsonValue()}};
    // This key is present just when starting the update failed with a message; the other keys do
    // not depend on it.
    if (!u.Start_Error.isEmpty()) object.insert("error", u.Start_Error);
    return object;
}

// Torn or damaged lines of the histories, and histories that cannot be read.
void History_Warnings(const QString &projects, const QList<TSite_Configuration> &configurations,
                      QTextStream &err) {
    for (const TSite_Configuration &c : configurations) {
        // Rebuilds the path from the projects folder, so the warning names the file that holds the
        // line and not just the configuration.
        const QString file = projects + u'/' + c.Name + u'/' + History_File_Name;
        // Both kinds of trouble are warnings: they go to stderr and leave the report and its exit
        // code as they are.
        if (!c.History_Error.isEmpty())
            err << file << ": warning: the history cannot be read: " << c.History_Error << '\n';
        for (const THistory_Skip &skip : c.History_Skipped)
            err << file << ": warning: line " << skip.Line << " skipped: " << skip.Reason << '\n';
    }
}

void Print_Json(QTextStream &out, const QJsonObject &object) {
    // toJson gives UTF-8 bytes, which are decoded here because the stream takes text and does its
    // own encoding. The indented form brings its own final line break.
    out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Reads the sheet into memory, hands it to Import_Site_Sheet and reports the result of each row.
// Returns 2 when the sheet as a whole cannot be used, 1 when at least one row was refused and 0
// otherwise.
int Site_Import(const QString &csvPath, const QString &projects, bool json, QTextStream &out,
                QTextStream &err) {
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly)) {
        err << csvPath << ": " << file.errorString() << '\n';
        return 2;
    }
    // Asks for one byte more than the limit: a file of exactly the limit passes, and a larger one
    // shows itself by that extra byte without being read whole.
    const QByteArray bytes = file.read(Xml_Max_File_Size + 1);
    // A read error can leave a shorter array that looks like a complete sheet, so the error state
    // is tested as well as the size. When the size is the cause, the message says so, since
    // errorString() would not describe it.
    if (file.error() != QFileDevice::NoError || bytes.size() > Xml_Max_File_Size) {
        err << csvPath << ": "
            << (bytes.size() > Xml_Max_File_Size
                    ? QStringLiteral("too large (limit %1 bytes)").arg(Xml_Max_File_Size)
                    : file.errorString())
            << '\n';
        return 2;
    }
    QList<TSheet_Row_Result> rows;
    QString error;
    // A failure here concerns the whole sheet and ends the command before any row is reported. A
    // row that fails on its own comes back in rows as refused, and the loop below deals with it.
    if (!Import_Site_Sheet(bytes, projects, &rows, &error)) {
        err << csvPath << ": " << error << "; nothing was written\n";
        return 2;
    }
    int refused = 0;
    QJsonArray list;
    // Text lines are written as the loop goes; in JSON mode the rows are collected first, because
    // the object can be printed only once the list and the count are complete.
    for (const TSheet_Row_Result &row : rows) {
        const bool isRefused = row.Result == TSheet_Row_Result::Outcome::Refused;
        if (isRefused) ++refused;
        if (json) {
            QJsonObject object{
                {"line", row.Line}, {"name", row.Name}, {"outcome", Outcome_Text(row.Result)}};
            // The message is given for refused rows alone, in both forms of output.
            if (isRefused) object.insert("message", row.Message);
            list.append(object);
        } else {
            // The name is quoted and escaped, so blanks at its ends show and a line break in it
            // cannot split the report line.
            out << "line " << row.Line << ": " << Json_String(row.Name) << ": "
                << Outcome_Text(row.Result);
            if (isRefused) out << ": " << row.Message;
            out << '\n';
        }
    }
    if (json) Print_Json(out, QJsonObject{{"rows", list}, {"refused", refused}});
    // The count is reduced to 0 or 1: three refused rows still give 1, as 2 is kept for input that
    // cannot be used.
    return refused ? 1 : 0;
}

} // namespace

// Loads both inputs as images, whatever kind of file each was, and lists the fields in which the
// images differ. Warnings and errors go to err, so out holds nothing but the result.
int Tool_Diff(const QStringList &args, QTextStream &out, QTextStream &err) {
    const QString jsonFlag = QStringLiteral("--json");
    const TTool_Args parsed = Parse_Tool_Args(args, {jsonFlag});
    // Help is tested before the problem, so "diff --bogus --help" prints the help and returns 0.
    if (parsed.Help) {
        out << Diff_Help;
        return 0;
    }
    if (!parsed.Problem.isEmpty()) return Usage_Error(err, parsed.Problem, Diff_Help);
    if (parsed.Paths.size() != 2)
        return Usage_Error(err,
                           parsed.Paths.size() < 2 ? QStringLiteral("missing argument")
                                                   : QStringLiteral("too many arguments"),
                           Diff_Help);
    TImage_Input inputs[2];
    // Both inputs must load before anything is compared; the first that fails ends the command
    // with 2, which a script can tell from the 1 for "they differ".
    for (int i = 0; i < 2; ++i) {
        QString error;
        if (!Load_Image_Input(parsed.Paths.at(i), &inputs[i], &error)) {
            err << parsed.Paths.at(i) << ": " << error << '\n';
            return 2;
        }
    }
    // A wrong checksum does not stop the comparison, so a damaged image can still be set against a
    // good one. The warning goes to stderr in JSON mode too.
    for (int i = 0; i < 2; ++i)
        if (!inputs[i].Checksum_Ok)
            err << parsed.Paths.at(i)
                << ": warning: the stored checksum does not match the image's bytes (a damaged "
                   "image)\n";

    // The first path is A and the second B throughout, so swapping the arguments swaps the two
    // values on each line.
    const QList<TImage_Difference> differences = Diff_Images(inputs[0].Image, inputs[1].Image);
    if (parsed.Flags.contains(jsonFlag)) {
        QJsonArray list;
        for (const TImage_Difference &d : differences)
            list.append(QJsonObject{{"field", d.Field},
                                    {"offset", d.Offset},
                                    {"length", d.Length},
                                    {"a", d.Json_A},
                                    {"b", d.Json_B}});
        // Describes one input by its index. The checksum key is left out for a settings file,
        // which stores none; its presence follows "kind".
        auto side = [&](int i) {
            QJsonObject object{{"path", parsed.Paths.at(i)}, {"kind", Kind_Text(inputs[i])}};
            if (inputs[i].Type == TImage_Input::Kind::Image)
                object.insert("checksum_ok", inputs[i].Checksum_Ok);
            return object;
        };
        Print_Json(out, QJsonObject{{"equal", differences.isEmpty()},
                                    {"a", side(0)},
                                    {"b", side(1)},
                                    {"differences", list}});
    } else {
        // Equal images print nothing at all, so in this mode the exit code is what says they
        // agree.
        for (const TImage_Difference &d : differences)
            out << d.Field << " (offset " << d.Offset << "): " << d.Text_A << " vs " << d.Text_B
                << '\n';
    }
    return differences.isEmpty() ? 0 : 1;
}

// Runs either an import or a survey. The survey reads the reserved instances, builds the report,
// writes the sheet if asked and then prints; each step that fails returns 2 before the report is
// printed, so out stays empty on such errors.
int Tool_Site(const QStringList &args, QTextStream &out, QTextStream &err) {
    const QString jsonFlag = QStringLiteral("--json");
    const QString csvOption = QStringLiteral("--csv");
    const QString reservedOption = QStringLiteral("--reserved");
    const QString importOption = QStringLiteral("--import");
    // Options that take a file are listed apart from the flag, so the word after each is stored as
    // its value and does not count as the projects folder.
    const TTool_Args parsed =
        Parse_Tool_Args(args, {jsonFlag}, {csvOption, reservedOption, importOption});
    if (parsed.Help) {
        out << Site_Help;
        return 0;
    }
    if (!parsed.Problem.isEmpty()) return Usage_Error(err, parsed.Problem, Site_Help);
    // Exactly one path is allowed, in both forms: for "--import a.csv site" the sheet is already
    // in Values and "site" is the one path left.
    if (parsed.Paths.size() != 1)
        return Usage_Error(err,
                           parsed.Paths.isEmpty() ? QStringLiteral("missing argument")
                                                  : QStringLiteral("too many arguments"),
                           Site_Help);
    const QString &projects = parsed.Paths.first();
    const bool json = parsed.Flags.contains(jsonFlag);

    // The import has its own exit and runs neither the survey nor the history warnings below.
    if (parsed.Values.contains(importOption)) {
        // The import option is known to be present here, so more than one entry means --csv or
        // --reserved was given too. A repeated --import does not add an entry; the parser has
        // already reported it.
        if (parsed.Values.size() > 1)
            return Usage_Error(err, QStringLiteral("--import takes no --csv or --reserved"),
                               Site_Help);
        return Site_Import(parsed.Values.value(importOption), projects, json, out, err);
    }

    // Stays empty without the option, and the survey then has no reserved instances to compare
    // with.
    QList<quint32> reserved;
    if (parsed.Values.contains(reservedOption)) {
        const QString path = parsed.Values.value(reservedOption);
        QString error;
        if (!Read_Reserved_Instances(path, &reserved, &error)) {
            err << path << ": " << error << '\n';
            return 2;
        }
    }
    TSite_Report report;
    QString error;
    // Fills the report that the sheet, the history warnings and both forms of output are made
    // from, so they all describe the same reading of the folder.
    if (!Survey_Site(projects, reserved, &report, &error)) {
        err << projects << ": " << error << '\n';
        return 2;
    }
    if (parsed.Values.contains(csvOption)) {
        const QString path = parsed.Values.value(csvOption);
        // The sheet is written before the report is printed: when writing fails, the command
        // returns 2 and no report suggests that all went well.
        if (!Write_File_Atomic(path, Site_Sheet(report.Configurations), &error)) {
            err << "Cannot write " << path << ": " << error << '\n';
            return 2;
        }
        // Names each configuration missing from the sheet, with the reason, so a sheet with fewer
        // rows than there are folders does not pass unnoticed.
        for (const TSite_Configuration &c : report.Configurations)
            if (!c.Surveyed())
                err << c.Name << ": no row in " << path << " (" << c.Message << ")\n";
    }

    History_Warnings(projects, report.Configurations, err);
    if (json) {
        QJsonArray configurations;
        for (const TSite_Configuration &c : report.Configurations) {
            // The entry is null when no particular setting is to blame. Converting to int gives
            // scripts the number of the entry.
            QJsonObject object{
                {"name", c.Name},
                {"status", Status_Text(c.State)},
                {"message", c.Message},
                {"entry", c.Failing_Entry ? QJsonValue(int(*c.Failing_Entry)) : QJsonValue()},
                {"warnings", Warnings_Json(c.Warnings)}};
            // Without a survey there is no record to show, so the key is left out; the last update
            // below is given either way, because it comes from the history and not from the
            // settings.
            if (c.Surveyed()) object.insert("device", Device_Json(c));
            object.insert("last_update", Last_Update_Json(c));
            configurations.append(object);
        }
        QJsonArray clashes;
        for (const TSite_Clash &clash : report.Clashes) {
            QJsonObject object{{"kind", clash.Kind},
                               {"value", clash.Value},
                               {"configurations", QJsonArray::fromStringList(clash.Configurations)},
                               {"text", clash.Text}};
            // Just this kind of clash can involve the reserved list, so other kinds do not carry
            // the key.
            if (clash.Kind == QLatin1String("device_instance"))
                object.insert("reserved", clash.Reserved);
            clashes.append(object);
        }
        // "clean" is the same value the exit code is made from, so a script may use either.
        Print_Json(out, QJsonObject{{"projects", projects},
                                    {"configurations", configurations},
                                    {"clashes", clashes},
                                    {"clean", report.Clean()}});
    } else {
        for (const TSite_Configuration &c : report.Configurations) {
            // The message is printed for each state, good or bad; the words added next tell the
            // reader that clashes with this configuration were not looked for.
            out << c.Name << ": " << c.Message;
            if (!c.Surveyed()) out << " (left out of the checks across configurations)";
            out << '\n';
            for (const TBin_Warning &w : c.Warnings)
                out << "  warning: " << w.Text << '\n';
            out << "  last update: " << Last_Update_Text(c) << '\n';
        }
        for (const TSite_Clash &clash : report.Clashes)
            out << "clash: " << clash.Text << '\n';
        // Closes the report even when both numbers are 0. The first number includes the
        // configurations left out of the cross checks.
        out << report.Configurations.size() << " configurations, " << report.Clashes.size()
            << " clashes\n";
    }
    // Depends on the report alone: a history that cannot be read has been mentioned on stderr but
    // does not turn a 0 into a 1.
    return report.Clean() ? 0 : 1;
}

// rk40913-tool build, check and decode: the device image and the range checks of
// the communication settings, from the command line.
#include "UToolCommands.h"

#include "UToolShared.h"
#include "base/FileIO.h"
#include "comm/ParGenChecks.h"
#include "comm/ParGenFile.h"
#include "image/BinWarnings.h"
#include "image/USaveBincc.h"
#include "lang/ULanguage.h"
#include "projects/History.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <type_traits>

namespace {

// The help texts state sizes, names and exit codes as plain words, and nothing ties them to the
// code. A change to Bin_Image_Size, to a warning or to a return value has to be carried over here
// by hand. Each text serves twice: --help prints it to out, and Usage_Error gets it along with the
// problem.
const char Build_Help[] =
    "usage: rk40913-tool build PARGEN_XML OUT_BIN\n"
    "\n"
    "Builds the 2048-byte device image (bank.bin) from the settings file PARGEN_XML\n"
    "exactly as the configurator does and writes it to OUT_BIN, replacing the file\n"
    "there in one step. A PARGEN_XML path with no file gives the image of a\n"
    "configuration that has no settings file yet. An OUT_BIN that is a\n"
    "configuration's bin/bank.bin is recorded in that configuration's history.\n"
    "Exit codes: 0 written; 2 usage error, a settings file that is not well-formed\n"
    "XML (the parser's description on stderr) or OUT_BIN cannot be written.\n";

const char Check_Help[] =
    "usage: rk40913-tool check PARGEN_XML [--json]\n"
    "\n"
    "Loads the settings file as the communication settings dialog does (absent\n"
    "values take their default texts) and runs the dialog's range checks in the\n"
    "dialog's order. Prints \"OK\", or the English message of the first failing check.\n"
    "A path with no file checks the default values (a note says so on stderr).\n"
    "Settings that pass but usually signal a mistake are explained on stderr, one\n"
    "line each, \"PARGEN_XML: warning: ...\": a MAC address above Max Master, Max\n"
    "Info Frames 1, a parity other than NONE, a port other than 47808, 115200 baud.\n"
    "They never change the exit code.\n"
    "--json prints one object instead: {\"ok\", \"result\" (\"OK\" or the message),\n"
    "\"entry\" (the message's catalogue entry or null), \"settings_file\" (false when\n"
    "there is no file), \"warnings\": [{\"id\", \"text\"}]}.\n"
    "Exit codes: 0 every check passes; 1 a check fails; 2 usage error or a file\n"
    "that cannot be read.\n";

// The byte range in this text is the one Tool_Decode passes to Bin_Checksum, which ends just
// before Bin_Checksum_Offset.
const char Decode_Help[] =
    "usage: rk40913-tool decode BANK_BIN [--json]\n"
    "\n"
    "Shows every field of a device image by name (addresses dotted, Device_Name as\n"
    "text, MSTP_Baud in bit/s), then the stored checksum (Bin_Checksum) and the one\n"
    "computed over bytes 0 to 2043. --json prints one JSON object with the same\n"
    "names, Bin_Checksum, computed_checksum and checksum_ok.\n"
    "Exit codes: 0 a sound image; 1 the file is not 2048 bytes long or its checksum\n"
    "is wrong; 2 usage error or a file that cannot be read.\n";

// The words of a command line: paths, and the options the command knows.
struct TArgs {
    bool Help = false;
    QStringList Options;
    QStringList Paths;
    // Empty means none was met. With several unknown options the last one stays, so "-x -y"
    // reports -y.
    QString Unknown_Option;
};

// Sorts the words by form alone, so options may stand before, between or after the paths. With
// --json known, "a.bin --json" gives one path and one option. A lone "-" counts as a path, and a
// file whose name starts with a dash has to be written as "./-name". Nothing is rejected here;
// that is left to Args_Problem.
TArgs Parse_Args(const QStringList &args, const QStringList &known) {
    TArgs parsed;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            parsed.Help = true;
        else if (known.contains(arg))
            parsed.Options << arg;
        else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
            parsed.Unknown_Option = arg;
        else
            parsed.Paths << arg;
    }
    return parsed;
}

// Returns the first problem found, or an empty string when the command can run. The unknown option
// comes before the count, so "check --jsn" names the mistyped option and not a missing argument.
// Callers deal with Help first, because "build --help" would otherwise be refused for its missing
// paths.
QString Args_Problem(const TArgs &parsed, int paths) {
    if (!parsed.Unknown_Option.isEmpty())
        return QStringLiteral("unknown option %1").arg(parsed.Unknown_Option);
    if (parsed.Paths.size() < paths) return QStringLiteral("missing argument");
    if (parsed.Paths.size() > paths) return QStringLiteral("too many arguments");
    return {};
}

// ---- decode ------------------------------------------------------------------

// A field's value as decode shows it: a number, a text or a list of numbers.
struct TField_Value {
    QString Name;
    // Tells which one of Number, Text and List holds the value; the other two keep their defaults.
    enum class Kind { Number, Text, List } Type = Kind::Number;
    qint64 Number = 0;
    QString Text;
    QList<qint64> List;
};

// The comparison is exact and case-sensitive. An address field visited under another name would
// come out as a list of numbers, not dotted.
bool Is_Address(const char *name) {
    return qstrcmp(name, "IP_Address") == 0 || qstrcmp(name, "IP_Mask") == 0 ||
           qstrcmp(name, "IP_Gateway") == 0;
}

// Flattens the record into name and value pairs, so that the text and JSON printers share one
// reading of the fields. The order of the list is the order of the visits, and both printers keep
// it.
QList<TField_Value> Field_Values(const TBin_Record &record) {
    QList<TField_Value> values;
    // The lambda is generic because the fields differ in type, and it is compiled anew for each of
    // those types. The reference has to be stripped from the type, since std::is_array_v is false
    // for a reference to an array.
    auto add = [&values](const char *name, const auto &field) {
        using T = std::remove_cvref_t<decltype(field)>;
        TField_Value value;
        value.Name = QString::fromLatin1(name);
        // This has to be decided at compile time: the loops below do not compile for a plain
        // number.
        if constexpr (std::is_array_v<T>) {
            if (Is_Address(name)) {
                value.Type = TField_Value::Kind::Text;
                QStringList octets;
                for (auto octet : field)
                    octets << QString::number(octet);
                value.Text = octets.join(QLatin1Char('.'));
            } else if (qstrcmp(name, "Device_Name") == 0) {
                // One byte per character, up to the first zero byte.
                value.Type = TField_Value::Kind::Text;
                // The loop is bounded by the array, so a name that fills the whole field without a
                // zero byte is still read correctly.
                for (auto byte : field) {
                    if (byte == 0) break;
                    // Byte 0x41 becomes "A". No multi-byte decoding takes place, so a letter
                    // stored as two UTF-8 bytes shows as two characters.
                    value.Text += QChar(char16_t(byte));
                }
            } else {
                value.Type = TField_Value::Kind::List;
                for (auto element : field)
                    value.List << qint64(element);
            }
        } else {
            // Type is already Number by default.
            value.Number = qint64(field);
        }
        values << value;
    };
    Visit_Bin_Head(record, add);
    Visit_Bin_Tail(record, add);
    return values;
}

// The list 1, 2, 3 gives "1 2 3" for the text form and "1, 2, 3" for JSON. An empty list gives an
// empty string, which Print_Json turns into "[]".
QString List_Text(const QList<qint64> &list, const QString &separator) {
    QStringList numbers;
    for (qint64 n : list)
        numbers << QString::number(n);
    return numbers.join(separator);
}

void Print_Text(QTextStream &out, const QList<TField_Value> &values, uint32_t stored,
                uint32_t computed) {
    for (const TField_Value &v : values) {
        out << v.Name << ": ";
        switch (v.Type) {
        case TField_Value::Kind::Number:
            out << v.Number;
            break;
        case TField_Value::Kind::Text:
            out << v.Text;
            break;
        case TField_Value::Kind::List:
            out << List_Text(v.List, QStringLiteral(" "));
            break;
        }
        out << '\n';
    }
    out << "Bin_Checksum: " << stored << '\n';
    out << "Computed checksum: " << computed << (stored == computed ? " (OK)" : " (WRONG)") << '\n';
}

// Writes the object piece by piece, which keeps the fields in the order of the visits; a
// QJsonObject would sort them by name.
void Print_Json(QTextStream &out, const QList<TField_Value> &values, uint32_t stored,
                uint32_t computed) {
    out << "{\n";
    for (const TField_Value &v : values) {
        out << "  " << Json_String(v.Name) << ": ";
        switch (v.Type) {
        case TField_Value::Kind::Number:
            out << v.Number;
            break;
        case TField_Value::Kind::Text:
            out << Json_String(v.Text);
            break;
        case TField_Value::Kind::List:
            out << '[' << List_Text(v.List, QStringLiteral(", ")) << ']';
            break;
        }
        // The comma can follow the last field too, because the three checksum members always come
        // after it.
        out << ",\n";
    }
    out << "  \"Bin_Checksum\": " << stored << ",\n";
    out << "  \"computed_checksum\": " << computed << ",\n";
    out << "  \"checksum_ok\": " << (stored == computed ? "true" : "false") << "\n}\n";
}

} // namespace

int Tool_Build(const QStringList &args, QTextStream &out, QTextStream &err) {
    // No options are known here, so "build --json" is a usage error.
    const TArgs parsed = Parse_Args(args, {});
    if (parsed.Help) {
        out << Build_Help;
        return 0;
    }
    if (const QString problem = Args_Problem(parsed, 2); !problem.isEmpty())
        return Usage_Error(err, problem, Build_Help);
    const QString &parGen = parsed.Paths.at(0);
    const QString &target = parsed.Paths.at(1);

    QString error;
    const QByteArray image = Image_From_ParGen(parGen, &error);
    // An empty image is the sign of failure, and error then holds the reason. Returning here
    // leaves the target as it was.
    if (image.isEmpty()) {
        err << parGen << ": " << error << '\n';
        return 2;
    }
    if (!Write_File_Atomic(target, image, &error)) {
        err << "Cannot write " << target << ": " << error << '\n';
        return 2;
    }
    // An image written as a configuration's bin/bank.bin goes into its history.
    const QFileInfo written(target);
    // For "site/bin/bank.bin" the file name is "bank.bin", its folder is named "bin", and the
    // folder above, "site", is handed to the history. The test looks at the path as it was typed.
    // It comes after the write, so an image that could not be written is not recorded, and the
    // exit code does not depend on the recording.
    if (written.fileName() == QLatin1String("bank.bin") &&
        QFileInfo(written.path()).fileName() == QLatin1String("bin"))
        Record_Image_Built(QFileInfo(written.path()).path(), image);
    return 0;
}

// Keeps two sets of values: the raw ones as read, and a copy with the defaults filled in. The
// range checks use the copy, while the gateway test and the warnings start from the raw ones.
int Tool_Check(const QStringList &args, QTextStream &out, QTextStream &err) {
    const QString jsonOption = QStringLiteral("--json");
    const TArgs parsed = Parse_Args(args, {jsonOption});
    if (parsed.Help) {
        out << Check_Help;
        return 0;
    }
    if (const QString problem = Args_Problem(parsed, 1); !problem.isEmpty())
        return Usage_Error(err, problem, Check_Help);
    const QString &path = parsed.Paths.at(0);
    const bool json = parsed.Options.contains(jsonOption);

    ParGen_Values values;
    QString error;
    const ParGen_Read_Status status = Read_ParGen(path, &values, &error);
    switch (status) {
    case ParGen_Read_Status::Error:
        err << path << ": " << error << '\n';
        return 2;
    // Not an error: the checks go on with the defaults. The note goes to err so that out holds
    // nothing but the result, which matters to a reader of the JSON.
    case ParGen_Read_Status::No_File:
        err << path << ": no such file; the default values were checked\n";
        break;
    case ParGen_Read_Status::Read:
        break;
    }
    // As the dialog fills its fields: absent values show their default texts and
    // the gateway box is ticked only for exactly "1".
    const ParGen_Values shown = ParGen_With_Defaults(values);
    // Compared exactly, so an absent value, "true" or "01" all count as unticked.
    const bool gatewayInUse = values[PG_EN_GAT] == QStringLiteral("1");
    const auto entry = First_Failing_Check(shown, gatewayInUse);
    const QString result = entry ? English_Text(*entry) : QStringLiteral("OK");
    // The warnings look at what the dialog would save, which is what the device gets.
    const QList<TBin_Warning> warnings = Bin_Warnings(Record_As_Dialog_Saves(values));
    if (json) {
        QJsonArray list;
        for (const TBin_Warning &w : warnings)
            list.append(QJsonObject{{"id", w.Id}, {"text", w.Text}});
        // The default QJsonValue is null, which is what "entry" holds when all checks pass.
        const QJsonObject object{{"ok", !entry},
                                 {"result", result},
                                 {"entry", entry ? QJsonValue(int(*entry)) : QJsonValue()},
                                 {"settings_file", status == ParGen_Read_Status::Read},
                                 {"warnings", list}};
        out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    } else {
        // In this form the warnings go to err, so out is the single result line.
        out << result << '\n';
        for (const TBin_Warning &w : warnings)
            err << path << ": warning: " << w.Text << '\n';
    }
    // Warnings play no part here: a file with warnings and no failing check still gives 0.
    return entry ? 1 : 0;
}

int Tool_Decode(const QStringList &args, QTextStream &out, QTextStream &err) {
    const QString jsonOption = QStringLiteral("--json");
    const TArgs parsed = Parse_Args(args, {jsonOption});
    if (parsed.Help) {
        out << Decode_Help;
        return 0;
    }
    if (const QString problem = Args_Problem(parsed, 1); !problem.isEmpty())
        return Usage_Error(err, problem, Decode_Help);
    const QString &path = parsed.Paths.at(0);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << path << ": " << file.errorString() << '\n';
        return 2;
    }
    // Read one byte more than an image holds, to tell a longer file apart.
    const QByteArray data = file.read(Bin_Image_Size + 1);
    // A failed read also yields too few bytes. Testing for it before the size keeps a disk error
    // (2) from being reported as a damaged image (1).
    if (file.error() != QFileDevice::NoError) {
        err << path << ": " << file.errorString() << '\n';
        return 2;
    }
    // At most 2049 bytes were read, so the real length of a longer file is unknown and the message
    // says "more than 2048". A shorter file gets its exact count.
    if (data.size() != Bin_Image_Size) {
        err << path << ": not a device image: "
            << (data.size() > Bin_Image_Size ? QStringLiteral("more than %1").arg(Bin_Image_Size)
                                             : QString::number(data.size()))
            << " bytes instead of " << Bin_Image_Size << '\n';
        return 1;
    }
    // Points into data, which has to stay alive and unchanged while image is used. The size test
    // above ensures that the reads below find a full image.
    const auto *image = reinterpret_cast<const uint8_t *>(data.constData());
    TBin_Record record;
    Record_From_Image(image, &record);
    const uint32_t stored = Stored_Checksum(image);
    // The sum stops before the stored checksum, which therefore does not count towards itself.
    const uint32_t computed = Bin_Checksum(image, Bin_Checksum_Offset);
    const QList<TField_Value> values = Field_Values(record);
    if (parsed.Options.contains(jsonOption))
        Print_Json(out, values, stored, computed);
    else
        Print_Text(out, values, stored, computed);
    // A wrong checksum does not hold back the fields: they are printed in full, and the mismatch
    // shows in the output and in the exit code.
    return stored == computed ? 0 : 1;
}

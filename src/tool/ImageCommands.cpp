// rk40913-tool build, check and decode: the device image and the range checks of
// the communication settings, from the command line.
#include "Commands.h"

#include "base/FileIO.h"
#include "comm/ParGenChecks.h"
#include "comm/ParGenFile.h"
#include "image/BinWarnings.h"
#include "image/ImageDiff.h"
#include "image/USaveBincc.h"
#include "lang/ULanguage.h"
#include "history/History.h"
#include "site/Site.h"

#include <QFileInfo>

#include <type_traits>

const char Build_Help[] =
    "usage: rk40913-tool build IN OUT | build --defaults OUT\n"
    "\n"
    "Builds the 2048-byte device image (bank.bin) from the settings file IN\n"
    "exactly as the configurator does and writes it to OUT, replacing the file\n"
    "there in one step. IN \"-\" reads the settings from standard input, OUT \"-\"\n"
    "writes the image to standard output.\n"
    "Nothing is ever written over a file that is not a device image already\n"
    "(exactly 2048 bytes with a right checksum), over IN itself or over a folder;\n"
    "--force replaces another plain file all the same (never IN).\n"
    "--defaults builds, instead of reading IN, the image of a configuration that\n"
    "has no settings file yet (the builder's placeholder values).\n"
    "Exit codes: 0 written; 2 usage error, no such file IN, a settings file that\n"
    "is not well-formed XML (the parser's description on stderr), or OUT refused\n"
    "or not writable.\n";

const char Check_Help[] =
    "usage: rk40913-tool check IN [--json] | check --defaults [--json]\n"
    "\n"
    "Loads the settings file IN (\"-\": standard input) as the communication\n"
    "settings dialog does (absent values take their default texts) and runs the\n"
    "dialog's range checks in the dialog's order. Prints \"OK\", or the English\n"
    "message of the first failing check. --defaults checks the dialog's starting\n"
    "values instead of a file.\n"
    "Settings that pass but usually signal a mistake are explained on stderr, one\n"
    "line each, \"rk40913-tool: IN: warning: ...\" (see rk40913-tool site --help for\n"
    "the rules). They never change the exit code.\n"
    "--json prints one object instead: {\"format\": 1, \"file\", \"ok\", \"result\" (\"OK\"\n"
    "or the message), \"entry\" (the message's catalogue entry or null), \"device\"\n"
    "(the image fields the settings give, by their image names), \"warnings\":\n"
    "[{\"rule\", \"text\"}]}.\n"
    "Exit codes: 0 every check passes; 1 a check fails; 2 usage error, no such\n"
    "file, or a file that cannot be read or is not well-formed XML.\n";

const char Decode_Help[] =
    "usage: rk40913-tool decode IN [OUT] [--json]\n"
    "\n"
    "Shows every field of the device image IN (\"-\": standard input) by name\n"
    "(addresses dotted, Device_Name as text, MSTP_Baud in bit/s), every byte of\n"
    "the reserved block Reserved_356 that is not 0 (\"Reserved_356 offset N: V\"),\n"
    "then the stored checksum (Bin_Checksum) and the one computed over bytes 0 to\n"
    "2043. The text goes to OUT when given (replaced in one step; \"-\" is standard\n"
    "output, the default).\n"
    "--json prints one object: {\"format\": 1, \"file\", every field by its image\n"
    "name, \"reserved_nonzero\": [{\"offset\", \"value\"}], \"Bin_Checksum\",\n"
    "\"computed_checksum\", \"checksum_ok\"}.\n"
    "Exit codes: 0 a sound image; 1 the file is not 2048 bytes long or its checksum\n"
    "is wrong; 2 usage error or a file that cannot be read or written.\n";

namespace {

// Calls f(name, json value, text) for every field of the record in image order.
template <class F> void Visit_Fields(const TBin_Record &record, bool settingsOnly, F &&f) {
    // Taking the field as a reference to auto keeps an array an array; passed by value it would
    // decay to a pointer, and the array test and sizeof below would go wrong.
    auto visit = [&f, settingsOnly](const char *name, const auto &field) {
        using T = std::remove_cvref_t<decltype(field)>;
        // Compares the first six characters only, so every field whose name starts with "Fixed_"
        // is left out when just the settings are wanted.
        if (settingsOnly && qstrncmp(name, "Fixed_", 6) == 0) return;
        if constexpr (std::is_array_v<T>) {
            // Addresses and the name are byte arrays shown as one text.
            if constexpr (sizeof(std::remove_extent_t<T>) == 1) {
                // Only arrays of one-byte elements get here, which is what makes the cast to bytes
                // and the use of sizeof as a length right. A byte array whose form is Number falls
                // through to the list below.
                const TField_Form form = Image_Field_Form(name);
                if (form != TField_Form::Number) {
                    const QString text = Image_Field_Text(
                        form, reinterpret_cast<const uint8_t *>(field), int(sizeof(field)));
                    f(name, TJson(text), text);
                    return;
                }
            }
            // The same elements are gathered twice, for JSON and for text: an array holding 1, 0
            // and 7 becomes a list of three numbers and the text "1 0 7".
            TJson list = TJson::Array();
            QStringList numbers;
            for (auto element : field) {
                list.Append(qint64(element));
                numbers << QString::number(element);
            }
            f(name, list, numbers.join(QLatin1Char(' ')));
        } else {
            // qint64 holds any value of a 32-bit field, signed or unsigned, without changing its
            // sign.
            f(name, TJson(qint64(field)), QString::number(field));
        }
    };
    // Head before tail keeps the image order that callers print in.
    Visit_Bin_Head(record, visit);
    Visit_Bin_Tail(record, visit);
}

// Without warnings the result is still an array, so a script can loop over it unconditionally.
TJson Warnings_Json(const QList<TBin_Warning> &warnings) {
    TJson list = TJson::Array();
    for (const TBin_Warning &w : warnings)
        list.Append(TJson::Object().Add("rule", w.Rule).Add("text", w.Text));
    return list;
}

} // namespace

// Keeps the JSON value of each visited field and ignores the text form, which only the plain
// output of Tool_Decode uses.
TJson Record_Json(const TBin_Record &record, bool settingsOnly) {
    TJson object = TJson::Object();
    Visit_Fields(record, settingsOnly,
                 [&object](const char *name, const TJson &value, const QString &) {
                     object.Add(name, value);
                 });
    return object;
}

// Makes the whole image in memory before looking at OUT, so settings that cannot be read or parsed
// leave an existing file untouched. The order after that is check the target, write it, then
// record it in the history.
int Tool_Build(const TTool_Args &args, TTool_IO &io) {
    const bool defaults = args.Has("--defaults");
    // The command table lets 1 or 2 paths through, so without --defaults the only wrong count left
    // is 1, and "missing argument" fits it.
    if (args.Paths.size() != (defaults ? 1 : 2))
        return io.Usage(defaults ? QStringLiteral("--defaults takes OUT only")
                                 : QStringLiteral("missing argument"));
    const QString source = defaults ? QString() : args.Paths.at(0);
    // OUT is the last path in both forms: index 0 with --defaults, index 1 after IN.
    const QString target = args.Paths.last();

    QString error;
    QByteArray image;
    if (defaults) {
        // The null pointer stands for a configuration that has no settings file, as opposed to a
        // file with empty contents.
        image = Image_From_ParGen_Bytes(nullptr, &error);
    } else {
        QByteArray settings;
        if (!Read_Input(source, &settings, &error)) return io.Fail(Exit_Unusable, source, error);
        image = Image_From_ParGen_Bytes(&settings, &error);
        // An empty image is the sign of failure, with the reason in error.
        if (image.isEmpty()) return io.Fail(Exit_Unusable, source, error);
    }
    // Standard output is no file that could be overwritten, so this branch returns before the
    // target check and the history.
    if (target == QLatin1String("-")) {
        if (!io.Write_Out(image))
            return io.Fail(Exit_Unusable, QStringLiteral("standard output"),
                           QStringLiteral("cannot write"));
        return Exit_Ok;
    }
    // An empty answer means OUT may be written. The source goes along so that OUT can be compared
    // with IN, which --force does not override.
    if (const QString problem = Image_Target_Problem(target, source, args.Has("--force"));
        !problem.isEmpty())
        return io.Fail(Exit_Unusable, target, problem);
    if (!Write_File_Atomic(target, image, &error))
        return io.Fail(Exit_Unusable, target, QStringLiteral("cannot write: %1").arg(error));
    // An image written as a configuration's bin/bank.bin goes into its history.
    const QFileInfo written(target);
    // Reached only after a successful write, so the history never names an image that failed to be
    // saved. For PROJECTS/Hall/bin/bank.bin the file name matches, the folder above it is "bin",
    // and the record goes to PROJECTS/Hall. An image written elsewhere is not recorded.
    if (written.fileName() == QLatin1String("bank.bin") &&
        QFileInfo(written.path()).fileName() == QLatin1String("bin"))
        Record_Image_Built(QFileInfo(written.path()).path(), image);
    return Exit_Ok;
}

// Works on two views of the same settings: the texts the dialog would show go to the range checks,
// and the record it would save goes to the warnings and the "device" object. Only the range checks
// decide the exit code.
int Tool_Check(const TTool_Args &args, TTool_IO &io) {
    const bool defaults = args.Has("--defaults");
    if (args.Paths.size() != (defaults ? 0 : 1))
        return io.Usage(defaults ? QStringLiteral("--defaults takes no file")
                                 : QStringLiteral("missing argument"));
    const QString path = defaults ? QString() : args.Paths.at(0);

    ParGen_Values values = ParGen_Defaults();
    if (!defaults) {
        QByteArray bytes;
        QString error;
        // Reading and parsing share one exit, because a file that is not well-formed counts as
        // unusable, not as a failed check.
        if (!Read_Input(path, &bytes, &error) || !Read_ParGen_Bytes(bytes, &values, &error))
            return io.Fail(Exit_Unusable, path, error);
    }
    // As the dialog fills its fields: absent values show their default texts and
    // the gateway box is ticked only for exactly "1".
    const ParGen_Values shown = ParGen_With_Defaults(values);
    // The text is compared whole, so "01" or "true" counts as not ticked. The checks and the
    // warnings get the same flag and so cannot disagree about the gateway.
    const bool gatewayInUse = shown[PG_EN_GAT] == QStringLiteral("1");
    // Holds something only when a check failed. The tests below ask whether it is present, not for
    // its value, so a catalogue entry numbered 0 would still count as a failure.
    const auto entry = First_Failing_Check(shown, gatewayInUse);
    const QString result = entry ? English_Text(*entry) : QStringLiteral("OK");
    // The warnings look at what the dialog would save, which is what the device gets.
    const TBin_Record record = Record_As_Dialog_Saves(values);
    QList<TBin_Warning> warnings = Bin_Warnings(record, gatewayInUse);
    // Taken from the settings text and not from the record, whose byte array of fixed length
    // cannot tell how long the text was.
    if (const auto cut = Device_Name_Cut(shown)) warnings << *cut;
    if (args.Has("--json")) {
        // In this form the warnings are part of the object and are not repeated on stderr. The
        // record is added without its "Fixed_" fields.
        TJson json = Json_Document();
        json.Add("file", TJson::Text_Or_Null(path))
            .Add("ok", !entry)
            .Add("result", result)
            .Add("entry", entry ? TJson(int(*entry)) : TJson())
            .Add("device", Record_Json(record, true))
            .Add("warnings", Warnings_Json(warnings));
        io.Out << json.Text();
    } else {
        io.Out << result << '\n';
        for (const TBin_Warning &w : warnings)
            io.Warn(defaults ? QStringLiteral("default settings") : path, w.Text);
    }
    return entry ? Exit_Negative : Exit_Ok;
}

// Composes the whole output as text first and writes it once at the end, to standard output or to
// OUT. A wrong checksum does not stop it: the fields are still shown, and only the exit code
// tells.
int Tool_Decode(const TTool_Args &args, TTool_IO &io) {
    const QString &path = args.Paths.at(0);
    const QString target = args.Paths.value(1, QStringLiteral("-"));
    // Checked before IN is read, so a refused OUT is reported first. The true acts as --force does
    // in build: OUT receives text here, so a file already there need not be a device image.
    if (target != QLatin1String("-") && !Image_Target_Problem(target, path, true).isEmpty())
        return io.Fail(Exit_Unusable, target, Image_Target_Problem(target, path, true));
    QByteArray data;
    QString error;
    if (!Read_Input(path, &data, &error)) return io.Fail(Exit_Unusable, path, error);
    // Must come before anything below, which reads at fixed offsets and would run past the end of
    // a shorter file. The file could be read, so this is a negative answer and not an unusable
    // file.
    if (data.size() != Bin_Image_Size)
        return io.Fail(Exit_Negative, path,
                       QStringLiteral("not a device image: %1 bytes instead of %2")
                           .arg(data.size())
                           .arg(Bin_Image_Size));
    // Points into data, which must stay alive and unchanged while image is in use.
    const auto *image = reinterpret_cast<const uint8_t *>(data.constData());
    TBin_Record record;
    Record_From_Image(image, &record);
    const uint32_t stored = Stored_Checksum(image);
    // Covers the bytes before the stored checksum, 0 to 2043, since a checksum cannot include
    // itself.
    const uint32_t computed = Bin_Checksum(image, Bin_Checksum_Offset);
    QList<int> reserved; // offsets of the reserved block's bytes that are not 0
    // The offsets count from the start of the image, not of the block: its first byte is listed as
    // Bin_Reserved_Offset, not as 0.
    for (int i = Bin_Reserved_Offset; i < Bin_Reserved_Offset + Bin_Reserved_Size; ++i)
        if (image[i] != 0) reserved << i;

    QString text;
    if (args.Has("--json")) {
        TJson json = Json_Document();
        json.Add("file", path);
        Visit_Fields(record, false, [&json](const char *name, const TJson &value, const QString &) {
            json.Add(name, value);
        });
        TJson list = TJson::Array();
        for (int offset : reserved)
            list.Append(TJson::Object().Add("offset", offset).Add("value", int(image[offset])));
        // Both checksums are widened because a 32-bit unsigned value may not fit an int:
        // 4294967295 would turn into -1.
        json.Add("reserved_nonzero", list)
            .Add("Bin_Checksum", qint64(stored))
            .Add("computed_checksum", qint64(computed))
            .Add("checksum_ok", stored == computed);
        text = json.Text();
    } else {
        // Same fields and order as the JSON form, but using the text of each. The value is escaped
        // because it can hold text taken from the image, such as the device name.
        Visit_Fields(record, false, [&text](const char *name, const TJson &, const QString &value) {
            text += QString::fromLatin1(name) + QStringLiteral(": ") + Escaped(value) +
                    QLatin1Char('\n');
        });
        for (int offset : reserved)
            text += QStringLiteral("Reserved_356 offset %1: %2\n").arg(offset).arg(image[offset]);
        text += QStringLiteral("Bin_Checksum: %1\n").arg(stored);
        text += QStringLiteral("Computed checksum: %1 %2\n")
                    .arg(computed)
                    .arg(stored == computed ? QStringLiteral("(OK)") : QStringLiteral("(WRONG)"));
    }
    if (target == QLatin1String("-")) {
        io.Out << text;
    } else if (!Write_File_Atomic(target, text.toUtf8(), &error)) {
        return io.Fail(Exit_Unusable, target, QStringLiteral("cannot write: %1").arg(error));
    }
    // A failed write has already returned 2, so it takes precedence over a wrong checksum, which
    // gives 1.
    return stored == computed ? Exit_Ok : Exit_Negative;
}

// rk40913-tool decode: the fields and the checksum of a device image.
#include "Commands.h"
#include "Printers.h"

#include "base/FileIO.h"

// Turns a device image into a listing of its fields, its reserved bytes that are not 0 and both
// checksums, as plain lines or as one JSON object. The output path is vetted before the input is
// read, and the input's size is checked before a byte of it is addressed. Both formats draw on the
// same record, reserved offsets and checksums, and the finished text is handed over in one go at
// the end. A wrong checksum does not stop the listing: it shows in the text and in the exit code.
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

int Tool_Decode(const TTool_Args &args, TTool_IO &io) {
    const QString &path = args.Paths.at(0);
    const QString target = args.Paths.value(1, QStringLiteral("-"));
    // An unsuitable OUT, judged together with IN, is refused before anything is read. Standard
    // output skips this check.
    if (target != QLatin1String("-") && !Image_Target_Problem(target, path, true).isEmpty())
        return io.Fail(Exit_Unusable, target, Image_Target_Problem(target, path, true));
    QByteArray data;
    QString error;
    if (!Read_Input(path, &data, &error)) return io.Fail(Exit_Unusable, path, error);
    // The code below reads through a raw pointer without bounds checks, so the length must be
    // exact first. A readable file of 2047 bytes ends here with exit 1, an unreadable one above
    // with exit 2.
    if (data.size() != Bin_Image_Size)
        return io.Fail(Exit_Negative, path,
                       QStringLiteral("not a device image: %1 bytes instead of %2")
                           .arg(data.size())
                           .arg(Bin_Image_Size));
    const auto *image = reinterpret_cast<const uint8_t *>(data.constData());
    TBin_Record record;
    Record_From_Image(image, &record);
    const uint32_t stored = Stored_Checksum(image);
    // The sum stops short of the stored checksum, at byte 2043, so the stored value takes no part
    // in it.
    const uint32_t computed = Bin_Checksum(image, Bin_Checksum_Offset);
    QList<int> reserved; // offsets of the reserved block's bytes that are not 0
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
        // The checksums are unsigned 32-bit values: qint64 keeps one above 2147483647, such as
        // 4294967295, from turning negative.
        json.Add("reserved_nonzero", list)
            .Add("Bin_Checksum", qint64(stored))
            .Add("computed_checksum", qint64(computed))
            .Add("checksum_ok", stored == computed);
        text = json.Text();
    } else {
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
    // A damaged image has been listed in full by now and still gives exit 1.
    return stored == computed ? Exit_Ok : Exit_Negative;
}

// rk40913-tool diff: two configurations or images compared as the device sees them.
#include "Commands.h"

#include "base/FileIO.h"
#include "image/ImageDiff.h"

// Brings two inputs, each a settings file or a device image, to the common form of an image and
// lists the fields in which these differ. Both inputs are loaded and classified before a warning
// or a result is written. The list of differences then feeds either the text lines or the JSON
// object, and whether it is empty decides the exit code.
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
    "printed when they agree. \"-\" reads one of them from standard input.\n"
    "--json prints one object: {\"format\": 1, \"equal\", \"a\" and \"b\": {\"file\",\n"
    "\"kind\" (\"settings\" or \"image\"), \"checksum_ok\"}, \"differences\": [{\"field\",\n"
    "\"offset\", \"length\", \"a\", \"b\"}]}, fields by their image names.\n"
    "Exit codes: 0 equal; 1 they differ; 2 usage error or a file that cannot be\n"
    "read or is neither a settings file nor an image.\n";

int Tool_Diff(const TTool_Args &args, TTool_IO &io) {
    // Standard input can be read to its end only once, so a second "-" would have nothing left to
    // compare.
    if (args.Paths.at(0) == QLatin1String("-") && args.Paths.at(1) == QLatin1String("-"))
        return io.Usage(QStringLiteral("only one of A and B can be standard input"));
    TImage_Input inputs[2];
    for (int i = 0; i < 2; ++i) {
        QString error;
        QByteArray bytes;
        // The first input that cannot be read or recognised ends the run with exit 2, under its
        // own path. Classifying is not tried when reading failed, so error holds the reason of the
        // step that failed.
        if (!Read_Input(args.Paths.at(i), &bytes, &error) ||
            !Image_Input_From_Bytes(bytes, &inputs[i], &error))
            return io.Fail(Exit_Unusable, args.Paths.at(i), error);
    }
    // A loop of its own, after both inputs are loaded: a B that cannot be used is then reported
    // without a warning about A before it. A wrong checksum is no error here, and the comparison
    // goes on.
    for (int i = 0; i < 2; ++i)
        if (!inputs[i].Checksum_Ok)
            io.Warn(args.Paths.at(i),
                    QStringLiteral("the stored checksum does not match the image's bytes (a "
                                   "damaged image)"));

    const QList<TImage_Difference> differences = Diff_Images(inputs[0].Image, inputs[1].Image);
    if (args.Has("--json")) {
        TJson list = TJson::Array();
        for (const TImage_Difference &d : differences)
            list.Append(TJson::Object()
                            .Add("field", d.Field)
                            .Add("offset", d.Offset)
                            .Add("length", d.Length)
                            .Add("a", TJson::From(d.Json_A))
                            .Add("b", TJson::From(d.Json_B)));
        // Describes input i, 0 for A and 1 for B. Only an image carries a checksum of its own to
        // judge, so a settings file gets an empty TJson() there instead of true or false.
        auto side = [&](int i) {
            const bool image = inputs[i].Type == TImage_Input::Kind::Image;
            return TJson::Object()
                .Add("file", args.Paths.at(i))
                .Add("kind", image ? "image" : "settings")
                .Add("checksum_ok", image ? TJson(inputs[i].Checksum_Ok) : TJson());
        };
        io.Out << Json_Document()
                      .Add("equal", differences.isEmpty())
                      .Add("a", side(0))
                      .Add("b", side(1))
                      .Add("differences", list)
                      .Text();
    } else {
        for (const TImage_Difference &d : differences)
            // Device_Name comes as a JSON string: its control characters are escaped.
            io.Out << d.Field << " (offset " << d.Offset << "): " << d.Text_A << " vs " << d.Text_B
                   << '\n';
    }
    // The same rule serves both formats: one differing field, such as Device_Instance 5 vs 6, is
    // enough for exit 1.
    return differences.isEmpty() ? Exit_Ok : Exit_Negative;
}

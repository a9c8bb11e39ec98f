// rk40913-tool build: the device image built from a settings file.
#include "Commands.h"

#include "base/FileIO.h"
#include "comm/ParGenFile.h"
#include "history/History.h"
#include "image/USaveBincc.h"

#include <QFileInfo>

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

int Tool_Build(const TTool_Args &args, TTool_IO &io) {
    const bool defaults = args.Has("--defaults");
    if (args.Paths.size() != (defaults ? 1 : 2))
        return io.Usage(defaults ? QStringLiteral("--defaults takes OUT only")
                                 : QStringLiteral("missing argument"));
    const QString source = defaults ? QString() : args.Paths.at(0);
    const QString target = args.Paths.last();

    QString error;
    QByteArray image;
    if (defaults) {
        image = Image_From_ParGen_Bytes(nullptr, &error);
    } else {
        QByteArray settings;
        if (!Read_Input(source, &settings, &error)) return io.Fail(Exit_Unusable, source, error);
        image = Image_From_ParGen_Bytes(&settings, &error);
        if (image.isEmpty()) return io.Fail(Exit_Unusable, source, error);
    }
    if (target == QLatin1String("-")) {
        if (!io.Write_Out(image))
            return io.Fail(Exit_Unusable, QStringLiteral("standard output"),
                           QStringLiteral("cannot write"));
        return Exit_Ok;
    }
    if (const QString problem = Image_Target_Problem(target, source, args.Has("--force"));
        !problem.isEmpty())
        return io.Fail(Exit_Unusable, target, problem);
    if (!Write_File_Atomic(target, image, &error))
        return io.Fail(Exit_Unusable, target, QStringLiteral("cannot write: %1").arg(error));
    // An image written as a configuration's bin/bank.bin goes into its history.
    const QFileInfo written(target);
    if (written.fileName() == QLatin1String("bank.bin") &&
        QFileInfo(written.path()).fileName() == QLatin1String("bin"))
        Record_Image_Built(QFileInfo(written.path()).path(), image);
    return Exit_Ok;
}

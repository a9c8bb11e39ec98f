// rk40913-tool build: the device image built from a settings file, or every
// configuration's image of a site.
#include "Commands.h"
#include "Printers.h"

#include "base/FileIO.h"
#include "comm/ParGenFile.h"
#include "history/History.h"
#include "image/USaveBincc.h"
#include "site/Site.h"
#include "state/UComon.h"

#include <QDir>
#include <QFileInfo>

// Turns settings into device images, either one file into one target or every configuration of a
// site into its own folder. Tool_Build picks the mode: with --site it hands over to Build_Site,
// which surveys the site, calls Build_One for each configuration and folds the outcomes into one
// report and one exit status. Both modes get the image from Image_From_ParGen_Bytes and ask
// Image_Target_Problem about a file before Write_File_Atomic replaces it. The history is tidied
// before the write and gets its record only after the write has succeeded.
const char Build_Help[] =
    "usage: rk40913-tool build IN OUT | build --defaults OUT\n"
    "       rk40913-tool build --site PROJECTS [--force] [--json]\n"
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
    "--site PROJECTS builds the image of every configuration of the site, each\n"
    "from its ParGen.xml into its bin/bank.bin as the configurator saves it: one\n"
    "line each (\"built: NAME\", \"unchanged: NAME\" when bin/bank.bin holds that\n"
    "image already, which is then neither written nor recorded again, or \"not\n"
    "built: NAME: WHY\"), then the site's clashes as warnings and the summary. A\n"
    "configuration whose settings fail a range check, or that has no ParGen.xml,\n"
    "is not built. Every image written is recorded in its configuration's\n"
    "history as image-built. On a terminal, stderr shows how far it has got.\n"
    "--json prints one object: {\"projects\", \"configurations\": [{\"configuration\",\n"
    "\"result\" (built, unchanged, not-built), \"image\", \"sha256\", \"why\"}],\n"
    "\"built\", \"unchanged\", \"not_built\", \"clashes\"}.\n"
    "Exit codes: 0 written (with --site: every configuration built or unchanged\n"
    "and no clash); 1 with --site, a configuration not built for its settings or\n"
    "a clash among the configurations; 2 usage error, no such file IN, a settings\n"
    "file that is not well-formed XML (the parser's description on stderr), or\n"
    "OUT refused or not writable (with --site: a folder or ParGen.xml that cannot\n"
    "be read, or a bin/bank.bin refused or not writable).\n";

namespace {

// One configuration's image of build --site.
struct TSite_Build {
    // The order matters: Build_Site uses the values as indexes into its counts, where 0, 1 and 2
    // are reported as built, unchanged and not built.
    enum class Result { Built, Unchanged, Not_Built };
    // Starting at Not_Built lets each early return in Build_One set just the reason and the exit
    // status.
    Result Outcome = Result::Not_Built;
    int Exit = Exit_Ok; // what it adds to the command's exit status
    QString Image;      // bin/bank.bin
    // Also filled for an unchanged image, so its hash can be reported; empty whenever the outcome
    // is Not_Built.
    QByteArray Bytes;   // the image built, when it was
    QString Why;        // why it was not built
};

// These are the JSON values. The text lines use them for built and unchanged, but spell "not
// built" with a space themselves.
const char *Result_Key(TSite_Build::Result result) {
    switch (result) {
    case TSite_Build::Result::Built:
        return "built";
    case TSite_Build::Result::Unchanged:
        return "unchanged";
    case TSite_Build::Result::Not_Built:
        break;
    }
    return "not-built";
}

// A failure is returned in the result and never ends the run, so one bad configuration doesn't
// keep the others from being built. The caller has to tidy the history beforehand.
TSite_Build Build_One(const QString &projects, const TSite_Configuration &c, bool force) {
    TSite_Build b;
    const QString folder = Join_Path(projects, c.Name);
    b.Image = Join_Path(folder, QStringLiteral("bin/bank.bin"));
    // The survey's verdict settles the exit status: settings that fail a check or don't exist
    // count as a negative answer, files that can't be read as unusable input. Only OK goes on to
    // touch the disk.
    switch (c.State) {
    case TSite_Configuration::Status::OK:
        break;
    case TSite_Configuration::Status::Check_Failed:
        b.Why = QStringLiteral("its settings fail a range check: %1").arg(c.Message);
        b.Exit = Exit_Negative;
        return b;
    case TSite_Configuration::Status::No_Settings:
        b.Why = QStringLiteral("no ParGen.xml");
        b.Exit = Exit_Negative;
        return b;
    case TSite_Configuration::Status::Unreadable:
    case TSite_Configuration::Status::Cannot_Read:
        b.Why = c.Message;
        b.Exit = Exit_Unusable;
        return b;
    }
    const QString source = Join_Path(folder, QStringLiteral("ParGen.xml"));
    QByteArray settings;
    QString error;
    // The builder runs only when the read succeeded, and reports failure by an empty image. Either
    // way Bytes is still empty at this return.
    if (!Read_Input(source, &settings, &error) ||
        (b.Bytes = Image_From_ParGen_Bytes(&settings, &error)).isEmpty()) {
        b.Why = QStringLiteral("%1: %2").arg(source, error);
        b.Exit = Exit_Unusable;
        return b;
    }
    QByteArray present;
    // Compared before the target is checked, so an identical image is left alone even with
    // --force. A missing or unreadable bank.bin falls through to the checks and the write.
    if (QFileInfo(b.Image).isFile() && Read_Input(b.Image, &present, &error) &&
        present == b.Bytes) {
        b.Outcome = TSite_Build::Result::Unchanged;
        return b;
    }
    // Each step runs only while problem is empty, so the first failure is the one reported. The
    // target check comes first, so a refused target doesn't get a folder made for it.
    QString problem = Image_Target_Problem(b.Image, source, force);
    if (problem.isEmpty() && !QDir().mkpath(QFileInfo(b.Image).path()))
        problem = QStringLiteral("cannot make its folder");
    if (problem.isEmpty() && !Write_File_Atomic(b.Image, b.Bytes, &error))
        problem = QStringLiteral("cannot write: %1").arg(error);
    if (!problem.isEmpty()) {
        b.Why = QStringLiteral("%1: %2").arg(b.Image, problem);
        b.Exit = Exit_Unusable;
        // The image never reached the disk, so its hash must not appear in the report: empty bytes
        // become a null sha256.
        b.Bytes.clear();
        return b;
    }
    Record_Image_Built(folder, b.Bytes);
    b.Outcome = TSite_Build::Result::Built;
    return b;
}

int Build_Site(const TTool_Args &args, TTool_IO &io) {
    if (!args.Paths.isEmpty()) return io.Usage(QStringLiteral("--site takes no IN or OUT"));
    if (args.Has("--defaults"))
        return io.Usage(QStringLiteral("--site and --defaults exclude each other"));
    const QString projects = args.Value("--site");
    const bool json = args.Has("--json");
    TSite_Report report;
    QString error;
    if (!Survey_Site(projects, {}, &report, &error)) return io.Fail(Exit_Unusable, projects, error);
    History_Warnings(projects, report.Configurations, io);

    // Clashes don't stop the building. They only set the starting status, so a site with a clash
    // ends with at least Exit_Negative even when every image is written.
    int exit = report.Clashes.isEmpty() ? Exit_Ok : Exit_Negative;
    int counts[3] = {};
    TJson list = TJson::Array();
    QString lines; // printed once the progress line is gone
    {
        // The block limits the life of the progress display, which is destroyed before the results
        // are printed below.
        TTerminal_Progress progress(io, "build");
        const int total = int(report.Configurations.size());
        for (int i = 0; i < total; ++i) {
            const TSite_Configuration &c = report.Configurations.at(i);
            // Build_One returns before any write for the other states, so their histories need no
            // tidying.
            if (c.State == TSite_Configuration::Status::OK)
                Tidy_Before_Writing(Join_Path(projects, c.Name), io);
            const TSite_Build b = Build_One(projects, c, args.Has("--force"));
            ++counts[int(b.Outcome)];
            exit = Worse_Exit(exit, b.Exit);
            if (json) {
                list.Append(
                    TJson::Object()
                        .Add("configuration", c.Name)
                        .Add("result", Result_Key(b.Outcome))
                        .Add("image", b.Image)
                        .Add("sha256", b.Bytes.isEmpty() ? TJson() : TJson(Sha256_Hex(b.Bytes)))
                        .Add("why", TJson::Text_Or_Null(b.Why)));
            } else if (b.Outcome == TSite_Build::Result::Not_Built) {
                // Both texts go into one arg call, so a configuration named "a%2" keeps its name;
                // with two chained calls the reason would replace that "%2" as well.
                lines += QStringLiteral("not built: %1: %2\n").arg(Escaped(c.Name), Escaped(b.Why));
            } else {
                lines += QStringLiteral("%1: %2\n")
                             .arg(QLatin1String(Result_Key(b.Outcome)), Escaped(c.Name));
            }
            progress.Show(i + 1, total, QStringLiteral("configurations"));
        }
    }
    // Clashes are part of the object here, so this branch returns before the warnings and the
    // summary line.
    if (json) {
        io.Out << Json_Document()
                      .Add("projects", projects)
                      .Add("configurations", list)
                      .Add("built", counts[0])
                      .Add("unchanged", counts[1])
                      .Add("not_built", counts[2])
                      .Add("clashes", Clashes_Json(report.Clashes))
                      .Text();
        return exit;
    }
    io.Out << lines;
    io.Out.flush(); // before the warnings on stderr
    for (const TSite_Clash &clash : report.Clashes)
        io.Warn(projects, QStringLiteral("clash %1: %2").arg(clash.Rule, clash.Text));
    // Each configuration raised exactly one count, so the three add up to the total, as in "3
    // configurations: 1 built, 1 unchanged, 1 not built".
    io.Out << report.Configurations.size() << " configurations: " << counts[0] << " built, "
           << counts[1] << " unchanged, " << counts[2] << " not built";
    if (!report.Clashes.isEmpty())
        io.Out << "; " << report.Clashes.size()
               << (report.Clashes.size() == 1 ? " clash" : " clashes")
               << " (rk40913-tool site lists them)";
    io.Out << '\n';
    return exit;
}

} // namespace

int Tool_Build(const TTool_Args &args, TTool_IO &io) {
    if (args.Given("--site")) return Build_Site(args, io);
    if (args.Has("--json")) return io.Usage(QStringLiteral("--json goes with --site"));
    const bool defaults = args.Has("--defaults");
    // One path with --defaults, two without, so the last path is OUT in both cases and the first
    // is IN only when there are two.
    if (args.Paths.size() != (defaults ? 1 : 2))
        return io.Usage(defaults ? QStringLiteral("--defaults takes OUT only")
                                 : QStringLiteral("missing argument"));
    const QString source = defaults ? QString() : args.Paths.at(0);
    const QString target = args.Paths.last();

    QString error;
    QByteArray image;
    if (defaults) {
        // A null settings pointer asks for the placeholder image of a configuration without a
        // settings file; source stays empty.
        image = Image_From_ParGen_Bytes(nullptr, &error);
    } else {
        QByteArray settings;
        if (!Read_Input(source, &settings, &error)) return io.Fail(Exit_Unusable, source, error);
        image = Image_From_ParGen_Bytes(&settings, &error);
        if (image.isEmpty()) return io.Fail(Exit_Unusable, source, error);
    }
    // Standard output has no file to protect and belongs to no configuration, so the target check
    // and the history are skipped.
    if (target == QLatin1String("-")) {
        if (!io.Write_Out(image))
            return io.Fail(Exit_Unusable, QStringLiteral("standard output"),
                           QStringLiteral("cannot write"));
        return Exit_Ok;
    }
    // Checked before the history is tidied, so a refused target ends the command first.
    if (const QString problem = Image_Target_Problem(target, source, args.Has("--force"));
        !problem.isEmpty())
        return io.Fail(Exit_Unusable, target, problem);
    // An image written as a configuration's bin/bank.bin goes into its history,
    // tidied first.
    const QFileInfo written(target);
    // Judged by the last two names of the path alone: "Press/bin/bank.bin" gives the configuration
    // folder "Press", and "bin/bank.bin" gives ".", the current folder.
    const bool ofConfiguration = written.fileName() == QLatin1String("bank.bin") &&
                                 QFileInfo(written.path()).fileName() == QLatin1String("bin");
    const QString configuration = QFileInfo(written.path()).path();
    if (ofConfiguration) Tidy_Before_Writing(configuration, io);
    if (!Write_File_Atomic(target, image, &error))
        return io.Fail(Exit_Unusable, target, QStringLiteral("cannot write: %1").arg(error));
    // Unlike with --site, there is no comparison with the image already there, so building the
    // same one twice writes and records it twice.
    if (ofConfiguration) Record_Image_Built(configuration, image);
    return Exit_Ok;
}

// rk40913-tool: the configurator's core from the command line, for scripts.
#include "Commands.h"

#include "base/FileIO.h"
#include "history/History.h"
#include "lang/ULanguage.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <memory>

// The line break is part of the text, so it is written as it stands.
const char Tool_Version[] = "rk40913-tool 1.005\n";

QString Tool_Help() {
    QString help = QStringLiteral(
        "usage: rk40913-tool COMMAND [OPTION]... [FILE]...\n"
        "\n"
        "The configurator's core from the command line: builds and checks the TX40913\n"
        "device image and its settings, and checks a whole site of routers offline.\n"
        "\n"
        "Commands:\n");
    // "  NAME ARGUMENTS" in 22 columns, then the summary.
    const auto line = [&help](const QString &usage, const char *summary) {
        help +=
            QStringLiteral("  ") + usage.leftJustified(21) + u' ' + QLatin1String(summary) + u'\n';
    };
    for (const TTool_Command &command : Tool_Commands())
        line(QLatin1String(command.Name) + u' ' + QLatin1String(command.Arguments),
             command.Summary);
    line(QStringLiteral("help COMMAND"), "the same as COMMAND --help");
    help += QStringLiteral(
        "\n"
        "Options:\n"
        "  -h, --help            show this help, or a command's with COMMAND --help\n"
        "  --version             show the version\n"
        "\n"
        "Every command takes \"-\" for standard input (and build and decode for standard\n"
        "output as OUT), \"--\" to end its options, and --json where it prints a report.\n"
        "Messages on stderr begin \"rk40913-tool: \"; names in them and in results have\n"
        "control characters escaped (\\n, \\t, \\xHH) and backslashes doubled.\n"
        "\n"
        "Exit status:\n"
        "  0  success\n"
        "  1  a failing check, a damaged image, a difference or a clash\n"
        "  2  a usage error, or a file that cannot be read or written\n"
        "  3  incomplete: identify, survey or verify could not read everything it asked,\n"
        "     or verify's router did not answer within the wait\n");
    return help;
}

namespace {

QtMessageHandler Default_Handler = nullptr;

void Quiet_Runtime_Folder(QtMsgType type, const QMessageLogContext &context,
                          const QString &message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (Default_Handler) Default_Handler(type, context, message);
}

} // namespace

int main(int argc, char *argv[]) {
    Ignore_File_Size_Signal();
    // The report lays out text for its PDF, which needs the fonts of a GUI
    // application; the tool never opens a window, so the offscreen platform
    // serves on any machine, with or without a display.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && std::strcmp(argv[1], "report") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform asks for a runtime folder it never uses here; its
        // complaint about a missing XDG_RUNTIME_DIR is no message of the tool.
        Default_Handler = qInstallMessageHandler(Quiet_Runtime_Folder);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    TTool_IO io(out, err);

    // What the tool changes goes into the configuration's history under the
    // tool's name; a history that cannot be written is one line on stderr.
    Set_History_Program(QStringLiteral("rk40913-tool"));
    Set_History_Problem_Handler(
        [&io](History_Problem problem, const QString &path, const QString &why) {
            // The catalogue's text ends in ":" and names the file after it.
            io.Err << "rk40913-tool: warning: "
                   << English_Text(problem == History_Problem::Full ? Text::History_Full
                                                                    : Text::History_Not_Written)
                   << ' ' << Escaped(path) << " (" << why << ")\n";
            io.Err.flush();
        });

    QStringList words = QCoreApplication::arguments().mid(1);
    if (words.isEmpty()) return io.Usage(QStringLiteral("no command given"));
    QString name = words.takeFirst();
    if (name == QLatin1String("--version")) {
        if (!words.isEmpty()) return io.Usage(QStringLiteral("--version takes no arguments"));
        out << Tool_Version;
        return Exit_Ok;
    }
    if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
        (name == QLatin1String("help") && words.isEmpty())) {
        out << Tool_Help();
        return Exit_Ok;
    }
    if (name == QLatin1String("help")) {
        // help COMMAND is COMMAND --help.
        name = words.takeFirst();
        if (!words.isEmpty()) return io.Usage(QStringLiteral("help takes one command"));
        words = {QStringLiteral("--help")};
    }
    const TTool_Command *command = Find_Tool_Command(name);
    if (!command) return io.Usage(QStringLiteral("unknown command \"%1\"").arg(Escaped(name)));
    io.Command = command;
    TTool_Args args;
    bool help = false;
    QString problem;
    if (!Parse_Tool_Args(*command, words, &args, &help, &problem)) return io.Usage(problem);
    if (help) {
        out << command->Help;
        return Exit_Ok;
    }
    return command->Run(args, io);
}

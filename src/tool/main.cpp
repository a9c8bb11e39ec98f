// rk40913-tool: the configurator's core from the command line, for scripts.
#include "UToolCommands.h"
#include "base/FileIO.h"

#include <QCoreApplication>

namespace {

const char Help[] =
    "usage: rk40913-tool <command> [arguments]\n"
    "\n"
    "Commands:\n"
    "  build PARGEN_XML OUT_BIN   write the device image built from a settings file\n"
    "  check PARGEN_XML [--json]  run the communication settings' range checks\n"
    "  decode BANK_BIN [--json]   show the fields and the checksum of a device image\n"
    "  diff A B [--json]          compare two settings files or images as the device sees them\n"
    "  site PROJECTS_FOLDER ...   check every configuration of a site for clashes; CSV sheets\n"
    "  lang ...                   language files (see: rk40913-tool lang --help)\n"
    "\n"
    "rk40913-tool <command> --help describes one command.\n"
    "Exit codes: 0 success; 1 a failing check, a damaged image, a difference or a clash;\n"
    "2 a usage error or a file that cannot be read or written.\n";

const char Usage_Line[] =
    "usage: rk40913-tool <build|check|decode|diff|site|lang> ... (see --help)\n";

using TCommand = int (*)(const QStringList &, QTextStream &, QTextStream &);

struct TCommand_Entry {
    const char *Name;
    TCommand Run;
};

const TCommand_Entry Commands[] = {
    {"build", Tool_Build}, {"check", Tool_Check}, {"decode", Tool_Decode},
    {"diff", Tool_Diff},   {"site", Tool_Site},   {"lang", Tool_Lang},
};

} // namespace

int main(int argc, char *argv[]) {
    Ignore_File_Size_Signal();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        err << Usage_Line;
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        out << Help;
        return 0;
    }
    for (const TCommand_Entry &entry : Commands)
        if (command == QLatin1String(entry.Name)) return entry.Run(args, out, err);
    err << "rk40913-tool: unknown command \"" << command << "\" (see rk40913-tool --help)\n";
    return 2;
}

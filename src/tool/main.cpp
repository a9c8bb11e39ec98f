// rk40913-tool: the configurator's core from the command line.
#include <QCoreApplication>
#include <QTextStream>

static const char Usage[] =
    "usage: rk40913-tool <command> [arguments]\n"
    "Commands come with later versions; see --help.\n";

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << Usage;
    return argc > 1 ? 2 : 0;
}

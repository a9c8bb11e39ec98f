// rk40913-bench: times the configurator's main operations, each beside a baseline
// measured in the same run, and prints one figure per line as "name: value unit"
// (each figure the median of many runs, or a ratio of two such figures).
//
//   rk40913-bench [--runs N] [--quick]
//     --runs N   N start-ups of each kind (default 15)
//     --quick    three runs of everything: a check that every figure can be taken
//   rk40913-bench --list
//     the figures it prints, one a line: "name unit", and "optional" after the
//     unit of a figure the machine may not allow (tests/e2e/bench_runs.sh reads it)
//
// The bench gathers samples first, group by group (Groups.h, a file each), then
// decides the figures from them (medians, ratios, the slowest case) and prints
// them last, in the order of its one table (Figures.cpp).
//
// Start-up and memory are measured in child processes beside the bench: the
// program's start as its entry makes it (rk40913-probe, which links what the
// program links), and its floors, which link Qt only: a window of the main
// window's size with one label or none (rk40913-floor-label), and the same window
// of plain widgets with the main window's texts in its fonts
// (rk40913-floor-look). Each reports when its window has painted once; where
// valgrind is installed, callgrind counts each one's instructions from exec to
// that frame. The update tool is stood in for by the bench itself in a child
// mode, which notes the moment it ends.
//
// The BACnet/IP figures ask simulated devices of the tests' independent peer
// (tests/bacnet/peer.js under node) on loopback addresses. The history figures
// run rk40913-tool from beside the bench.
//
// Every measurement hook lives in the bench; the program itself has none. The
// children run with QT_QPA_PLATFORM=offscreen unless the caller set a platform.
#include "Figures.h"
#include "Groups.h"
#include "Measure.h"

#include "state/UComon.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace Bench;

namespace {

// The children inherit the platform; offscreen unless the caller chose one. Qt
// wants a private runtime folder; one of our own when none is set.
void Prepare_Environment(QTemporaryDir &runtime) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!std::getenv("XDG_RUNTIME_DIR") && runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    }
}

QString Own_Path() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) Die(QStringLiteral("cannot find the bench's own path"));
    exe[n] = '\0';
    return QString::fromLocal8Bit(exe);
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--tool-exit") == 0) return Child_Tool_Exit(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        List_Figures();
        return 0;
    }

    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            Quick = true;
        } else {
            std::fprintf(stderr, "usage: rk40913-bench [--runs N] [--quick] | --list\n");
            return 2;
        }
    }
    QTemporaryDir runtime;
    Prepare_Environment(runtime);
    const QString self = Own_Path();
    const QString languageSource = Join_Path(App_Folder_Of(self), QStringLiteral("LANGUAGE"));
    if (!QFileInfo(languageSource).isDir())
        Die(QStringLiteral("no LANGUAGE folder beside the bench (build the rk_language target)"));

    std::printf("# rk40913-bench: medians; platform %s\n", std::getenv("QT_QPA_PLATFORM"));
    std::fflush(stdout);
    TSamples samples;
    Gather_Start_Up(App_Folder_Of(self), languageSource, runs, samples);
    QApplication app(argc, argv);
    Gather_Hostile_Files(samples);
    Gather_History(self, samples);
    Gather_In_Program(self, languageSource, samples);
    Gather_Site(samples);
    Gather_Bacnet(samples);
    Render(Decide(samples));
    return 0;
}

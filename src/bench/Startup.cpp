// The bench's start-up group: the program (rk40913-probe) and its floors, which
// link Qt only (rk40913-floor-label: a window with one label, or none;
// rk40913-floor-look: plain widgets with the main window's texts in its fonts,
// its colours and its pictures, or with --text-only the texts in their fonts
// alone),
// each started as a child from exec to its first painted frame: the time, the
// peak and present memory, and, where valgrind is installed, the instructions
// that callgrind counts from exec (the dynamic loader's included) to that frame.
#include "Groups.h"
#include "Measure.h"

#include "state/UComon.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Bench {

namespace {

struct TStartup_Sample {
    double Total_Ms = 0, Exec_Ms = 0, App_Ms = 0, Forms_Ms = 0, Paint_Ms = 0;
    double Peak_Mib = 0, Anon_Mib = 0, File_Mib = 0;
};

// One kind of start: the program beside the bench and the words after T0.
struct TStarter {
    QString Program;
    QStringList Words;
};

// Spawns `argv` with its stdout on a pipe (and stderr, with `quiet`, on
// /dev/null); its output once it has ended, or false when it could not start or
// did not end well.
bool Run_Child(const std::vector<QByteArray> &argv, bool quiet, std::string *out) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (quiet)
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const QByteArray &a : argv)
        args.push_back(const_cast<char *>(a.constData()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) out->append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<QByteArray> Command(const TStarter &starter, const QByteArray &t0) {
    std::vector<QByteArray> argv{QFile::encodeName(starter.Program), t0};
    for (const QString &word : starter.Words)
        argv.push_back(QFile::encodeName(word));
    return argv;
}

// Starts a child and reads its report (FirstPaint.h).
bool Run_Startup_Child(const TStarter &starter, TStartup_Sample *sample) {
    const int64_t t0 = Now_Ns();
    std::string out;
    if (!Run_Child(Command(starter, QByteArray::number(qint64(t0))), false, &out)) return false;
    long long total = 0, exec = 0, appNs = 0, forms = 0, paint = 0;
    long peak = 0, anon = 0, file = 0;
    if (std::sscanf(out.c_str(), "%lld %lld %lld %lld %lld %ld %ld %ld", &total, &exec, &appNs,
                    &forms, &paint, &peak, &anon, &file) != 8)
        return false;
    sample->Total_Ms = double(total) / 1e6;
    sample->Peak_Mib = double(peak) / 1024.0;
    sample->Anon_Mib = double(anon) / 1024.0;
    sample->File_Mib = double(file) / 1024.0;
    sample->Exec_Ms = double(exec) / 1e6;
    sample->App_Ms = double(appNs) / 1e6;
    sample->Forms_Ms = double(forms) / 1e6;
    sample->Paint_Ms = double(paint) / 1e6;
    return true;
}

// The instructions callgrind counts for one start, in millions; -1 when it
// gave no count.
double Count_Instructions(const QString &valgrind, const TStarter &starter, const QString &folder) {
    const QString outFile = folder + QStringLiteral("/callgrind.out");
    QFile::remove(outFile);
    std::vector<QByteArray> argv{QFile::encodeName(valgrind), "--tool=callgrind",
                                 "--callgrind-out-file=" + QFile::encodeName(outFile)};
    for (const QByteArray &word : Command(starter, "0"))
        argv.push_back(word);
    std::string report;
    if (!Run_Child(argv, true, &report)) return -1;
    QFile file(outFile);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    // "totals: N" (or "summary: N") holds the instructions, the first event.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("totals:") || line.startsWith("summary:"))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() / 1e6;
    return -1;
}

} // namespace

void Gather_Start_Up(const QString &binFolder, const QString &languageSource, int runs,
                     TSamples &samples) {
    QTemporaryDir folder;
    if (!folder.isValid()) Die(QStringLiteral("no temporary folder"));
    Prepare_Program_Folder(folder.path(), languageSource);
    const QString probe = Join_Path(binFolder, QStringLiteral("rk40913-probe"));
    const QString look = Join_Path(folder.path(), QStringLiteral("look.txt"));
    std::string ignored;
    if (!Run_Child({QFile::encodeName(probe), "--describe", QFile::encodeName(folder.path()),
                    QFile::encodeName(look)},
                   false, &ignored))
        Die(QStringLiteral("rk40913-probe could not describe the main window"));
    const std::map<std::string, TStarter> starters = {
        {"app", {probe, {folder.path()}}},
        {"label", {Join_Path(binFolder, QStringLiteral("rk40913-floor-label")), {}}},
        {"bare",
         {Join_Path(binFolder, QStringLiteral("rk40913-floor-label")), {QStringLiteral("--bare")}}},
        {"look", {Join_Path(binFolder, QStringLiteral("rk40913-floor-look")), {look}}},
        {"text",
         {Join_Path(binFolder, QStringLiteral("rk40913-floor-look")),
          {look, QStringLiteral("--text-only")}}},
    };

    // Each sample's figure, by the kind of child and the part of its report.
    const struct {
        const char *Kind;
        const char *Figure;
        double TStartup_Sample::*Part;
    } parts[] = {
        {"app", "startup", &TStartup_Sample::Total_Ms},
        {"label", "startup_label", &TStartup_Sample::Total_Ms},
        {"look", "startup_look", &TStartup_Sample::Total_Ms},
        {"text", "startup_text", &TStartup_Sample::Total_Ms},
        {"bare", "startup_bare", &TStartup_Sample::Total_Ms},
        {"app", "startup_phase_exec", &TStartup_Sample::Exec_Ms},
        {"app", "startup_phase_qapplication", &TStartup_Sample::App_Ms},
        {"app", "startup_phase_create_forms", &TStartup_Sample::Forms_Ms},
        {"app", "startup_phase_first_paint", &TStartup_Sample::Paint_Ms},
        {"bare", "startup_bare_phase_first_paint", &TStartup_Sample::Paint_Ms},
        {"app", "memory", &TStartup_Sample::Peak_Mib},
        {"label", "memory_label", &TStartup_Sample::Peak_Mib},
        {"look", "memory_look", &TStartup_Sample::Peak_Mib},
        {"text", "memory_text", &TStartup_Sample::Peak_Mib},
        {"bare", "memory_bare", &TStartup_Sample::Peak_Mib},
        {"app", "memory_anon", &TStartup_Sample::Anon_Mib},
        {"look", "memory_look_anon", &TStartup_Sample::Anon_Mib},
        {"bare", "memory_bare_anon", &TStartup_Sample::Anon_Mib},
        {"app", "memory_file", &TStartup_Sample::File_Mib},
        {"look", "memory_look_file", &TStartup_Sample::File_Mib},
        {"bare", "memory_bare_file", &TStartup_Sample::File_Mib},
    };
    // Interleaved, so that a change of machine load touches every kind alike. One
    // start of each first, unmeasured: it brings the files into the page cache.
    for (int i = -1; i < Loops(runs); ++i) {
        std::map<std::string, TStartup_Sample> round;
        for (const auto &[kind, starter] : starters)
            if (!Run_Startup_Child(starter, &round[kind]))
                Die(QStringLiteral("%1 gave no report of its start").arg(starter.Program));
        if (i < 0) continue;
        for (const auto &p : parts)
            samples.Runs[p.Figure].push_back(round[p.Kind].*p.Part);
    }

    // Instructions: the same on every run but for a few thousand, so few runs.
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    const struct {
        const char *Kind;
        const char *Figure;
    } counted[] = {{"app", "startup_instructions"},
                   {"label", "startup_label_instructions"},
                   {"look", "startup_look_instructions"},
                   {"text", "startup_text_instructions"}};
    for (const auto &c : counted) {
        if (valgrind.isEmpty()) {
            samples.Missing[c.Figure] = QStringLiteral("valgrind is not installed");
            continue;
        }
        for (int i = 0; i < (Quick ? 1 : 3); ++i) {
            const double millions =
                Count_Instructions(valgrind, starters.at(c.Kind), folder.path());
            if (millions < 0) {
                samples.Missing[c.Figure] = QStringLiteral("callgrind gave no count");
                samples.Runs.erase(c.Figure);
                break;
            }
            samples.Runs[c.Figure].push_back(millions);
        }
    }
}

} // namespace Bench

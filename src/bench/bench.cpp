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
// The bench gathers samples first, then decides the figures from them (medians,
// ratios, the slowest case) and prints them last, in the order of its table.
//
// Start-up and memory are measured in child processes: the bench starts itself
// again in a child mode that starts either the program's windows (as the program's
// entry does), a bare window of the main window's size, or the same window with
// one label, and reports when the window has painted once. The update tool is
// stood in for by the bench itself in a third child mode, which notes the moment
// it ends.
//
// The BACnet/IP figures ask simulated devices of the tests' independent peer
// (tests/bacnet/peer.js under node) on loopback addresses. The history figures
// run rk40913-tool from beside the bench.
//
// Every measurement hook lives here; the program itself has none. The children run
// with QT_QPA_PLATFORM=offscreen unless the caller set a platform.
#include "bacnet/Client.h"
#include "bacnet/Verify.h"
#include "base/XmlTree.h"
#include "comm/ParGenFile.h"
#include "dialogs/UBootTCP.h"
#include "image/USaveBincc.h"
#include "kit/Glyphs.h"
#include "kit/LbButton.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "main/Forms.h"
#include "main/UVelmoroFirmWare.h"
#include "site/Site.h"
#include "state/Settings.h"
#include "state/UComon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// ---- The table of figures ----------------------------------------------------------

// How a figure follows from the samples.
enum class TDerived {
    Median,  // the median of its own samples
    Ratio,   // figure Of over figure Over
    Slowest, // the slowest median among its cases (samples "name/case")
};

struct TFigure_Row {
    const char *Name;
    const char *Unit;
    int Decimals;
    TDerived How = TDerived::Median;
    const char *Of = nullptr;
    const char *Over = nullptr;
    // May be n/a: it needs a right the machine may not give.
    bool Optional = false;
};

// Every figure, in the order printed.
const TFigure_Row Figure_Table[] = {
    // Start-up to the first paint: the program, a window with one label, a bare window.
    {"startup", "ms", 2},
    {"startup_label", "ms", 2},
    {"startup_ratio", "x", 2, TDerived::Ratio, "startup", "startup_label"},
    {"startup_bare", "ms", 2},
    {"startup_phase_exec", "ms", 2},
    {"startup_phase_qapplication", "ms", 2},
    {"startup_phase_create_forms", "ms", 2},
    {"startup_phase_first_paint", "ms", 2},
    {"startup_bare_phase_first_paint", "ms", 2},
    // Peak resident memory at the first paint, and the present one by kind.
    {"memory", "MiB", 2},
    {"memory_label", "MiB", 2},
    {"memory_ratio", "x", 2, TDerived::Ratio, "memory", "memory_label"},
    {"memory_bare", "MiB", 2},
    {"memory_anon", "MiB", 2},
    {"memory_bare_anon", "MiB", 2},
    {"memory_file", "MiB", 2},
    {"memory_bare_file", "MiB", 2},
    // Reading hostile files at their bounds.
    {"xml_worst_case", "ms", 3, TDerived::Slowest},
    {"language_worst_case", "ms", 2},
    // The operations, in the program.
    {"image_build_save", "ms", 3},
    {"image_bare_write", "ms", 3},
    {"image_ratio", "x", 2, TDerived::Ratio, "image_build_save", "image_bare_write"},
    {"image_create_bin", "us", 1},
    {"language_change", "ms", 3},
    {"language_load_only", "us", 1},
    {"settings_read", "us", 1},
    {"settings_write", "ms", 3},
    {"pargen_read", "us", 1},
    {"pargen_write", "ms", 3},
    {"ping_device_found", "ms", 2, TDerived::Median, nullptr, nullptr, true},
    {"updater_return", "ms", 3},
    {"updater_whole_run", "ms", 2},
    {"site_5000", "ms", 1},
    {"site_import_5000", "ms", 1},
    // rk40913-tool over large and junk histories.
    {"history_200k_text", "ms", 1},
    {"history_200k_json", "ms", 1},
    {"history_junk_16mib", "ms", 1},
    {"history_junk_16mib_memory", "MiB", 1},
    {"site_junk_histories", "ms", 1},
    // BACnet/IP against simulated devices.
    {"identify_loopback", "ms", 3},
    {"identify_router", "ms", 3},
    {"identify_npm", "ms", 3},
    {"survey_255", "ms", 2},
    {"verify_loopback", "ms", 3},
};

// What the measurements gathered: the samples of each figure (in its unit), and
// why a figure could not be taken.
struct TSamples {
    std::map<std::string, std::vector<double>> Runs;
    std::map<std::string, QString> Missing;
};

// One decided figure: its value, or why there is none; for the slowest of several
// cases, which case it was.
struct TFigure_Value {
    double Value = 0;
    QString Missing;
    QString Case;
};

// ---- Clock, statistics --------------------------------------------------------------

int64_t Now_Ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void Die(const QString &why) {
    std::fprintf(stderr, "rk40913-bench: %s\n", qPrintable(why));
    std::exit(2);
}

// A value of /proc/self/status in KiB ("VmHWM", "RssAnon", "RssFile"), or -1.
long Status_Kib(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// --quick: every measurement runs three times only.
bool Quick = false;
int Loops(int wanted) {
    return Quick ? 3 : wanted;
}

// Times f() `runs` times; the times in ms, multiplied by `scale` (1000: in us).
std::vector<double> Time_Runs(int runs, const std::function<void()> &f, double scale = 1) {
    std::vector<double> times;
    times.reserve(size_t(runs));
    for (int i = 0; i < Loops(runs); ++i) {
        const int64_t t0 = Now_Ns();
        f();
        times.push_back(double(Now_Ns() - t0) / 1e6 * scale);
    }
    return times;
}

// ---- Deciding and printing ----------------------------------------------------------

const TFigure_Row *Find_Row(const std::string &name) {
    for (const TFigure_Row &row : Figure_Table)
        if (name == row.Name) return &row;
    return nullptr;
}

// The samples of a figure's cases: "xml_worst_case/most attributes" and so on.
std::map<std::string, std::vector<double>> Cases_Of(const TSamples &samples, const char *name) {
    std::map<std::string, std::vector<double>> cases;
    const std::string prefix = std::string(name) + '/';
    for (const auto &[key, runs] : samples.Runs)
        if (key.compare(0, prefix.size(), prefix) == 0) cases[key.substr(prefix.size())] = runs;
    return cases;
}

std::map<std::string, TFigure_Value> Decide(const TSamples &samples) {
    // Samples the table does not know are a fault of the bench, not of the machine.
    for (const auto &[key, runs] : samples.Runs)
        if (!Find_Row(key.substr(0, key.find('/'))))
            Die(QStringLiteral("samples of %1, a figure not in the table")
                    .arg(QString::fromStdString(key)));
    std::map<std::string, TFigure_Value> values;
    for (const TFigure_Row &row : Figure_Table) {
        TFigure_Value &v = values[row.Name];
        const auto missing = samples.Missing.find(row.Name);
        if (missing != samples.Missing.end()) {
            v.Missing = missing->second;
            continue;
        }
        switch (row.How) {
        case TDerived::Median: {
            const auto runs = samples.Runs.find(row.Name);
            if (runs == samples.Runs.end() || runs->second.empty())
                Die(QStringLiteral("no samples of %1").arg(QLatin1String(row.Name)));
            v.Value = Median(runs->second);
            break;
        }
        case TDerived::Ratio: {
            // Rows stand after the figures they divide.
            const TFigure_Value &of = values.at(row.Of);
            const TFigure_Value &over = values.at(row.Over);
            if (!of.Missing.isEmpty() || !over.Missing.isEmpty() || over.Value <= 0)
                v.Missing = QStringLiteral("%1 or %2 missing")
                                .arg(QLatin1String(row.Of), QLatin1String(row.Over));
            else
                v.Value = of.Value / over.Value;
            break;
        }
        case TDerived::Slowest: {
            const auto cases = Cases_Of(samples, row.Name);
            if (cases.empty()) Die(QStringLiteral("no cases of %1").arg(QLatin1String(row.Name)));
            v.Value = -1;
            for (const auto &[name, runs] : cases)
                if (Median(runs) > v.Value) {
                    v.Value = Median(runs);
                    v.Case = QString::fromStdString(name);
                }
            break;
        }
        }
    }
    return values;
}

void Render(const std::map<std::string, TFigure_Value> &values) {
    for (const TFigure_Row &row : Figure_Table) {
        const TFigure_Value &v = values.at(row.Name);
        if (!v.Case.isEmpty()) std::printf("# %s: slowest case %s\n", row.Name, qPrintable(v.Case));
        if (v.Missing.isEmpty())
            std::printf("%s: %.*f %s\n", row.Name, row.Decimals, v.Value, row.Unit);
        else
            std::printf("%s: n/a (%s)\n", row.Name, qPrintable(v.Missing));
    }
    std::fflush(stdout);
}

void List_Figures() {
    for (const TFigure_Row &row : Figure_Table)
        std::printf("%s %s%s\n", row.Name, row.Unit, row.Optional ? " optional" : "");
}

// ---- A program folder: LANGUAGE, Velmora.xml naming Plant1, Plant1's ParGen.xml ------

void Copy_Folder(const QString &from, const QString &to) {
    QDir().mkpath(to);
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files);
    for (const QFileInfo &e : entries)
        QFile::copy(e.absoluteFilePath(), Join_Path(to, e.fileName()));
}

void Prepare_Program_Folder(const QString &folder, const QString &languageSource) {
    Copy_Folder(languageSource, Join_Path(folder, QStringLiteral("LANGUAGE")));
    const QString project = Join_Path(folder, QStringLiteral("PROJECTS/Plant1"));
    QDir().mkpath(Join_Path(project, QStringLiteral("bin")));
    QString error;
    ParGen_Values values = ParGen_Defaults();
    values[PG_Dev_Instance] = QStringLiteral("123456");
    if (!Write_ParGen(Join_Path(project, QStringLiteral("ParGen.xml")), values, &error))
        Die(QStringLiteral("cannot write ParGen.xml: ") + error);
    TSettings settings;
    settings.Project_Name = QStringLiteral("Plant1");
    settings.Last_IP_Address = QStringLiteral("127.0.0.1");
    if (!Write_Settings(Join_Path(folder, QStringLiteral("Velmora.xml")), settings, &error))
        Die(QStringLiteral("cannot write Velmora.xml: ") + error);
}

// ---- Child: start-up until the first paint ----------------------------------------

// Reports once the watched window's first paint has been handled completely (the
// children are painted in the same pass, and the queued call runs after it).
class TFirst_Paint : public QObject {
public:
    TFirst_Paint(int64_t t0, int64_t tMain, int64_t tApp, int64_t tForms)
        : t0_(t0), tMain_(tMain), tApp_(tApp), tForms_(tForms) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QMetaObject::invokeMethod(
                this, [this] { Report(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Report() {
        const int64_t now = Now_Ns();
        // Total, then the phases: exec to main, QApplication, windows, show to paint;
        // peak resident memory and the present resident memory by kind.
        std::printf("%lld %lld %lld %lld %lld %ld %ld %ld\n", (long long)(now - t0_),
                    (long long)(tMain_ - t0_), (long long)(tApp_ - tMain_),
                    (long long)(tForms_ - tApp_), (long long)(now - tForms_), Status_Kib("VmHWM"),
                    Status_Kib("RssAnon"), Status_Kib("RssFile"));
        std::fflush(stdout);
        std::_Exit(0); // tearing down is not part of the start-up
    }
    int64_t t0_, tMain_, tApp_, tForms_;
    bool seen_ = false;
};

int Child_Startup(int argc, char **argv, const std::string &kind, int64_t t0,
                  const QString &folder) {
    const int64_t tMain = Now_Ns();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RK40913"));
    QApplication::setQuitOnLastWindowClosed(true);
    const int64_t tApp = Now_Ns();

    QWidget *window = nullptr;
    if (kind == "app") {
        // As the program's entry does.
        Create_Forms(folder);
        QApplication::setWindowIcon(Glyphs::App_Icon());
        window = FVelmoroFirmWare;
    } else {
        window = new QWidget;
        window->resize(694, 352);
        if (kind == "label") { // one line of text: the font machinery starts
            auto *l = new QLabel(QStringLiteral("RK40913"), window);
            l->move(16, 8);
        }
    }
    const int64_t tForms = Now_Ns();
    TFirst_Paint watcher(t0, tMain, tApp, tForms);
    window->installEventFilter(&watcher);
    window->show();
    return QApplication::exec();
}

struct TStartup_Sample {
    double Total_Ms = 0, Exec_Ms = 0, App_Ms = 0, Forms_Ms = 0, Paint_Ms = 0;
    double Peak_Mib = 0, Anon_Mib = 0, File_Mib = 0;
};

// Starts the bench again in the start-up child mode and reads its report.
bool Run_Startup_Child(const QString &self, const char *kind, const QString &folder,
                       TStartup_Sample *sample) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);

    const QByteArray exe = QFile::encodeName(self);
    const QByteArray dir = QFile::encodeName(folder);
    const int64_t t0 = Now_Ns();
    const std::string t0Text = std::to_string(t0);
    const char *args[] = {exe.constData(), "--child-startup", kind,
                          t0Text.c_str(),  dir.constData(),   nullptr};
    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, exe.constData(), &actions, nullptr, const_cast<char **>(args), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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

// ---- Child: the stand-in update tool ------------------------------------------------

int Child_Tool_Exit(const char *file) {
    const std::string text = std::to_string(Now_Ns());
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (::write(fd, text.data(), text.size()) < 0) {
        }
        ::close(fd);
    }
    std::_Exit(0);
}

// ---- Gathering: start-up ------------------------------------------------------------

void Gather_Startup(const QString &self, const QString &languageSource, int runs,
                    TSamples &samples) {
    QTemporaryDir folder;
    if (!folder.isValid()) Die(QStringLiteral("no temporary folder"));
    Prepare_Program_Folder(folder.path(), languageSource);

    // Each sample's figure, by the kind of child and the part of its report.
    const struct {
        const char *Kind;
        const char *Figure;
        double TStartup_Sample::*Part;
    } parts[] = {
        {"app", "startup", &TStartup_Sample::Total_Ms},
        {"label", "startup_label", &TStartup_Sample::Total_Ms},
        {"bare", "startup_bare", &TStartup_Sample::Total_Ms},
        {"app", "startup_phase_exec", &TStartup_Sample::Exec_Ms},
        {"app", "startup_phase_qapplication", &TStartup_Sample::App_Ms},
        {"app", "startup_phase_create_forms", &TStartup_Sample::Forms_Ms},
        {"app", "startup_phase_first_paint", &TStartup_Sample::Paint_Ms},
        {"bare", "startup_bare_phase_first_paint", &TStartup_Sample::Paint_Ms},
        {"app", "memory", &TStartup_Sample::Peak_Mib},
        {"label", "memory_label", &TStartup_Sample::Peak_Mib},
        {"bare", "memory_bare", &TStartup_Sample::Peak_Mib},
        {"app", "memory_anon", &TStartup_Sample::Anon_Mib},
        {"bare", "memory_bare_anon", &TStartup_Sample::Anon_Mib},
        {"app", "memory_file", &TStartup_Sample::File_Mib},
        {"bare", "memory_bare_file", &TStartup_Sample::File_Mib},
    };
    // Interleaved, so that a change of machine load touches every kind alike. One
    // start of each first, unmeasured: it brings the files into the page cache.
    for (int i = -1; i < Loops(runs); ++i) {
        std::map<std::string, TStartup_Sample> round;
        for (const char *kind : {"app", "bare", "label"})
            if (!Run_Startup_Child(self, kind, folder.path(), &round[kind]))
                Die(QStringLiteral("a start-up child gave no report"));
        if (i < 0) continue;
        for (const auto &p : parts)
            samples.Runs[p.Figure].push_back(round[p.Kind].*p.Part);
    }
}

// ---- Gathering: in the program ------------------------------------------------------

// Writes 2048 bytes with a plain QSaveFile, the kind of writer Save_Bin uses.
void Bare_Atomic_Write(const QString &path, const QByteArray &bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        Die(QStringLiteral("bare write failed: ") + f.errorString());
}

// Image: Create_Bin + Save_Bin beside a bare atomic write of 2048 bytes.
void Gather_Image(TSamples &samples) {
    QString error;
    const QString barePath = Join_Path(Path_Project, QStringLiteral("bin/bare.bin"));
    const QByteArray bytes(Bin_Image_Size, '\x5a');
    for (int i = 0; i < Loops(200); ++i) {
        int64_t t = Now_Ns();
        if (!Create_Bin(&error) || !Save_Bin(&error)) Die(QStringLiteral("image: ") + error);
        samples.Runs["image_build_save"].push_back(double(Now_Ns() - t) / 1e6);
        t = Now_Ns();
        Bare_Atomic_Write(barePath, bytes);
        samples.Runs["image_bare_write"].push_back(double(Now_Ns() - t) / 1e6);
        t = Now_Ns();
        if (!Create_Bin(&error)) Die(QStringLiteral("image: ") + error);
        samples.Runs["image_create_bin"].push_back(double(Now_Ns() - t) / 1e3);
    }
}

// Language: reload the catalogue and re-apply the texts of every window,
// including the relayout and repaint they cause. Two languages take turns, so
// that every text really changes. Every dialog is built first: the figure is
// the change once the user has opened them all.
void Gather_Language_Change(TSamples &samples) {
    FNew_Project.Get();
    FOpenConf.Get();
    FAbout.Get();
    FSoftOptions.Get();
    FParGen.Get();
    FBootTCP.Get();
    const QString language =
        QFileInfo::exists(Join_Path(Path_Language, QStringLiteral("Deutsch.lng")))
            ? QStringLiteral("Deutsch")
            : QStringLiteral("English");
    int turn = 0;
    samples.Runs["language_change"] = Time_Runs(50, [&] {
        Language_Name = (turn++ % 2) ? QStringLiteral("English") : language;
        Load_Language();
        FVelmoroFirmWare->Change_Language();
        QCoreApplication::processEvents();
    });
    samples.Runs["language_load_only"] = Time_Runs(
        50,
        [&] {
            Language_Name = language;
            Load_Language();
        },
        1000);
    Language_Name = QStringLiteral("English");
    Load_Language();
    FVelmoroFirmWare->Change_Language();
}

// The two XML files.
void Gather_Xml_Files(TSamples &samples) {
    QString error;
    const QString settingsPath = Settings_File();
    samples.Runs["settings_read"] = Time_Runs(
        200, [&] { (void)Read_Settings(settingsPath); }, 1000);
    samples.Runs["settings_write"] = Time_Runs(100, [&] {
        if (!Write_Settings(settingsPath, Settings_From_Shared(), &error))
            Die(QStringLiteral("Velmora.xml: ") + error);
    });
    ParGen_Values values{};
    samples.Runs["pargen_read"] = Time_Runs(
        200,
        [&] {
            if (Read_ParGen(File_ParGen, &values, &error) != ParGen_Read_Status::Read)
                Die(QStringLiteral("ParGen.xml: ") + error);
        },
        1000);
    const ParGen_Values full = ParGen_With_Defaults(values);
    samples.Runs["pargen_write"] = Time_Runs(100, [&] {
        if (!Write_ParGen(File_ParGen, full, &error)) Die(QStringLiteral("ParGen.xml: ") + error);
    });
}

template <class T> T *Control(QWidget *window, const char *name) {
    auto *w = window->findChild<T *>(QLatin1String(name));
    if (!w) Die(QStringLiteral("no %1 in %2").arg(QLatin1String(name), window->objectName()));
    return w;
}

// The connection check on 127.0.0.1 as a user runs it: the address typed, the
// Ping button pressed, the result read from the dialog. The check runs in a thread
// of its own; the window thread waits for its result as the dialog's event loop
// would, until LPing shows it.
void Gather_Ping(TSamples &samples) {
    const char *names[] = {"E_IP1", "E_IP2", "E_IP3", "E_IP4"};
    const char *parts[] = {"127", "0", "0", "1"};
    for (int i = 0; i < 4; ++i)
        Control<QLineEdit>(FBootTCP.Get(), names[i])->setText(QLatin1String(parts[i]));
    auto *ping = Control<TLbButton>(FBootTCP.Get(), "Btn_Ping");
    const QLabel *result = Control<QLabel>(FBootTCP.Get(), "LPing");
    bool found = true;
    const auto times = Time_Runs(15, [&] {
        ping->click();
        while (FBootTCP->Check_Running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        found = found && result->text() == Lang(Text::Device_Found);
    });
    if (found)
        samples.Runs["ping_device_found"] = times;
    else
        samples.Missing["ping_device_found"] =
            QStringLiteral("127.0.0.1 did not answer; ICMP echo needs CAP_NET_RAW or "
                           "net.ipv4.ping_group_range");
}

// From the update tool's exit until Start_Program returns.
void Gather_Updater(const QString &self, const QString &folder, TSamples &samples) {
    const QString stamp = Join_Path(folder, QStringLiteral("tool_exit_ns"));
    for (int i = 0; i < Loops(20); ++i) {
        QFile::remove(stamp);
        const int64_t t0 = Now_Ns();
        FVelmoroFirmWare->Start_Program(self, {QStringLiteral("--tool-exit"), stamp}, false);
        const int64_t tReturn = Now_Ns();
        QFile f(stamp);
        if (!f.open(QIODevice::ReadOnly)) Die(QStringLiteral("the stand-in tool did not run"));
        const int64_t tExit = f.readAll().trimmed().toLongLong();
        samples.Runs["updater_return"].push_back(double(tReturn - tExit) / 1e6);
        samples.Runs["updater_whole_run"].push_back(double(tReturn - t0) / 1e6);
    }
}

// The program's windows on a program folder of their own, every message box
// refused as a fault, then each operation in turn.
void Gather_In_Program(const QString &self, const QString &languageSource, TSamples &samples) {
    QTemporaryDir folder;
    if (!folder.isValid()) Die(QStringLiteral("no temporary folder"));
    Prepare_Program_Folder(folder.path(), languageSource);
    MsgBox::Set_Answerer([](MsgBox::Kind, const QString &text) {
        Die(QStringLiteral("the program showed a message: ") + text);
        return false;
    });
    Create_Forms(folder.path());
    FVelmoroFirmWare->show();
    QCoreApplication::processEvents();
    if (Path_Project.isEmpty()) Die(QStringLiteral("Plant1 was not reopened"));
    Gather_Image(samples);
    Gather_Language_Change(samples);
    Gather_Xml_Files(samples);
    Gather_Ping(samples);
    Gather_Updater(self, folder.path(), samples);
    Destroy_Forms();
}

// ---- Gathering: the site survey -----------------------------------------------------

// A site of 5000 configurations, each with its ParGen.xml and the bank.bin built
// from it, surveyed as rk40913-tool site does: every file read, every range
// check, every rule across configurations.
void Gather_Site(TSamples &samples) {
    QTemporaryDir folder;
    if (!folder.isValid()) Die(QStringLiteral("no temporary folder"));
    constexpr int Count = 5000;
    for (int i = 0; i < Count; ++i) {
        ParGen_Values values = ParGen_Defaults();
        values[PG_IP3] = QString::number(i / 200);
        values[PG_IP4] = QString::number(10 + i % 200);
        values[PG_Dev_Instance] = QString::number(1000 + i);
        values[PG_IP_Network] = QString::number(1 + i / 200);
        values[PG_MSTP_Network] = QString::number(100 + i);
        values[PG_Device_Name] = QStringLiteral("router%1").arg(i);
        const QString config =
            Join_Path(folder.path(), QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')));
        if (!QDir().mkpath(Join_Path(config, QStringLiteral("bin"))))
            Die(QStringLiteral("site: cannot make ") + config);
        const QString parGen = Join_Path(config, QStringLiteral("ParGen.xml"));
        QFile file(parGen);
        if (!file.open(QIODevice::WriteOnly) || file.write(ParGen_Bytes(values)) < 0)
            Die(QStringLiteral("site: cannot write ") + parGen);
        file.close();
        QString error;
        QFile bank(Join_Path(config, QStringLiteral("bin/bank.bin")));
        if (!bank.open(QIODevice::WriteOnly) || bank.write(Image_From_ParGen(parGen, &error)) < 0)
            Die(QStringLiteral("site: cannot write ") + bank.fileName());
    }
    samples.Runs["site_5000"] = Time_Runs(5, [&] {
        TSite_Report report;
        QString error;
        if (!Survey_Site(folder.path(), {}, &report, &error)) Die(QStringLiteral("site: ") + error);
        if (report.Configurations.size() != Count || !report.Clean())
            Die(QStringLiteral("site: the survey found %1 configurations, %2 clashes")
                    .arg(report.Configurations.size())
                    .arg(report.Clashes.size()));
    });

    // A dry run of a sheet of 5000 new configurations into that site: each row's
    // name is looked up among the 5000 there, each clash rule runs over 10000.
    QStringList rows{Site_Sheet_Header().join(u',')};
    for (int i = 0; i < Count; ++i) {
        ParGen_Values values = ParGen_Defaults();
        values[PG_IP2] = QString::number(1 + i / 200);
        values[PG_IP4] = QString::number(10 + i % 200);
        values[PG_Dev_Instance] = QString::number(100000 + i);
        values[PG_IP_Network] = QString::number(30000 + i / 200);
        values[PG_MSTP_Network] = QString::number(10000 + i);
        values[PG_Device_Name] = QStringLiteral("new%1").arg(i);
        QStringList row{QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0'))};
        for (const auto &value : values)
            row << *value;
        rows << row.join(u',');
    }
    const QByteArray sheet = rows.join(QStringLiteral("\r\n")).toUtf8();
    TSheet_Import_Options dryRun;
    dryRun.Dry_Run = true;
    for (int i = 0; i < Loops(3); ++i) {
        TSheet_Import result;
        QString error;
        const int64_t t = Now_Ns();
        if (!Import_Site_Sheet(sheet, folder.path(), dryRun, &result, &error))
            Die(QStringLiteral("site import: ") + error);
        samples.Runs["site_import_5000"].push_back(double(Now_Ns() - t) / 1e6);
        if (result.Rows.size() != Count)
            Die(QStringLiteral("site import: %1 rows").arg(result.Rows.size()));
    }
}

// ---- Gathering: the history tool ----------------------------------------------------

// The history figures: rk40913-tool history over a history of 200,000 records
// (text and --json) and over 16 MiB of junk lines (time and the tool's peak
// memory), and a site survey of three configurations, two of them with such a
// junk history. The tool runs beside the bench, as a user runs it. The memory
// figure is an upper bound: the system counts into a spawned child's peak the
// bench's own resident size at the spawn (some 40 MiB), which the tool never
// touches.
struct TTool_Sample {
    double Ms = 0;
    double Peak_Mib = 0;
};

bool Run_Tool_Once(const QByteArray &tool, const QList<QByteArray> &args, TTool_Sample *sample) {
    std::vector<char *> argv{const_cast<char *>(tool.constData())};
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int64_t t0 = Now_Ns();
    const int spawned =
        ::posix_spawn(&pid, tool.constData(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return false;
    sample->Ms = double(Now_Ns() - t0) / 1e6;
    sample->Peak_Mib = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

void Gather_History(const QString &self, TSamples &samples) {
    const char *names[] = {"history_200k_text", "history_200k_json", "history_junk_16mib",
                           "history_junk_16mib_memory", "site_junk_histories"};
    const QString toolPath = Join_Path(App_Folder_Of(self), QStringLiteral("rk40913-tool"));
    if (!QFileInfo(toolPath).isExecutable()) {
        for (const char *name : names)
            samples.Missing[name] = QStringLiteral("no rk40913-tool beside the bench");
        return;
    }
    const QByteArray tool = QFile::encodeName(toolPath);
    QTemporaryDir folder;
    if (!folder.isValid()) Die(QStringLiteral("no temporary folder"));
    auto write = [](const QString &path, const std::function<void(QFile &)> &fill) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) Die(QStringLiteral("cannot write ") + path);
        fill(f);
    };
    // 200,000 records of every kind, an update's start and end among them.
    const QString records = Join_Path(folder.path(), QStringLiteral("PROJECTS/Records"));
    write(Join_Path(records, QStringLiteral("history.jsonl")), [](QFile &f) {
        const QByteArray head = R"({"time":"2026-12-14T16:55:02Z","event":")";
        const QByteArray tail = R"(,"program":"rk40913 1.005","user":"u","host":"h")";
        QByteArray chunk;
        for (int i = 0; i < 200000; ++i) {
            switch (i % 4) {
            case 0:
                chunk += head + R"(settings-saved")" + tail +
                         R"(,"changes":[{"key":"BACnet_IP_Dev_Instance","old":"1","new":"2"}]})";
                break;
            case 1:
                chunk +=
                    head + R"(image-built")" + tail + R"(,"sha256":"3f2a1b2c","checksum":4209})";
                break;
            case 2:
                chunk +=
                    head + R"(update-started")" + tail +
                    R"(,"address":"10.0.0.1","options":["FW","FR","PW","PR"],"sha256":"3f2a"})";
                break;
            default:
                chunk += head + R"(update-finished")" + tail +
                         R"(,"exit_code":0,"timed_out":false,"seconds":41})";
            }
            chunk += '\n';
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    });
    // 16 MiB of junk, a line of two bytes each.
    const QByteArray junk = QByteArray("x\n").repeated(1 << 20);
    for (const char *name : {"Junk1", "Junk2"})
        write(Join_Path(folder.path(),
                        QStringLiteral("PROJECTS/%1/history.jsonl").arg(QLatin1String(name))),
              [&junk](QFile &f) {
                  for (int i = 0; i < 8; ++i)
                      f.write(junk);
              });
    const QString junkFolder = Join_Path(folder.path(), QStringLiteral("PROJECTS/Junk1"));

    // The tool's time as the figure `name`; its peak memory as `memory`, if any.
    auto gather = [&](const char *name, const QList<QByteArray> &args,
                      const char *memory = nullptr) {
        std::vector<double> ms, mib;
        for (int i = 0; i < Loops(5); ++i) {
            TTool_Sample sample;
            if (!Run_Tool_Once(tool, args, &sample)) {
                samples.Missing[name] = QStringLiteral("rk40913-tool failed");
                if (memory) samples.Missing[memory] = QStringLiteral("rk40913-tool failed");
                return;
            }
            ms.push_back(sample.Ms);
            mib.push_back(sample.Peak_Mib);
        }
        samples.Runs[name] = ms;
        if (memory) samples.Runs[memory] = mib;
    };
    gather("history_200k_text", {"history", QFile::encodeName(records)});
    gather("history_200k_json", {"history", QFile::encodeName(records), "--json"});
    gather("history_junk_16mib", {"history", QFile::encodeName(junkFolder)},
           "history_junk_16mib_memory");
    gather("site_junk_histories",
           {"site", QFile::encodeName(Join_Path(folder.path(), QStringLiteral("PROJECTS")))});
}

// ---- Gathering: hostile files -------------------------------------------------------

// ParGen.xml shaped to cost the XML reader most within 64 KiB: the most attributes
// it lets through, the deepest nesting, the most elements, and the shapes it
// refuses.
std::vector<std::pair<const char *, QByteArray>> Hostile_Xml_Shapes() {
    const qsizetype cap = qsizetype(Xml_Small_File_Size);
    auto fill = [cap](QByteArray head, const QByteArray &piece, const QByteArray &tail) {
        while (head.size() + piece.size() + tail.size() <= cap)
            head += piece;
        return head + tail;
    };
    QByteArray attributes = "<Par_Gen><BACnet_IP_IP1";
    for (int i = 0; i < Xml_Max_Equals_Signs; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"" + QByteArray(20, 'v') + '"';
    attributes = fill(attributes + ">1</BACnet_IP_IP1>", "<x/>", "</Par_Gen>");
    QByteArray deep = "<Par_Gen>";
    for (int i = 1; i < Xml_Max_Depth; ++i)
        deep += "<d>";
    for (int i = 1; i < Xml_Max_Depth; ++i)
        deep += "</d>";
    deep = fill(deep, "<x>1</x>", "</Par_Gen>");
    QByteArray refusedCount = "<Par_Gen><BACnet_IP_IP1";
    for (int i = 0; refusedCount.size() < cap - 40; ++i)
        refusedCount += " a" + QByteArray::number(i) + "=\"\"";
    refusedCount += "/></Par_Gen>";
    QByteArray refusedSize = "<Par_Gen><BACnet_IP_IP1";
    for (int i = 0; i < 40000; ++i)
        refusedSize += " a" + QByteArray::number(i) + "=\"\"";
    refusedSize += "/></Par_Gen>";
    return {
        {"most attributes", attributes},
        {"deepest nesting", deep},
        {"most elements", fill("<Par_Gen>", "<a/>", "</Par_Gen>")},
        {"one comment", fill("<Par_Gen/><!--", "x", "-->")},
        {"too many attributes", refusedCount},
        {"40000 attributes", refusedSize},
    };
}

// Reading each hostile shape of ParGen.xml (the figure is the slowest shape), and
// a language file at the 4 MiB bound: one entry of it all.
void Gather_Hostile_Files(TSamples &samples) {
    QTemporaryDir folder;
    if (!folder.isValid()) Die(QStringLiteral("no temporary folder"));
    const QString path = Join_Path(folder.path(), QStringLiteral("ParGen.xml"));
    for (const auto &[name, bytes] : Hostile_Xml_Shapes()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            Die(QStringLiteral("cannot write the hostile file"));
        f.close();
        samples.Runs[std::string("xml_worst_case/") + name] = Time_Runs(15, [&] {
            ParGen_Values values;
            QString fault;
            Read_ParGen(path, &values, &fault);
        });
    }

    const QString lng = Join_Path(folder.path(), QStringLiteral("Long.lng"));
    QFile f(lng);
    const QByteArray head = "STR 0 = ";
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(head + QByteArray(qsizetype(Lang_Max_File_Bytes) - head.size(), 'L')) < 0)
        Die(QStringLiteral("cannot write the long language file"));
    f.close();
    samples.Runs["language_worst_case"] = Time_Runs(5, [&] { Load_Language_File(lng); });
    Default_Language();
}

// ---- Gathering: BACnet/IP -----------------------------------------------------------

// The folder of the tests' BACnet peer (tests/bacnet, with its node_modules).
QString Peer_Folder() {
    const QString source = qEnvironmentVariable("RK_SOURCE_DIR");
    return source.isEmpty() ? QStringLiteral(RK_PEER_FOLDER)
                            : source + QStringLiteral("/tests/bacnet");
}

// Starts the simulated devices (tests/bacnet/peer.js): an ordinary device at
// 127.0.0.1, a router at 127.0.0.2, 255 at 127.0.1.1-127.0.1.255 (a quarter each
// routers, ordinary devices, silent addresses and devices that answer Who-Is
// only), and the router of the settings file `verifyParGen` with its Network Port
// objects. Empty when they run, else why not.
QString Start_Peer(QProcess &peer, const QString &configFile, const QString &verifyParGen) {
    const QString folder = Peer_Folder();
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) return QStringLiteral("node is not installed");
    if (!QFileInfo::exists(folder + QStringLiteral("/node_modules/node-bacnet")))
        return QStringLiteral("no node-bacnet in %1 (npm ci there)").arg(folder);
    auto device = [](const QString &address, int instance, const QJsonArray &networks) {
        return QJsonObject{{QStringLiteral("address"), address},
                           {QStringLiteral("instance"), instance},
                           {QStringLiteral("name"), QStringLiteral("bench%1").arg(instance)},
                           {QStringLiteral("vendorName"), QStringLiteral("Bench")},
                           {QStringLiteral("modelName"), QStringLiteral("TX40913")},
                           {QStringLiteral("firmware"), QStringLiteral("1")},
                           {QStringLiteral("appVersion"), QStringLiteral("1")},
                           {QStringLiteral("networks"), networks}};
    };
    QJsonArray devices{device(QStringLiteral("127.0.0.1"), 1201, {}),
                       device(QStringLiteral("127.0.0.2"), 1202, {2002})};
    for (int i = 1; i <= 255; ++i) {
        QJsonObject d = device(QStringLiteral("127.0.1.%1").arg(i), 3000 + i,
                               i % 4 == 0 ? QJsonArray{4000 + i} : QJsonArray{});
        if (i % 4 == 2) d.insert(QStringLiteral("silent"), true);
        if (i % 4 == 3) d.insert(QStringLiteral("whoIsOnly"), true);
        devices.append(d);
    }
    QJsonObject router = device({}, 0, {});
    for (const char *planned : {"address", "instance", "name", "networks"})
        router.remove(QLatin1String(planned));
    router.insert(QStringLiteral("parGen"), verifyParGen);
    devices.append(router);
    QFile f(configFile);
    if (!f.open(QIODevice::WriteOnly)) Die(QStringLiteral("cannot write %1").arg(configFile));
    f.write(QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}}).toJson());
    f.close();
    peer.start(node, {folder + QStringLiteral("/peer.js"), configFile});
    QByteArray said;
    while (!said.contains("ready") && peer.waitForReadyRead(10000))
        said += peer.readAllStandardOutput();
    if (said.contains("ready")) return {};
    peer.kill();
    peer.waitForFinished();
    return QStringLiteral("the simulated devices did not start: %1")
        .arg(QString::fromUtf8(peer.readAllStandardError()).trimmed());
}

// identify_loopback: identify (Who-Is, the five properties and the router
// question at once) of an ordinary simulated device on 127.0.0.1, which does not
// answer the router question; identify_router: the same of a router on
// 127.0.0.2; identify_npm: the same exchange with the router made by the npm
// client (tests/bacnet/ask.js). survey_255: a survey of 127.0.1.1-127.0.1.255,
// where a quarter each are routers, ordinary devices, silent addresses and
// devices that answer Who-Is only, with the tool's timing (500 ms, 2 retries).
// verify_loopback: the verification of a router on 127.0.0.3 that is up already
// (Who-Is, identity, Object_List element by element, two Network Port objects)
// against its settings file.
void Gather_Bacnet(TSamples &samples) {
    QTemporaryDir dir;
    QProcess peer;
    ParGen_Values planned = ParGen_Defaults();
    const char *octets[] = {"127", "0", "0", "3"};
    for (int i = 0; i < 4; ++i)
        planned[PG_IP1 + i] = QString::fromLatin1(octets[i]);
    planned[PG_Dev_Instance] = QStringLiteral("1203");
    planned[PG_MSTP_Network] = QStringLiteral("2003");
    const QString parGen = Join_Path(dir.path(), QStringLiteral("ParGen.xml"));
    QString writeError;
    if (!Write_ParGen(parGen, planned, &writeError)) Die(writeError);
    const QString notRunning =
        Start_Peer(peer, Join_Path(dir.path(), QStringLiteral("peer.json")), parGen);
    if (!notRunning.isEmpty()) {
        for (const char *name : {"identify_loopback", "identify_router", "identify_npm",
                                 "survey_255", "verify_loopback"})
            samples.Missing[name] = notRunning;
        return;
    }

    Bacnet::TClient client(Bacnet::Default_Port);
    for (const auto &[name, address, networks] : {std::tuple{"identify_loopback", 0x7F000001u, 0},
                                                  std::tuple{"identify_router", 0x7F000002u, 1}}) {
        bool answered = true;
        const auto times = Time_Runs(30, [&] {
            Bacnet::TIdentity id;
            QString error;
            answered = client.Identify({address, Bacnet::Default_Port, {}},
                                       Bacnet::Identify_Depth::Full, &id, &error) &&
                       id.Complete() && id.Networks.size() == networks && answered;
        });
        if (answered)
            samples.Runs[name] = times;
        else
            samples.Missing[name] = QStringLiteral("the simulated device did not answer in full");
    }

    QProcess npm;
    npm.start(QStandardPaths::findExecutable(QStringLiteral("node")),
              {Peer_Folder() + QStringLiteral("/ask.js"), QStringLiteral("127.0.0.2"),
               QStringLiteral("30")});
    npm.waitForFinished(60000);
    bool measured = false;
    const double npmMs = npm.readAllStandardOutput().trimmed().toDouble(&measured);
    if (measured)
        samples.Runs["identify_npm"] = {npmMs};
    else
        samples.Missing["identify_npm"] = QStringLiteral("the npm client got no answer");

    QList<quint32> addresses;
    for (quint32 i = 1; i <= 255; ++i)
        addresses << (0x7F000100u | i);
    int found = 0;
    client.Set_Parallel(32);
    const auto survey = Time_Runs(Quick ? 1 : 3, [&] {
        found = int(
            client.Survey(addresses, Bacnet::Default_Port, Bacnet::Identify_Depth::Full).size());
    });
    if (found == 191)
        samples.Runs["survey_255"] = survey;
    else
        samples.Missing["survey_255"] =
            QStringLiteral("%1 of 191 simulated devices answered").arg(found);

    const Bacnet::TVerify_Plan plan = Bacnet::Verify_Plan_From_Values(planned);
    Bacnet::TVerify_Options options;
    options.Wait_Seconds = 5;
    bool asPlanned = true;
    const auto verify = Time_Runs(30, [&] {
        asPlanned = Bacnet::Verify_Router(client, plan, options).Outcome ==
                        Bacnet::Verify_Outcome::As_Planned &&
                    asPlanned;
    });
    if (asPlanned)
        samples.Runs["verify_loopback"] = verify;
    else
        samples.Missing["verify_loopback"] =
            QStringLiteral("the simulated router was not verified as planned");
    peer.terminate();
    if (!peer.waitForFinished(3000)) peer.kill();
    peer.waitForFinished();
}

// ---- The parent ---------------------------------------------------------------------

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
    if (argc >= 5 && std::strcmp(argv[1], "--child-startup") == 0)
        return Child_Startup(argc, argv, argv[2], std::atoll(argv[3]),
                             QString::fromLocal8Bit(argv[4]));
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
    Gather_Startup(self, languageSource, runs, samples);
    QApplication app(argc, argv);
    Gather_Hostile_Files(samples);
    Gather_History(self, samples);
    Gather_In_Program(self, languageSource, samples);
    Gather_Site(samples);
    Gather_Bacnet(samples);
    Render(Decide(samples));
    return 0;
}

// The bench's history group: rk40913-tool over large and junk histories.
#include "Groups.h"
#include "Measure.h"

#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Bench {

namespace {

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

} // namespace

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

} // namespace Bench

// What every start-up child of the bench shares (the program's probe and the two
// floors, which link Qt only): the clock, the process's memory from
// /proc/self/status, and the report made once a window's first paint has been
// handled. A child is started as `PROGRAM T0 ...` with T0 the bench's clock
// (CLOCK_MONOTONIC, ns) just before the spawn, and prints one line:
//   total exec app window paint peak anon file
// in ns (exec to first paint; exec to main; QApplication; building the window;
// show to the first paint handled) and KiB (peak resident, resident anonymous,
// resident file-backed), then ends at once: tearing down is not start-up.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <time.h>

namespace First_Paint {

inline int64_t Now_Ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A value of /proc/self/status in KiB ("VmHWM", "RssAnon", "RssFile"), or -1.
inline long Status_Kib(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The moments of one start, filled in as it goes.
struct TMoments {
    int64_t Exec = 0;   // the bench's clock before the spawn (argv[1])
    int64_t Main = 0;   // main() entered
    int64_t App = 0;    // QApplication made
    int64_t Window = 0; // the window built, about to be shown
};

// Reports once the watched window's first paint has been handled completely (the
// children are painted in the same pass, and the queued call runs after it).
class TWatch : public QObject {
public:
    explicit TWatch(const TMoments &moments) : Moments(moments) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !Seen) {
            Seen = true;
            QMetaObject::invokeMethod(
                this, [this] { Report(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Report() {
        const int64_t now = Now_Ns();
        std::printf("%lld %lld %lld %lld %lld %ld %ld %ld\n", (long long)(now - Moments.Exec),
                    (long long)(Moments.Main - Moments.Exec),
                    (long long)(Moments.App - Moments.Main),
                    (long long)(Moments.Window - Moments.App), (long long)(now - Moments.Window),
                    Status_Kib("VmHWM"), Status_Kib("RssAnon"), Status_Kib("RssFile"));
        std::fflush(stdout);
        std::_Exit(0);
    }
    TMoments Moments;
    bool Seen = false;
};

// The moments of a child started as `PROGRAM T0 ...`, at main().
inline TMoments Started(const char *t0) {
    TMoments moments;
    moments.Main = Now_Ns();
    moments.Exec = std::atoll(t0);
    return moments;
}

// After the QApplication is made: the names the program gives it, and the moment.
inline void Application_Made(TMoments *moments) {
    QApplication::setApplicationName(QStringLiteral("RK40913"));
    QApplication::setQuitOnLastWindowClosed(true);
    moments->App = Now_Ns();
}

// Shows the built window and runs until its first paint is reported.
inline int Show_Until_Painted(QWidget *window, TMoments moments) {
    moments.Window = Now_Ns();
    TWatch watch(moments);
    window->installEventFilter(&watch);
    window->show();
    return QApplication::exec();
}

} // namespace First_Paint

// The background run: a detached thread per run and one poller on the window
// thread that hands each finished run back.
#include "kit/Background.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <thread>
#include <utility>

struct TBackground_Run::TState {
    std::atomic<bool> Stop{false};
    std::atomic<bool> Done{false};
    std::function<void()> Finished; // window thread only
};

namespace {

constexpr int Poll_Interval_Ms = 10;

// The runs whose end the window thread still waits for.
QList<std::shared_ptr<TBackground_Run::TState>> &Watched() {
    static QList<std::shared_ptr<TBackground_Run::TState>> list;
    return list;
}

void Poll();

QTimer *Poller() {
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setObjectName(QStringLiteral("Background_Poller"));
        timer->setInterval(Poll_Interval_Ms);
        QObject::connect(timer, &QTimer::timeout, timer, &Poll);
    }
    return timer;
}

void Poll() {
    QList<std::shared_ptr<TBackground_Run::TState>> due;
    auto &list = Watched();
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->Stop.load()) {
            it = list.erase(it);
        } else if ((*it)->Done.load()) {
            due << *it;
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    if (list.isEmpty()) Poller()->stop();
    // A finished handler may start or stop other runs: the list is left first.
    for (const auto &state : due) {
        if (state->Stop.load()) continue; // stopped by an earlier handler
        if (std::function<void()> finished = std::exchange(state->Finished, {})) finished();
    }
}

} // namespace

TBackground_Run::TBackground_Run(Work work, std::function<void()> finished)
    : State(std::make_shared<TState>()) {
    Clock.start();
    State->Finished = std::move(finished);
    Watched() << State;
    Poller()->start();
    std::thread([state = State, work = std::move(work)] {
        work(state->Stop);
        state->Done.store(true);
    }).detach();
}

TBackground_Run::~TBackground_Run() {
    Stop();
}

bool TBackground_Run::Done() const {
    return State->Done.load();
}

void TBackground_Run::Stop() {
    State->Stop.store(true);
    State->Finished = nullptr;
}

bool TBackground_Run::Stopped() const {
    return State->Stop.load();
}

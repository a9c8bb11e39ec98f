// Work that runs off the window thread: one thread per run, its end handed back
// to the window thread. Every window runs its long work through this.
#pragma once

#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <memory>

// One run of `work` on a thread of its own. The work looks at `stop` between its
// steps and returns early once it is set. When the work has returned, `finished`
// runs on the window thread, from the event loop or a blocked wait's pumping
// (the kit looks about every 10 ms), unless the run was stopped or destroyed
// first: then the work finishes unseen and its results are dropped with it.
//
// Whatever the work writes for the window to read afterwards belongs in an
// object that the work's closure holds by shared pointer: a run given up on may
// outlive the window that started it.
class TBackground_Run {
public:
    using Work = std::function<void(const std::atomic<bool> &stop)>;

    explicit TBackground_Run(Work work, std::function<void()> finished = {});
    ~TBackground_Run();
    TBackground_Run(const TBackground_Run &) = delete;
    TBackground_Run &operator=(const TBackground_Run &) = delete;

    // The work has returned (true also after Stop once it has).
    bool Done() const;
    // Asks the work to stop; `finished` will not run.
    void Stop();
    bool Stopped() const;
    // Milliseconds since the run began.
    qint64 Elapsed_Ms() const { return Clock.elapsed(); }

    struct TState;

private:
    std::shared_ptr<TState> State;
    QElapsedTimer Clock;
};

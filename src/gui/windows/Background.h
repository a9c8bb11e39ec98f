// Work of the site window off the window thread: one job at a time, told when
// to stop, its news handed back to the window thread. The one place where the
// site window starts threads.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// What a job sees of its runner: whether it was asked to stop, and the way to
// hand something to the window thread.
class TBackground_Context {
public:
    bool Cancelled() const { return Stop->load(); }
    // Runs `news` on the window thread, in the order posted; dropped when the
    // receiver is gone by then.
    void Post(std::function<void()> news) const;

private:
    friend class TBackground_Job;
    std::shared_ptr<std::atomic<bool>> Stop;
    QPointer<QObject> Receiver;
};

class TBackground_Job {
public:
    // News goes to `receiver`'s thread (the window thread).
    explicit TBackground_Job(QObject *receiver);
    // Asks a running job to stop and waits for it to end.
    ~TBackground_Job();
    TBackground_Job(const TBackground_Job &) = delete;
    TBackground_Job &operator=(const TBackground_Job &) = delete;

    // Runs `work` on a thread of its own, then `done` on the window thread
    // (also after a stop). False, and nothing started, while a job runs.
    bool Start(std::function<void(const TBackground_Context &context)> work,
               std::function<void()> done);
    // Whether a job runs (from Start until just before its `done` runs).
    bool Running() const { return Busy; }
    // Asks the running job to stop; it ends as soon as it looks.
    void Cancel();

private:
    QObject *Receiver;
    std::shared_ptr<std::atomic<bool>> Stop;
    std::thread Worker;
    bool Busy = false;
};

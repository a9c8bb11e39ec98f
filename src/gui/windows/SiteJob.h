// The site window's work off the window thread: one job at a time, run by the
// kit's background run, told when to stop, and its news handed back to the
// window thread in the order the job posts it, its end last.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class TBackground_Run;

// What a job sees of its runner: whether it was asked to stop, and the way to
// hand something to the window thread.
class TSite_Job_Context {
public:
    bool Cancelled() const { return Stop && Stop->load(); }
    // Runs `news` on the window thread, in the order posted; dropped when the
    // window is gone by then.
    void Post(std::function<void()> news) const;

private:
    friend class TSite_Job;
    const std::atomic<bool> *Stop = nullptr;
    QPointer<QObject> Receiver;
};

class TSite_Job {
public:
    // News goes to `receiver`'s thread (the window thread).
    explicit TSite_Job(QObject *receiver);
    // Asks a running job to stop; what it posts afterwards is dropped with the window.
    ~TSite_Job();
    TSite_Job(const TSite_Job &) = delete;
    TSite_Job &operator=(const TSite_Job &) = delete;

    // Runs `work` on a thread of its own, then `done` on the window thread after
    // everything the work posted (also after a stop). False, and nothing
    // started, while a job runs.
    bool Start(std::function<void(const TSite_Job_Context &context)> work,
               std::function<void()> done);
    // Whether a job runs (from Start until just before its `done` runs).
    bool Running() const { return Busy; }
    // Asks the running job to stop; it ends as soon as it looks.
    void Cancel();

private:
    QObject *Receiver;
    std::unique_ptr<TBackground_Run> Run;
    bool Busy = false;
};

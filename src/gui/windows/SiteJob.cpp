// The site window's one job at a time off the window thread.
#include "windows/SiteJob.h"

#include "kit/Background.h"

#include <QMetaObject>

void TSite_Job_Context::Post(std::function<void()> news) const {
    if (!Receiver) return;
    QMetaObject::invokeMethod(Receiver.data(), std::move(news), Qt::QueuedConnection);
}

TSite_Job::TSite_Job(QObject *receiver) : Receiver(receiver) {}

TSite_Job::~TSite_Job() = default; // the run is stopped as it goes

bool TSite_Job::Start(std::function<void(const TSite_Job_Context &context)> work,
                      std::function<void()> done) {
    if (Busy) return false;
    Busy = true;
    QPointer<QObject> receiver = Receiver;
    // The end is news like any other: posted after everything the job posted,
    // it reaches the window thread last. The run's own end is not waited for.
    Run =
        std::make_unique<TBackground_Run>([this, receiver, work = std::move(work),
                                           done = std::move(done)](const std::atomic<bool> &stop) {
            TSite_Job_Context context;
            context.Stop = &stop;
            context.Receiver = receiver;
            work(context);
            context.Post([this, done] {
                Busy = false;
                if (done) done();
            });
        });
    return true;
}

void TSite_Job::Cancel() {
    if (Run) Run->Stop();
}

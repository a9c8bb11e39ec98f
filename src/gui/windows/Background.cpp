// Work off the window thread for the site window.
#include "windows/Background.h"

#include <QMetaObject>

void TBackground_Context::Post(std::function<void()> news) const {
    if (!Receiver) return;
    QMetaObject::invokeMethod(Receiver.data(), std::move(news), Qt::QueuedConnection);
}

TBackground_Job::TBackground_Job(QObject *receiver) : Receiver(receiver) {}

TBackground_Job::~TBackground_Job() {
    Cancel();
    if (Worker.joinable()) Worker.join();
}

bool TBackground_Job::Start(std::function<void(const TBackground_Context &context)> work,
                            std::function<void()> done) {
    if (Busy) return false;
    // The thread of the previous job has posted its end already; it is over or
    // about to be.
    if (Worker.joinable()) Worker.join();
    Busy = true;
    Stop = std::make_shared<std::atomic<bool>>(false);
    TBackground_Context context;
    context.Stop = Stop;
    context.Receiver = Receiver;
    Worker = std::thread([this, context, work = std::move(work), done = std::move(done)] {
        work(context);
        // The end is news like any other: it comes after everything the job
        // posted, on the window thread.
        context.Post([this, done] {
            Busy = false;
            if (done) done();
        });
    });
    return true;
}

void TBackground_Job::Cancel() {
    if (Stop) Stop->store(true);
}

// Drives the modal dialogs that exec() opens while it exists: each one is
// recorded by its object name, handed to the handler, and rejected afterwards if
// the handler left it open. A dialog that should not open therefore shows up in
// Shown instead of hanging the test.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>

class TModal_Guard {
public:
    using Handler = std::function<void(QDialog *dialog)>;

    explicit TModal_Guard(Handler handler = {}) : On_Shown(std::move(handler)) {
        Poll.setInterval(5);
        QObject::connect(&Poll, &QTimer::timeout, &Poll, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (Busy || !dialog || !dialog->isVisible()) return;
            Busy = true;
            Shown.append(dialog->objectName());
            if (On_Shown) On_Shown(dialog);
            if (dialog->isVisible()) dialog->reject();
            Busy = false;
        });
        Poll.start();
    }

    QStringList Shown;

private:
    Handler On_Shown;
    bool Busy = false;
    QTimer Poll;
};

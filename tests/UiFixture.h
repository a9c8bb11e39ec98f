// Shared fixture of the window tests: a fresh program folder, the seven windows
// created as the program creates them, and every message box answered and
// recorded instead of shown.
#pragma once

#include "app/Forms.h"
#include "app/UComon.h"
#include "widgets/MsgBox.h"

#include <QApplication>
#include <QList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

struct TShown_Box {
    MsgBox::Kind Kind;
    QString Text;
};

class TUi_Fixture {
public:
    // Creates the temporary program folder; `prepare` may put files there before
    // the windows are created (a Velmora.xml, configurations, language files).
    explicit TUi_Fixture(const std::function<void(const QString &appFolder)> &prepare = {}) {
        Dir = std::make_unique<QTemporaryDir>();
        Reset_Shared_State();
        if (prepare) prepare(Dir->path());
        MsgBox::Set_Answerer([this](MsgBox::Kind kind, const QString &text) {
            Boxes.append({kind, text});
            return kind == MsgBox::Kind::Question ? Answer_Yes : true;
        });
        Create_Forms(Dir->path());
    }
    ~TUi_Fixture() {
        Destroy_Forms();
        MsgBox::Set_Answerer({});
    }
    QString App_Folder() const { return Dir->path(); }
    QString Last_Box_Text() const { return Boxes.isEmpty() ? QString() : Boxes.last().Text; }

    // How questions are answered (Yes by default).
    bool Answer_Yes = true;
    QList<TShown_Box> Boxes;

private:
    std::unique_ptr<QTemporaryDir> Dir;
};

// Runs `action` once the next modal dialog is up (exec() blocks the caller).
// Gives up after `limitMs`, so a dialog that never opens cannot leave a poller
// behind that would answer a dialog of a later test.
inline void When_Modal_Shown(const std::function<void(QWidget *dialog)> &action,
                             int limitMs = 5000) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto *waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action, waited, limitMs] {
        QWidget *w = QApplication::activeModalWidget();
        *waited += timer->interval();
        if (w || *waited >= limitMs) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            if (w) action(w);
        }
    });
    timer->start();
}

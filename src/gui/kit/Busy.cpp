// The one blocked wait: input dropped while the windows repaint, the busy cursor,
// and what a wait defers until it ends.
#include "kit/Busy.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace {

int Depth = 0;

struct TDeferred {
    QPointer<QObject> Context;
    std::function<void()> Action;
};
QList<TDeferred> &Deferred() {
    static QList<TDeferred> list;
    return list;
}

// Once the last wait has ended, the deferred actions run from the event loop, in
// the order they were asked for (and never inside a later wait: one that comes
// first defers them again).
void Schedule_Deferred() {
    QTimer::singleShot(0, qApp, [] {
        if (Depth > 0) return; // the destructor of that wait schedules them again
        const QList<TDeferred> due = std::exchange(Deferred(), {});
        for (const TDeferred &d : due)
            if (d.Context) d.Action();
    });
}

// A button under the pointer draws itself lit or not depending on the block.
void Repaint_Under_Mouse() {
    for (QWidget *w : QApplication::allWidgets())
        if (w->testAttribute(Qt::WA_UnderMouse)) w->update();
}

} // namespace

TBusy_Input_Block::TBusy_Input_Block() {
    qApp->installEventFilter(this);
    if (Depth++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        Repaint_Under_Mouse();
    }
}

TBusy_Input_Block::~TBusy_Input_Block() {
    qApp->removeEventFilter(this);
    if (--Depth == 0) {
        QGuiApplication::restoreOverrideCursor();
        Repaint_Under_Mouse();
        if (!Deferred().isEmpty()) Schedule_Deferred();
    }
}

bool TBusy_Input_Block::Active() {
    return Depth > 0;
}

bool TBusy_Input_Block::eventFilter(QObject *, QEvent *event) {
    switch (event->type()) {
    // A close request from the window system (title-bar button, Alt+F4) is
    // refused while the operation runs; the user may close the window after it.
    case QEvent::Close:
        if (!event->spontaneous()) return false;
        event->ignore();
        return true;
    // Keys, clicks and drops are taken and dropped while the operation runs, so
    // none of them acts, now or afterwards: a second click on Execute during an
    // update must not start the tool again once the first run ends.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        // Escape, where it ends the wait, is taken for that alone (it does not
        // reach the window, which would close).
        if (Escape_Stops && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            Escape_Pressed = true;
            return true;
        }
        return event->spontaneous();
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return event->spontaneous();
    default:
        return false;
    }
}

void Pump_Window_Events() {
    QCoreApplication::processEvents();
}

bool Wait_Blocked(const std::function<bool()> &finished,
                  const std::function<void(qint64 elapsedMs)> &progress, Wait_Stop stop) {
    constexpr int Pause_Ms = 10;
    TBusy_Input_Block block;
    if (stop == Wait_Stop::Escape_Stops) block.Let_Escape_Stop();
    QElapsedTimer clock;
    clock.start();
    while (!finished()) {
        if (block.Stop_Asked()) return false;
        if (progress) progress(clock.elapsed());
        Pump_Window_Events();
        QThread::msleep(Pause_Ms);
    }
    return true;
}

void Run_After_Waits(QObject *context, std::function<void()> action) {
    Deferred().append({context, std::move(action)});
    if (Depth == 0) Schedule_Deferred();
}

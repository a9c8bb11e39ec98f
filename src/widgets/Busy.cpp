#include "widgets/Busy.h"

#include <QCoreApplication>
#include <QEvent>

TBusy_Input_Block::TBusy_Input_Block() {
    qApp->installEventFilter(this);
}

TBusy_Input_Block::~TBusy_Input_Block() {
    qApp->removeEventFilter(this);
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

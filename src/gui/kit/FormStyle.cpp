// The look the windows share: colours, fonts, title and button panels, labels,
// edits, OK and Cancel, centring.
#include "kit/FormStyle.h"

#include "kit/LbButton.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTextDocument>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <climits>

namespace FormStyle {

QFont Base_Font() {
    QFont f(QStringLiteral("Verdana"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    return f;
}

// Children without a font of their own take the window's font from Qt, so labels and edits made
// later in the window follow it too.
void Apply(QWidget *window) {
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, Background());
    window->setPalette(pal);
    // Qt paints a child widget's Window colour only when this is set, so the background also shows
    // when `window` is embedded in another widget.
    window->setAutoFillBackground(true);
    window->setFont(Base_Font());
}

QLabel *Make_Label(QWidget *parent, const char *name, int left, int top) {
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    // Only the position is set. The size is left to Qt or the caller, so a text changed after the
    // label is shown may need adjustSize().
    l->move(left, top);
    return l;
}

void Set_Title_Look(QLabel *label) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Title_Grey());
    label->setPalette(pal);
}

namespace {

// Selects the text of the edit that takes the focus as its window opens (the
// keyboard's Tab and shortcuts select by themselves in QLineEdit). The window
// counts as opening from its show until the first edit takes the focus or the
// window loses it.
const char *const Opening = "rk_opening";
// Both names are dynamic properties of the window: the first says whether it is still opening,
// this one holds the filter its edits share. Windows of any class can therefore use them.
const char *const Opening_Filter = "rk_opening_filter";

class TOpening_Selection : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The cast holds because the filter is installed on widgets alone: the window and its
        // edits.
        auto *w = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Show:
            // The edits' own Show events come through here too, so isWindow() keeps the mark on
            // the window. A spontaneous show comes from the window system, such as a restore after
            // minimising, and is no opening.
            if (w->isWindow() && !event->spontaneous()) w->setProperty(Opening, true);
            break;
        case QEvent::WindowDeactivate:
            if (w->isWindow()) w->setProperty(Opening, false);
            break;
        case QEvent::FocusIn:
            if (auto *e = qobject_cast<QLineEdit *>(w);
                e && e->window()->property(Opening).toBool()) {
                // The mark goes before the reason is looked at, so a first focus by mouse also
                // ends the opening and a later focus change selects nothing here.
                e->window()->setProperty(Opening, false);
                if (static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason)
                    QTimer::singleShot(0, e, [e] {
                        // The filter runs before the edit handles its own focus event, so the
                        // selection waits for the next turn of the event loop. By then the focus
                        // may have moved on, hence the check. With `e` as the timer's context,
                        // nothing runs if the edit is deleted first.
                        if (e->hasFocus()) e->selectAll();
                    });
            }
            break;
        default:
            break;
        }
        // The filter only watches; returning true would keep the event from the widget.
        return false;
    }
};

// One filter per window, on the window and on each of its edits.
void Select_On_Opening(QWidget *window, QLineEdit *edit) {
    // A window without the property gives an invalid variant, which reads as null, so the first
    // edit creates the filter and later ones reuse it. The filter is the window's child and is
    // deleted with it.
    auto *filter = window->property(Opening_Filter).value<QObject *>();
    if (!filter) {
        filter = new TOpening_Selection(window);
        window->setProperty(Opening_Filter, QVariant::fromValue<QObject *>(filter));
        window->installEventFilter(filter);
    }
    edit->installEventFilter(filter);
}

} // namespace

QLineEdit *Make_Edit(QWidget *parent, const char *name, const QRect &geometry,
                     const QString &text) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(geometry);
    e->setText(text);
    // The window is looked up now, so `parent` must already stand in the window it will be shown
    // in. A panel still without a parent would be taken for the window itself, and its later Show
    // events would not count as an opening.
    Select_On_Opening(parent->window(), e);
    return e;
}

QLabel *Make_Code_Label(QWidget *parent) {
    QLabel *l = Make_Label(parent, "L_SW_Code", 16, 8);
    QFont f = Base_Font();
    // A pixel size replaces the 8 points of the base font, so the height does not change with the
    // screen's resolution.
    f.setPixelSize(32);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Title_Grey());
    l->setPalette(pal);
    return l;
}

QLabel *Make_Desc_Label(QWidget *parent) {
    QLabel *l = Make_Label(parent, "L_SW_Desc", 16, 42);
    // Set_Title_Look only adds bold to the font the label has, so the base font must be set first.
    l->setFont(Base_Font());
    Set_Title_Look(l);
    return l;
}

QFrame *Make_Title_Panel(QWidget *window, int width) {
    auto *p = new QFrame(window);
    p->setObjectName(QStringLiteral("P_Title"));
    p->setGeometry(0, 0, width, 69);
    // The returned pointers are not kept: the panel owns both labels, and they can be found by
    // their object names.
    Make_Code_Label(p);
    Make_Desc_Label(p);
    return p;
}

QFrame *Make_Button_Panel(QWidget *window, int width, int clientHeight) {
    auto *p = new QFrame(window);
    p->setObjectName(QStringLiteral("P_Button"));
    // The place is computed once and does not follow a resize: a client height of 300 puts the
    // panel at 260.
    p->setGeometry(0, clientHeight - 40, width, 40);
    p->setFrameShape(QFrame::NoFrame);
    return p;
}

TLbButton *Make_Button(QWidget *parent, const QString &name, const QString &glyph, int glyphSize,
                       const QRect &geometry) {
    auto *b = new TLbButton(parent, glyph, glyphSize);
    b->setObjectName(name);
    // A rectangle counts as null when its width and height are both 0, whatever its position.
    if (!geometry.isNull()) b->setGeometry(geometry);
    return b;
}

std::pair<TLbButton *, TLbButton *> Make_OK_Cancel(QWidget *parent, int glyphSize, const QRect &ok,
                                                   const QRect &cancel, TTab_First first) {
    // Qt appends each new widget to the focus chain, so the order of creation below is the tab
    // order. The pair is returned as {OK, Cancel} in either case.
    TLbButton *okButton = nullptr;
    TLbButton *cancelButton = nullptr;
    const auto makeOk = [&] {
        okButton = Make_Button(parent, QStringLiteral("Btn_OK"), QStringLiteral(":/img/ok.svg"),
                               glyphSize, ok);
    };
    const auto makeCancel = [&] {
        cancelButton = Make_Button(parent, QStringLiteral("Btn_Cancel"),
                                   QStringLiteral(":/img/cancel.svg"), glyphSize, cancel);
    };
    if (first == TTab_First::OK) {
        makeOk();
        makeCancel();
    } else {
        makeCancel();
        makeOk();
    }
    return {okButton, cancelButton};
}

void Center_On_Screen(QWidget *window) {
    QScreen *screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // move() places the frame's corner; before the first showing the frame is
    // not known yet and the client area is centred.
    // A window larger than the area starts at its top left corner, so that its
    // title bar stays reachable.
    const QRect frame = window->frameGeometry();
    // On an area 1920 wide, a frame of 800 starts 560 from the left edge; one of 2000 would give
    // -40, which becomes 0.
    window->move(area.x() + qMax(0, (area.width() - frame.width()) / 2),
                 area.y() + qMax(0, (area.height() - frame.height()) / 2));
}

QSize Client_Room(const QWidget *window) {
    QScreen *screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen there is no limit. The value is good for comparing, but adding to it
    // overflows.
    if (!screen) return QSize(INT_MAX, INT_MAX);
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    // A frame of 816 x 639 around a client area of 800 x 600 takes 16 and 39, so an available 1920
    // x 1040 leaves 1904 x 1001.
    return QSize(area.width() - (frame.width() - client.width()),
                 area.height() - (frame.height() - client.height()));
}

QString Plain_Tip(const QString &text) {
    // The conversion wraps even an empty text in a paragraph, which would no longer count as "no
    // tip".
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

QString Link_Markup(const QString &target, const QString &text) {
    // Escaping turns a quote in `target` into &quot;, so it cannot end the attribute early.
    return QStringLiteral("<a href=\"") + target.toHtmlEscaped() + QStringLiteral("\">") +
           text.toHtmlEscaped() + QStringLiteral("</a>");
}

} // namespace FormStyle

/*
 * Gives windows a common look: base font, background colour, a title strip at the top and a button
 * strip at the bottom. Each builder makes its widget a child of the one passed in, so Qt deletes
 * it with that parent, and sets an object name by which it can be found. Positions are fixed when
 * built and do not follow a later resize.
 */
#include "UFormStyle.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace FormStyle {

QFont Base_Font() {
    QFont f(QStringLiteral("Verdana"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    return f;
}

void Apply(QWidget *window) {
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, Background());
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    window->setFont(Base_Font());
}

QLabel *Make_Code_Label(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("L_SW_Code"));
    QFont f = Base_Font();
    // A pixel size replaces the point size from Base_Font(), so this text does not grow with the
    // screen's DPI.
    f.setPixelSize(32);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Title_Grey());
    l->setPalette(pal);
    l->move(16, 8);
    return l;
}

QLabel *Make_Desc_Label(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("L_SW_Desc"));
    QFont f = Base_Font();
    f.setBold(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Title_Grey());
    l->setPalette(pal);
    l->move(16, 42);
    return l;
}

QFrame *Make_Title_Panel(QWidget *window, int width) {
    auto *p = new QFrame(window);
    p->setObjectName(QStringLiteral("P_Title"));
    p->setGeometry(0, 0, width, 69);
    Make_Code_Label(p);
    Make_Desc_Label(p);
    return p;
}

QFrame *Make_Button_Panel(QWidget *window, int width, int clientHeight) {
    auto *p = new QFrame(window);
    p->setObjectName(QStringLiteral("P_Button"));
    // With a client height of 352 the strip starts at 312 and ends at the bottom edge.
    p->setGeometry(0, clientHeight - 40, width, 40);
    p->setFrameShape(QFrame::NoFrame);
    return p;
}

} // namespace FormStyle

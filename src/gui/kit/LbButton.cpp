// The flat picture button: its face, picture, caption and hint, orange while held.
#include "kit/LbButton.h"

#include "kit/Busy.h"
#include "kit/Glyphs.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

TLbButton::TLbButton(QWidget *parent, const QString &glyph, int glyphSize)
    : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    Set_Glyph(glyph, glyphSize);
}

void TLbButton::Set_Glyph(const QString &glyph, int glyphSize) {
    Glyph = glyph;
    Glyph_Size = glyphSize;
    update();
}

void TLbButton::Set_Align_Left(bool alignLeft) {
    Align_Left = alignLeft;
    update();
}

// Adds up the left-aligned layout of paintEvent and must change with it: a 24-pixel picture and a
// caption 50 wide need 6 + 24 + 6 + 50 + 4 = 90. Without a caption the picture's edge is enough.
int TLbButton::Needed_Width() const {
    if (text().isEmpty()) return Glyph_Size;
    return 6 + (Glyph.isEmpty() ? 0 : Glyph_Size + 6) + fontMetrics().horizontalAdvance(text()) + 4;
}

// Roomier than Needed_Width: the same button asks for 24 + 12 + 62 = 98 by 32.
QSize TLbButton::sizeHint() const {
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 12;
    return QSize(Glyph_Size + 12 + textWidth, Glyph_Size + 8);
}

void TLbButton::keyPressEvent(QKeyEvent *event) {
    // Enter on the focused button presses it, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The keypad's Enter carries KeypadModifier, which the test above masks out. Returning
        // without the base call leaves the event accepted, so it does not travel on to a dialog
        // and press its default button as well.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TLbButton::enterEvent(QEnterEvent *event) {
    Hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TLbButton::leaveEvent(QEvent *event) {
    Hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TLbButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel outline on pixel centres; on whole coordinates
    // antialiasing would spread it over two pixels.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool down = isDown();
    if (down) {
        p.setPen(QColor(204, 102, 0));
        p.setBrush(Down_Colour());
        p.drawRoundedRect(face, 3, 3);
    } else if (Hover && isEnabled() && !TBusy_Input_Block::Active()) {
        // Lit under the pointer only while it can be clicked: not during a wait.
        p.setPen(QColor(190, 180, 150));
        p.setBrush(QColor(255, 250, 232));
        p.drawRoundedRect(face, 3, 3);
    } else if (!text().isEmpty()) {
        // At rest only a button with a caption has an outline; one with a picture alone shows just
        // the picture.
        p.setPen(QColor(214, 208, 186));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(face, 3, 3);
    }
    // A button too small for a ring inside its face (the 11-pixel collapse
    // buttons) shows the focus on its edge, over its picture (see the end).
    const bool small = width() < 20 || height() < 20;
    if (hasFocus() && !small) {
        p.setPen(QPen(QColor(120, 110, 90), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(face.adjusted(2, 2, -2, -2), 2, 2);
    }

    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const bool hasText = !text().isEmpty();
    int x;
    if (!hasText)
        x = (width() - Glyph_Size) / 2;
    else if (Align_Left)
        x = 6;
    else {
        const int total =
            Glyph_Size + (Glyph.isEmpty() ? 0 : 6) + fontMetrics().horizontalAdvance(text());
        // `x` is the picture's left edge here and the caption's after the picture is drawn. At
        // width 120 with a 24-pixel picture and a caption 50 wide, the total is 80, so the picture
        // starts at 20 and the caption at 50. A caption too wide to centre starts at 4.
        x = qMax(4, (width() - total) / 2);
    }
    if (!Glyph.isEmpty()) {
        Glyphs::Paint(&p, QRect(x, (height() - Glyph_Size) / 2, Glyph_Size, Glyph_Size), Glyph,
                      Glyph_Size, mode);
        x += Glyph_Size + 6;
    }
    if (hasText) {
        p.setPen(down ? QColor(Qt::white)
                      : palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                        QPalette::ButtonText));
        // The 4 pixels kept free on the right are the last term of Needed_Width. No mnemonic flag
        // is given, so an ampersand is drawn as it stands.
        p.drawText(QRect(x, 0, width() - x - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
    }
    if (hasFocus() && small) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(0, 90, 200), 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both
        // are reduced by 1 to keep the right and bottom lines inside the button.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

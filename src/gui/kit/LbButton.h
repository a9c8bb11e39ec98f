// Flat button with a picture, a caption and a hint; its face turns orange,
// RGB (255, 128, 0), while it is held down.
#pragma once

#include <QAbstractButton>
#include <QString>

class TLbButton : public QAbstractButton {
    Q_OBJECT
public:
    // glyph: resource path of an SVG picture (":/img/ok.svg"); glyphSize its edge in
    // pixels. It is drawn by kit/Glyphs.h, from the pixels drawn at build time.
    explicit TLbButton(QWidget *parent = nullptr, const QString &glyph = QString(),
                       int glyphSize = 24);

    void Set_Glyph(const QString &glyph, int glyphSize);
    const QString &Glyph_File() const { return Glyph; }
    int Glyph_Edge() const { return Glyph_Size; }
    // The caption is left-aligned beside the picture, or centred when alignLeft is false.
    void Set_Align_Left(bool alignLeft);
    // Hint shown while the pointer rests on the button.
    void Set_Hint(const QString &hint) { setToolTip(hint); }

    QSize sizeHint() const override;
    // Width the picture, the caption and their margins need.
    int Needed_Width() const;
    static QColor Down_Colour() { return QColor(255, 128, 0); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString Glyph;
    int Glyph_Size = 24;
    bool Align_Left = true;
    bool Hover = false;
};

// The buttons' pictures and the window icon, painted from the pixels the build
// drew, or from the SVG at a size it did not draw.
#include "kit/Glyphs.h"
#include "kit/DrawnPixels.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QResource>

namespace Glyphs {

namespace {

// ":/img/ok.svg" at 24: ":/glyphs/ok-24.argb".
QString Drawn_Path(const QString &svg, int size) {
    QString name = svg.mid(svg.lastIndexOf(u'/') + 1);
    if (name.endsWith(QLatin1String(".svg"))) name.chop(4);
    return QStringLiteral(":/glyphs/") + name + u'-' + QString::number(size) +
           QStringLiteral(".argb");
}

// The pixels the build drew (kit/DrawnPixels.h), or a null image when there are none.
QImage Drawn_Bits(const QString &path) {
    const QResource resource(path);
    if (!resource.isValid()) return {};
    return Drawn_Pixels_Image(resource.uncompressedData());
}

QPixmap Drawn_Pixels(const QString &path) {
    const QImage image = Drawn_Bits(path);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// One picture at one size: what the build drew as an icon, when it drew it.
struct TGlyph {
    bool Prerendered = false;
    QIcon Drawn;
};

// Buttons with the same picture share one icon: each drawing is read once, each
// SVG parsed once, and each size drawn once for all of them.
const TGlyph &Glyph(const QString &svg, int size) {
    static QHash<QString, TGlyph> glyphs;
    const QString path = Drawn_Path(svg, size);
    auto it = glyphs.find(path);
    if (it == glyphs.end()) {
        TGlyph glyph;
        const QPixmap pixels = Drawn_Pixels(path);
        glyph.Prerendered = !pixels.isNull();
        if (glyph.Prerendered) glyph.Drawn.addPixmap(pixels);
        it = glyphs.insert(path, glyph);
    }
    return *it;
}

const QIcon &Svg_Icon(const QString &svg) {
    static QHash<QString, QIcon> icons;
    auto it = icons.find(svg);
    if (it == icons.end()) it = icons.insert(svg, QIcon(svg));
    return *it;
}

const int App_Icon_Sizes[] = {16, 32, 64, 128};

// The window icon names its sizes without reading them and reads its pixels when
// a window manager first asks for a picture (with none, nobody does).
class TApp_Icon_Engine : public QIconEngine {
public:
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : App_Icon_Sizes)
            sizes.append(QSize(size, size));
        return sizes;
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return Loaded().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return Loaded().pixmap(size, mode, state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        Loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QIconEngine *clone() const override { return new TApp_Icon_Engine; }
    QString key() const override { return QStringLiteral("TApp_Icon_Engine"); }

private:
    const QIcon &Loaded() {
        if (Icon.isNull())
            for (int size : App_Icon_Sizes)
                Icon.addPixmap(Drawn_Pixels(Drawn_Path(QStringLiteral(":/img/app.svg"), size)));
        return Icon;
    }
    QIcon Icon;
};

} // namespace

void Paint(QPainter *painter, const QRect &rect, const QString &svg, int size, QIcon::Mode mode) {
    const TGlyph &glyph = Glyph(svg, size);
    // A screen of another pixel ratio wants more pixels than the build drew.
    if (glyph.Prerendered && (!painter->device() || painter->device()->devicePixelRatio() == 1))
        glyph.Drawn.paint(painter, rect, Qt::AlignCenter, mode);
    else
        Svg_Icon(svg).paint(painter, rect, Qt::AlignCenter, mode);
}

QImage Drawn_Image(const QString &svg, int size) {
    const QImage drawn = Drawn_Bits(Drawn_Path(svg, size));
    if (!drawn.isNull()) return drawn;
    return Svg_Icon(svg)
        .pixmap(size, size)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool Prerendered(const QString &svg, int size) {
    return Glyph(svg, size).Prerendered;
}

QIcon App_Icon() {
    return QIcon(new TApp_Icon_Engine);
}

} // namespace Glyphs

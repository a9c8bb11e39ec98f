// Build-time helper: renders an SVG picture at the size it is shown at, for the
// desktop launcher's icon and for the windows' glyphs, so that the program draws
// them without parsing SVG when it starts.
//   rk40913-render-icon <in.svg> <out> [size]
//
// The picture is drawn as Qt's SVG icon engine draws it for an icon of that size:
// the SVG's own size scaled to fit, antialiased, into premultiplied ARGB.
// - <out> ending in .png: a PNG (the launcher's icon). A PNG stores
//   unpremultiplied colours, so the file is read back and compared, and a
//   picture that would not come back to the same pixels fails the build.
// - any other name: a glyph for the program (kit/Glyphs.cpp) in the format of
//   kit/DrawnPixels.h, the pixels as they are in memory. Reading it decodes
//   nothing, so no image reader (and none of Qt's image plugins) is loaded.
#include "kit/DrawnPixels.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <in.svg> <out.png> [size]\n", argv[0]);
        return 2;
    }
    // No screen is needed to draw into an image.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int size = argc > 3 ? QByteArray(argv[3]).toInt() : 256;
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid() || size <= 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QSize shown = svg.defaultSize();
    shown.scale(size, size, Qt::KeepAspectRatio);
    QImage image(shown, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    const QString out = QString::fromLocal8Bit(argv[2]);
    if (!out.endsWith(QLatin1String(".png"))) {
        const QByteArray bytes = Drawn_Pixels_Bytes(image);
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (!image.save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    const QImage back = QImage(out, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (back != image) {
        std::fprintf(stderr, "%s: the PNG does not read back to the drawn pixels\n", argv[2]);
        return 1;
    }
    return 0;
}

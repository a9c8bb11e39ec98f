// The glyphs drawn at build time: the same pixels as the SVG icon engine draws,
// in every mode a button shows, and one for every button of every window, so
// that no window parses an SVG when it is shown.
#include "dialogs/UAbout.h"
#include "dialogs/UBootTCP.h"
#include "dialogs/UNew_Project.h"
#include "dialogs/UOpenConf.h"
#include "dialogs/UParGen.h"
#include "dialogs/USoftOptions.h"
#include "kit/Glyphs.h"
#include "kit/LbButton.h"
#include "main/Forms.h"
#include "main/UVelmoroFirmWare.h"

#include "UiFixture.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// The glyph `svg` at `size` drawn in `mode` on the windows' background, by the
// kit or by the SVG icon engine.
QImage Drawn(const QString &svg, int size, QIcon::Mode mode, bool bySvg) {
    QImage canvas(size + 6, size + 6, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(248, 247, 237));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect rect(3, 3, size, size);
    if (bySvg)
        QIcon(svg).paint(&p, rect, Qt::AlignCenter, mode);
    else
        Glyphs::Paint(&p, rect, svg, size, mode);
    return canvas;
}

} // namespace

class TestGlyphs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void same_pixels_as_the_svg_data() {
        QTest::addColumn<QString>("svg");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mode");
        // Every drawing of the build: "ok-24.argb".
        const QStringList drawings = QDir(QStringLiteral(":/glyphs")).entryList();
        QVERIFY(!drawings.isEmpty());
        for (const QString &d : drawings) {
            const qsizetype dash = d.lastIndexOf(u'-');
            const QString svg = QStringLiteral(":/img/") + d.left(dash) + QStringLiteral(".svg");
            const int size = d.mid(dash + 1).section(u'.', 0, 0).toInt();
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                QTest::newRow(qPrintable(d + (mode == QIcon::Normal ? QStringLiteral(" normal")
                                                                    : QStringLiteral(" disabled"))))
                    << svg << size << int(mode);
        }
    }
    void same_pixels_as_the_svg() {
        QFETCH(QString, svg);
        QFETCH(int, size);
        QFETCH(int, mode);
        QVERIFY(Glyphs::Prerendered(svg, size));
        QCOMPARE(Drawn(svg, size, QIcon::Mode(mode), false),
                 Drawn(svg, size, QIcon::Mode(mode), true));
    }

    void window_icon_at_every_size() {
        const QIcon icon = Glyphs::App_Icon();
        const QIcon svg(QStringLiteral(":/img/app.svg"));
        const QList<QSize> sizes = icon.availableSizes();
        QCOMPARE(sizes, (QList<QSize>{{16, 16}, {32, 32}, {64, 64}, {128, 128}}));
        for (const QSize &size : sizes)
            QCOMPARE(icon.pixmap(size).toImage(), svg.pixmap(size).toImage());
    }

    // A button whose size the build did not draw would parse its SVG when shown.
    void every_button_drawn_at_build_time() {
        TUi_Fixture fx;
        const QList<QWidget *> windows = {FVelmoroFirmWare, FNew_Project.Get(), FOpenConf.Get(),
                                          FAbout.Get(),     FSoftOptions.Get(), FParGen.Get(),
                                          FBootTCP.Get()};
        int buttons = 0;
        for (QWidget *window : windows)
            for (const TLbButton *b : window->findChildren<TLbButton *>()) {
                if (b->Glyph_File().isEmpty()) continue;
                ++buttons;
                QVERIFY2(Glyphs::Prerendered(b->Glyph_File(), b->Glyph_Edge()),
                         qPrintable(QStringLiteral("%1 in %2: %3 at %4 (resources/Glyphs.cmake)")
                                        .arg(b->objectName(), window->objectName(), b->Glyph_File())
                                        .arg(b->Glyph_Edge())));
            }
        QVERIFY(buttons > 20);
    }
};

QTEST_MAIN(TestGlyphs)
#include "test_glyphs.moc"

// The buttons' pictures and the window icon, drawn from the pixels that the build
// renders from resources/img/*.svg at the sizes the windows show them
// (resources/Glyphs.cmake), so that starting the program parses no SVG.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

class QPainter;
class QRect;

namespace Glyphs {

// Draws the picture `svg` (":/img/ok.svg") into `rect` (size x size pixels) in
// `mode`: from its build-time drawing (":/glyphs/ok-24.argb") when there is one
// for the size and the painter's pixel ratio is 1, else from the SVG itself.
// Both give the same pixels; the SVG is parsed only when it is needed.
void Paint(QPainter *painter, const QRect &rect, const QString &svg, int size, QIcon::Mode mode);

// The picture `svg` as the build drew it at `size` (an edge listed in
// resources/Glyphs.cmake), or, with no such drawing, as the SVG icon engine draws
// it (loaded only then).
QImage Drawn_Image(const QString &svg, int size);

// True when the build rendered `svg` at `size` x `size`.
bool Prerendered(const QString &svg, int size);

// The program's window icon, at the sizes window managers take (16 to 128).
QIcon App_Icon();

} // namespace Glyphs

// rk40913-probe: the program's start as its entry makes it (gui/main/main.cpp),
// with the bench's report of the first paint (FirstPaint.h); it links what the
// program links and nothing of the bench.
//   rk40913-probe T0 FOLDER            start on the program folder FOLDER
//   rk40913-probe --describe FOLDER OUT
//     writes the main window as it is first shown, for the floor of the same
//     look (floor_look.cpp): one line a visible widget, parents first,
//       KIND PARENT X Y WIDTH HEIGHT FRAME_STYLE FONT FOREGROUND BACKGROUND
//       PICTURE TEXT
//     tab-separated; KIND window, frame, label, edit or button; PARENT the
//     line of its parent (0 the window's own, -1 for the window); FONT as
//     QFont::toString(); FOREGROUND its text colour and BACKGROUND the colour
//     it fills itself with, or empty, as #rrggbb; PICTURE a button's picture
//     as the build drew it, written beside OUT as NAME-SIZE.argb
//     (kit/DrawnPixels.h), or empty; TEXT with
//     \\, \t and \n escaped.
#include "base/FileIO.h"
#include "kit/DrawnPixels.h"
#include "kit/Glyphs.h"
#include "kit/LbButton.h"
#include "main/Forms.h"
#include "main/UVelmoroFirmWare.h"

#include "FirstPaint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>

#include <cstring>

namespace {

QString Escaped(QString text) {
    return text.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'\t', QLatin1String("\\t"))
        .replace(u'\n', QLatin1String("\\n"));
}

// What a description line says of one widget beside its kind and parent.
struct TLook {
    int Frame_Style = 0;
    QString Picture;
    QString Text;
};

QString Line(const char *kind, int parent, const QWidget *w, const TLook &look) {
    const QRect g = w->geometry();
    const QPalette &p = w->palette();
    const QString background =
        w->isWindow() || w->autoFillBackground() ? p.color(w->backgroundRole()).name() : QString();
    return QStringList{QLatin1String(kind),
                       QString::number(parent),
                       QString::number(g.x()),
                       QString::number(g.y()),
                       QString::number(g.width()),
                       QString::number(g.height()),
                       QString::number(look.Frame_Style),
                       w->font().toString(),
                       p.color(w->foregroundRole()).name(),
                       background,
                       look.Picture,
                       Escaped(look.Text)}
               .join(u'\t') +
           u'\n';
}

// A button's picture as the build drew it, written into `folder` once; its
// file name, or empty when the button has none.
QString Picture_File(const QAbstractButton *button, const QString &folder) {
    const auto *lb = qobject_cast<const TLbButton *>(button);
    if (!lb || lb->Glyph_File().isEmpty()) return {};
    const QImage image = Glyphs::Drawn_Image(lb->Glyph_File(), lb->Glyph_Edge());
    QString name = QFileInfo(lb->Glyph_File()).completeBaseName();
    name += QStringLiteral("-%1.argb").arg(lb->Glyph_Edge());
    QFile file(folder + u'/' + name);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) file.write(Drawn_Pixels_Bytes(image));
    return name;
}

// The visible widgets under `parent` (line `parentLine`), depth first; the
// buttons' pictures go into `folder`.
void Describe_Children(const QWidget *parent, int parentLine, const QString &folder, QString *out,
                       int *lines) {
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || !w->isVisibleTo(parent)) continue;
        QString line;
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            line = Line("button", parentLine, w, {0, Picture_File(button, folder), button->text()});
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            line = Line("edit", parentLine, w, {0, {}, edit->text()});
        else if (auto *label = qobject_cast<QLabel *>(w))
            line = Line("label", parentLine, w, {label->frameStyle(), {}, label->text()});
        else if (auto *frame = qobject_cast<QFrame *>(w))
            line = Line("frame", parentLine, w, {frame->frameStyle(), {}, {}});
        else
            line = Line("frame", parentLine, w, {});
        *out += line;
        const int own = (*lines)++;
        Describe_Children(w, own, folder, out, lines);
    }
}

int Describe(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RK40913"));
    Create_Forms(QString::fromLocal8Bit(argv[2]));
    FVelmoroFirmWare->show();
    QCoreApplication::processEvents();
    QString out = Line("window", -1, FVelmoroFirmWare, {0, {}, FVelmoroFirmWare->windowTitle()});
    int lines = 1;
    Describe_Children(FVelmoroFirmWare, 0, QFileInfo(QString::fromLocal8Bit(argv[3])).path(), &out,
                      &lines);
    QSaveFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "rk40913-probe: cannot write %s\n", argv[3]);
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc == 4 && std::strcmp(argv[1], "--describe") == 0) return Describe(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: rk40913-probe T0 FOLDER | --describe FOLDER OUT\n");
        return 2;
    }
    First_Paint::TMoments moments = First_Paint::Started(argv[1]);
    Ignore_File_Size_Signal();
    QApplication app(argc, argv);
    First_Paint::Application_Made(&moments);

    Create_Forms(QString::fromLocal8Bit(argv[2]));
    QApplication::setWindowIcon(Glyphs::App_Icon());
    return First_Paint::Show_Until_Painted(FVelmoroFirmWare, moments);
}

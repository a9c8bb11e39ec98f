// rk40913-probe: the program's start as its entry makes it (gui/main/main.cpp),
// with the bench's report of the first paint (FirstPaint.h); it links what the
// program links and nothing of the bench.
//   rk40913-probe T0 FOLDER            start on the program folder FOLDER
//   rk40913-probe --describe FOLDER OUT
//     writes the main window as it is first shown, for the floor of the same
//     look (floor_look.cpp): one line a visible widget, parents first,
//       KIND PARENT X Y WIDTH HEIGHT FRAME_STYLE FONT TEXT
//     tab-separated; KIND window, frame, label, edit or button; PARENT the
//     line of its parent (0 the window's own, -1 for the window); FONT as
//     QFont::toString(); TEXT with \\, \t and \n escaped.
#include "base/FileIO.h"
#include "kit/Glyphs.h"
#include "main/Forms.h"
#include "main/UVelmoroFirmWare.h"

#include "FirstPaint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHash>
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

QString Line(const char *kind, int parent, const QWidget *w, int frameStyle, const QString &text) {
    const QRect g = w->geometry();
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\n")
        .arg(QLatin1String(kind))
        .arg(parent)
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(frameStyle)
        .arg(w->font().toString(), Escaped(text));
}

// The visible widgets under `parent` (line `parentLine`), depth first.
void Describe_Children(const QWidget *parent, int parentLine, QString *out, int *lines) {
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || !w->isVisibleTo(parent)) continue;
        QString line;
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            line = Line("button", parentLine, w, 0, button->text());
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            line = Line("edit", parentLine, w, 0, edit->text());
        else if (auto *label = qobject_cast<QLabel *>(w))
            line = Line("label", parentLine, w, label->frameStyle(), label->text());
        else if (auto *frame = qobject_cast<QFrame *>(w))
            line = Line("frame", parentLine, w, frame->frameStyle(), QString());
        else
            line = Line("frame", parentLine, w, 0, QString());
        *out += line;
        const int own = (*lines)++;
        Describe_Children(w, own, out, lines);
    }
}

int Describe(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RK40913"));
    Create_Forms(QString::fromLocal8Bit(argv[2]));
    FVelmoroFirmWare->show();
    QCoreApplication::processEvents();
    QString out = Line("window", -1, FVelmoroFirmWare, 0, FVelmoroFirmWare->windowTitle());
    int lines = 1;
    Describe_Children(FVelmoroFirmWare, 0, &out, &lines);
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
    First_Paint::TMoments moments;
    moments.Main = First_Paint::Now_Ns();
    moments.Exec = std::atoll(argv[1]);
    Ignore_File_Size_Signal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RK40913"));
    QApplication::setQuitOnLastWindowClosed(true);
    moments.App = First_Paint::Now_Ns();

    Create_Forms(QString::fromLocal8Bit(argv[2]));
    QApplication::setWindowIcon(Glyphs::App_Icon());
    moments.Window = First_Paint::Now_Ns();
    First_Paint::TWatch watch(moments);
    FVelmoroFirmWare->installEventFilter(&watch);
    FVelmoroFirmWare->show();
    return QApplication::exec();
}

// rk40913-floor-look: the floor of the same look under the program's start, and
// linking Qt only: plain Qt widgets (QFrame, QLabel, QLineEdit, QPushButton) at
// the places of the main window's, with its texts in its fonts and colours and
// its buttons' pictures, built from the description that rk40913-probe
// --describe writes; it reports its first paint as the probe does
// (FirstPaint.h). With --text-only it shows the texts in their fonts and nothing
// else: no colours, no pictures.
//   rk40913-floor-look T0 DESCRIPTION [--text-only]
#include "FirstPaint.h"

#include "kit/DrawnPixels.h"

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <cstring>

namespace {

QString Unescaped(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\\' || i + 1 == text.size()) {
            out += text.at(i);
            continue;
        }
        const QChar c = text.at(++i);
        out += c == u't' ? QChar(u'\t') : c == u'n' ? QChar(u'\n') : c;
    }
    return out;
}

// A picture as the probe wrote it (kit/DrawnPixels.h), or none.
QIcon Picture(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QImage image = Drawn_Pixels_Image(file.readAll());
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// The window the description draws; null when it cannot be read.
QWidget *Build(const QString &path, bool textOnly) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QList<QWidget *> made;
    for (const QByteArray &bytes : file.readAll().split('\n')) {
        const QStringList f = QString::fromUtf8(bytes).split(u'\t');
        if (f.size() != 12) continue;
        const QString kind = f.at(0);
        const int parent = f.at(1).toInt();
        if (parent >= made.size()) return nullptr;
        QWidget *up = parent < 0 ? nullptr : made.at(parent);
        const QString text = Unescaped(f.at(11));
        QWidget *w = nullptr;
        if (kind == QLatin1String("window")) {
            w = new QWidget;
            w->setWindowTitle(text);
        } else if (kind == QLatin1String("label")) {
            auto *label = new QLabel(text, up);
            label->setFrameStyle(f.at(6).toInt());
            w = label;
        } else if (kind == QLatin1String("edit")) {
            w = new QLineEdit(text, up);
        } else if (kind == QLatin1String("button")) {
            auto *button = new QPushButton(text, up);
            if (!textOnly && !f.at(10).isEmpty()) {
                const QIcon icon = Picture(QFileInfo(path).path() + u'/' + f.at(10));
                button->setIcon(icon);
                if (!icon.availableSizes().isEmpty())
                    button->setIconSize(icon.availableSizes().first());
            }
            w = button;
        } else {
            auto *frame = new QFrame(up);
            frame->setFrameStyle(f.at(6).toInt());
            w = frame;
        }
        QFont font;
        font.fromString(f.at(7));
        w->setFont(font);
        if (!textOnly) {
            QPalette palette = w->palette();
            palette.setColor(w->foregroundRole(), QColor(f.at(8)));
            if (!f.at(9).isEmpty()) {
                palette.setColor(w->backgroundRole(), QColor(f.at(9)));
                w->setAutoFillBackground(true);
            }
            w->setPalette(palette);
        }
        w->setGeometry(f.at(2).toInt(), f.at(3).toInt(), f.at(4).toInt(), f.at(5).toInt());
        made.append(w);
    }
    return made.isEmpty() ? nullptr : made.first();
}

} // namespace

int main(int argc, char *argv[]) {
    const bool textOnly = argc == 4 && std::strcmp(argv[3], "--text-only") == 0;
    if (argc != 3 && !textOnly) {
        std::fprintf(stderr, "usage: rk40913-floor-look T0 DESCRIPTION [--text-only]\n");
        return 2;
    }
    First_Paint::TMoments moments = First_Paint::Started(argv[1]);
    QApplication app(argc, argv);
    First_Paint::Application_Made(&moments);

    QWidget *window = Build(QString::fromLocal8Bit(argv[2]), textOnly);
    if (!window) {
        std::fprintf(stderr, "rk40913-floor-look: cannot read %s\n", argv[2]);
        return 2;
    }
    return First_Paint::Show_Until_Painted(window, moments);
}

// rk40913-floor-look: the floor of the same look under the program's start, and
// linking Qt only: plain Qt widgets (QFrame, QLabel, QLineEdit, QPushButton) at
// the places of the main window's, with its texts in its fonts, built from the
// description that rk40913-probe --describe writes; it reports its first paint
// as the probe does (FirstPaint.h).
//   rk40913-floor-look T0 DESCRIPTION
#include "FirstPaint.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QWidget>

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

// The window the description draws; null when it cannot be read.
QWidget *Build(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QList<QWidget *> made;
    for (const QByteArray &bytes : file.readAll().split('\n')) {
        const QStringList f = QString::fromUtf8(bytes).split(u'\t');
        if (f.size() != 9) continue;
        const QString kind = f.at(0);
        const int parent = f.at(1).toInt();
        if (parent >= made.size()) return nullptr;
        QWidget *up = parent < 0 ? nullptr : made.at(parent);
        const QString text = Unescaped(f.at(8));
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
            w = new QPushButton(text, up);
        } else {
            auto *frame = new QFrame(up);
            frame->setFrameStyle(f.at(6).toInt());
            w = frame;
        }
        QFont font;
        font.fromString(f.at(7));
        w->setFont(font);
        w->setGeometry(f.at(2).toInt(), f.at(3).toInt(), f.at(4).toInt(), f.at(5).toInt());
        made.append(w);
    }
    return made.isEmpty() ? nullptr : made.first();
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: rk40913-floor-look T0 DESCRIPTION\n");
        return 2;
    }
    First_Paint::TMoments moments;
    moments.Main = First_Paint::Now_Ns();
    moments.Exec = std::atoll(argv[1]);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RK40913"));
    QApplication::setQuitOnLastWindowClosed(true);
    moments.App = First_Paint::Now_Ns();

    QWidget *window = Build(QString::fromLocal8Bit(argv[2]));
    if (!window) {
        std::fprintf(stderr, "rk40913-floor-look: cannot read %s\n", argv[2]);
        return 2;
    }
    moments.Window = First_Paint::Now_Ns();
    First_Paint::TWatch watch(moments);
    window->installEventFilter(&watch);
    window->show();
    return QApplication::exec();
}

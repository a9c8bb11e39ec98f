// rk40913-floor-label: the floor under the program's start that links Qt only: a
// window of the main window's size with one label (the font machinery starts),
// or with --bare none, reporting its first paint as the program's probe does
// (FirstPaint.h).
//   rk40913-floor-label T0 [--bare]
#include "FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[]) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--bare") != 0)) {
        std::fprintf(stderr, "usage: rk40913-floor-label T0 [--bare]\n");
        return 2;
    }
    First_Paint::TMoments moments = First_Paint::Started(argv[1]);
    QApplication app(argc, argv);
    First_Paint::Application_Made(&moments);

    QWidget window;
    window.resize(694, 352);
    if (argc == 2) {
        auto *label = new QLabel(QStringLiteral("RK40913"), &window);
        label->move(16, 8);
    }
    return First_Paint::Show_Until_Painted(&window, moments);
}

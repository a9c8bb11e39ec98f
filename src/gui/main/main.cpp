// Program entry: the application object, the seven windows, the event loop.
#include "base/FileIO.h"
#include "kit/Glyphs.h"
#include "main/Forms.h"
#include "main/UVelmoroFirmWare.h"
#include "state/UComon.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    Ignore_File_Size_Signal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RK40913"));
    QApplication::setQuitOnLastWindowClosed(true);

    // The application object must exist first: widgets need it, and it supplies the executable
    // path the program folder is taken from.
    Create_Forms(App_Folder_Of(QCoreApplication::applicationFilePath()));
    QApplication::setWindowIcon(Glyphs::App_Icon());
    FVelmoroFirmWare->show();
    const int rc = QApplication::exec();
    // The windows are deleted here, while app still exists, as widgets must not outlive it.
    Destroy_Forms();
    return rc;
}

// The seven windows: the main window and what the dialogs call on it.
#include "main/Forms.h"

#include "dialogs/UBootTCP.h"
#include "dialogs/USoftOptions.h"
#include "main/UVelmoroFirmWare.h"
#include "windows/SiteWindow.h"

TFVelmoroFirmWare *FVelmoroFirmWare = nullptr;

// The pictures live in the window library, a static library: their resource
// has to be registered by name, as the linker does not keep an object nobody calls.
static void Init_Pictures() {
    Q_INIT_RESOURCE(resources);
}

void Create_Forms(const QString &appFolder) {
    Init_Pictures();
    // The two dialogs that act on the main window get what they call when built.
    FSoftOptions.Made = [](TFSoftOptions *dialog) {
        dialog->Change_Language = [] { FVelmoroFirmWare->Change_Language(); };
        dialog->Switch_Update_Timer = [] { FVelmoroFirmWare->Switch_Update_Timer(); };
    };
    FBootTCP.Made = [](TFBootTCP *dialog) {
        dialog->Start_Program = [](const QString &program, const QStringList &arguments,
                                   bool hidden, const std::function<void(qint64)> &waiting,
                                   const QJsonObject &identity) {
            return FVelmoroFirmWare->Start_Program(program, arguments, hidden, waiting, identity);
        };
    };
    // The site window opens a configuration as Step 1's Open does, and the main
    // window shows it.
    FSite.Made = [](TSite_Window *window) {
        window->Open_In_Main = [](const QString &name) {
            if (!FVelmoroFirmWare->Adopt_Configuration(name)) return;
            FVelmoroFirmWare->raise();
            FVelmoroFirmWare->activateWindow();
        };
    };
    FVelmoroFirmWare = new TFVelmoroFirmWare(appFolder);
}

void Destroy_Forms() {
    delete FVelmoroFirmWare; // owns the dialogs built so far
    FVelmoroFirmWare = nullptr;
    Dialog_Owner = nullptr;
    Forget_Dialogs();
}

#include "main/Forms.h"

#include "dialogs/UAbout.h"
#include "dialogs/UBootTCP.h"
#include "dialogs/UNew_Project.h"
#include "dialogs/UOpenConf.h"
#include "dialogs/UParGen.h"
#include "dialogs/USoftOptions.h"
#include "main/UVelmoroFirmWare.h"
#include "projects/Projects.h"
#include "windows/SiteWindow.h"

#include <QtGlobal>

TFVelmoroFirmWare *FVelmoroFirmWare = nullptr;

// Each dialog is a child of the main window, which must exist by its first use.
template <class T> static T *Make_Dialog() {
    Q_ASSERT(FVelmoroFirmWare);
    return new T(FVelmoroFirmWare);
}

TForm<TFNew_Project> FNew_Project(&Make_Dialog<TFNew_Project>);
TForm<TFOpenConf> FOpenConf(&Make_Dialog<TFOpenConf>);
TForm<TFAbout> FAbout(&Make_Dialog<TFAbout>);
// The two dialogs that act on the main window get what they call when built.
static TFSoftOptions *Make_SoftOptions() {
    auto *dialog = Make_Dialog<TFSoftOptions>();
    dialog->Change_Language = [] { FVelmoroFirmWare->Change_Language(); };
    dialog->Switch_Update_Timer = [] { FVelmoroFirmWare->Switch_Update_Timer(); };
    return dialog;
}

static TFBootTCP *Make_BootTCP() {
    auto *dialog = Make_Dialog<TFBootTCP>();
    dialog->Start_Program = [](const QString &program, const QStringList &arguments, bool hidden,
                               const std::function<void(qint64)> &waiting,
                               const QJsonObject &identity) {
        return FVelmoroFirmWare->Start_Program(program, arguments, hidden, waiting, identity);
    };
    return dialog;
}

// The site window opens a configuration as Step 1's Open does, and the main
// window shows it.
static TSite_Window *Make_Site() {
    auto *window = Make_Dialog<TSite_Window>();
    window->Open_In_Main = [](const QString &name) {
        Open_Configuration(name);
        FVelmoroFirmWare->Show_Configuration_State();
        FVelmoroFirmWare->raise();
        FVelmoroFirmWare->activateWindow();
    };
    return window;
}

TForm<TFSoftOptions> FSoftOptions(&Make_SoftOptions);
TForm<TFParGen> FParGen(&Make_Dialog<TFParGen>);
TForm<TFBootTCP> FBootTCP(&Make_BootTCP);
TForm<TSite_Window> FSite(&Make_Site);

// The pictures live in the window library, a static library: their resource
// has to be registered by name, as the linker does not keep an object nobody calls.
static void Init_Pictures() {
    Q_INIT_RESOURCE(resources);
}

void Create_Forms(const QString &appFolder) {
    Init_Pictures();
    FVelmoroFirmWare = new TFVelmoroFirmWare(appFolder);
}

void Destroy_Forms() {
    delete FVelmoroFirmWare; // owns the dialogs built so far
    FVelmoroFirmWare = nullptr;
    FNew_Project.Forget();
    FOpenConf.Forget();
    FAbout.Forget();
    FSoftOptions.Forget();
    FParGen.Forget();
    FBootTCP.Forget();
    FSite.Forget();
}

#include "app/Forms.h"

#include "app/UVelmoroFirmWare.h"
#include "comm/UParGen.h"
#include "image/UBootTCP.h"
#include "lang/UAbout.h"
#include "lang/USoftOptions.h"
#include "projects/UNew_Project.h"
#include "projects/UOpenConf.h"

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
TForm<TFSoftOptions> FSoftOptions(&Make_Dialog<TFSoftOptions>);
TForm<TFParGen> FParGen(&Make_Dialog<TFParGen>);
TForm<TFBootTCP> FBootTCP(&Make_Dialog<TFBootTCP>);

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
}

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
TFNew_Project *FNew_Project = nullptr;
TFOpenConf *FOpenConf = nullptr;
TFAbout *FAbout = nullptr;
TFSoftOptions *FSoftOptions = nullptr;
TFParGen *FParGen = nullptr;
TFBootTCP *FBootTCP = nullptr;

// The pictures live in the window library, a static library: their resource
// has to be registered by name, as the linker does not keep an object nobody calls.
static void Init_Pictures() {
    Q_INIT_RESOURCE(resources);
}

void Create_Forms(const QString &appFolder) {
    Init_Pictures();
    FVelmoroFirmWare = new TFVelmoroFirmWare(appFolder);
    FNew_Project = new TFNew_Project(FVelmoroFirmWare);
    FOpenConf = new TFOpenConf(FVelmoroFirmWare);
    FAbout = new TFAbout(FVelmoroFirmWare);
    FSoftOptions = new TFSoftOptions(FVelmoroFirmWare);
    FParGen = new TFParGen(FVelmoroFirmWare);
    FBootTCP = new TFBootTCP(FVelmoroFirmWare);
}

void Destroy_Forms() {
    delete FVelmoroFirmWare; // owns the dialogs
    FVelmoroFirmWare = nullptr;
    FNew_Project = nullptr;
    FOpenConf = nullptr;
    FAbout = nullptr;
    FSoftOptions = nullptr;
    FParGen = nullptr;
    FBootTCP = nullptr;
}

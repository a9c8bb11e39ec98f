/*
 * Holds the global window pointers and creates and destroys the windows together. The main window
 * comes first because the six dialogs take it as their parent, and deleting it alone is therefore
 * enough to remove them.
 */
#include "UForms.h"

#include "UAbout.h"
#include "UBootTCP.h"
#include "UNew_Project.h"
#include "UOpenConf.h"
#include "UParGen.h"
#include "USoftOptions.h"
#include "UVelmoroFirmWare.h"

TFVelmoroFirmWare *FVelmoroFirmWare = nullptr;
TFNew_Project *FNew_Project = nullptr;
TFOpenConf *FOpenConf = nullptr;
TFAbout *FAbout = nullptr;
TFSoftOptions *FSoftOptions = nullptr;
TFParGen *FParGen = nullptr;
TFBootTCP *FBootTCP = nullptr;

void Create_Forms(const QString &appFolder) {
    // During the first call this constructor runs with every window pointer still null, its own
    // included.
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

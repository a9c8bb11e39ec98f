// The seven windows: each exists once, from start-up to exit.
#pragma once

#include <QString>

class TFVelmoroFirmWare;
class TFNew_Project;
class TFOpenConf;
class TFAbout;
class TFSoftOptions;
class TFParGen;
class TFBootTCP;

extern TFVelmoroFirmWare *FVelmoroFirmWare;
extern TFNew_Project *FNew_Project;
extern TFOpenConf *FOpenConf;
extern TFAbout *FAbout;
extern TFSoftOptions *FSoftOptions;
extern TFParGen *FParGen;
extern TFBootTCP *FBootTCP;

// Creates the seven windows in their fixed order; the main window's creation runs
// the whole start-up with appFolder as the program's folder.
void Create_Forms(const QString &appFolder);
// Destroys them (tests; the program keeps them until it ends).
void Destroy_Forms();

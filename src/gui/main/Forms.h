// The seven windows: the main window, built at start-up, and the six dialogs
// (main/Dialogs.h), which reach the main window only through what this file
// gives them when they are built.
#pragma once

#include "main/Dialogs.h"

#include <QString>

class TFVelmoroFirmWare;

extern TFVelmoroFirmWare *FVelmoroFirmWare;

// Builds the main window, whose creation handler runs the whole start-up with
// appFolder as the program's folder. The dialogs follow on first use, as its
// children.
void Create_Forms(const QString &appFolder);
// Destroys the main window and with it every dialog built (tests; the program
// keeps them until it ends).
void Destroy_Forms();

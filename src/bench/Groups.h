// The bench's groups of measurements: each gathers the samples of its figures
// (Figures.h) into `samples`, or says there why a figure cannot be taken.
#pragma once

#include "Figures.h"

#include <QString>

namespace Bench {

// Start-up and memory of the program and its floors (Startup.cpp); binFolder
// holds rk40913-probe and the floors.
void Gather_Start_Up(const QString &binFolder, const QString &languageSource, int runs,
                     TSamples &samples);
// The operations in the program's windows (InProgram.cpp); `self` is the bench,
// which stands in for the update tool.
void Gather_In_Program(const QString &self, const QString &languageSource, TSamples &samples);
// The stand-in update tool: notes the moment it ends in `file`, and ends.
int Child_Tool_Exit(const char *file);
// A survey and an import of a site of 5,000 configurations (Site.cpp).
void Gather_Site(TSamples &samples);
// rk40913-tool, beside `self`, over large and junk histories (History.cpp).
void Gather_History(const QString &self, TSamples &samples);
// Hostile settings and language files at their bounds (Hostile.cpp).
void Gather_Hostile_Files(TSamples &samples);
// BACnet/IP against the simulated devices (Bacnet.cpp).
void Gather_Bacnet(TSamples &samples);

} // namespace Bench

// Placeholder until the settings file is built.
#include "USettings.h"
#include "UComon.h"
// The path is joined anew from Path_App at each call, so that folder must be set before the first
// use.
QString Settings_File() { return Join_Path(Path_App, QStringLiteral("Velmora.xml")); }
TSettings Read_Settings(const QString &) { return TSettings(); }
bool Write_Settings(const QString &, const TSettings &, QString *) { return true; }
TSettings Settings_From_Shared() { return TSettings(); }
void Settings_To_Shared(const TSettings &) {}

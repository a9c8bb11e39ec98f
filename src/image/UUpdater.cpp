// Placeholder until the update-tool hand-off is built.
#include "UUpdater.h"
#include "UComon.h"
int Updater_Limit_Ms = 150000;
// Path_App is read on each call, so a later change to it shows.
QString Updater_Program() { return Join_Path(Path_App, QStringLiteral("TCP_40913_Update.exe")); }
QStringList Updater_Arguments(const QString &, const TUpdate_Options &, const QString &, const QString &) { return {}; }
// Leaves *error untouched and never calls the callback.
Start_Outcome Run_And_Wait(const QString &, const QStringList &, int, const std::function<void(qint64)> &, QString *) { return Start_Outcome::Not_Started; }

// TFVelmoroFirmWare::Start_Program: the wait for the update tool.
#include "UVelmoroFirmWare.h"

void TFVelmoroFirmWare::Start_Program(const QString &, const QStringList &, bool) {}

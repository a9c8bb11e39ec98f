// The main window's side of the update check: the timer tick and the link.
#include "UVelmoroFirmWare.h"

void TFVelmoroFirmWare::Timer_UpdateTimer() {}
void TFVelmoroFirmWare::LL_UpdateLinkClick(const QString &) {}

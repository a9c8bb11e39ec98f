// The commissioning report's sections on the site's plan: each BBMD's Broadcast
// Distribution Table as the site declaration calls for it, and each MS/TP
// trunk's token-round estimate with its figures.
#pragma once

#include "site/Survey.h"

#include <QString>

// Appends the two sections (HTML) to `html`; nothing when the site has neither
// joins nor a devices list.
void Plan_Sections(const TSite_Report &site, QString &html);

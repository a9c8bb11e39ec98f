// The device address as the update dialog takes it: four dotted parts.
#pragma once

#include <QString>

// Splits a dotted address text into four trimmed parts (blanks and control
// characters removed at both ends) and tests them: true when each part is a
// whole number from 0 to 255. The parts are the trimmed texts, not the numbers
// ("010" stays "010"); the fourth is whatever follows the third dot.
bool Split_IP_Address(const QString &IP, QString &ip1, QString &ip2, QString &ip3, QString &ip4);

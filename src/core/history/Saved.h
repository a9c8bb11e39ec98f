// The settings-saved and imported records: a settings file saved with its
// history, the file it replaces kept first.
#pragma once

#include "comm/ParGenFile.h"

#include <QString>

// Writes `values` as the ParGen.xml at parGenPath through Write_ParGen, and
// records it under `event` (settings-saved or imported) with its changes. The
// file it replaces is kept byte for byte first as history/ParGen-<time>.xml.
// Nothing is recorded or kept when no value changes. Only the write of
// ParGen.xml itself can fail (false with the system's description; a ParGen.xml
// that is a symbolic link is refused before anything is kept or written); a
// history that cannot be written is told to the handler and never stops the save.
bool Save_ParGen_Recorded(const QString &parGenPath, const ParGen_Values &values,
                          const QString &event, QString *error);

// The records of changed settings (settings-saved, imported): what changed, the
// save that keeps the file it replaces, and the gist of such a record.
#pragma once

#include "comm/ParGenFile.h"

#include <QJsonArray>
#include <QString>

// What changed between two parameter sets, over the 23 keys in writing order:
// [{"key", "old", "new"}], an absent value as null.
QJsonArray ParGen_Changes(const ParGen_Values &before, const ParGen_Values &after);

// Writes `values` as the ParGen.xml at parGenPath through Write_ParGen, and
// records it under `event` (settings-saved or imported) with its changes. The
// file it replaces is kept byte for byte first as history/ParGen-<time>.xml.
// Nothing is recorded or kept when no value changes. Only the write of
// ParGen.xml itself can fail (false with the system's description; a ParGen.xml
// that is a symbolic link is refused before anything is kept or written); a
// history that cannot be written is told to the handler and never stops the save.
bool Save_ParGen_Recorded(const QString &parGenPath, const ParGen_Values &values,
                          const QString &event, QString *error);

// "device_instance 1001 -> 1007, ip_address 10.0.*.* -> 10.1.*.*" for the changes
// of a record; "first settings file" for a file's first values.
QString Changes_Gist(const QJsonArray &changes);

// The "changes" of the settings records (settings-saved, imported, restored):
// what changed between two parameter sets, and its gist.
#pragma once

#include "comm/ParGenFile.h"

#include <QJsonArray>
#include <QString>

// What changed between two parameter sets, over the 23 keys in writing order:
// [{"key", "old", "new"}], an absent value as null.
QJsonArray ParGen_Changes(const ParGen_Values &before, const ParGen_Values &after);

// "device_instance 1001 -> 1007, ip_address 10.0.*.* -> 10.1.*.*" for the changes
// of a record; "first settings file" for a file's first values.
QString Changes_Gist(const QJsonArray &changes);

// Placeholder until the parameter file is built.
#include "UParGenFile.h"
const std::array<TParGen_Key, ParGen_Count> ParGen_Keys = {};
const QStringList Baud_List;
const QStringList Parity_List;
ParGen_Values ParGen_Defaults() { return {}; }
ParGen_Values ParGen_With_Defaults(const ParGen_Values &v) { return v; }
ParGen_Read_Status Read_ParGen(const QString &, ParGen_Values *, QString *) { return ParGen_Read_Status::No_File; }
QByteArray ParGen_Bytes(const ParGen_Values &) { return {}; }
bool Write_ParGen(const QString &, const ParGen_Values &, QString *) { return true; }
// Returns the fallback whatever the text holds. First_Failing_Check passes -1, so its first table
// row already fails and it answers 92 for every set of values while this body stands.
int Text_To_Int(const QString &, int fallback) { return fallback; }

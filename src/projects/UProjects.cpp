// Placeholder until configuration folders are built.
#include "UProjects.h"
bool Is_Plain_Folder_Name(const QString &) { return false; }
QStringList List_Configurations(const QString &) { return {}; }
int Search_Name(const QStringList &, const QString &) { return -1; }
QString Upper_AZ(const QString &t) { return t; }

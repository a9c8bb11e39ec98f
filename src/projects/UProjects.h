// Configuration folders under PROJECTS.
#pragma once

#include <QString>
#include <QStringList>

// A name is one plain folder name: not empty, no "/" or "\", not "." or "..",
// not beginning with "." (which Open would never list).
bool Is_Plain_Folder_Name(const QString &name);

// Names of the configuration folders in Path_Projects-like folder `folder`:
// folders only, hidden ones (name beginning with ".") left out, in the file
// system's enumeration order. Empty when the folder cannot be read.
QStringList List_Configurations(const QString &folder);

// Position of the first name equal to `name` when both are upper-cased (letters
// a to z only), or -1.
int Search_Name(const QStringList &names, const QString &name);

// Upper-cases the letters a to z only.
QString Upper_AZ(const QString &text);

// A configuration as the windows open and name it: a folder that would lead
// elsewhere refused in a box, a cut-off run's leftovers tidied and said, and a
// name that reads as another shown with its characters written out.
#pragma once

#include <QString>

// `name` as a list line or a label shows it: hidden characters written as
// \uXXXX, and the warning after it when the name can read as another.
QString Shown_Configuration_Name(const QString &name);
// Whether the name can read as another (the line or label is then marked).
bool Configuration_Name_Misleads(const QString &name);

// True, after an error box naming the configuration and the folder at fault,
// when the folder of `name` under Path_Projects (or its "bin" or "history") is a
// link or no folder: nothing of it is opened.
bool Refuse_Configuration_Folder(const QString &name);

// Tidies what a run cut off left in the open configuration (Path_Project) and,
// when anything was found, says what was done in one box.
void Tidy_Open_Configuration();

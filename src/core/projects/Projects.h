// Configuration folders under PROJECTS: the names they may carry, the listing
// the Open dialog shows, and the creation of a new one. No windows here.
#pragma once

#include "base/FileIO.h"

#include <QString>
#include <QStringList>

// Names of the configuration folders in Path_Projects-like folder `folder`:
// folders only, hidden ones (name beginning with ".") and names that are not
// plain folder names left out, in the file system's enumeration order (no
// sorting). Empty when the folder cannot be read.
QStringList List_Configurations(const QString &folder);

// Sorts configuration names by name, letter case aside (as the file systems of
// the field enumerate them: "KB1", "Plant1", "plant2", "Plant3"); names that
// differ only in case keep a fixed order among themselves.
void Sort_Configuration_Names(QStringList *names);

// Position of the first name equal to `name` when both are upper-cased (letters
// a to z only), or -1.
int Search_Name(const QStringList &names, const QString &name);

// Whether a character hides what a text says when shown: a control character
// (C0, DEL, C1, the line and paragraph separators) or a bidirectional control
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which makes
// "A\u202Egnp.exe" read as another name.
bool Is_Hidden_Character(char32_t c);
// The text with each such character written as \uXXXX, for lists, messages and
// the report; the text itself when it has none.
QString Shown_Name(const QString &text);
// A configuration's name as lists and labels show it: as Shown_Name, and each
// blank at either end written out too, so " lead" cannot read as "lead".
QString Shown_Configuration_Name_Text(const QString &name);
// What makes a name read as another, in the order Configuration_Name_Problem
// looks: a hidden character, a form other than NFC, more bytes than a folder
// name takes.
enum class TName_Fault { None, Hidden_Character, Not_Composed, Too_Long };
TName_Fault Configuration_Name_Fault(const QString &name);
// Why `name` may not be given to a new configuration (empty: it may): besides
// Is_Plain_Folder_Name, it holds a hidden character, or it is not in composed
// Unicode form (NFC; "Plänt" typed one way and another would be two
// configurations that read alike), or it is longer than a file system takes
// (255 bytes). In English, for the tool; the windows show their own text.
QString Configuration_Name_Problem(const QString &name);
// The warning for an existing configuration whose name has such a problem
// (a name made elsewhere), the text of the warning "configuration-name"
// (without the name, which its configuration's line shows as Shown_Name does).
// Empty when the name is sound.
QString Configuration_Name_Warning(const QString &name);

// Upper-cases the letters a to z only.
QString Upper_AZ(const QString &text);

// Makes `name` the open configuration: Project_Name := name, Path_Project :=
// Path_Projects/name (empty for an empty name: none open), then Set_Files. Used by
// New, Open and the start-up.
void Open_Configuration(const QString &name);

// The start-up's reopening of the remembered configuration `name`: it opens when
// it is a plain folder name whose folder under Path_Projects still exists.
// Otherwise none is open, and Project_Name keeps the name so that it is written
// back unchanged. True when it opened.
bool Reopen_Configuration(const QString &name);

// Outcome of creating a configuration folder, in the order the checks run.
enum class TNew_Result {
    Created,    // the folder and its empty "bin" sub-folder exist now
    Empty_Name, // nothing typed (catalogue entry 32)
    Exists,     // a folder of that name is already there (entry 31)
    Not_Valid,  // not a plain folder name, or the file system refuses it (entry 30)
    // The PROJECTS folder takes no new folder (read-only, no permission, missing,
    // full): the name is not at fault.
    Folder_Refused,
};

// Creates `projects`/`name` (one level) and its sub-folder "bin" (whose own
// outcome is not examined). Nothing is created unless the result is Created.
// *reason gets the system's description of a refused creation.
TNew_Result Create_Configuration(const QString &projects, const QString &name,
                                 QString *reason = nullptr);

// What stands in the way of writing into a configuration folder: the folder, or
// a folder of its own the program writes into ("bin", "history"), is a symbolic
// link (whose files would land in another folder, another site's perhaps) or
// not a folder.
enum class TConfiguration_Folder_Fault { None, Linked, Not_A_Folder };
struct TConfiguration_Folder_Problem {
    TConfiguration_Folder_Fault Fault = TConfiguration_Folder_Fault::None;
    QString Folder; // the folder at fault, its whole path
    QString Why;    // in English, naming it
    bool Found() const { return Fault != TConfiguration_Folder_Fault::None; }
};
// The problem of `projects`/`name` (its "bin" and "history" included; one not
// there yet is none). The windows show it before they write or hand a file over,
// the tool refuses with its Why.
TConfiguration_Folder_Problem Configuration_Folder_Problem(const QString &projects,
                                                           const QString &name);

// A sheet of settings imported into a site: each row checked as New and the
// settings dialog check it, the site's rules run over the result, then written.
#pragma once

#include "comm/ParGenFile.h"
#include "site/Lists.h"
#include "site/Rules.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TSheet_Change {
    QString Key;      // the ParGen.xml key
    QString Old, New; // the value the dialog shows now, and the one the sheet gives
};

struct TSheet_Row_Result {
    enum class Outcome { Created, Updated, Unchanged, Refused };
    int Line = 0; // line of the sheet on which the row begins
    QString Name;
    Outcome Result = Outcome::Refused;
    QString Message;              // why a row was refused
    QList<TSheet_Change> Changes; // created or updated: each value that changes
    QStringList Notes;            // what the import changed in the row's values
    QStringList Spreadsheet;      // changes only a spreadsheet makes (suspect)
    ParGen_Values Values;         // created or updated: the values written
    // The notes the row gives (a sheet with a Location or Remarks column), as
    // they are to be written; nullopt: the sheet has neither column.
    std::optional<TSite_Notes> Site_Notes;
};

// The settings dialog's rule for a device name: lower case, at most 15
// characters. Empty with *problem when the device cannot store it (a character
// outside Latin-1).
QString Device_Name_Rule(const QString &name, QString *problem);

struct TSheet_Import_Options {
    bool Dry_Run = false; // write nothing, report what would be written
    bool Force = false;   // write even when the result has a new clash
    bool Partial = false; // write the rows that pass even when others are refused
    TSite_Extras Extras;  // the reserved instances and devices the clashes count
};

struct TSheet_Import {
    QList<TSheet_Row_Result> Rows;
    QStringList Notes; // about the sheet as a whole (columns not read)
    // The clashes of the site as it would be after the import that name a
    // configuration the sheet creates or changes; Existing set on those the
    // site has already (the same rule and value among the same configurations).
    QList<TSite_Clash> Clashes;
    // Every clash of the whole site as it would be after the import, those the
    // sheet does not touch as well (what a dry run shows of the site).
    QList<TSite_Clash> Site_Clashes;
    bool Written = false; // whether any file was written
    int Refused() const;
    int New_Clashes() const;
};

// Creates or updates configurations of `projects` from a sheet (comma- or
// semicolon-separated, found from its header) whose first record names "Name"
// and any of the 23 keys, in any order; other columns are not read (a note
// names them), rows with no text are skipped. Each row gives one
// configuration's values; a key without a column keeps the value the settings
// dialog shows for that configuration (its default for a new one). A cell
// beginning with "'" has it taken off and is taken exactly; in any other cell
// blanks at the ends are taken off (a note says so). The baud rate is read in
// bit/s or as a list position, the parity by name or as a list position. A
// device name that the sheet changes is turned to lower case and cut to 15
// characters as the dialog does (a note names it). A change only a spreadsheet
// makes (a number-like text rewritten) is flagged in the row's Spreadsheet.
// A row is refused when its name is not a plain folder name, appears twice in
// the sheet, differs only in letter case from an existing configuration or may
// be an existing configuration's name as a spreadsheet rewrote it; when a
// range check fails (its English message); when the gateway flag is not "1" or
// "0", the baud rate or parity is none the dialog offers, or the device name
// holds a character the device cannot store (outside Latin-1); or when the file
// cannot be written. A new configuration's folder is made with its empty "bin"
// folder, as New does.
// Nothing at all is written when a row is refused (unless options.Partial) or
// the result has a new clash (unless options.Force); with options.Dry_Run
// nothing is ever written.
// False with *error, before anything is written, when the sheet cannot be
// parsed or its header is not one, or the folder or its declaration cannot be
// read.
bool Import_Site_Sheet(const QByteArray &csv, const QString &projects,
                       const TSheet_Import_Options &options, TSheet_Import *result, QString *error);

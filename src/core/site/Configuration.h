// One configuration of a site as the survey reads it: its ParGen.xml read as the
// device image builder reads it, its range checks, its warnings and its last
// update.
#pragma once

#include "comm/ParGenFile.h"
#include "history/History.h"
#include "image/BinWarnings.h"
#include "image/USaveBincc.h"
#include "lang/ULanguage.h"
#include "site/Notes.h"

#include <QList>
#include <QString>

#include <optional>

// The settings file of a configuration folder.
inline const QString ParGen_File_Name = QStringLiteral("ParGen.xml");

struct TSite_Configuration {
    enum class Status {
        OK,           // every range check passes
        Check_Failed, // a range check fails: Failing_Entry, Message
        No_Settings,  // no ParGen.xml yet
        Unreadable,   // ParGen.xml is not well-formed: Message
        Cannot_Read   // the folder or its ParGen.xml cannot be read (permissions, I/O): Message
    };
    QString Name;
    Status State = Status::OK;
    std::optional<Text> Failing_Entry; // catalogue entry of the first failing check
    QString Message;                   // "OK", the check's English message, or what the reader said
    ParGen_Values Values;              // as read, absent values absent
    TBin_Record Record{};              // as the image builder makes it from the file
    bool Gateway_In_Use = false;       // as the image builder decides it
    QList<TBin_Warning> Warnings;
    TSite_Notes Notes; // its notes.conf: location and remarks
    // The last update its history records (nullopt: none), the history's lines
    // that were skipped (torn or damaged) on the way back to it, or why the
    // history cannot be read.
    std::optional<THistory_Last_Update> Last_Update;
    THistory_Skips History_Skipped;
    QString History_Error;

    // A readable ParGen.xml: the configuration has a row in the sheet.
    bool Has_Values() const { return State == Status::OK || State == Status::Check_Failed; }
    // Whether the configuration takes part in the checks across configurations:
    // only one whose settings pass the range checks. Without ParGen.xml the image
    // would carry the builder's placeholders (network numbers 0), and a failing
    // one holds values no device can carry; either would only add noise.
    bool Surveyed() const { return State == Status::OK; }
};

// The warning about the device name the values give (the image builder's
// placeholder when absent) that check and site both give: "device-name-characters"
// when it holds characters the image cannot carry (naming what the image will
// hold, Device_Name_Held), else "device-name-cut" when it is longer than the 15
// characters the image keeps.
std::optional<TBin_Warning> Device_Name_Cut(const ParGen_Values &values);

// A configuration from its values, as Read_Site_Configuration makes it.
TSite_Configuration Site_Configuration_From_Values(const QString &name,
                                                   const ParGen_Values &values);

// One configuration folder `projects`/`name`: Cannot_Read when the folder or
// its ParGen.xml cannot be read; else its ParGen.xml read as the image
// builder reads it, the range checks as the settings dialog runs them on it
// (absent values showing their default texts), and the warnings for its image,
// "image-stale" included when its bin/bank.bin is not the image it builds today.
TSite_Configuration Read_Site_Configuration(const QString &projects, const QString &name);
// The same without the look at bin/bank.bin: its ParGen.xml, range checks and
// the warnings of its settings only.
TSite_Configuration Read_Site_Settings(const QString &projects, const QString &name);
// The configuration's last update from its history, and whether the image handed
// over then is the one its ParGen.xml builds today.
void Read_Site_History(const QString &projects, TSite_Configuration *configuration);

// Settings that pass every range check but usually signal a mistake on an MS/TP
// line or a BACnet/IP network. They are advice for rk40913-tool's check and site,
// never a reason to refuse a configuration.
#pragma once

#include "image/USaveBincc.h"

#include <QList>
#include <QString>

struct TBin_Warning {
    QString Id;   // stable name for scripts: "mac_above_max_master", "max_info_frames_1",
                  // "parity_not_none", "port_not_47808", "baud_115200"
    QString Text; // one line in English: what is set and why it matters
};

// The warnings for the settings a device record carries, in the order above.
QList<TBin_Warning> Bin_Warnings(const TBin_Record &record);

// The record the communication settings dialog would save from these values:
// absent values take their default texts, as the dialog shows them.
TBin_Record Record_As_Dialog_Saves(const ParGen_Values &values);

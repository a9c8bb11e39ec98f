// Settings that pass every range check but usually signal a mistake on an MS/TP
// line or a BACnet/IP network. They are advice for rk40913-tool's check and site,
// never a reason to refuse a configuration.
#pragma once

#include "image/USaveBincc.h"

#include <QList>
#include <QString>

struct TBin_Warning {
    QString Rule; // stable name for scripts, one of those listed at Bin_Warnings
    QString Text; // one line in English: what is set and why it matters
};

// The warnings for the settings a device record carries, in this order:
// "mac-above-max-master", "max-info-frames-1", "parity-not-none",
// "port-not-47808", "port-privileged", "baud-115200", "mask-noncontiguous",
// "gateway-self". (An address that is its subnet's network or broadcast
// address is no warning but the site's clash "ip-address-subnet".)
// `gatewayInUse`: the image builder's view (the gateway octets are 255 when not).
QList<TBin_Warning> Bin_Warnings(const TBin_Record &record, bool gatewayInUse = true);

// The record the communication settings dialog would save from these values:
// absent values take their default texts, as the dialog shows them.
TBin_Record Record_As_Dialog_Saves(const ParGen_Values &values);

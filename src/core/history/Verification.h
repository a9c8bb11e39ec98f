// The update-verified record: a router checked against its configuration after
// an update. One type, written and read here; the BACnet verification fills it
// (bacnet/Verify.h), the history's gist and the report read it.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One value compared: the planned text and the device's.
struct THistory_Verified_Value {
    QString Key; // device_instance, device_name, mstp_network, ip_address, ...
    QString Planned;
    QString Device;
    bool Same = false;
};

// A value that could not be read, and why.
struct THistory_Unread_Value {
    QString Key;
    QString Why;
};

// What the box answered about itself at the verification, which ties the
// configuration to the physical box: each text empty when it was not learnt.
struct THistory_Box {
    QString Vendor_Name;
    QString Model_Name;
    QString Firmware_Revision;            // the Device object's
    QString Application_Software_Version; // the Device object's
    QString Serial_Number;                // the Device object's, where it has one
    QString Ethernet_Mac; // "00:1a:2b:3c:4d:5e": the PC's neighbour table for the address asked
    bool Empty() const;
};

struct THistory_Verification {
    QString Time; // of the record, "2026-12-14T16:57:40Z" (set by the reader)
    QString Address;
    int Port = 0;
    QString Planned_Address;
    QString Flashed_Address;                 // empty when none was given
    std::optional<bool> Old_Address_Answers; // nullopt: not asked
    QString Result; // "as-planned", "different", "not-back", "incomplete", "not-possible"
    QList<THistory_Verified_Value> Values;
    QList<THistory_Unread_Value> Not_Read;
    double Seconds = 0;           // the whole verification, from start to end
    int Wait_Allowed_Seconds = 0; // the wait allowed for the router to come back
    // How long the router took to answer; nullopt when it did not, or when the
    // record is older than this key.
    std::optional<double> Answered_After_Seconds;
    QString Why; // for not-possible and not-back
    THistory_Box Box;

    int Differences() const;
    // "as planned", "2 values differ", "did not come back within 30 s", ...
    QString Result_Text() const;
};

// The record's fields: address, port, planned_address, flashed_address (null:
// none), old_address_answers (null: not asked), result, values [{key, planned,
// device, same}], not_read [{key, why}], seconds (to the millisecond),
// wait_allowed_seconds, answered_after_seconds (null: no answer), why for
// not-possible and not-back, waited_seconds: the wait allowed again, the key
// earlier versions wrote it under and read it from, and box {vendor_name,
// model_name, firmware_revision, application_software_version, serial_number,
// ethernet_mac} (each null when not learnt; no box when nothing was).
QJsonObject Verification_Fields(const THistory_Verification &verification);
// The verification of one update-verified record (earlier records: the wait
// allowed from waited_seconds, no answer time); nullopt when it has no result.
std::optional<THistory_Verification> Verification_From_Record(const QJsonObject &record);
// Appends the record to `projectFolder`'s history (false: not written, told to
// the history's handler).
bool Record_Update_Verified(const QString &projectFolder,
                            const THistory_Verification &verification);
// "verified at 192.168.0.17 port 47808: as planned after 1 s", the differences
// or what could not be read, and whether the address it was flashed at still
// answers.
QString Verified_Gist(const QJsonObject &record);

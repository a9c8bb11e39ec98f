// The bdt-checked record: a BBMD's live tables read against the site's plan
// (survey --site, survey --bdt). One type, written and read here; the BACnet
// check fills it (bacnet/BbmdCheck.h), the history's gist and the report read
// it. It goes into the history of the configuration that is the BBMD, or, for a
// BBMD that is no router of the site, into the site's own history,
// PROJECTS/history.jsonl.
#pragma once

#include "base/BdtEntry.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace History_Event {
inline const QString Bdt_Checked = QStringLiteral("bdt-checked");
} // namespace History_Event

struct THistory_Bdt_Check {
    QString Time; // of the record (set by the reader)
    QString Address;
    int Port = 0;
    // "as-planned", "different", "refused" (a NAK: the device keeps no table),
    // "not-answered", "not-sent" (the system refused to send the requests).
    QString Result;
    QString Refusal;    // the NAK's words, for refused
    QString Send_Error; // why the requests could not be sent, for not-sent
    QList<TBdt_Entry> Planned;
    QList<TBdt_Entry> Found;   // as the BBMD gave it (read or different)
    QStringList Differences;   // "missing ...", "extra ...", "... has mask ..."
    QString Fdt_Result;        // "read", "refused", "not-answered", "not-sent"
    QList<TFdt_Entry> Foreign; // the foreign devices registered with it

    // "as planned", "2 entries differ", "refused: Read-Broadcast-Distribution-Table NAK".
    QString Result_Text() const;
};

// The record's fields: address, port, result, refusal, send_error, planned and found
// [{address, port, mask}], differences [text], fdt_result, foreign_devices
// [{address, port, ttl, remaining}].
QJsonObject Bdt_Check_Fields(const THistory_Bdt_Check &check);
// The check of one bdt-checked record; nullopt when it has no result.
std::optional<THistory_Bdt_Check> Bdt_Check_From_Record(const QJsonObject &record);
// Appends the record to `folder`'s history (a configuration folder or PROJECTS);
// false: not written, told to the history's handler.
bool Record_Bdt_Checked(const QString &folder, const THistory_Bdt_Check &check);
// "BDT of 10.41.0.5 port 47808 read: as planned; 1 foreign device".
QString Bdt_Checked_Gist(const QJsonObject &record);

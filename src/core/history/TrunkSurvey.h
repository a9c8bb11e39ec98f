// The trunk-surveyed record of a router's history: every device that answered
// on the MS/TP networks behind the router, and every finding against the
// planned trunk, written and read here only.
#pragma once

#include "history/File.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A device that answered behind the router.
struct TTrunk_Survey_Device {
    quint16 Network = 0;
    QString Mac; // "12", or octets "0a:00:01" for a MAC of another length
    quint32 Instance = 0;
    std::optional<QString> Name; // nullopt: its name was not read
    // The MAC as an MS/TP MAC (0 to 254), -1 when it is not one octet.
    int Mstp_Mac() const;
};

// A finding of the survey against the plan (bacnet/Plan.h: Compare_Trunk).
struct TTrunk_Survey_Finding {
    QString Rule; // "trunk-found", "trunk-unplanned", "trunk-missing", ...
    bool Problem = true;
    QString Text;
};

struct TTrunk_Survey {
    QString Time;    // the record's
    QString Address; // the router's, dotted
    int Port = 0;
    QList<quint16> Networks; // the networks asked
    QList<TTrunk_Survey_Device> Devices;
    bool Compared = false; // set against a devices list: Findings says what it found
    QList<TTrunk_Survey_Finding> Findings;
    int Problems() const;
};

// Appends the survey to `projectFolder`'s history as trunk-surveyed; false as
// Append_History is.
bool Record_Trunk_Surveyed(const QString &projectFolder, const TTrunk_Survey &survey);
// The survey a trunk-surveyed record holds; nullopt for another event.
std::optional<TTrunk_Survey> Trunk_Survey_From_Record(const QJsonObject &record);
// "12 devices answered on network 4205 behind 10.42.1.15, 3 findings against the plan".
QString Trunk_Survey_Gist(const TTrunk_Survey &survey);

// A new configuration made from an existing one of the site: its settings with
// the next free device instance, MS/TP network and, where its subnet has room,
// IP address, by the rules of the site's next free numbers.
#pragma once

#include "comm/ParGenFile.h"
#include "projects/Projects.h"
#include "site/Site.h"

#include <QString>

#include <optional>

struct TSite_Copy {
    QString Source; // the configuration copied
    QString Name;   // the new configuration
    quint32 Device_Instance = 0;
    quint16 Mstp_Network = 0;
    // The next free address of the source's subnet; nullopt: none is free, and
    // the copy keeps the source's address (the site then shows the clash).
    std::optional<quint32> Ip_Address;
    QString Device_Name;  // as the settings dialog stores it
    ParGen_Values Values; // every value present: what ParGen.xml will hold
};

// The copy of `source` (one of `configurations`, with readable settings) as
// `name`: its values with the next free device instance and MS/TP network
// (Site_Next_Free over the configurations and `extras`), the next free IP
// address of its subnet (Site_Next_Free_Address), and the device name made from
// `name` by the dialog's rule ("dev-" and the instance when the name holds a
// character the device cannot store). False with *error when the source is not
// there, has no readable settings, or no number is left.
bool Plan_Site_Copy(const QList<TSite_Configuration> &configurations, const TSite_Extras &extras,
                    const QString &source, const QString &name, TSite_Copy *copy, QString *error);

// Makes the planned copy in `projects`: the folder with its empty "bin" folder,
// as New makes it, then its ParGen.xml through the recorded save. Anything but
// Created leaves nothing behind; *error gets the system's description of a
// refusal or of a ParGen.xml that cannot be written (the folder is then taken
// away again).
TNew_Result Make_Site_Copy(const QString &projects, const TSite_Copy &copy, QString *error);

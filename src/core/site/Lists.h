// The lists a site holds beside its configurations: the device instances in use
// elsewhere and the devices on the MS/TP trunks behind the routers.
#pragma once

#include "site/Declaration.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A device on an MS/TP trunk behind the routers (a line of the devices list).
struct TSite_Device {
    int Line = 0;         // line of the list
    quint16 Network = 0;  // its MS/TP network number
    int MAC = 0;          // 0 to 254; 0 to 127 is a master
    quint32 Instance = 0; // its device instance
    QString Name;         // its device name, or empty when the list gives none
    // Its RS-485 load in unit loads (1, 0.5, 0.25, 0.125, ...), when the list gives it.
    std::optional<double> Unit_Loads;
    bool Slave = false; // the list says slave (a MAC above 127 is one anyway)
    bool Master() const { return !Slave && MAC <= 127; }
};

// What the site holds beside its configurations.
struct TSite_Extras {
    QList<quint32> Reserved;     // device instances in use elsewhere
    QList<TSite_Device> Devices; // the devices on the MS/TP trunks
    QList<TSite_Join> Joins;     // the site declaration's joined subnets
};

// A list of device instances in use: one per line, blanks around it allowed,
// "#" begins a comment that runs to the end of the line, empty lines skipped.
// Each instance is a decimal number from 0 to 4194302. False with *error naming
// the line that is not one.
bool Parse_Reserved_Instances(const QByteArray &bytes, QList<quint32> *instances, QString *error);

// The devices list: one device a line as
// "mstp_network,mac,instance[,name[,unit_loads[,role]]]" (network 1 to 65534,
// MAC 0 to 254, instance 0 to 4194302; unit loads a number above 0 and at most
// 32 such as 1, 0.5 or 1/8, empty when not known; role "master" or "slave",
// empty for master, a master's MAC 0 to 127; blanks around the fields allowed),
// "#" begins a comment, empty lines skipped, and a first line starting
// "mstp_network," is taken as a header. False with *error naming the line that
// is not one.
bool Parse_Site_Devices(const QByteArray &bytes, QList<TSite_Device> *devices, QString *error);

// The site's own devices list in the format above: the file the declaration's
// "devices" line names, else PROJECTS/devices.csv; read by the site tools when
// no --devices is given and by the settings dialog for the trunk estimate of
// the open configuration's router.
inline constexpr char Site_Devices_Name[] = "devices.csv";
// The devices of `projects`' list; no file is an empty list. False with *error
// (naming the file) when it cannot be read or parsed.
bool Read_Site_Devices(const QString &projects, QList<TSite_Device> *devices, QString *error);
// The site's own reserved instances: the file its declaration's "reserved"
// line names (none without one). False with *error naming the file when it
// cannot be read or parsed.
bool Read_Site_Reserved(const QString &projects, QList<quint32> *reserved, QString *error);

// The old and the new contents of each file the fault-injection test writes.
#pragma once

#include "comm/ParGenFile.h"
#include "image/USaveBincc.h"
#include "state/Settings.h"

#include <QByteArray>
#include <cstring>

inline TSettings Old_Settings() {
    TSettings s;
    s.Project_Name = QStringLiteral("Plant1");
    return s;
}
inline TSettings New_Settings() {
    TSettings s;
    s.Project_Name = QString(3000, u'p'); // longer than one write of any buffer
    s.Language_Name = QStringLiteral("Italiano");
    s.Enable_Internet = 1;
    return s;
}

// Settings on a subnet of their own, so that a site holding them and the two
// below has no clash (the tool's site commands then end with exit code 0).
inline ParGen_Values Old_ParGen() {
    ParGen_Values v = ParGen_Defaults();
    v[PG_Device_Name] = QStringLiteral("plant3");
    v[PG_Dev_Instance] = QStringLiteral("3");
    v[PG_IP3] = QStringLiteral("5");
    v[PG_IP_Network] = QStringLiteral("50");
    v[PG_MSTP_Network] = QStringLiteral("60");
    return v;
}
inline ParGen_Values New_ParGen() {
    ParGen_Values v = ParGen_Defaults();
    v[PG_Device_Name] = QStringLiteral("plant7");
    v[PG_Dev_Instance] = QStringLiteral("4194302");
    v[PG_IP4] = QStringLiteral("77");
    v[PG_IP_Network] = QStringLiteral("10");
    v[PG_MSTP_Network] = QStringLiteral("20");
    return v;
}

// A third configuration that clashes with neither of the others: on New_ParGen's
// segment, so with its BACnet/IP network number.
inline ParGen_Values Other_ParGen() {
    ParGen_Values v = ParGen_Defaults();
    v[PG_IP4] = QStringLiteral("78");
    v[PG_Device_Name] = QStringLiteral("plant2");
    v[PG_Dev_Instance] = QStringLiteral("1000");
    v[PG_IP_Network] = QStringLiteral("10");
    v[PG_MSTP_Network] = QStringLiteral("40");
    return v;
}

inline QByteArray Image_With(quint32 instance) {
    TBin_Record record;
    Init_Record(record);
    record.Device_Instance = instance;
    QByteArray image(Bin_Image_Size, '\0');
    Build_Image(record, reinterpret_cast<uint8_t *>(image.data()));
    return image;
}
inline QByteArray Old_Image() {
    return Image_With(0);
}
inline QByteArray New_Image() {
    return Image_With(4194302);
}

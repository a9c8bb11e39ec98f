// The program settings file Velmora.xml beside the executable.
#pragma once

#include <QString>

struct TSettings {
    QString Project_Name;
    QString Last_IP_Address = QStringLiteral("192.168.2.205");
    QString Language_Name = QStringLiteral("English");
    unsigned char Enable_Internet = 0;
    unsigned char Enable_Update = 0;
};

// Path_App + "/Velmora.xml".
QString Settings_File();

// Reads the file value by value: a missing or unparseable file gives every
// default, a missing or unreadable value its own default.
TSettings Read_Settings(const QString &path);

// The exact bytes Write_Settings puts in the file.
QByteArray Settings_Bytes(const TSettings &settings);

// Writes the whole file atomically; false with "Cannot write <path>: <the
// system's description>" in *error when it cannot be written (the previous file
// then stays).
bool Write_Settings(const QString &path, const TSettings &settings, QString *error);

// The five shared values <-> TSettings.
TSettings Settings_From_Shared();
void Settings_To_Shared(const TSettings &settings);

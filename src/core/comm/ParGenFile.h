// The communication parameter set of a configuration and its file ParGen.xml.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

inline constexpr int ParGen_Count = 23;

// Keys in writing order, with their default texts.
struct TParGen_Key {
    const char *Key;
    const char *Default_Text;
};
extern const std::array<TParGen_Key, ParGen_Count> ParGen_Keys;

// Index of each key in ParGen_Keys.
enum ParGen_Index {
    PG_IP1,
    PG_IP2,
    PG_IP3,
    PG_IP4,
    PG_SM1,
    PG_SM2,
    PG_SM3,
    PG_SM4,
    PG_EN_GAT,
    PG_GAT1,
    PG_GAT2,
    PG_GAT3,
    PG_GAT4,
    PG_Port,
    PG_Device_Name,
    PG_Dev_Instance,
    PG_IP_Network,
    PG_MSTP_Baud,
    PG_MSTP_Par,
    PG_MSTP_MAC,
    PG_MSTP_Max_Master,
    PG_MSTP_Max_Info_Frames,
    PG_MSTP_Network
};

// Baud list (bit/s texts by position) and parity list, the same in every
// language: comm/Mstp.h as the settings dialog and the file show them.
extern const QStringList Baud_List;
extern const QStringList Parity_List;

// One text per parameter; std::nullopt = absent.
using ParGen_Values = std::array<std::optional<QString>, ParGen_Count>;

// Every value present with its default text.
ParGen_Values ParGen_Defaults();
// Absent values replaced by their default texts.
ParGen_Values ParGen_With_Defaults(const ParGen_Values &values);

enum class ParGen_Read_Status { Read, No_File, Error };

// The program writes ParGen.xml in under 2 KiB; a larger one is refused, by the
// program and the tool alike.
inline constexpr qint64 ParGen_Max_File_Size = 64 * 1024;

// No file: every value absent, status No_File (not an error). A file that is not
// well-formed: status Error, *error = the parser's description (reason and line).
ParGen_Read_Status Read_ParGen(const QString &path, ParGen_Values *values, QString *error);
// The same reading over the bytes of a file that was read already (the tool's
// input, a kept file): the same size limit, the same refusals and messages. False
// with the description when they are refused or not well-formed XML.
bool Read_ParGen_Bytes(const QByteArray &bytes, ParGen_Values *values, QString *error);

// The exact bytes Write_ParGen puts in the file (all 23 values must be present).
QByteArray ParGen_Bytes(const ParGen_Values &values);

// Replaces the file atomically; false with "Cannot write <path>: <the system's
// description>" in *error (or the value that cannot be saved).
bool Write_ParGen(const QString &path, const ParGen_Values &values, QString *error);

// The signed 32-bit number a text spells, or `fallback`.
int Text_To_Int(const QString &text, int fallback);

// The device configuration record and the 2048-byte image bank.bin.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

struct TBin_Record {
    uint32_t Fixed_000;
    uint32_t Fixed_004;
    uint32_t Fixed_008;
    uint32_t MSTP_Baud;
    uint16_t Fixed_016;
    uint16_t MSTP_Parity;
    uint32_t Fixed_020[5];
    uint8_t IP_Address[4];
    uint8_t IP_Mask[4];
    uint8_t IP_Gateway[4];
    uint16_t Fixed_052;
    uint16_t Fixed_054;
    uint16_t IP_Port;
    uint16_t Fixed_058;
    uint32_t Fixed_060;
    uint16_t Fixed_064;
    uint16_t Fixed_066;
    uint32_t Fixed_068[3];
    uint8_t Device_Name[16];
    uint8_t Fixed_096[4];
    uint8_t Fixed_100[4];
    uint16_t Fixed_104;
    uint16_t Fixed_106;
    uint32_t Fixed_108[5];
    uint8_t Fixed_128[4];
    uint32_t Fixed_132[31];
    uint8_t MSTP_MAC;
    uint8_t MSTP_Max_Master;
    uint8_t MSTP_Max_Info_Frames;
    uint8_t Fixed_259;
    uint32_t Fixed_260[11];
    uint8_t Fixed_304[4];
    uint8_t Fixed_308[4];
    uint8_t Fixed_312[4];
    uint16_t IP_Network;
    uint16_t MSTP_Network;
    uint32_t Fixed_320;
    uint32_t Fixed_324[7];
    uint32_t Device_Instance;
    uint8_t Fixed_1912[128];
    uint32_t Fixed_2040;
};

inline constexpr int Bin_Image_Size = 2048;

extern TBin_Record Bin_Record;
extern uint8_t Bin_Buffer[];
extern int32_t Bin_Length;

void Init_Bin_Record();
// Fills Bin_Record from File_ParGen; false with the parser's description when
// the file exists but cannot be loaded.
bool Load_Bin_Record(QString *error);
void Build_Bin_Buffer();
// Init_Bin_Record, Load_Bin_Record, Build_Bin_Buffer.
bool Create_Bin(QString *error);
// Writes the image to Path_Project + "/bin/bank.bin" atomically, creating a
// missing "bin" folder inside an existing configuration folder; false with the
// system's description when it cannot.
bool Save_Bin(QString *error);

// The image built from a given ParGen.xml path (a path with no file gives the
// image of a configuration without one); empty with *error on a load failure.
QByteArray Image_From_ParGen(const QString &parGenPath, QString *error);

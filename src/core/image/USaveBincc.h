// The device configuration record and the 2048-byte image bank.bin.
#pragma once

#include "comm/ParGenFile.h"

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
// Layout of the image: the record's fields from Fixed_000 to Device_Instance fill
// bytes 0 to 355, a reserved zero block follows, then Fixed_1912, Fixed_2040 and
// the checksum.
inline constexpr int Bin_Reserved_Offset = 356;
inline constexpr int Bin_Reserved_Size = 389 * 4;
inline constexpr int Bin_Tail_Offset = 1912;
inline constexpr int Bin_Checksum_Offset = 2044;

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
// Works on its own record and buffer: Bin_Record and Bin_Buffer are left alone.
QByteArray Image_From_ParGen(const QString &parGenPath, QString *error);

// The image built from the bytes of a ParGen.xml, or from none (null: the image
// of a configuration without one); empty with the parser's description in
// *error when the bytes are not well-formed XML.
QByteArray Image_From_ParGen_Bytes(const QByteArray *parGen, QString *error);
// Exactly 2048 bytes whose stored checksum is their byte sum.
bool Is_Device_Image(const QByteArray &bytes);
// Why an image may not be written to `target`, or empty when it may: a file is
// replaced only when it is a device image already (or `force`), never when it
// is a folder, not a plain file, or the settings file `source` itself.
QString Image_Target_Problem(const QString &target, const QString &source, bool force);

// ---- Building blocks, on a given record or buffer ---------------------------

// The defaults of Init_Bin_Record.
void Init_Record(TBin_Record &record);
// Load_Bin_Record from the settings file at parGenPath.
bool Load_Record(TBin_Record &record, const QString &parGenPath, QString *error);
// Load_Record's steps once the settings file has been read: Fixed_096, then each
// key's number (absent values take the key's own fallback), the gateway rule,
// Fixed_054 = 0 and the device name.
void Load_Record_Values(TBin_Record &record, const ParGen_Values &values);
// Serializes the record into out[0..2047], checksum included.
void Build_Image(const TBin_Record &record, uint8_t *out);
// The same as 2048 new bytes.
QByteArray Record_Image(const TBin_Record &record);
// The byte sum of data[0..length-1] in a 32-bit accumulator.
uint32_t Bin_Checksum(const uint8_t *data, int length);
// The checksum stored at offset 2044 of a 2048-byte image.
uint32_t Stored_Checksum(const uint8_t *image);
// The record held by a 2048-byte image (the reserved block and the checksum are
// not part of it).
void Record_From_Image(const uint8_t *image, TBin_Record *record);
// The device name an image built from `name` carries: its first 15 UTF-16 code
// units, each kept as its low 8 bits (a Latin-1 character), so that a longer name
// is cut, possibly before a blank, and a character outside Latin-1 becomes
// another one ("küche工場" -> "kücheå4").
QString Device_Name_Held(const QString &name);
// The device name that `length` bytes of a record's Device_Name hold: one
// character per byte, up to the first zero.
QString Device_Name_Text(const uint8_t *bytes, int length);
// The device name a record carries.
QString Record_Device_Name(const TBin_Record &record);
// MS/TP line speed in bit/s for a position in the baud list; 9600 for any other.
uint32_t Baud_Rates(int position);

// Calls f(name, field) for each record field from Fixed_000 to Device_Instance,
// in image order; R is TBin_Record or const TBin_Record. Each field is a u8, u16
// or u32, or an array of them.
template <class R, class F> void Visit_Bin_Head(R &r, F &&f) {
    f("Fixed_000", r.Fixed_000);
    f("Fixed_004", r.Fixed_004);
    f("Fixed_008", r.Fixed_008);
    f("MSTP_Baud", r.MSTP_Baud);
    f("Fixed_016", r.Fixed_016);
    f("MSTP_Parity", r.MSTP_Parity);
    f("Fixed_020", r.Fixed_020);
    f("IP_Address", r.IP_Address);
    f("IP_Mask", r.IP_Mask);
    f("IP_Gateway", r.IP_Gateway);
    f("Fixed_052", r.Fixed_052);
    f("Fixed_054", r.Fixed_054);
    f("IP_Port", r.IP_Port);
    f("Fixed_058", r.Fixed_058);
    f("Fixed_060", r.Fixed_060);
    f("Fixed_064", r.Fixed_064);
    f("Fixed_066", r.Fixed_066);
    f("Fixed_068", r.Fixed_068);
    f("Device_Name", r.Device_Name);
    f("Fixed_096", r.Fixed_096);
    f("Fixed_100", r.Fixed_100);
    f("Fixed_104", r.Fixed_104);
    f("Fixed_106", r.Fixed_106);
    f("Fixed_108", r.Fixed_108);
    f("Fixed_128", r.Fixed_128);
    f("Fixed_132", r.Fixed_132);
    f("MSTP_MAC", r.MSTP_MAC);
    f("MSTP_Max_Master", r.MSTP_Max_Master);
    f("MSTP_Max_Info_Frames", r.MSTP_Max_Info_Frames);
    f("Fixed_259", r.Fixed_259);
    f("Fixed_260", r.Fixed_260);
    f("Fixed_304", r.Fixed_304);
    f("Fixed_308", r.Fixed_308);
    f("Fixed_312", r.Fixed_312);
    f("IP_Network", r.IP_Network);
    f("MSTP_Network", r.MSTP_Network);
    f("Fixed_320", r.Fixed_320);
    f("Fixed_324", r.Fixed_324);
    f("Device_Instance", r.Device_Instance);
}
// The same for the two fields after the reserved block.
template <class R, class F> void Visit_Bin_Tail(R &r, F &&f) {
    f("Fixed_1912", r.Fixed_1912);
    f("Fixed_2040", r.Fixed_2040);
}

// The language catalogue: texts by index, built-in English overlaid by a language
// file from the LANGUAGE folder.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

extern QStringList Lang_Strings;
extern int Lang_Count;

// The catalogue's entries by name; the value is the entry's number in the language
// files ("STR 72 = ..."). A number never changes once a release has shipped it:
// translations made for that release rely on it. New entries go after the last one.
enum class Text : int {
    Begin = 0,
    Step_1 = 1,
    Step_2 = 2,
    Step_3 = 3,
    Step_4 = 4,
    Step_5 = 5,
    Step_6 = 6,
    Step_7 = 7,
    Step_8 = 8,
    No_Configuration_Opened = 9,
    Use_Step1_To_Open = 10,
    Opened_Configuration = 11,
    Information = 12,
    Options = 13,
    Close_Configurator = 14,
    New_Configuration = 15,
    Open_Configuration = 16,
    Update_Device = 17,
    Project_Not_Valid = 18,
    New_Version_Main = 19,
    Set_Communication = 20,
    Receive_NMEA_2000 = 21,
    Transmit_NMEA_2000 = 22,
    Define_NMEA_2000 = 23,
    Define_NMEA_2000_2 = 24,
    New_Caption = 25,
    New_Title = 26,
    New_Name_Label = 27,
    New_OK = 28,
    New_Cancel = 29,
    Name_Not_Valid = 30,
    Name_Exists = 31,
    Name_Empty = 32,
    Open_Caption = 33,
    Open_Title = 34,
    Open_List_Label = 35,
    Open_OK = 36,
    Open_Cancel = 37,
    Options_Caption = 38,
    Options_Title = 39,
    Options_Language_Tab = 40,
    Options_Connection_Tab = 41,
    Selected_Language = 42,
    Page = 43,
    Page_Of = 44,
    Options_Previous = 45,
    Options_Next = 46,
    Enable_Internet_Connection = 47,
    Check_Update_At_Start = 48,
    Check_Available_Update = 49,
    Options_OK = 50,
    Options_Cancel = 51,
    New_Version_Options = 52,
    No_Update_Available = 53,
    Change_Language_From = 54,
    Change_Language_To = 55,
    Change_Language_End = 56,
    Update_Caption = 57,
    Insert_IP_Address = 58,
    Check_Connection = 59,
    Ping = 60,
    Update_Cancel = 61,
    Update_Next = 62,
    Update_Options = 63,
    Firmware = 64,
    Read_Firmware = 65,
    Configuration = 66,
    Read_Configuration = 67,
    Execute_Update = 68,
    Device_Found = 69,
    Device_Not_Found = 70,
    Check_Ip_Address = 71,
    Device_Not_In_Network = 72,
    ParGen_Caption = 73,
    ParGen_Title = 74,
    ParGen_OK = 75,
    ParGen_Cancel = 76,
    BACnet_IP_Group = 77,
    IP_Address = 78,
    Subnet_Mask = 79,
    Gateway = 80,
    Port = 81,
    Device_Name = 82,
    Device_Instance = 83,
    IP_Network = 84,
    BACnet_MSTP_Group = 85,
    Baudrate = 86,
    Parity = 87,
    MAC_Address = 88,
    Max_Master = 89,
    Max_Info_Frames = 90,
    MSTP_Network = 91,
    Check_IP1 = 92,
    Check_IP2 = 93,
    Check_IP3 = 94,
    Check_IP4 = 95,
    Check_SM1 = 96,
    Check_SM2 = 97,
    Check_SM3 = 98,
    Check_SM4 = 99,
    Check_GAT1 = 100,
    Check_GAT2 = 101,
    Check_GAT3 = 102,
    Check_GAT4 = 103,
    Check_Port = 104,
    Check_Device_Name = 105,
    Check_Device_Instance = 106,
    Check_IP_Network = 107,
    Check_MAC_Address = 108,
    Check_Max_Master = 109,
    Check_Max_Info_Frames = 110,
    Check_MSTP_Network = 111,
    Exit_Without_Saving = 112,
    Collapse = 113,
    Expand = 114,
    // The standard buttons of message and confirmation boxes.
    Box_Yes = 115,
    Box_No = 116,
    Box_OK = 117,
    // Error box: the update tool is a Windows program and Wine is not installed.
    Updater_Needs_Wine = 118,
    // The update dialog asks the found device by BACnet/IP.
    Bacnet_Device_Line = 119,    // "BACnet device %1": the instance; the name follows
    Bacnet_Other_Question = 120, // %1 address, %2 device, %3 its configuration, %4 the open one
    // A configuration's history that cannot be written, or is full.
    History_Not_Written = 121,
    History_Full = 122,
    Close_Without_Saving_Settings = 123,
    Update_Without_Event = 124,
    // The windows, third pass: file errors, waits and outcomes.
    File_Cannot_Read = 125,
    File_Cannot_Write = 126,
    ParGen_Not_Loaded = 127,
    ParGen_Replace_Unreadable = 128,
    New_Folder_Failed = 129,
    No_Language_Files = 130,
    Check_Running = 131,
    Check_Cancelled = 132,
    Address_Unreachable = 133,
    Bacnet_Asking = 134,
    Bacnet_No_Answer = 135,
    Bacnet_Waiting = 136,
    Updater_Running = 137,
    Updater_Ended_Ok = 138,
    Updater_Ended_Status = 139,
    Updater_Ended_Abnormally = 140,
    Updater_Not_Started = 141,
    Updater_Left_Running = 142,
    Updater_Outcome_Box = 143,
    // The update dialog verifies the router after the update tool ended well.
    Verify_Running = 144, // %1 the address asked, %2 seconds
    Verify_As_Planned = 145,
    Verify_Different = 146,
    Verify_Difference = 147, // %1 the setting, %2 planned, %3 the device's
    Verify_Not_Read = 148,   // %1 the setting
    Verify_Incomplete = 149,
    Verify_Not_Back = 150,     // %1 seconds
    Verify_Not_Possible = 151, // %1 the reason
    Verify_Old_Answers = 152,  // %1 the address flashed at
    Verify_Stopped = 153,
    Updater_Still_Running = 154,
    Updater_Refused_Running = 155, // %1 the program
    Updater_Ended_Later = 156,
    Name_Hint = 157, // %1 the name as the image holds it
    Verify_Column_Setting = 158,
    Verify_Column_Planned = 159,
    Verify_Column_Device = 160,
    Verify_Column_Same = 161,
    Verify_Not_Read_List = 162, // %1 the settings
    Update_Configuration = 163, // %1 the configuration
    Update_Flash_Address = 164, // %1 the address
    // The site window, its dialogs and the main window's button that opens it.
    Site_Button = 165,
    Site_Caption = 166,
    Site_Filter = 167,
    Site_Filter_All = 168,
    Site_Col_Name = 169,
    Site_Col_Address = 170,
    Site_Col_Port = 171,
    Site_Col_Instance = 172,
    Site_Col_Device_Name = 173,
    Site_Col_Ip_Network = 174,
    Site_Col_Mstp_Network = 175,
    Site_Col_Mac = 176,
    Site_Col_Baud = 177,
    Site_Col_State = 178,
    Site_Col_Flashed = 179,
    Site_Col_Verified = 180,
    Site_Col_Findings = 181,
    Standing_Unreadable = 182,
    Standing_No_Settings = 183,
    Standing_Check_Failed = 184,
    Standing_No_Image = 185,
    Standing_Image_Stale = 186,
    Standing_Image_Built = 187,
    Standing_Flashed = 188,
    Standing_Verified = 189,
    Standing_Not_As_Planned = 190,
    Site_Open = 191,
    Site_New_From = 192,
    Site_Export = 193,
    Site_Import = 194,
    Site_Survey = 195,
    Site_Verify = 196,
    Site_Trunk = 197,
    Site_History = 198,
    Site_Report = 199,
    Site_Reload = 200,
    Site_Cancel = 201,
    Site_Close = 202,
    Site_Range = 203,
    Site_Range_Hint = 204,
    Site_Status = 205,
    Site_Reading = 206,
    Site_Surveying = 207,
    Site_Verifying = 208,
    Site_Trunk_Asking = 209,
    Site_Stopped = 210,
    Site_Findings = 211,
    Site_Kind_Clash = 212,
    Site_Kind_Warning = 213,
    Site_Kind_Note = 214,
    Site_Kind_Wire = 215,
    Site_Survey_Done = 216,
    Site_Verify_Done = 217,
    Site_Trunk_Done = 218,
    Copy_Caption = 219,
    Copy_Name = 220,
    Copy_No_Address = 221,
    Copy_Create = 222,
    Import_Caption = 223,
    Import_Summary = 224,
    // The settings dialog: the estimate of the router's own MS/TP trunk.
    Trunk_Estimate = 225,     // %1 the masters, %2 the token round with no data
    Trunk_Estimate_Tip = 226, // %1 the devices list, %2 idle round with polls, %3 loaded round
    Import_Refused = 227,
    Import_Write = 228,
    Import_Clash_Question = 229,
    Import_Written = 230,
    Import_Failed = 231,
    Export_Written = 232,
    History_Caption = 233,
    History_Records = 234,
    History_Kept = 235,
    History_Restore = 236,
    History_Restore_Question = 237,
    History_Restore_Same = 238,
    History_Restore_Failed = 239,
    Report_Question = 240,
    Report_Failed = 241,
    Site_Select_First = 242,
    Site_Cannot_Read = 243,
    Site_Range_Bad = 244,
    Copy_Failed = 245,
    Sheet_Files = 246,
    Report_Files = 247,
    Import_Created = 248,
    Import_Updated = 249,
    Import_Unchanged = 250,
    Import_Refused_Row = 251,
    Import_New_Clash = 252,
    Import_Old_Clash = 253,
    Import_Line = 254,
    Import_Spreadsheet = 255,
    Trunk_No_Network = 256,
    Site_Kind_Open_Item = 257,
    // A configuration as it opens: a folder that leads elsewhere, an image that
    // would be another folder's, names that read as another, a cut-off run tidied.
    Configuration_Folder_Refused = 258, // %1 the name, %2 the folder at fault
    Image_Not_Handed = 259,             // %1 why, naming the file
    Name_Hidden_Character = 260,        // %1 the name with such characters written out
    Name_Not_Composed = 261,
    Name_Written_Out = 262,
    Configuration_Tidied = 263, // %1 the name; what was done follows
    // The site window's summaries when one device answered (Site_Survey_Done and
    // Site_Trunk_Done otherwise).
    Site_Survey_Done_One = 264, // %1 addresses, %2 devices (1), %3 findings
    Site_Trunk_Done_One = 265,  // %1 the router, %2 devices (1), %3 findings
    // Where a router stands when its last verification found nothing.
    Standing_Not_Back = 266,
    Standing_Not_Checked = 267, // %1 why, as the verification gives it
    // Added to a survey's summary when planned routers could not be asked.
    Site_Survey_Not_Sent = 268, // %1 the summary, %2 how many routers
};

// The current text of an entry.
inline const QString &Lang(Text entry) {
    return Lang_Strings.at(static_cast<int>(entry));
}
// The entry `offset` places after `first` (a run of entries such as the steps).
constexpr Text Text_After(Text first, int offset) {
    return static_cast<Text>(static_cast<int>(first) + offset);
}

// The built-in English texts, exactly.
const QStringList &English_Texts();
// The built-in English text of one entry (the tool's messages are in English).
inline const QString &English_Text(Text entry) {
    return English_Texts().at(static_cast<int>(entry));
}

// Empties the catalogue and fills it with the English texts; Lang_Count becomes
// their number.
void Default_Language();

// A language file holds one short line per entry; of a larger file only this many
// bytes are read (whole lines only), and the cut is reported in `skipped`.
inline constexpr qint64 Lang_Max_File_Bytes = 4 * 1024 * 1024;

// An entry's text is kept to this many characters (the longest shipped text has
// about 140); the rest of a longer one is cut off and the cut reported.
inline constexpr int Lang_Max_Entry_Chars = 1024;

// An entry line that set nothing or whose text was cut, for the translator's check.
struct TLang_Skip {
    int Line;       // 1-based line number in the file
    QString Reason; // why it set nothing, or where its text was cut
};

// Overlays the catalogue with the entries of the file at path (running
// Default_Language first if the catalogue is not complete). A path that is not a
// plain file, or a file that cannot be opened or read, changes nothing and
// returns false. *encodingWarning (when given) says so when the file looks as if
// it was meant as UTF-8 (see Unmarked_Utf8) and is empty otherwise.
bool Load_Language_File(const QString &path, QList<TLang_Skip> *skipped = nullptr,
                        QString *encodingWarning = nullptr);
// True when the bytes have no byte-order mark, hold non-ASCII characters and are
// valid UTF-8: saved as UTF-8 without a mark, they are still read as
// Windows-1252 (kept as they are), so every accented letter shows garbled.
bool Unmarked_Utf8(QByteArrayView bytes);
// The translator's warning for such bytes, or an empty text.
QString Encoding_Warning(QByteArrayView bytes);
// The same over raw file bytes (BOM selects UTF-8 / UTF-16 LE / UTF-16 BE, else Windows-1252).
void Load_Language_Bytes(const QByteArray &bytes, QList<TLang_Skip> *skipped = nullptr);

// Whether `name` + ".lng" names a file directly in the LANGUAGE folder: not
// empty, no "/" and no NUL. Any other name (a path such as "../x") is unknown.
bool Is_Language_File_Name(const QString &name);

// Rebuilds the catalogue for Language_Name from Path_Language; falls back to
// English (and sets Language_Name to "English") when the name is unknown or
// there is no readable file for it, and to the built-in texts when English.lng
// is not readable either.
void Load_Language();

// Shared state of the configurator and the product's fixed texts.
//
// Every window reads and writes these process-wide values directly; only the
// user-interface thread touches them, so nothing here is locked.
#pragma once

#include <QString>

// ---- Product identity -------------------------------------------------------

inline const QString SW_Version = QStringLiteral("1.005");
inline const QString Device_Code = QStringLiteral("TX40913");
inline const QString Manual_Code = QStringLiteral("PL40913");

// The maker's web-site name (start of the main window's title) and the host of
// the maker's web server. Kept in this one place; a reserved ".example" host until
// the real address is known.
inline const QString Maker_Site_Name = QStringLiteral("www.velmora.example");
inline const QString Maker_Server = QStringLiteral("www.velmora.example");

// Home page with "frompg=" + software code; download page of the device.
QString Home_Page_Url();
QString Download_Page_Url();
// The fixed text of the main window's title bar.
QString Main_Caption_Text();

// ---- Shared values ----------------------------------------------------------

extern QString Path_App;
extern QString Path_Master;
extern QString Path_Projects;
extern QString Path_Language;
extern QString Project_Name;
extern QString Path_Project; // a configuration is open exactly when this is not empty
extern QString File_ParGen;  // always Path_Project + "/ParGen.xml" (see Set_Files)
extern QString Last_IP_Address;
extern QString Language_Name;
extern unsigned char Enable_Internet;
extern unsigned char Enable_Update;
extern QString SW_Code;
extern QString SW_Desc;
extern QString Main_Caption;

// Puts every shared value back to its start-of-run default (paths empty,
// "192.168.2.205", "English", both flags 0, product texts empty until start-up).
void Reset_Shared_State();

// The folder of an executable given its full path: the path cut before its last
// separator. An executable in the root folder gives "/".
QString App_Folder_Of(const QString &executablePath);

// Sets Path_App to appFolder and Path_Master, Path_Projects and Path_Language
// beside it, creating each of the three folders (one level) when missing. A folder
// that cannot be created is not reported.
void Establish_Folders(const QString &appFolder);

// File_ParGen := Path_Project + "/ParGen.xml".
void Set_Files();

// The text without the blanks and control characters (code 32 and below) at
// either end.
QStringView Trim_Blanks(QStringView text);

// Joins a folder and a fixed part with "/"; the root "/" is not doubled.
QString Join_Path(const QString &folder, const QString &part);

// The shared state's values, the product's fixed texts and links, the program's
// folders, and joining paths.
#include "state/UComon.h"

#include <QDir>
#include <QFileInfo>

// Holds the process-wide values and derives paths and page links from them. App_Folder_Of turns an
// executable's path into the kind of folder Establish_Folders takes, which then fills the paths
// below it. Derived paths are plain copies: a later change to Path_App or Path_Project reaches
// them only when Establish_Folders or Set_Files runs again.
QString Path_App;
QString Path_Master;
QString Path_Projects;
QString Path_Language;
QString Project_Name;
QString Path_Project;
QString File_ParGen;
QString Last_IP_Address = QStringLiteral("192.168.2.205");
QString Language_Name = QStringLiteral("English");
unsigned char Enable_Internet = 0;
unsigned char Enable_Update = 0;
QString SW_Code;
QString SW_Desc;
QString Main_Caption;

QString Home_Page_Url() {
    return QStringLiteral("http://") + Maker_Server + QStringLiteral("/HOME/default.asp?frompg=") +
           QStringLiteral("RK40913");
}

QString Download_Page_Url() {
    return QStringLiteral("http://") + Maker_Server +
           QStringLiteral("/Home/download/download.asp#") + Device_Code;
}

QString Main_Caption_Text() {
    return Maker_Site_Name +
           QStringLiteral(" - Configurator RK40913 - BACnet/IP slave / BACnet MS/TP master ");
}

// The address, language and flags repeat the initial values above, so a changed default must be
// changed in both places.
void Reset_Shared_State() {
    Path_App.clear();
    Path_Master.clear();
    Path_Projects.clear();
    Path_Language.clear();
    Project_Name.clear();
    Path_Project.clear();
    File_ParGen.clear();
    Last_IP_Address = QStringLiteral("192.168.2.205");
    Language_Name = QStringLiteral("English");
    Enable_Internet = 0;
    Enable_Update = 0;
    SW_Code.clear();
    SW_Desc.clear();
    Main_Caption.clear();
}

QString App_Folder_Of(const QString &executablePath) {
    const qsizetype cut = executablePath.lastIndexOf(QLatin1Char('/'));
    // A bare file name has no folder part and gives an empty text.
    if (cut < 0) return QString();
    if (cut == 0) return QStringLiteral("/");
    return executablePath.left(cut);
}

// The result points into the caller's characters and must not outlive them. For all-blank text
// begin reaches end, leaving an empty view.
QStringView Trim_Blanks(QStringView text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.sliced(begin, end - begin);
}

// An empty folder gives "/" + part, a path in the root.
QString Join_Path(const QString &folder, const QString &part) {
    if (folder.endsWith(QLatin1Char('/'))) return folder + part;
    return folder + QLatin1Char('/') + part;
}

static void Make_Folder(const QString &path) {
    if (!QFileInfo(path).isDir())
        QDir().mkdir(path); // one level; a failure shows later, where the folder is needed
}

void Establish_Folders(const QString &appFolder) {
    // Set first, because the three joins below read it.
    Path_App = appFolder;
    Path_Master = Join_Path(Path_App, QStringLiteral("MASTER"));
    Make_Folder(Path_Master);
    Path_Projects = Join_Path(Path_App, QStringLiteral("PROJECTS"));
    Make_Folder(Path_Projects);
    Path_Language = Join_Path(Path_App, QStringLiteral("LANGUAGE"));
    Make_Folder(Path_Language);
}

// Call it after Path_Project changes.
void Set_Files() {
    File_ParGen = Path_Project + QStringLiteral("/ParGen.xml");
}

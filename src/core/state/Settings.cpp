// The program settings file Velmora.xml beside the executable.
//
// Written layout (UTF-8, an XML declaration, two blanks of indentation per
// level, a line feed after every line, the last one included):
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Conf_Settings>
//     <lastproj>
//       <projectname>Plant1</projectname>
//     </lastproj>
//     <lastipadd>
//       <ipaddress>192.168.2.205</ipaddress>
//     </lastipadd>
//     <lastlang>
//       <language>English</language>
//     </lastlang>
//     <lastinternet>
//       <enable_internet>0</enable_internet>
//       <enable_update>0</enable_update>
//     </lastinternet>
//   </Conf_Settings>
// An empty text gives an element with no content. Markup characters are escaped;
// characters that XML cannot carry at all (control characters) are left out, so
// the file always reads back and closing the program never fails on them.
#include "state/Settings.h"

#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "state/UComon.h"

#include <QFileInfo>

QString Settings_File() {
    return Join_Path(Path_App, QStringLiteral("Velmora.xml"));
}

namespace {

// Text of the first element `value` under the first element `group` of the
// root; false when either is missing or `value` holds anything but one text.
bool Read_Value(const TXml_Node *root, const char *group, const char *value, QString *text) {
    const TXml_Node *g = root->Child_Element(QString::fromLatin1(group));
    if (!g) return false;
    const TXml_Node *v = g->Child_Element(QString::fromLatin1(value));
    return v && v->Single_Text(text);
}

unsigned char Read_Flag(const TXml_Node *root, const char *value) {
    QString text;
    return Read_Value(root, "lastinternet", value, &text) && text == QLatin1String("1") ? 1 : 0;
}

} // namespace

TSettings Read_Settings(const QString &path) {
    TSettings settings; // every default
    if (!QFileInfo::exists(path)) return settings;
    TXml_Document doc;
    if (!Load_Xml_File(path, &doc, nullptr, Xml_Small_File_Size))
        return settings; // unreadable or not well-formed: as if there were no file
    const TXml_Node *root = doc.Root_Element(); // its name is not compared
    if (!root) return settings;

    QString text;
    if (Read_Value(root, "lastproj", "projectname", &text)) settings.Project_Name = text;
    if (Read_Value(root, "lastipadd", "ipaddress", &text)) settings.Last_IP_Address = text;
    if (Read_Value(root, "lastlang", "language", &text)) settings.Language_Name = text;
    // Without the group both flags stay 0; with it each flag is 1 only for "1".
    settings.Enable_Internet = Read_Flag(root, "enable_internet");
    settings.Enable_Update = Read_Flag(root, "enable_update");
    return settings;
}

QByteArray Settings_Bytes(const TSettings &settings) {
    auto value = [](const char *name, const QString &text) {
        return QStringLiteral("    <%1>%2</%1>\n")
            .arg(QLatin1String(name), Xml_Escape_Text(Xml_Carriable(text)));
    };
    auto flag = [](unsigned char f) { return f ? QStringLiteral("1") : QStringLiteral("0"); };
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Conf_Settings>\n");
    out += QLatin1String("  <lastproj>\n") + value("projectname", settings.Project_Name) +
           QLatin1String("  </lastproj>\n");
    out += QLatin1String("  <lastipadd>\n") + value("ipaddress", settings.Last_IP_Address) +
           QLatin1String("  </lastipadd>\n");
    out += QLatin1String("  <lastlang>\n") + value("language", settings.Language_Name) +
           QLatin1String("  </lastlang>\n");
    out += QLatin1String("  <lastinternet>\n") +
           value("enable_internet", flag(settings.Enable_Internet)) +
           value("enable_update", flag(settings.Enable_Update)) +
           QLatin1String("  </lastinternet>\n");
    out += QLatin1String("</Conf_Settings>\n");
    return out.toUtf8();
}

bool Write_Settings(const QString &path, const TSettings &settings, QString *error) {
    const QByteArray bytes = Settings_Bytes(settings);
    QString reason;
    if (Write_File_Atomic(path, bytes, &reason)) return true;
    if (error) *error = Write_Error_Text(path, reason);
    return false;
}

TSettings Settings_From_Shared() {
    TSettings settings;
    settings.Project_Name = Project_Name;
    settings.Last_IP_Address = Last_IP_Address;
    settings.Language_Name = Language_Name;
    settings.Enable_Internet = Enable_Internet;
    settings.Enable_Update = Enable_Update;
    return settings;
}

void Settings_To_Shared(const TSettings &settings) {
    Project_Name = settings.Project_Name;
    Last_IP_Address = settings.Last_IP_Address;
    Language_Name = settings.Language_Name;
    Enable_Internet = settings.Enable_Internet;
    Enable_Update = settings.Enable_Update;
}

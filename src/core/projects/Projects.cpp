#include "projects/Projects.h"

#include "state/UComon.h"

#include <QDir>
#include <QFileInfo>

QStringList List_Configurations(const QString &folder) {
    QStringList names;
    if (folder.isEmpty()) return names;
    // Without QDir::Hidden and QDir::System, hidden folders, broken links and
    // special files stay out; QDir::Unsorted keeps the enumeration order.
    const QDir dir(folder);
    const QStringList found = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : found)
        if (Is_Plain_Folder_Name(name)) names.append(name);
    return names;
}

QString Upper_AZ(const QString &text) {
    QString up = text;
    for (QChar &c : up)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - ('a' - 'A'));
    return up;
}

int Search_Name(const QStringList &names, const QString &name) {
    const QString key = Upper_AZ(name);
    for (int i = 0; i < names.size(); ++i)
        if (Upper_AZ(names.at(i)) == key) return i;
    return -1;
}

TNew_Result Create_Configuration(const QString &projects, const QString &name) {
    if (name.isEmpty()) return TNew_Result::Empty_Name;
    // A name that is not one plain folder name would make or open a folder
    // somewhere else than directly under PROJECTS.
    if (!Is_Plain_Folder_Name(name)) return TNew_Result::Not_Valid;
    const QString folder = Join_Path(projects, name);
    if (QFileInfo(folder).isDir()) return TNew_Result::Exists;
    if (projects.isEmpty() || !QDir().mkdir(folder)) return TNew_Result::Not_Valid;
    QDir().mkpath(Join_Path(folder, QStringLiteral("bin")));
    return TNew_Result::Created;
}

void Open_Configuration(const QString &name) {
    Project_Name = name;
    if (name.isEmpty())
        Path_Project.clear();
    else
        Path_Project = Join_Path(Path_Projects, name);
    Set_Files();
}

bool Reopen_Configuration(const QString &name) {
    const QString remembered = name; // name may be Project_Name itself
    const bool there = Is_Plain_Folder_Name(remembered) &&
                       QFileInfo(Join_Path(Path_Projects, remembered)).isDir();
    Open_Configuration(there ? remembered : QString());
    Project_Name = remembered;
    return there;
}

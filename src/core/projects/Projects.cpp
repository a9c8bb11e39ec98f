// Configuration folders under PROJECTS: the name rules, the listing in its order,
// and making a new configuration.
#include "projects/Projects.h"

#include "state/UComon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

void Sort_Configuration_Names(QStringList *names) {
    std::sort(names->begin(), names->end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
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

bool Is_Hidden_Character(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029 ||
           c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

namespace {

QString Written_Out(char32_t c) {
    return QStringLiteral("\\u") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

} // namespace

QString Shown_Name(const QString &text) {
    QString shown;
    for (const char32_t c : text.toUcs4())
        shown += Is_Hidden_Character(c) ? Written_Out(c) : QString::fromUcs4(&c, 1);
    return shown;
}

QString Shown_Configuration_Name_Text(const QString &name) {
    qsizetype first = 0, end = name.size();
    while (first < end && name.at(first).isSpace())
        ++first;
    while (end > first && name.at(end - 1).isSpace())
        --end;
    QString shown;
    for (qsizetype i = 0; i < first; ++i)
        shown += Written_Out(name.at(i).unicode());
    shown += Shown_Name(name.mid(first, end - first));
    for (qsizetype i = end; i < name.size(); ++i)
        shown += Written_Out(name.at(i).unicode());
    return shown;
}

TName_Fault Configuration_Name_Fault(const QString &name) {
    const QList<uint> characters = name.toUcs4();
    if (std::any_of(characters.cbegin(), characters.cend(),
                    [](uint c) { return Is_Hidden_Character(c); }))
        return TName_Fault::Hidden_Character;
    if (name.normalized(QString::NormalizationForm_C) != name) return TName_Fault::Not_Composed;
    if (QFile::encodeName(name).size() > 255) return TName_Fault::Too_Long;
    return TName_Fault::None;
}

QString Configuration_Name_Problem(const QString &name) {
    switch (Configuration_Name_Fault(name)) {
    case TName_Fault::None:
        break;
    case TName_Fault::Hidden_Character:
        return QStringLiteral("the name holds a control or bidirectional character, which would "
                              "make it read as another name");
    case TName_Fault::Not_Composed:
        return QStringLiteral("the name is not in composed Unicode form (NFC): the same name "
                              "typed another way would be another configuration");
    case TName_Fault::Too_Long:
        return QStringLiteral("the name has %1 bytes; a folder name has at most 255")
            .arg(QFile::encodeName(name).size());
    }
    return {};
}

QString Configuration_Name_Warning(const QString &name) {
    const QString problem = Configuration_Name_Problem(name);
    if (problem.isEmpty()) return {};
    return problem + QStringLiteral("; it is shown with such characters written out");
}

TNew_Result Create_Configuration(const QString &projects, const QString &name, QString *reason) {
    if (name.isEmpty()) return TNew_Result::Empty_Name;
    // A name that is not one plain folder name would make or open a folder
    // somewhere else than directly under PROJECTS.
    if (!Is_Plain_Folder_Name(name)) return TNew_Result::Not_Valid;
    // Nor is a new one given a name that reads as another.
    if (const QString problem = Configuration_Name_Problem(name); !problem.isEmpty()) {
        if (reason) *reason = problem;
        return TNew_Result::Not_Valid;
    }
    const QString folder = Join_Path(projects, name);
    if (QFileInfo(folder).isDir()) return TNew_Result::Exists;
    if (projects.isEmpty()) return TNew_Result::Not_Valid;
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
        const int err = errno;
        if (reason) *reason = QString::fromLocal8Bit(std::strerror(err));
        // The folder is at fault when it takes no new entry at all; a name the
        // file system refuses, or a file of that name in the way, is the name's.
        switch (err) {
        case EROFS:
        case EACCES:
        case EPERM:
        case ENOSPC:
        case EDQUOT:
        case ENOENT:
        case ENOTDIR:
        case EIO:
            return TNew_Result::Folder_Refused;
        default:
            return TNew_Result::Not_Valid;
        }
    }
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
    const bool there =
        Is_Plain_Folder_Name(remembered) && QFileInfo(Join_Path(Path_Projects, remembered)).isDir();
    Open_Configuration(there ? remembered : QString());
    Project_Name = remembered;
    return there;
}

TConfiguration_Folder_Problem Configuration_Folder_Problem(const QString &projects,
                                                           const QString &name) {
    const QString folder = Join_Path(projects, name);
    TConfiguration_Folder_Problem problem;
    // Each folder is looked at as itself (the file inside it need not exist).
    for (const QString &inside :
         {QStringLiteral("x"), QStringLiteral("bin/x"), QStringLiteral("history/x")}) {
        const int levels = inside.count(u'/') + 1;
        problem.Why = Linked_Folder_Reason(Join_Path(folder, inside), levels, &problem.Folder);
        if (!problem.Why.isEmpty()) {
            problem.Fault = QFileInfo(problem.Folder).isSymLink()
                                ? TConfiguration_Folder_Fault::Linked
                                : TConfiguration_Folder_Fault::Not_A_Folder;
            return problem;
        }
    }
    return {};
}

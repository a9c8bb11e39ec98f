// The boxes and names of a configuration as it opens in the windows.
#include "kit/ConfigurationBoxes.h"

#include "history/Tidy.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "projects/Projects.h"
#include "state/UComon.h"

#include <QDir>
#include <QStringList>

bool Configuration_Name_Misleads(const QString &name) {
    // Written out as shown (blanks at the ends too), or warned of.
    return Shown_Configuration_Name_Text(name) != name ||
           !Configuration_Name_Warning(name).isEmpty();
}

QString Shown_Configuration_Name(const QString &name) {
    const QString shown = Shown_Configuration_Name_Text(name);
    if (!Configuration_Name_Misleads(name)) return shown;
    return shown + QStringLiteral("  ") + Lang(Text::Name_Written_Out);
}

bool Refuse_Configuration_Folder(const QString &name) {
    const TConfiguration_Folder_Problem problem = Configuration_Folder_Problem(Path_Projects, name);
    if (!problem.Found()) return false;
    MsgBox::Error(Lang(Text::Configuration_Folder_Refused)
                      .arg(Shown_Name(name), Shown_Name(QDir::toNativeSeparators(problem.Folder))));
    return true;
}

void Tidy_Open_Configuration() {
    if (Path_Project.isEmpty()) return;
    QStringList notes;
    const bool tidied = Tidy_Configuration(Path_Project, &notes);
    if (notes.isEmpty()) return;
    QStringList lines;
    for (const QString &note : std::as_const(notes))
        lines << Shown_Name(note); // they name files, whose names may hide characters too
    // The lock could not be had: nothing was tidied, and the note says why.
    if (!tidied) {
        MsgBox::Error(lines.join(u'\n'));
        return;
    }
    MsgBox::Inform(Lang(Text::Configuration_Tidied).arg(Shown_Name(Project_Name)) +
                   QStringLiteral("\n\n") + lines.join(u'\n'));
}

// The boxes about a history that cannot be written, shown or held.
#include "kit/HistoryBoxes.h"

#include "kit/MsgBox.h"
#include "lang/ULanguage.h"

#include <QDir>
#include <QStringList>
#include <utility>

namespace {

// How many holders are alive; they may nest. These three variables are shared by all holders and
// have no lock, so they belong to one thread.
int Holders = 0;
bool Dropped = false;
QStringList Held;

} // namespace

void Tell_History_Problem(History_Problem problem, const QString &path, const QString &why) {
    QString text =
        Lang(problem == History_Problem::Full ? Text::History_Full : Text::History_Not_Written) +
        QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    if (problem == History_Problem::Not_Written) text += QStringLiteral("\n\n") + why;
    if (Holders > 0)
        Held << text;
    else
        MsgBox::Error(text);
}

THeld_History_Boxes::THeld_History_Boxes() {
    ++Holders;
}

THeld_History_Boxes::~THeld_History_Boxes() {
    if (--Holders > 0) return;
    // Both are reset before a box opens, because a box runs its own event loop in which new
    // problems or holders may come. The texts are emptied even when dropped, so the next hold
    // starts with none.
    const QStringList boxes = std::exchange(Held, {});
    if (std::exchange(Dropped, false)) return;
    for (const QString &text : boxes)
        MsgBox::Error(text);
}

void THeld_History_Boxes::Drop() {
    Dropped = true;
}

// A configuration's history that cannot be written, as the windows tell it: one
// error box per problem, held back while an operation runs whose own outcome may
// say more (the update tool's wait, a save that fails as a whole).
#pragma once

#include "history/File.h"

#include <QString>

// What the core calls when a history cannot be written or is full
// (Set_History_Problem_Handler): an error box, or a held one.
void Tell_History_Problem(History_Problem problem, const QString &path, const QString &why);

// While one exists, history boxes are held. When the last one ends they are
// shown, unless Drop() was called on any of them: then the operation's own box
// says what failed, and the history's would be a second, contradicting one.
class THeld_History_Boxes {
public:
    THeld_History_Boxes();
    ~THeld_History_Boxes();
    THeld_History_Boxes(const THeld_History_Boxes &) = delete;
    THeld_History_Boxes &operator=(const THeld_History_Boxes &) = delete;
    void Drop();
};

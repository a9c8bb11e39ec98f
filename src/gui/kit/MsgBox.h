// The one seam through which every message and confirmation box is shown.
// Tests install an answerer and so never meet a real modal box.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace MsgBox {

enum class Kind { Error, Question, Information };

// Returns true for OK / Yes, false for No.
using Answerer = std::function<bool(Kind kind, const QString &text)>;

// Installs an answerer in place of the real boxes; an empty one restores them.
void Set_Answerer(Answerer answerer);

// Modal box with the error icon and one OK button.
void Error(const QString &text);

// Modal box with the information icon and one OK button: something was done
// that the user should know of, nothing failed.
void Inform(const QString &text);

// Modal confirmation box with the question icon and the buttons Yes and No;
// true when the answer is Yes.
bool Confirm(const QString &text);

} // namespace MsgBox

// Message and confirmation boxes, and the answerer that tests put in their place.
#include "kit/MsgBox.h"

#include "kit/FormStyle.h"
#include "lang/ULanguage.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace MsgBox {

static Answerer &Current() {
    static Answerer answerer;
    return answerer;
}

void Set_Answerer(Answerer answerer) {
    Current() = std::move(answerer);
}

// The standard buttons speak the catalogue's language, with the first letter as
// their key (Alt+letter, or the letter alone in the box).
static void Name_Buttons(QMessageBox &box) {
    const auto name = [&box](QMessageBox::StandardButton which, Text entry) {
        // (a box before the catalogue is loaded keeps the toolkit's words)
        if (static_cast<int>(entry) >= Lang_Strings.size()) return;
        if (QAbstractButton *b = box.button(which)) {
            QString text = Lang(entry);
            text.replace(QLatin1Char('&'), QStringLiteral("&&"));
            b->setText(text.isEmpty() ? text : QLatin1Char('&') + text);
        }
    };
    name(QMessageBox::Ok, Text::Box_OK);
    name(QMessageBox::Yes, Text::Box_Yes);
    name(QMessageBox::No, Text::Box_No);
}

static QWidget *Parent() {
    QWidget *w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

// A box with one OK button.
static void Tell(Kind kind, const QString &text) {
    if (Current()) {
        Current()(kind, text);
        return;
    }
    const bool error = kind == Kind::Error;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information,
                    QApplication::applicationDisplayName(), text, QMessageBox::Ok, Parent());
    box.setObjectName(error ? QStringLiteral("MsgBox_Error") : QStringLiteral("MsgBox_Inform"));
    box.setTextFormat(Qt::PlainText); // messages name files and carry the system's words
    FormStyle::Apply(&box);
    Name_Buttons(box);
    box.exec();
}

void Error(const QString &text) {
    Tell(Kind::Error, text);
}

void Inform(const QString &text) {
    Tell(Kind::Information, text);
}

bool Confirm(const QString &text) {
    if (Current()) return Current()(Kind::Question, text);
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, Parent());
    box.setObjectName(QStringLiteral("MsgBox_Confirm"));
    box.setTextFormat(Qt::PlainText);
    FormStyle::Apply(&box);
    Name_Buttons(box);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace MsgBox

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

void Error(const QString &text) {
    if (Current()) {
        Current()(Kind::Error, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, Parent());
    box.setObjectName(QStringLiteral("MsgBox_Error"));
    box.setTextFormat(Qt::PlainText); // messages name files and carry the system's words
    FormStyle::Apply(&box);
    Name_Buttons(box);
    box.exec();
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

/*
 * Shows errors and yes/no questions, or hands them to an installed answerer that replies in place
 * of a user. Error and Confirm consult the one shared answerer first; while it is empty they open
 * a modal box and block until it is closed.
 */
#include "widgets/MsgBox.h"

#include "widgets/FormStyle.h"

#include <QApplication>
#include <QMessageBox>

namespace MsgBox {

static Answerer &Current() {
    static Answerer answerer;
    return answerer;
}

void Set_Answerer(Answerer answerer) {
    Current() = std::move(answerer);
}

static QWidget *Parent() {
    // An open dialog comes first, so the box is stacked on it and not behind it.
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
    box.exec();
}

bool Confirm(const QString &text) {
    if (Current()) return Current()(Kind::Question, text);
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, Parent());
    box.setObjectName(QStringLiteral("MsgBox_Confirm"));
    box.setTextFormat(Qt::PlainText);
    FormStyle::Apply(&box);
    // Enter on an untouched box therefore gives false.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace MsgBox

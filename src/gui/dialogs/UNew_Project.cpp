// The New Configuration dialog: the name typed and checked, its folder made.
#include "dialogs/UNew_Project.h"

#include "kit/ConfigurationBoxes.h"
#include "kit/CoreTexts.h"
#include "kit/FormStyle.h"
#include "kit/LbButton.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "projects/Projects.h"
#include "state/UComon.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <tuple>

static bool Is_Enter(const QKeyEvent *e) {
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
           (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

TFNew_Project::TFNew_Project(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FNew_Project"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    FormStyle::Apply(this);
    const int width = 331, height = 162;

    P_Title = FormStyle::Make_Title_Panel(this, width);
    L_SW_Code = P_Title->findChild<QLabel *>(QStringLiteral("L_SW_Code"));
    L_SW_Desc = P_Title->findChild<QLabel *>(QStringLiteral("L_SW_Desc"));

    Label1 = FormStyle::Make_Label(this, "Label1", 16, 70);

    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setObjectName(QStringLiteral("E_New_Proj"));
    E_New_Proj->setGeometry(16, 94, 297, E_New_Proj->sizeHint().height());
    E_New_Proj->installEventFilter(this);
    Label1->setBuddy(E_New_Proj);

    P_Button = FormStyle::Make_Button_Panel(this, width, height);
    std::tie(Btn_OK, Btn_Cancel) =
        FormStyle::Make_OK_Cancel(P_Button, 24, QRect(85, 6, 110, 28), QRect(203, 6, 110, 28));
    connect(Btn_OK, &QAbstractButton::clicked, this, &TFNew_Project::Btn_OKClick);
    connect(Btn_Cancel, &QAbstractButton::clicked, this, &QDialog::reject);

    setTabOrder(E_New_Proj, Btn_OK);
    setTabOrder(Btn_OK, Btn_Cancel);

    // Creation handler.
    L_SW_Code->setText(SW_Code);
    L_SW_Code->adjustSize();
    setFixedSize(width, height);
    Set_Lang();
}

void TFNew_Project::Set_Lang() {
    setWindowTitle(Lang(Text::New_Caption));
    L_SW_Desc->setText(Lang(Text::New_Title));
    L_SW_Desc->adjustSize();
    Label1->setText(Lang(Text::New_Name_Label));
    Label1->adjustSize();
    Btn_OK->setText(Lang(Text::New_OK));
    Btn_Cancel->setText(Lang(Text::New_Cancel));
}

void TFNew_Project::showEvent(QShowEvent *event) {
    // A window restored after being minimised gets a spontaneous show event: it
    // is no new opening and keeps the name typed so far.
    if (!event->spontaneous()) {
        E_New_Proj->clear();
        if (E_New_Proj->isEnabled()) E_New_Proj->setFocus();
        FormStyle::Center_On_Screen(this);
    }
    QDialog::showEvent(event);
}

void TFNew_Project::Btn_OKClick() {
    const QString name = E_New_Proj->text(); // exactly as typed
    // After the message the name field has the keyboard again, its text selected,
    // so the corrected name can be typed at once (and Enter does not repeat the box).
    const auto refuse = [this](const QString &text) {
        MsgBox::Error(text);
        E_New_Proj->setFocus(Qt::OtherFocusReason);
        E_New_Proj->selectAll();
    };
    QString reason;
    const TNew_Result result = Create_Configuration(Path_Projects, name, &reason);
    if (result != TNew_Result::Created) {
        // A name that reads as another is told why; any other refusal by its entry.
        const QString misleads =
            result == TNew_Result::Not_Valid ? Name_Fault_Text(name) : QString();
        refuse(misleads.isEmpty() ? New_Result_Text(result, Path_Projects, reason) : misleads);
        return;
    }
    // The folder just made may have been replaced by a link meanwhile: the
    // settings would then be written into another folder.
    if (Refuse_Configuration_Folder(name)) {
        E_New_Proj->setFocus(Qt::OtherFocusReason);
        E_New_Proj->selectAll();
        return;
    }
    Open_Configuration(name);
    accept();
}

void TFNew_Project::keyPressEvent(QKeyEvent *event) {
    if (Is_Enter(event)) {
        Btn_OK->click();
        return;
    }
    QDialog::keyPressEvent(event); // Escape: Cancel
}

bool TFNew_Project::eventFilter(QObject *watched, QEvent *event) {
    // E_New_ProjKeyPress: Enter runs Btn_OKClick just as a click on Btn_OK;
    // every other key reaches the edit box unchanged.
    if (watched == E_New_Proj && event->type() == QEvent::KeyPress &&
        Is_Enter(static_cast<QKeyEvent *>(event))) {
        Btn_OKClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

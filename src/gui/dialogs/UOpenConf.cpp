// The Open Configuration dialog: the configuration folders listed, the open one
// preselected, the one picked opened.
#include "dialogs/UOpenConf.h"

#include "kit/ConfigurationBoxes.h"
#include "kit/FormStyle.h"
#include "kit/LbButton.h"
#include "lang/ULanguage.h"
#include "projects/Projects.h"
#include "state/UComon.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <tuple>

TFOpenConf::TFOpenConf(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FOpenConf"));
    // Sizeable, with a close box and a maximise box; no minimise box, which would
    // hide a modal dialog together with the window it blocks.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    FormStyle::Apply(this);
    const int width = 377, height = 351;

    P_Title = FormStyle::Make_Title_Panel(this, width);
    L_SW_Code = P_Title->findChild<QLabel *>(QStringLiteral("L_SW_Code"));
    L_SW_Desc = P_Title->findChild<QLabel *>(QStringLiteral("L_SW_Desc"));

    Label1 = FormStyle::Make_Label(this, "Label1", 16, 70);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label1->setBuddy(ListBox1);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    // A double click on a name opens it, as OK does.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Btn_OK->click(); });

    P_Button = FormStyle::Make_Button_Panel(this, width, height);
    std::tie(Btn_OK, Btn_Cancel) =
        FormStyle::Make_OK_Cancel(P_Button, 24, QRect(0, 6, 110, 28), QRect(0, 6, 110, 28));
    connect(Btn_OK, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QAbstractButton::clicked, this, &QDialog::reject);

    setTabOrder(ListBox1, Btn_OK);
    setTabOrder(Btn_OK, Btn_Cancel);

    // Creation handler.
    L_SW_Code->setText(SW_Code);
    L_SW_Code->adjustSize();
    // Small enough to be useful on any screen, large enough for both buttons and
    // a few lines of the list.
    setMinimumSize(2 * 110 + 8 + 2 * 16, 69 + 25 + 60 + 6 + 40);
    resize(width, height);
    Place_Controls();
    Set_Lang();
}

void TFOpenConf::Set_Lang() {
    setWindowTitle(Lang(Text::Open_Caption));
    L_SW_Desc->setText(Lang(Text::Open_Title));
    L_SW_Desc->adjustSize();
    Label1->setText(Lang(Text::Open_List_Label));
    Label1->adjustSize();
    Btn_OK->setText(Lang(Text::Open_OK));
    Btn_Cancel->setText(Lang(Text::Open_Cancel));
}

void TFOpenConf::Place_Controls() {
    const int w = width(), h = height();
    P_Title->setGeometry(0, 0, w, 69);
    P_Button->setGeometry(0, h - 40, w, 40);
    Btn_Cancel->move(w - 16 - Btn_Cancel->width(), 6);
    Btn_OK->move(Btn_Cancel->x() - 8 - Btn_OK->width(), 6);
    ListBox1->setGeometry(16, 94, qMax(0, w - 32), qMax(0, P_Button->y() - 6 - 94));
}

void TFOpenConf::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    Place_Controls();
}

void TFOpenConf::Load_Existing_Configuration() {
    SL = List_Configurations(Path_Projects);
    Sort_Configuration_Names(&SL);
}

int TFOpenConf::Search_Open_Conf(const QString &name) const {
    return Search_Name(SL, name);
}

void TFOpenConf::ListBox1Click() {
    // The line may show the name with its hidden characters written out: the
    // name is the folder's own.
    const int row = ListBox1->currentRow();
    if (row >= 0 && row < SL.size()) Name_Conf = SL.at(row);
}

void TFOpenConf::showEvent(QShowEvent *event) {
    // A window restored after being minimised gets a spontaneous show event: it
    // is no new opening and keeps its list and the line the user selected.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    SL.clear();
    Load_Existing_Configuration();
    {
        const QSignalBlocker quiet(ListBox1);
        ListBox1->clear();
        // One line per name, whatever it holds: a newline or a direction mark
        // is written out, and a name that reads as another says so.
        for (const QString &name : std::as_const(SL)) {
            auto *line = new QListWidgetItem(Shown_Configuration_Name(name), ListBox1);
            if (Configuration_Name_Misleads(name)) line->setForeground(FormStyle::Warning_Colour());
        }
    }
    // The open configuration's name: what follows Path_Projects and its separator.
    const QString current = Path_Project.mid(Path_Projects.length() + 1);
    const int index = Search_Open_Conf(current);
    if (index != -1) {
        ListBox1->setCurrentRow(index);
        Name_Conf = SL.at(index);
    } else if (ListBox1->count() > 0) {
        ListBox1->setCurrentRow(0);
        Name_Conf = SL.at(0);
    } else {
        Name_Conf.clear();
    }
    ListBox1->setFocus();
    FormStyle::Center_On_Screen(this);
    QDialog::showEvent(event);
}

void TFOpenConf::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Btn_OK->click();
        return;
    }
    QDialog::keyPressEvent(event); // Escape: Cancel
}

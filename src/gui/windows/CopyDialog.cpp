// New from this one: the copy's name and numbers, shown before it is made.
#include "windows/CopyDialog.h"

#include "base/Ipv4.h"
#include "kit/FormStyle.h"
#include "lang/ULanguage.h"
#include "projects/Projects.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Suggests a free name for the copy, then plans the copy again at each edit of that name and shows
// the numbers the plan assigned. The constructor builds the widgets, fills in the suggestion and
// calls Plan once by hand; after that the text field's change signal drives it. Planned holds the
// latest attempt, and Plan_Ok decides whether OK is offered. Accepting merely closes the dialog:
// the caller then reads the plan through Copy().
QString Next_Copy_Name(const QList<TSite_Configuration> &configurations, const QString &source) {
    QStringList names;
    for (const TSite_Configuration &c : configurations)
        names << c.Name;
    // Walks back over the trailing digits: for "Plant3" it stops at 5, which gives the stem
    // "Plant" and the number 3. A name made of digits alone leaves an empty stem.
    qsizetype digits = source.size();
    while (digits > 0 && source.at(digits - 1).isDigit())
        --digits;
    const QString stem = source.left(digits);
    const bool numbered = digits < source.size();
    // Starts at 1 for a name without a number, so the first try is "-2". Digits too long for the
    // type convert to 0, and counting then begins at 1. Leading zeros are not kept: "Plant007"
    // leads to "Plant8".
    qlonglong n = numbered ? source.mid(digits).toLongLong() : 1;
    for (;;) {
        ++n;
        const QString name = numbered ? QString(stem + QString::number(n))
                                      : QString(source + u'-' + QString::number(n));
        // A negative result means the name is not in the list. With "Plant4" taken, "Plant3" goes
        // on to "Plant5".
        if (Search_Name(names, name) < 0) return name;
    }
}

TSite_Copy_Dialog::TSite_Copy_Dialog(QWidget *parent,
                                     const QList<TSite_Configuration> &configurations,
                                     const TSite_Extras &extras, const QString &source)
    : QDialog(parent), Configurations(configurations), Extras(extras), Source(source) {
    setObjectName(QStringLiteral("FSite_Copy"));
    FormStyle::Apply(this);
    setWindowTitle(Lang(Text::Copy_Caption).arg(source));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    E_Copy_Name = new QLineEdit(Next_Copy_Name(configurations, source), this);
    E_Copy_Name->setObjectName(QStringLiteral("E_Copy_Name"));
    auto *nameLabel = new QLabel(Lang(Text::Copy_Name), this);
    nameLabel->setBuddy(E_Copy_Name);
    form->addRow(nameLabel, E_Copy_Name);
    auto value = [&](const char *name, Text label) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        // A device name may hold characters that look like markup; plain text shows them
        // literally.
        l->setTextFormat(Qt::PlainText);
        form->addRow(Lang(label) + QStringLiteral(":"), l);
        return l;
    };
    L_Copy_Instance = value("L_Copy_Instance", Text::Site_Col_Instance);
    L_Copy_Network = value("L_Copy_Network", Text::Site_Col_Mstp_Network);
    L_Copy_Address = value("L_Copy_Address", Text::Site_Col_Address);
    L_Copy_Device_Name = value("L_Copy_Device_Name", Text::Site_Col_Device_Name);
    L_Copy_Problem = new QLabel(this);
    L_Copy_Problem->setObjectName(QStringLiteral("L_Copy_Problem"));
    L_Copy_Problem->setTextFormat(Qt::PlainText);
    L_Copy_Problem->setWordWrap(true);
    layout->addWidget(L_Copy_Problem);
    auto *buttons = new QDialogButtonBox(this);
    Btn_OK = buttons->addButton(Lang(Text::Copy_Create), QDialogButtonBox::AcceptRole);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    QPushButton *cancel = buttons->addButton(Lang(Text::Site_Cancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_OK->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the field got its first text, so no signal reaches Plan before the labels
    // and the OK button exist. The call below makes up for that missing first signal.
    connect(E_Copy_Name, &QLineEdit::textChanged, this, [this] { Plan(); });
    Plan();
    // With the suggestion selected, the first key typed replaces it.
    E_Copy_Name->selectAll();
    E_Copy_Name->setFocus();
}

void TSite_Copy_Dialog::Plan() {
    QString error;
    // Planned is handed over for writing at each edit, so it belongs to the text now in the field.
    Plan_Ok = Plan_Site_Copy(Configurations, Extras, Source, E_Copy_Name->text(), &Planned, &error);
    Btn_OK->setEnabled(Plan_Ok && !E_Copy_Name->text().isEmpty());
    L_Copy_Problem->setText(Plan_Ok ? QString() : error);
    // After a failed plan the number labels keep what the last good one showed; the problem text
    // and the disabled button mark the state.
    if (!Plan_Ok) return;
    L_Copy_Instance->setText(QString::number(Planned.Device_Instance));
    L_Copy_Network->setText(QString::number(Planned.Mstp_Network));
    const QString address = QStringList{*Planned.Values[PG_IP1], *Planned.Values[PG_IP2],
                                        *Planned.Values[PG_IP3], *Planned.Values[PG_IP4]}
                                .join(u'.');
    // Without an assigned address the same four octets appear inside the no-address text instead
    // of alone.
    L_Copy_Address->setText(Planned.Ip_Address ? address
                                               : Lang(Text::Copy_No_Address).arg(address));
    L_Copy_Device_Name->setText(Planned.Device_Name);
}

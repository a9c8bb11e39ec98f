// The dry run of a sheet's import, before anything is written.
#include "windows/ImportDialog.h"

#include "kit/FormStyle.h"
#include "lang/ULanguage.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Turns the result of a dry run into a summary line, a tree of rows with their details, and a
// decision on whether writing may be offered. The constructor does all of it once from the result
// it is given and keeps no reference to it. The two helpers word a row's outcome and count the
// rows of one outcome. Nothing is imported here: accepting the dialog is the caller's signal to
// write.
QString Outcome_Text(const TSheet_Row_Result &row) {
    switch (row.Result) {
    case TSheet_Row_Result::Outcome::Created:
        return Lang(Text::Import_Created);
    case TSheet_Row_Result::Outcome::Updated:
        return Lang(Text::Import_Updated);
    case TSheet_Row_Result::Outcome::Unchanged:
        return Lang(Text::Import_Unchanged);
    case TSheet_Row_Result::Outcome::Refused:
        // Leaves the switch for the refusal text below, which also serves a value outside the
        // listed outcomes. It is the one outcome that carries the row's message.
        break;
    }
    return Lang(Text::Import_Refused_Row).arg(row.Message);
}

// Goes through the rows at each call; the constructor uses it for the summary and again for the
// write button.
int Count(const TSheet_Import &r, TSheet_Row_Result::Outcome outcome) {
    int n = 0;
    for (const TSheet_Row_Result &row : r.Rows)
        n += row.Result == outcome ? 1 : 0;
    return n;
}

} // namespace

TSite_Import_Dialog::TSite_Import_Dialog(QWidget *parent, const QString &sheet,
                                         const TSheet_Import &dryRun)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FSite_Import"));
    FormStyle::Apply(this);
    setWindowTitle(Lang(Text::Import_Caption).arg(QFileInfo(sheet).fileName()));
    using Outcome = TSheet_Row_Result::Outcome;
    auto *layout = new QVBoxLayout(this);
    L_Import_Summary = new QLabel(this);
    L_Import_Summary->setObjectName(QStringLiteral("L_Import_Summary"));
    L_Import_Summary->setTextFormat(Qt::PlainText);
    // Each call fills the lowest place still open, so the order here must follow the numbering in
    // the text: created, updated, unchanged, refused, new clashes.
    L_Import_Summary->setText(Lang(Text::Import_Summary)
                                  .arg(Count(dryRun, Outcome::Created))
                                  .arg(Count(dryRun, Outcome::Updated))
                                  .arg(Count(dryRun, Outcome::Unchanged))
                                  .arg(dryRun.Refused())
                                  .arg(dryRun.New_Clashes()));
    layout->addWidget(L_Import_Summary);

    Tree_Import = new QTreeWidget(this);
    Tree_Import->setObjectName(QStringLiteral("Tree_Import"));
    Tree_Import->setHeaderHidden(true);
    Tree_Import->setColumnCount(1);
    for (const TSheet_Row_Result &row : dryRun.Rows) {
        // The row's name and outcome go in last, so a percent sign in them is not taken for
        // another place to fill. The parent passed here makes it a top-level item.
        auto *item = new QTreeWidgetItem(
            Tree_Import, {Lang(Text::Import_Line)
                              .arg(row.Line)
                              .arg(row.Name + QStringLiteral(": ") + Outcome_Text(row))});
        // Details hang below their row: first the changed values, then what a spreadsheet altered,
        // then the notes.
        for (const TSheet_Change &change : row.Changes)
            new QTreeWidgetItem(
                item, {QStringLiteral("%1: %2 -> %3").arg(change.Key, change.Old, change.New)});
        for (const QString &flag : row.Spreadsheet)
            new QTreeWidgetItem(item, {Lang(Text::Import_Spreadsheet).arg(flag)});
        for (const QString &note : row.Notes)
            new QTreeWidgetItem(item, {Lang(Text::Site_Kind_Note) + QStringLiteral(": ") + note});
        // Comes after the children are added. Unchanged rows stay folded, so the ones that change
        // something or were refused stand out.
        item->setExpanded(row.Result != Outcome::Unchanged);
    }
    // Clashes concern the site and not one row, so they follow the rows at the top level. The
    // label tells a clash that was there before from one the sheet brings.
    for (const TSite_Clash &clash : dryRun.Clashes)
        new QTreeWidgetItem(Tree_Import, {QStringLiteral("%1 [%2]: %3")
                                              .arg(clash.Existing ? Lang(Text::Import_Old_Clash)
                                                                  : Lang(Text::Import_New_Clash),
                                                   clash.Rule, clash.Text)});
    for (const QString &note : dryRun.Notes)
        new QTreeWidgetItem(Tree_Import,
                            {Lang(Text::Site_Kind_Note) + QStringLiteral(": ") + note});
    layout->addWidget(Tree_Import, 1);

    L_Import_Refused = new QLabel(this);
    L_Import_Refused->setObjectName(QStringLiteral("L_Import_Refused"));
    L_Import_Refused->setTextFormat(Qt::PlainText);
    L_Import_Refused->setWordWrap(true);
    const int refused = dryRun.Refused();
    L_Import_Refused->setText(refused ? Lang(Text::Import_Refused).arg(refused) : QString());
    // Hidden when nothing is refused, so the empty label takes no room in the layout.
    L_Import_Refused->setVisible(refused > 0);
    layout->addWidget(L_Import_Refused);

    auto *buttons = new QDialogButtonBox(this);
    Btn_Write = buttons->addButton(Lang(Text::Import_Write), QDialogButtonBox::AcceptRole);
    Btn_Write->setObjectName(QStringLiteral("Btn_Write"));
    QPushButton *cancel = buttons->addButton(Lang(Text::Site_Cancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    // A sheet whose rows are all unchanged gives 0 + 0 and leaves nothing to write.
    const bool writes = Count(dryRun, Outcome::Created) + Count(dryRun, Outcome::Updated) > 0;
    // Both conditions must hold: 3 created and 1 refused keeps the button off, and so does a sheet
    // without changes. Cancel then becomes the default button, so Enter does not land on a
    // disabled one.
    Btn_Write->setEnabled(refused == 0 && writes);
    (Btn_Write->isEnabled() ? Btn_Write : cancel)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(640, 420);
}

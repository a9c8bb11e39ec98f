// A configuration's history and the restore of a kept settings file.
#include "windows/HistoryDialog.h"

#include "base/FileIO.h"
#include "history/History.h"
#include "kit/FormStyle.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "report/Report.h"
#include "state/UComon.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Shows the records of one configuration's history folder above the settings files kept there, and
// puts a chosen kept file back. Fill reads both lists from disk, at construction and again after a
// restore. Restore finds the file anew, compares it with today's settings, asks with the
// differences listed, and writes after a yes. The Restored callback then tells the owner that the
// settings changed.
TSite_History_Dialog::TSite_History_Dialog(QWidget *parent, const QString &projects,
                                           const QString &name)
    : QDialog(parent), Folder(Join_Path(projects, name)), Name(name) {
    setObjectName(QStringLiteral("FSite_History"));
    FormStyle::Apply(this);
    setWindowTitle(Lang(Text::History_Caption).arg(name));
    auto *layout = new QVBoxLayout(this);
    auto *recordsLabel = new QLabel(Lang(Text::History_Records), this);
    layout->addWidget(recordsLabel);
    Tree_Records = new QTreeWidget(this);
    Tree_Records->setObjectName(QStringLiteral("Tree_Records"));
    Tree_Records->setColumnCount(3);
    Tree_Records->setHeaderHidden(true);
    Tree_Records->setRootIsDecorated(false);
    recordsLabel->setBuddy(Tree_Records);
    layout->addWidget(Tree_Records, 2);
    auto *keptLabel = new QLabel(Lang(Text::History_Kept), this);
    layout->addWidget(keptLabel);
    List_Kept = new QListWidget(this);
    List_Kept->setObjectName(QStringLiteral("List_Kept"));
    keptLabel->setBuddy(List_Kept);
    layout->addWidget(List_Kept, 1);
    auto *buttons = new QDialogButtonBox(this);
    Btn_Restore = buttons->addButton(Lang(Text::History_Restore), QDialogButtonBox::ActionRole);
    Btn_Restore->setObjectName(QStringLiteral("Btn_Restore"));
    QPushButton *close = buttons->addButton(Lang(Text::Site_Close), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Btn_Close"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Btn_Restore, &QPushButton::clicked, this, [this] { Restore(List_Kept->currentRow()); });
    // Activating an entry takes the same path as the button, including the question.
    connect(List_Kept, &QListWidget::itemActivated, this,
            [this] { Restore(List_Kept->currentRow()); });
    connect(List_Kept, &QListWidget::currentRowChanged, this,
            [this](int row) { Btn_Restore->setEnabled(row >= 0); });
    Fill();
    // No larger than its screen leaves room for, whatever the scale: its buttons
    // stand at the foot on the right.
    resize(QSize(720, 480).boundedTo(FormStyle::Client_Room(this)));
}

void TSite_History_Dialog::Fill() {
    Tree_Records->clear();
    THistory history;
    QString error;
    // One object serves the whole loop, so it meets the records in the order the history holds
    // them.
    THistory_Gists gists;
    if (Read_History(Folder, &history, &error)) {
        for (const QJsonObject &record : std::as_const(history.Records)) {
            const QString gist = gists.Next(record);
            new QTreeWidgetItem(Tree_Records,
                                {Report_Time_Text(record.value(QStringLiteral("time")).toString()),
                                 record.value(QStringLiteral("event")).toString(), gist});
        }
    } else {
        // An unreadable history still gives a row, with the error in the gist column; the kept
        // files below are listed regardless.
        new QTreeWidgetItem(Tree_Records, {QString(), QString(), error});
    }
    // Measured after the rows are in, since the width follows the contents.
    for (int c = 0; c < 3; ++c)
        Tree_Records->resizeColumnToContents(c);
    Tree_Records->scrollToBottom();
    List_Kept->clear();
    for (const TKept_File &kept : Kept_Files(Folder)) {
        // The sequence number is added from 2 upwards, which tells files with the same time apart:
        // the second one ends in " (2)".
        auto *item = new QListWidgetItem(
            Report_Time_Text(kept.Time) +
                (kept.Sequence > 1 ? QStringLiteral(" (%1)").arg(kept.Sequence) : QString()),
            List_Kept);
        // The file name travels with the item because the visible text is a formatted time;
        // Restore looks the file up by this name.
        item->setData(Qt::UserRole, kept.Name);
        item->setToolTip(FormStyle::Plain_Tip(kept.Name));
    }
    if (List_Kept->count() > 0) List_Kept->setCurrentRow(List_Kept->count() - 1);
    // Set directly as well, because an empty list need not report a change of row.
    Btn_Restore->setEnabled(List_Kept->currentRow() >= 0);
}

bool TSite_History_Dialog::Restore(int row) {
    // The button and the list pass the current row, which is -1 when nothing is selected.
    if (row < 0 || row >= List_Kept->count()) return false;
    // The folder is listed again and matched by name, not by row, since it may have changed while
    // the dialog was open. A file that is gone ends the restore here.
    const QList<TKept_File> kept = Kept_Files(Folder);
    const QString fileName = List_Kept->item(row)->data(Qt::UserRole).toString();
    const auto it = std::find_if(kept.cbegin(), kept.cend(),
                                 [&](const TKept_File &k) { return k.Name == fileName; });
    if (it == kept.cend()) return false;
    // The difference first: today's settings against the kept ones.
    ParGen_Values today, old;
    QString error;
    QByteArray bytes;
    Read_ParGen(Join_Path(Folder, QStringLiteral("ParGen.xml")), &today, &error);
    const QString keptPath = Join_Path(Join_Path(Folder, History_Folder_Name), it->Name);
    // The kept file is read within the size limit and parsed before the question is asked, so an
    // unreadable one is reported without anything being restored. The second step runs only if the
    // first succeeded, so the message belongs to the step that failed.
    if (!Read_File_Bounded(keptPath, ParGen_Max_File_Size, &bytes, &error) ||
        !Read_ParGen_Bytes(bytes, &old, &error)) {
        MsgBox::Error(Lang(Text::History_Restore_Failed).arg(error));
        return false;
    }
    // Today's values go in first and the kept ones second.
    const QJsonArray changes = ParGen_Changes(today, old);
    if (changes.isEmpty()) {
        MsgBox::Error(Lang(Text::History_Restore_Same));
        return false;
    }
    QStringList lines{Lang(Text::History_Restore_Question).arg(Report_Time_Text(it->Time), Name)};
    for (const QJsonValue &change : changes) {
        const QJsonObject c = change.toObject();
        // A null value prints as "-", so a missing side stays visible in the line.
        const auto text = [](const QJsonValue &v) {
            return v.isNull() ? QStringLiteral("-") : v.toString();
        };
        // The three texts are put in with one call, so a "%1" inside a value is not taken for a
        // place to fill.
        lines << QStringLiteral("%1: %2 -> %3")
                     .arg(c.value(QStringLiteral("key")).toString(),
                          text(c.value(QStringLiteral("old"))),
                          text(c.value(QStringLiteral("new"))));
    }
    // Up to here nothing has been written; a no leaves the settings as they are.
    if (!MsgBox::Confirm(lines.join(u'\n'))) return false;
    if (!Restore_Kept_File(Folder, *it, &error)) {
        MsgBox::Error(Lang(Text::History_Restore_Failed).arg(error));
        return false;
    }
    // Both lists are read again before the owner is told, so the dialog is already up to date when
    // the callback runs. The callback may be unset.
    Fill();
    if (Restored) Restored();
    return true;
}

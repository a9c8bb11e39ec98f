// A configuration's history: every record (what changed, built, flashed,
// verified, with its values) and the settings files a save kept, each of which
// can be put back after its difference to today's settings was shown.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QListWidget;
class QPushButton;
class QTreeWidget;

class TSite_History_Dialog : public QDialog {
    Q_OBJECT
public:
    TSite_History_Dialog(QWidget *parent, const QString &projects, const QString &name);
    // Called after a restore changed the configuration's settings.
    std::function<void()> Restored;
    // Puts back the kept file on `row` of the list after asking; false when
    // nothing was restored.
    bool Restore(int row);

private:
    void Fill();

    QString Folder;
    QString Name;
    QTreeWidget *Tree_Records = nullptr;
    QListWidget *List_Kept = nullptr;
    QPushButton *Btn_Restore = nullptr;
};

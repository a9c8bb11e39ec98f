// The dry run of a sheet's import, shown before anything is written: every
// row with each value it changes, what a spreadsheet changed, every row
// refused and every clash the sheet would bring. Write all is offered only
// when no row is refused: an import writes all of it or nothing.
#pragma once

#include "site/Site.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

class TSite_Import_Dialog : public QDialog {
    Q_OBJECT
public:
    TSite_Import_Dialog(QWidget *parent, const QString &sheet, const TSheet_Import &dryRun);

private:
    QLabel *L_Import_Summary = nullptr;
    QTreeWidget *Tree_Import = nullptr;
    QLabel *L_Import_Refused = nullptr;
    QPushButton *Btn_Write = nullptr;
};

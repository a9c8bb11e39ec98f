// The dialog of New from this one: the new configuration's name, and the
// numbers it will get (the site's next free device instance, MS/TP network and
// IP address) shown before anything is made.
#pragma once

#include "site/Copy.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TSite_Copy_Dialog : public QDialog {
    Q_OBJECT
public:
    TSite_Copy_Dialog(QWidget *parent, const QList<TSite_Configuration> &configurations,
                      const TSite_Extras &extras, const QString &source);
    // The copy as planned for the name typed; valid after Accepted.
    const TSite_Copy &Copy() const { return Planned; }

private:
    void Plan();

    QList<TSite_Configuration> Configurations;
    TSite_Extras Extras;
    QString Source;
    TSite_Copy Planned;
    bool Plan_Ok = false;
    QLineEdit *E_Copy_Name = nullptr;
    QLabel *L_Copy_Instance = nullptr;
    QLabel *L_Copy_Network = nullptr;
    QLabel *L_Copy_Address = nullptr;
    QLabel *L_Copy_Device_Name = nullptr;
    QLabel *L_Copy_Problem = nullptr;
    QPushButton *Btn_OK = nullptr;
};

// A name for the copy that no configuration has: the source's trailing number
// counted on ("Plant3" -> "Plant4"), or "-2", "-3", ... after it.
QString Next_Copy_Name(const QList<TSite_Configuration> &configurations, const QString &source);

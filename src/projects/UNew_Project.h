/*
 * Declares a QDialog subclass whose parent is passed in at construction.
 */
#pragma once

#include <QDialog>

class TFNew_Project : public QDialog {
    Q_OBJECT
public:
    explicit TFNew_Project(QWidget *parent);
    void Set_Lang();
};

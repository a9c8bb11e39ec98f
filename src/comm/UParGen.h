/*
 * Declares a Qt dialog whose parent widget must be passed explicitly.
 */
#pragma once

#include <QDialog>

class TFParGen : public QDialog {
    Q_OBJECT
public:
    explicit TFParGen(QWidget *parent);
    void Set_Lang();
};

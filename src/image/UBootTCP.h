/*
 * Declares a Qt dialog that a non-null parent widget owns and deletes.
 */
#pragma once

#include <QDialog>

class TFBootTCP : public QDialog {
    Q_OBJECT
public:
    explicit TFBootTCP(QWidget *parent);
    void Set_Lang();
};

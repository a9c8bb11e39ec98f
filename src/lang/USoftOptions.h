/*
 * Declares a Qt dialog that a non-null parent widget owns and deletes.
 */
#pragma once

#include <QDialog>

class TFSoftOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFSoftOptions(QWidget *parent);
    void Set_Lang();
};

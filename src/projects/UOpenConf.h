/*
 * Declares a QDialog subclass that is constructed with its parent widget.
 */
#pragma once

#include <QDialog>

class TFOpenConf : public QDialog {
    Q_OBJECT
public:
    explicit TFOpenConf(QWidget *parent);
    void Set_Lang();
};

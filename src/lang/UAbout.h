/*
 * Declares a Qt dialog whose constructor takes the parent widget.
 */
#pragma once

#include <QDialog>

class TFAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFAbout(QWidget *parent);
};

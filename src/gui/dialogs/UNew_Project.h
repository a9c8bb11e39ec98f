// The dialog that creates a configuration: one name, one new folder.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class TLbButton;

class TFNew_Project : public QDialog {
    Q_OBJECT
public:
    explicit TFNew_Project(QWidget *parent);
    void Set_Lang();

    // Creates the configuration named in E_New_Proj; on success sets the shared
    // state and closes with the OK result, otherwise shows why and stays open.
    void Btn_OKClick();

protected:
    // The show handler: an empty name box with the keyboard focus, the dialog in
    // the middle of the screen.
    void showEvent(QShowEvent *event) override;
    // Enter presses OK wherever the focus is (Escape cancels, as in any dialog).
    void keyPressEvent(QKeyEvent *event) override;
    // Enter in E_New_Proj.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFrame *P_Title = nullptr;
    QFrame *P_Button = nullptr;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *E_New_Proj = nullptr;
    TLbButton *Btn_OK = nullptr;
    TLbButton *Btn_Cancel = nullptr;
};

// The dialog that opens an existing configuration: the folders under PROJECTS.
#pragma once

#include <QDialog>
#include <QStringList>

class QFrame;
class QLabel;
class QListWidget;
class TLbButton;

class TFOpenConf : public QDialog {
    Q_OBJECT
public:
    explicit TFOpenConf(QWidget *parent);
    void Set_Lang();

    // Fills SL with the configuration folders found under Path_Projects, sorted
    // by name with letter case aside.
    void Load_Existing_Configuration();
    // Position of the first entry of SL equal to name when both are upper-cased
    // (letters a to z only), or -1.
    int Search_Open_Conf(const QString &name) const;
    // The selected line changed: Name_Conf follows it.
    void ListBox1Click();

    // Configuration names found at the last showing, sorted by name.
    QStringList SL;
    // The result: the name on the selected line; empty when the list is empty.
    QString Name_Conf;

protected:
    // The show handler: fills the list and preselects the open configuration.
    void showEvent(QShowEvent *event) override;
    // The list fills the window and follows every resize.
    void resizeEvent(QResizeEvent *event) override;
    // Enter presses OK wherever the focus is (Escape cancels, as in any dialog).
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Place_Controls();

    QFrame *P_Title = nullptr;
    QFrame *P_Button = nullptr;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QLabel *Label1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    TLbButton *Btn_OK = nullptr;
    TLbButton *Btn_Cancel = nullptr;
};

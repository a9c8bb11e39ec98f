// The software options dialog: the language of every window, the internet
// options and the manual update check.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QTabWidget;
class QWidget;
class TLbButton;

class TFSoftOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFSoftOptions(QWidget *parent);

    // Given by whoever builds the dialog: re-applies the catalogue to every
    // window (a language pick), and follows the internet flags (OK).
    std::function<void()> Change_Language;
    std::function<void()> Switch_Update_Timer;

    // Writes the fixed texts from the catalogue; also run by Change_Language.
    void Set_Lang();
    // Fills SL_Languages from the LANGUAGE folder and shows page 1.
    void Create_Lang_List();
    // Shows language page Num_Page (counting from 1).
    void Update_Lang_Page(int Num_Page);
    // Click handler of Btn_Prev and Btn_Next.
    void Btn_NextClick(QObject *Sender);
    // Click handler of the twelve slot controls (flag or name).
    void LangClick(QObject *Sender);
    // Enabling rule of the Connection Options tab.
    void Update_CheckBox();
    void CB_En_ConClick();
    void Btn_OKClick();

    // The update check (synchronous; windows repaint, input waits).
    bool Check_Version();
    int Conv_Version(const QString &Ver_str);
    void Btn_Check_UpdateClick();
    void LL_Check_UpdateLinkClick(const QString &link);
    // True while Check_Version waits for the version service.
    bool Check_Running() const;

    // The number of language pages for the current list (0 when it is empty).
    int Page_Count() const;

    int Show_Page = 1;
    QStringList SL_Languages;
    QString Language_In_Use;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void Build_Controls();
    int Slot_Of(QObject *control) const;

    QFrame *P_Title = nullptr;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QFrame *P_Button = nullptr;
    TLbButton *Btn_OK = nullptr;
    TLbButton *Btn_Cancel = nullptr;
    QTabWidget *PC_Options = nullptr;
    QWidget *TS_Language = nullptr;
    QWidget *TS_Con_Options = nullptr;
    QLabel *L_Sel_Lang = nullptr;
    QLabel *I_L[6] = {};
    QLabel *L_L[6] = {};
    QLabel *L_Page_Lang = nullptr;
    QLabel *L_No_Languages = nullptr; // shown when LANGUAGE holds no language file
    TLbButton *Btn_Prev = nullptr;
    TLbButton *Btn_Next = nullptr;
    QCheckBox *CB_En_Con = nullptr;
    QCheckBox *CB_Update = nullptr;
    TLbButton *Btn_Check_Update = nullptr;
    QLabel *LL_Check_Update = nullptr;
};

// The regular files "*.lng" of folder, by file name, sorted regardless of letter
// case (see Create_Lang_List for what counts).
QStringList Language_Files_In(const QString &folder);

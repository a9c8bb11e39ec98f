// The main window: start-up, the three-step workflow and exit.
#pragma once

#include "dialogs/UBootTCP.h"

#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QFrame;
class QTimer;
class TLbButton;

class TFVelmoroFirmWare : public QWidget {
    Q_OBJECT
public:
    // The creation handler: runs the whole start-up with appFolder as Path_App.
    explicit TFVelmoroFirmWare(const QString &appFolder);

    void Set_Lang();
    void Set_Files();
    // Writes Velmora.xml; false with "Cannot write <path>: <the system's
    // description>" in *error.
    bool Save_Setting(QString *error);
    void Create_New_Project();
    void Open_Project();
    // Opens the configuration `name` as Open does (an empty one: none open) and
    // shows it, once its folder passed the check; what a run cut off left there
    // is tidied and said. False, after the box naming it, when the folder is a
    // link or no folder: nothing changes then.
    bool Adopt_Configuration(const QString &name);
    void Update_Device();
    // Re-applies the catalogue to every window.
    void Change_Language();
    // Enables Timer_Update when both internet flags are 1, else disables it.
    void Switch_Update_Timer();
    // Runs the update tool and waits for it (at most Updater_Limit_Ms); tipo true
    // would start it hidden. Input to every window stays blocked while it waits,
    // but the windows keep repainting; `waiting` is called with the time so far
    // between the repaints. The start (with the device's BACnet identity when the
    // caller learnt one) and the end (exit code, whether the wait ended first) go
    // into the open configuration's history. Returns how the tool ended; telling
    // the user is the caller's part.
    TTool_End Start_Program(const QString &NomeSW, const QStringList &Parameter, bool tipo,
                            const std::function<void(qint64 elapsedMs)> &waiting = {},
                            const QJsonObject &identity = {});

    // Tick handler of Timer_Update and link handler of LL_Update (update check).
    void Timer_UpdateTimer();
    void LL_UpdateLinkClick(const QString &link);

    // Shows the active-configuration box for the current state (open or none).
    void Show_Configuration_State();

    QTimer *Timer_Update = nullptr;
    QLabel *LL_Update = nullptr;

public Q_SLOTS:
    void Btn_Click();
    void L_TolvekClick();

protected:
    // The close handler: writes the settings; a failed write keeps the window open.
    void closeEvent(QCloseEvent *event) override;
    // Once shown the frame is known: the window is fitted to its screen again.
    void showEvent(QShowEvent *event) override;
    // The layout for a screen narrower than the window; nothing on a wide one.
    void Fit_Screen();
    // Clicks on L_Tolvek.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build_Controls();

    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QLabel *L_Begin = nullptr;
    QFrame *Shape2 = nullptr;
    QLabel *L_Name_Conf = nullptr;
    QLabel *L_Name_Conf_L2 = nullptr;
    QLabel *L_Step[9] = {}; // L_Step_1 .. L_Step_8 at [1..8]
    TLbButton *Btn_New = nullptr;
    TLbButton *Btn_Open = nullptr;
    TLbButton *Btn_Prm_Gen = nullptr;
    TLbButton *Btn_CreateBin = nullptr;
    TLbButton *Btn_Site = nullptr;
    QFrame *Shape1 = nullptr;
    QLabel *L_Tolvek = nullptr;
    TLbButton *Btn_Info = nullptr;
    TLbButton *Btn_Opz = nullptr;
    TLbButton *Btn_Close = nullptr;
};

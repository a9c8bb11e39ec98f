// The device update dialog: finds the device by ICMP echo on its address page,
// then hands the image to the external update tool on its options page and,
// when the tool ends well, verifies the router against the configuration.
#pragma once

#include "update/Icmp.h"
#include "update/Updater.h"

#include "bacnet/Client.h"
#include "bacnet/Verify.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QTableWidget;
class QTimer;
class TBackground_Run;
struct TCheck_Result;
struct TBacnet_Answer;

// How a run of the update tool ended, as Start_Program tells it.
struct TTool_End {
    Start_Outcome Outcome = Start_Outcome::Finished;
    std::optional<int> Exit_Code; // when it ended by itself within the wait
    QString Error;                // why it was not started
};
class QFrame;
class QLabel;
class QLineEdit;
class TLbButton;

class TFBootTCP : public QDialog {
    Q_OBJECT
public:
    explicit TFBootTCP(QWidget *parent);
    ~TFBootTCP() override;

    // Runs the update tool and waits for it: the main window's Start_Program,
    // given by whoever builds the dialog (program, arguments, hidden, the wait's
    // progress, the device's BACnet identity); it tells how the tool ended.
    using TStart_Program = std::function<TTool_End(
        const QString &program, const QStringList &arguments, bool hidden,
        const std::function<void(qint64 elapsedMs)> &waiting, const QJsonObject &identity)>;
    TStart_Program Start_Program;

    // Writes the fixed texts from the catalogue; also run by Change_Language.
    void Set_Lang();

    // Splits a dotted address into four trimmed parts (the last may still hold
    // dots); true when each part is a whole number from 0 to 255. The parts are
    // the trimmed texts, not the numbers: "010" stays "010".
    static bool Valid_IP(const QString &IP, QString &ip1, QString &ip2, QString &ip3, QString &ip4);

    // Click of Btn_Ping: starts the connection check (about 10 s at most) in the
    // background; the dialog takes input meanwhile, the seconds count in
    // LPing, and Cancel (or Escape) ends the check at once.
    void LbButton1Click();
    // Reply of one echo request: ping_ becomes 1 when answered, else 2.
    void PingReply(TIcmp_Pinger *ASender, TIcmp_Pinger::Reply AReplyStatus);
    // Click of Btn_Next: refused before a successful check, else the options page.
    void LbButton2Click();
    // Click of Btn_Update: waits for a BACnet question still open, then runs the
    // update tool through the main window and says how it ended; after a run that
    // ended with status 0, verifies the router (Verify_After_Update).
    void LbButton4Click();

    // How long the BACnet/IP question after a found device and at Execute may
    // take, in milliseconds: short, so the dialog stays quick.
    int Bacnet_Question_Ms = 1000;
    // How long the verification after an update waits for the router to come back
    // at the address its configuration plans, in seconds (at least 1).
    int Verify_Wait_Seconds = Bacnet::Verify_Default_Wait_Seconds;
    // The verification after the last update, while the dialog shows it; none
    // before the first, while a run is on, and after a run that did not end well.
    const std::optional<Bacnet::TVerify_Result> &Last_Verification() const { return Verification; }
    bool Verify_Running() const;

    // Shown beside Btn_Update while Start_Program waits for the update tool: the
    // seconds elapsed (the tool's path as the tip), in L_Update_Running.
    void Show_Update_Running(const QString &program, qint64 elapsedMs);
    void Hide_Update_Running();

    bool Device_Found() const { return Esegui_Ping; }
    // A connection check, or the BACnet question after "Device Found!", is running.
    bool Check_Running() const;
    bool Question_Running() const;
    // What the device at the checked address said of itself by BACnet/IP after
    // the last successful check (or at the last Execute, of the stored address);
    // empty when it did not answer, has not answered yet, or the address was
    // edited since.
    const std::optional<Bacnet::TIdentity> &Learnt_Identity() const { return Bacnet_Identity; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Cancel and Escape: while a check runs they end the check only.
    void reject() override;
    // The close box ends a running check and closes the dialog.
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    // The controls of the address page, with its two buttons.
    QList<QWidget *> Address_Page() const;
    void Build_Controls();
    // Key filters of the first three edits; Key becomes null when it is taken.
    void E_IP1KeyPress(QChar &Key);
    void E_IP2KeyPress(QChar &Key);
    void E_IP3KeyPress(QChar &Key);
    void Dot_To_Next(QLineEdit *next, QChar &Key);
    // The four edits' texts joined with "." as they stand.
    QString Typed_Address() const;
    void Show_Result(const QColor &colour, const QString &text, const QString &tip = {});
    void Place_Buttons();
    // The configuration's name, and the address Next stored, in the title panel.
    void Show_Info_Lines();
    // An edit of the address: the identity learnt at the checked address goes.
    void Address_Edited();
    // Ends a running check now; its thread finishes unseen. LPing shows `result`.
    void End_Check(const QString &result);
    void Finish_Check(const TCheck_Result &run);
    void Show_Check_Seconds();
    // The busy cursor over the dialog while a check or a question runs.
    void Update_Busy_Cursor();
    // After "Device Found!": asks the device by BACnet/IP on the open
    // configuration's UDP port (about 1 s at most) in the background; the grey
    // line says so and shows the answer when it comes.
    void Ask_Bacnet_Identity(const QString &address);
    void Finish_Question(const TBacnet_Answer &answer);
    void Show_Bacnet_Answer(const TBacnet_Answer &answer);
    // At Execute: asks the device at the stored address anew and finds the
    // configurations it belongs to, in the background (input blocked, the
    // seconds beside Btn_Update; Escape gives up, and nullopt means the update
    // does not go ahead). Nothing is asked without an open configuration or of
    // an address that is no plain dotted one.
    std::optional<TBacnet_Answer> Ask_At_Execute();
    void Forget_Bacnet_Identity();
    void Set_Bacnet_Line(const QString &line, const QString &tip);
    // The line beside Btn_Update, and a box when the tool failed.
    void Show_Tool_End(const QString &program, const TTool_End &end);
    void Show_Update_Line(QLabel *label, const QString &text, const QColor &colour);
    // L_Update_Result beside Btn_Update, or under the options when it is long.
    void Place_Update_Result();
    // A tool that the wait left running: once it has ended, the line says so.
    void Watch_Left_Running();
    // At Execute: false when the device answers as another configuration of the
    // site and not as the open one, and the user does not confirm.
    bool Bacnet_Identity_Confirmed(const TBacnet_Answer &answer);
    // After the update tool ended with status 0: waits for the router at the
    // address the open configuration plans and compares what it answers with the
    // plan, in a thread of its own, input blocked and the seconds beside
    // Btn_Update; records the outcome in the configuration's history and shows it
    // in L_Verify. Nothing without an open configuration.
    void Verify_After_Update();
    // L_Verify under the options: the outcome in the current language, the
    // window grown to hold it; hidden (and the window at its own size) with none.
    void Show_Verification();
    void Show_Verify_Seconds();
    void Fill_Verify_Table(const Bacnet::TVerify_Result &r);
    // Cancel, Escape or the close box while the router is verified: the
    // verification ends now as stopped, and is recorded so.
    void Stop_Verification();
    // The verification's outcome: recorded in the history and shown.
    void End_Verification(const Bacnet::TVerify_Result &result);

    int ping_ = 0;
    bool Esegui_Ping = false;
    std::optional<Bacnet::TIdentity> Bacnet_Identity;
    std::unique_ptr<TBackground_Run> Check;    // the running check
    std::unique_ptr<TBackground_Run> Question; // the open BACnet question
    std::optional<Bacnet::TVerify_Result> Verification;
    std::unique_ptr<TBackground_Run> Verify_Run;  // the running verification
    Bacnet::TVerify_Result Verify_Stopped_Result; // what a stop records meanwhile
    QString Verify_Address;                       // the address it asks
    QTimer *Verify_Timer = nullptr;               // the seconds of the verification
    QTimer *Left_Timer = nullptr;                 // watches a tool left running
    std::optional<TTool_End> Last_End;            // how the last run of the tool ended
    bool Left_Ended = false;                      // the tool it left running has ended
    QTimer *Seconds_Timer = nullptr;              // the seconds of a running check
    bool Busy_Cursor_Shown = false;

    QFrame *P_Title = nullptr;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QLabel *L_Configuration = nullptr; // title panel: the configuration handed over
    QLabel *L_Flash_Address = nullptr; // under it, options page: the address it goes to
    QLabel *L_IP_Address = nullptr;
    QLineEdit *E_IP1 = nullptr;
    QLineEdit *E_IP2 = nullptr;
    QLineEdit *E_IP3 = nullptr;
    QLineEdit *E_IP4 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *L_Ping = nullptr;
    TLbButton *Btn_Ping = nullptr;
    QLabel *LPing = nullptr;
    QLabel *L_Bacnet = nullptr; // grey line under LPing: the device's BACnet identity
    QLabel *L_Options = nullptr;
    QCheckBox *CB_Firmware = nullptr;
    QCheckBox *CB_Read_Firm = nullptr;
    QCheckBox *CB_Conf = nullptr;
    QCheckBox *CB_Read_Conf = nullptr;
    QLabel *L_Update_Running = nullptr;  // beside Btn_Update: the seconds of a wait
    QLabel *L_Update_Result = nullptr;   // beside Btn_Update: how the tool ended
    QLabel *L_Verify = nullptr;          // under the options: the verification's outcome
    QTableWidget *T_Verify = nullptr;    // under it: setting, planned, device, same
    QLabel *L_Verify_Not_Read = nullptr; // under that: what could not be read
    QFrame *P_Button = nullptr;
    TLbButton *Btn_Cancel = nullptr;
    TLbButton *Btn_Next = nullptr;
    TLbButton *Btn_Update = nullptr;
    TLbButton *Btn_Stop = nullptr; // beside the line while the router is verified: stops it
};

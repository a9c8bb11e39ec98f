// The device update dialog: finds the device by ICMP echo on its address page,
// then hands the image to the external update tool on its options page.
#pragma once

#include "image/Icmp.h"

#include "bacnet/Client.h"

#include <QDialog>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class TLbButton;

class TFBootTCP : public QDialog {
    Q_OBJECT
public:
    explicit TFBootTCP(QWidget *parent);

    // Runs the update tool and waits for it: the main window's Start_Program,
    // given by whoever builds the dialog (program, arguments, hidden, the wait's
    // progress, the device's BACnet identity).
    using TStart_Program =
        std::function<void(const QString &program, const QStringList &arguments, bool hidden,
                           const std::function<void(qint64 elapsedMs)> &waiting,
                           const QJsonObject &identity)>;
    TStart_Program Start_Program;

    // Writes the fixed texts from the catalogue; also run by Change_Language.
    void Set_Lang();

    // Splits a dotted address into four trimmed parts (the last may still hold
    // dots); true when each part is a whole number from 0 to 255. The parts are
    // the trimmed texts, not the numbers: "010" stays "010".
    static bool Valid_IP(const QString &IP, QString &ip1, QString &ip2, QString &ip3, QString &ip4);

    // Click of Btn_Ping: the connection check (about 10 s at most).
    void LbButton1Click();
    // Reply of one echo request: ping_ becomes 1 when answered, else 2.
    void PingReply(TIcmp_Pinger *ASender, TIcmp_Pinger::Reply AReplyStatus);
    // Click of Btn_Next: refused before a successful check, else the options page.
    void LbButton2Click();
    // Click of Btn_Update: runs the update tool through the main window.
    void LbButton4Click();

    // Shown while Start_Program waits for the update tool: the tool's
    // file name and the seconds elapsed, in L_Update_Running.
    void Show_Update_Running(const QString &program, qint64 elapsedMs);
    void Hide_Update_Running();
    // The same for the connection check: the address and the seconds elapsed.
    void Show_Wait(const QString &what, qint64 elapsedMs);

    bool Device_Found() const { return Esegui_Ping; }
    // What the device at the checked address said of itself by BACnet/IP after
    // the last successful check; empty when it did not answer (or the address was
    // edited since).
    const std::optional<Bacnet::TIdentity> &Learnt_Identity() const { return Bacnet_Identity; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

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
    void Show_Result(const QColor &colour, const QString &text);
    void Place_Buttons();
    // After "Device Found!": asks the device by BACnet/IP on the open
    // configuration's UDP port (about 1 s at most) and shows what it says in
    // L_Bacnet.
    void Ask_Bacnet_Identity(const QString &address);
    void Forget_Bacnet_Identity();
    // At Execute: false when the device answers as another configuration of the
    // site and not as the open one, and the user does not confirm.
    bool Bacnet_Identity_Confirmed();

    int ping_ = 0;
    bool Esegui_Ping = false;
    std::optional<Bacnet::TIdentity> Bacnet_Identity;

    QFrame *P_Title = nullptr;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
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
    QLabel *L_Update_Running = nullptr;
    QFrame *P_Button = nullptr;
    TLbButton *Btn_Cancel = nullptr;
    TLbButton *Btn_Next = nullptr;
    TLbButton *Btn_Update = nullptr;
};

// The communication settings dialog: edits the open configuration's ParGen.xml,
// checks every value against its range and saves the 23 texts.
#pragma once

#include "comm/ParGenFile.h"
#include "site/Lists.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TLbButton;

class TFParGen : public QDialog {
    Q_OBJECT
public:
    explicit TFParGen(QWidget *parent);

    // Applies the catalogue texts (entries 73 to 91, hints 113 and 114).
    void Set_Lang();

    // Creation; the window's constructor runs it.
    void FormCreate();
    // Opening: loads File_ParGen (or the defaults) into the controls.
    void FormShow();
    // Keeps the title bar reachable: a window above the screen's top moves to top 0.
    void FormActivate();

    // Change event of the 22 value controls other than CB_EN_GAT.
    void On_Change();
    // The hint beside the device name: shown when the image cannot hold the name
    // as it stands (longer than 15 characters, or characters outside Latin-1).
    void Show_Name_Hint();
    // The estimate of the router's own MS/TP trunk in the MS/TP group's title
    // line, from the fields and the site's devices list (read at each opening):
    // shown only when the list has devices on the router's MS/TP network.
    void Show_Trunk_Estimate();

    // Range checks in their fixed order; shows the first fault's message and
    // returns false, or returns true when every value passes.
    bool Controllo_Dati();

    void Btn_OKClick();
    void Btn_CancelClick();
    // Collapse / expand of a group; the clicked button tells the groups apart.
    void Btn_GB_Collapse(TLbButton *sender);
    void Btn_GB_Expande(TLbButton *sender);

    void Collapse_Expand_Creation();
    void Move_GroupBoxs();

    // True when the name holds a character other than 'a'..'z' and '0'..'9'
    // (the empty name passes). The dialog saves any name; see Btn_OKClick.
    static bool Check_Device_Name(const QString &name);

    // Some value was edited since the dialog last finished loading.
    bool Is_Change = false;
    // The opening could not read File_ParGen: the fields show the defaults, marked
    // as not loaded, and OK asks before the file is replaced.
    bool Not_Loaded = false;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape does what Cancel does (asks first when something was edited).
    void keyPressEvent(QKeyEvent *event) override;
    // So does the close box of the title bar (and Alt+F4).
    void closeEvent(QCloseEvent *event) override;

private:
    void Build_Controls();
    // The dot key of the twelve octet fields; true when the key is consumed.
    bool KeyPress(QLineEdit *field, const QString &text);
    // The 23 texts as they stand in the controls.
    ParGen_Values Gather_Values() const;
    // Fills the controls from the values (absent ones take their defaults).
    void Show_Values(const ParGen_Values &values);

    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QLabel *L_Not_Loaded = nullptr; // red, in the title, while Not_Loaded holds

    QGroupBox *GB_BACnet_IP = nullptr;
    QLabel *L_BACnet_IP = nullptr;
    QLabel *L_BACnet_SM = nullptr;
    QCheckBox *CB_EN_GAT = nullptr;
    QLabel *L_BACnet_Port = nullptr;
    QLabel *L_BACnet_Dev_Name = nullptr;
    QLabel *L_Name_Hint = nullptr;      // beside L_BACnet_Dev_Name: what the image will hold
    QLabel *L_Trunk_Estimate = nullptr; // in the MS/TP group's title line
    QList<TSite_Device> Site_Devices;   // the site's devices list, as read at the opening
    QString Site_Devices_File;
    QLabel *L_BACnet_DevInst = nullptr;
    QLabel *L_BACnet_Network = nullptr;
    QLineEdit *E_PORT = nullptr;
    QLineEdit *E_BACnet_Name_Station = nullptr;
    QLineEdit *E_BACnet_Dev_Ide = nullptr;
    QLineEdit *E_BACnet_Network = nullptr;
    TLbButton *Btn_BACnet_IP_Collapse = nullptr;
    TLbButton *Btn_BACnet_IP_Expande = nullptr;

    QGroupBox *GB_BACnet_Serial = nullptr;
    QLabel *L_BACnetSer_Baud = nullptr;
    QLabel *L_BACnetSer_Par = nullptr;
    QLabel *L_BACnetSer_MACAdd = nullptr;
    QLabel *L_BACnetSer_MaxMaster = nullptr;
    QLabel *L_BACnetSer_MaxInfoFrames = nullptr;
    QLabel *L_BACnetSer_Network = nullptr;
    QComboBox *CB_BACnet_Ser_Baud = nullptr;
    QComboBox *CB_BACnet_Ser_Parity = nullptr;
    QLineEdit *E_BACnet_Ser_ID = nullptr;
    QLineEdit *E_BACnet_Ser_MaxMaster = nullptr;
    QLineEdit *E_BACnet_Ser_MaxInfoFrames = nullptr;
    QLineEdit *E_BACnet_Ser_Network = nullptr;
    TLbButton *Btn_BACnet_Ser_Collapse = nullptr;
    TLbButton *Btn_BACnet_Ser_Expande = nullptr;

    TLbButton *Btn_OK = nullptr;
    TLbButton *Btn_Cancel = nullptr;

    // E_IP1 .. E_GAT4, the dot-key chain in order.
    std::array<QLineEdit *, 12> Octets{};
    // The edit field of each parameter (nullptr for the flag and the two lists).
    std::array<QLineEdit *, ParGen_Count> Edits{};
};

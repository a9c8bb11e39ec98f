/*
 * Sets up the main window's folders, caption, product texts and size in its constructor, which
 * takes the program's folder as its starting point.
 */
#include "UVelmoroFirmWare.h"

#include "UComon.h"

#include <QCloseEvent>
#include <QTimer>

TFVelmoroFirmWare::TFVelmoroFirmWare(const QString &appFolder) {
    setObjectName(QStringLiteral("FVelmoroFirmWare"));
    // The window is the timer's parent and deletes it. The timer is created here but not started.
    Timer_Update = new QTimer(this);
    Establish_Folders(appFolder);
    Main_Caption = Main_Caption_Text();
    SW_Code = QStringLiteral("RK40913");
    SW_Desc = QStringLiteral("BACnet/IP slave / BACnet MS/TP master - Converter");
    setWindowTitle(Main_Caption);
    resize(694, 352);
}

void TFVelmoroFirmWare::Set_Lang() {}
// The leading :: selects the global function; without it the method would call itself without end.
void TFVelmoroFirmWare::Set_Files() { ::Set_Files(); }
bool TFVelmoroFirmWare::Save_Setting(QString *) { return true; }
void TFVelmoroFirmWare::Create_New_Project() {}
void TFVelmoroFirmWare::Open_Project() {}
void TFVelmoroFirmWare::Update_Device() {}
void TFVelmoroFirmWare::Change_Language() {}
void TFVelmoroFirmWare::Switch_Update_Timer() {}
void TFVelmoroFirmWare::Show_Configuration_State() {}
void TFVelmoroFirmWare::Btn_Click() {}
void TFVelmoroFirmWare::L_TolvekClick() {}
void TFVelmoroFirmWare::closeEvent(QCloseEvent *event) { event->accept(); }
void TFVelmoroFirmWare::Build_Controls() {}

// TFVelmoroFirmWare::Start_Program: the wait for the update tool.
#include "app/UVelmoroFirmWare.h"

#include "app/Forms.h"
#include "image/UBootTCP.h"
#include "image/Updater.h"
#include "lang/ULanguage.h"
#include "widgets/Busy.h"
#include "widgets/MsgBox.h"

#include <QDir>

void TFVelmoroFirmWare::Start_Program(const QString &NomeSW, const QStringList &Parameter,
                                      bool tipo) {
    // tipo asks for a hidden start. A program started directly has no window state
    // to pass on here: the tool opens its own windows or none, so the flag has no
    // effect.
    Q_UNUSED(tipo);

    // Input to every window stays blocked until the tool ends, but the windows
    // keep repainting and the update dialog counts the seconds.
    QString error;
    Start_Outcome outcome;
    {
        TBusy_Input_Block block;
        outcome = Run_And_Wait(
            NomeSW, Parameter, Updater_Limit_Ms,
            [&NomeSW](qint64 elapsedMs) {
                if (FBootTCP) FBootTCP->Show_Update_Running(NomeSW, elapsedMs);
                Pump_Window_Events();
            },
            &error);
        if (FBootTCP) FBootTCP->Hide_Update_Running();
    }

    // Nothing here reports a failed start on its own, so the box says which program
    // could not be started and why.
    if (outcome == Start_Outcome::Not_Started)
        MsgBox::Error(QDir::toNativeSeparators(NomeSW) + QStringLiteral("\n\n") + error);
    else if (outcome == Start_Outcome::Needs_Wine)
        MsgBox::Error(Lang(Text::Updater_Needs_Wine) + QStringLiteral("\n\n") +
                      QDir::toNativeSeparators(NomeSW) + QStringLiteral("\n") + error);
}

// TFVelmoroFirmWare::Start_Program: the wait for the update tool.
#include "app/UVelmoroFirmWare.h"

#include "image/Updater.h"
#include "widgets/Busy.h"
#include "widgets/MsgBox.h"

#include <QDir>

void TFVelmoroFirmWare::Start_Program(const QString &NomeSW, const QStringList &Parameter,
                                      bool tipo,
                                      const std::function<void(qint64 elapsedMs)> &waiting) {
    // tipo asks for a hidden start. A program started directly has no window state
    // to pass on here: the tool opens its own windows or none, so the flag has no
    // effect.
    Q_UNUSED(tipo);

    // Input to every window stays blocked until the tool ends, but the windows
    // keep repainting and the caller can show the seconds.
    QString error;
    Start_Outcome outcome;
    {
        TBusy_Input_Block block;
        outcome = Run_And_Wait(
            NomeSW, Parameter, Updater_Limit_Ms,
            [&waiting](qint64 elapsedMs) {
                if (waiting) waiting(elapsedMs);
                Pump_Window_Events();
            },
            &error);
    }

    // Nothing here reports a failed start on its own, so the box says which program
    // could not be started and why.
    if (outcome == Start_Outcome::Not_Started)
        MsgBox::Error(QDir::toNativeSeparators(NomeSW) + QStringLiteral("\n\n") + error);
}

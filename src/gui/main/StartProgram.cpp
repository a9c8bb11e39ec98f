// TFVelmoroFirmWare::Start_Program: the wait for the update tool.
#include "main/UVelmoroFirmWare.h"

#include "history/History.h"
#include "kit/Busy.h"
#include "kit/MsgBox.h"
#include "lang/ULanguage.h"
#include "state/UComon.h"
#include "update/Updater.h"

#include <QElapsedTimer>

TTool_End TFVelmoroFirmWare::Start_Program(const QString &NomeSW, const QStringList &Parameter,
                                           bool tipo,
                                           const std::function<void(qint64 elapsedMs)> &waiting,
                                           const QJsonObject &identity) {
    // tipo asks for a hidden start. A program started directly has no window state
    // to pass on here: the tool opens its own windows or none, so the flag has no
    // effect.
    Q_UNUSED(tipo);

    // Input to every window stays blocked until the tool ends, but the windows
    // keep repainting and the caller can show the seconds.
    // The run is recorded in the configuration's history: what was handed over
    // before the start, and how it ended after. A box about a history that
    // cannot be written waits until the tool has ended.
    Hold_History_Boxes(true);
    Record_Update_Started(Path_Project, Parameter, identity);
    TTool_End end;
    QString eventProblem;
    QElapsedTimer clock;
    clock.start();
    {
        TBusy_Input_Block block;
        end.Outcome = Run_And_Wait(
            NomeSW, Parameter, Updater_Limit_Ms,
            [&waiting](qint64 elapsedMs) {
                if (waiting) waiting(elapsedMs);
                Pump_Window_Events();
            },
            &end.Error, &end.Exit_Code, &eventProblem);
    }
    const bool started = end.Outcome != Start_Outcome::Not_Started;
    Record_Update_Finished(Path_Project, end.Exit_Code, end.Outcome == Start_Outcome::Timed_Out,
                           started ? clock.elapsed() / 1000.0 : 0.0,
                           started ? QString() : end.Error);

    // A named event we could not trust (another user's file in its place) was
    // left alone: the tool ran without it, and the user learns why.
    if (started && !eventProblem.isEmpty())
        MsgBox::Error(Lang(Text::Update_Without_Event) + QStringLiteral("\n\n") + eventProblem);
    Hold_History_Boxes(false);
    // The caller says how the tool ended (a failed start included).
    return end;
}

// TFVelmoroFirmWare::Start_Program: the wait for the update tool.
#include "main/UVelmoroFirmWare.h"

#include "state/UComon.h"
#include "image/Updater.h"
#include "lang/ULanguage.h"
#include "projects/History.h"
#include "kit/Busy.h"
#include "kit/MsgBox.h"

#include <QDir>
#include <QElapsedTimer>

void TFVelmoroFirmWare::Start_Program(const QString &NomeSW, const QStringList &Parameter,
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
    QString error;
    QString eventProblem;
    Start_Outcome outcome;
    std::optional<int> exitCode;
    QElapsedTimer clock;
    clock.start();
    {
        TBusy_Input_Block block;
        outcome = Run_And_Wait(
            NomeSW, Parameter, Updater_Limit_Ms,
            [&waiting](qint64 elapsedMs) {
                if (waiting) waiting(elapsedMs);
                Pump_Window_Events();
            },
            &error, &exitCode, &eventProblem);
    }
    Record_Update_Finished(Path_Project, exitCode, outcome == Start_Outcome::Timed_Out,
                           outcome == Start_Outcome::Not_Started ? 0.0 : clock.elapsed() / 1000.0,
                           outcome == Start_Outcome::Not_Started ? error : QString());

    // A named event we could not trust (another user's file in its place) was
    // left alone: the tool ran without it, and the user learns why.
    if (outcome != Start_Outcome::Not_Started && !eventProblem.isEmpty())
        MsgBox::Error(Lang(Text::Update_Without_Event) + QStringLiteral("\n\n") + eventProblem);

    // Nothing here reports a failed start on its own, so the box says which program
    // could not be started and why.
    if (outcome == Start_Outcome::Not_Started)
        MsgBox::Error(QDir::toNativeSeparators(NomeSW) + QStringLiteral("\n\n") + error);
    else if (outcome == Start_Outcome::Needs_Wine)
        MsgBox::Error(Lang(Text::Updater_Needs_Wine) + QStringLiteral("\n\n") +
                      QDir::toNativeSeparators(NomeSW) + QStringLiteral("\n") + error);
    Hold_History_Boxes(false);
}

// TFVelmoroFirmWare::Start_Program: the wait for the update tool.
#include "main/UVelmoroFirmWare.h"

#include "history/History.h"
#include "kit/Background.h"
#include "kit/Busy.h"
#include "kit/HistoryBoxes.h"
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
    THeld_History_Boxes held;
    Record_Update_Started(Path_Project, Parameter, identity);
    // The tool runs and is waited for in the background; the window thread holds
    // in the kit's blocked wait meanwhile.
    auto end = std::make_shared<TTool_End>();
    auto eventProblem = std::make_shared<QString>();
    QElapsedTimer clock;
    clock.start();
    {
        TBackground_Run run([end, eventProblem, NomeSW, Parameter](const std::atomic<bool> &) {
            end->Outcome = Run_And_Wait(NomeSW, Parameter, Updater_Limit_Ms, {}, &end->Error,
                                        &end->Exit_Code, eventProblem.get());
        });
        Wait_Blocked([&run] { return run.Done(); }, waiting);
    }
    // A tool that could not be started at all (a Windows program without Wine
    // included) is recorded as not started, with why; it is no update that ended.
    const bool started =
        end->Outcome != Start_Outcome::Not_Started && end->Outcome != Start_Outcome::Needs_Wine;
    if (started)
        Record_Update_Finished(Path_Project, end->Exit_Code,
                               end->Outcome == Start_Outcome::Timed_Out, clock.elapsed() / 1000.0);
    else
        Record_Update_Not_Started(Path_Project, end->Outcome == Start_Outcome::Needs_Wine
                                                    ? English_Text(Text::Updater_Needs_Wine)
                                                    : end->Error);

    // A named event we could not trust (another user's file in its place) was
    // left alone: the tool ran without it, and the user learns why.
    if (started && !eventProblem->isEmpty())
        MsgBox::Error(Lang(Text::Update_Without_Event) + QStringLiteral("\n\n") + *eventProblem);
    // The caller says how the tool ended (a failed start included).
    return *end;
}

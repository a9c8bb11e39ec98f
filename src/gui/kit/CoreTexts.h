// The core's keys as the windows show them: each kind of key the core reports
// (a compared setting, how the update tool ended, how a verification ended)
// turned into its catalogue text here, and nowhere else.
#pragma once

#include "bacnet/Verify.h"
#include "projects/Projects.h"
#include "update/Updater.h"

#include <QString>
#include <optional>

// A compared setting under the name the settings dialog gives it ("Device Instance").
QString Setting_Name(Bacnet::Verify_Item item);

// How a run of the update tool ended: "Ended normally", "Ended with status 3",
// "Not started: <reason>", "Stopped waiting after 150 s", ...
QString Tool_End_Text(Start_Outcome outcome, const std::optional<int> &exitCode,
                      const QString &error);

// Why a new configuration was not created: the name empty, taken or no plain
// folder name, or the folder refused in `projects` for the system's `reason`
// (which the text names); empty for Created.
QString New_Result_Text(TNew_Result result, const QString &projects, const QString &reason);

// New's refusal of a name that reads as another (a hidden character, written
// out in the text, or not in composed form); empty for any other name.
QString Name_Fault_Text(const QString &name);

// The heading of a verification's result ("Verified: as planned", "Verification
// stopped", ...).
QString Verify_Heading(const Bacnet::TVerify_Result &result);

// The range checks of the communication settings, one table shared by the
// settings dialog and rk40913-tool.
#pragma once

#include "comm/ParGenFile.h"
#include "lang/ULanguage.h"

#include <optional>

struct TRange_Check {
    int Value;         // ParGen_Index of the checked value
    int Min, Max;      // accepted range, inclusive
    Text Entry;        // catalogue entry of the message
    bool Gateway_Only; // checked only while the gateway is in use
    bool Not_10000;    // 10000 refused (the port)
};
extern const std::array<TRange_Check, 19> Range_Checks;

// Runs the checks in order over the texts (present values; absent count as empty)
// and the gateway flag. Returns the catalogue entry of the first failing check,
// or nothing when every check passes.
std::optional<Text> First_Failing_Check(const ParGen_Values &values, bool gatewayInUse);

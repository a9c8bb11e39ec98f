// Where a configuration of the site stands in its commissioning, in one word:
// from settings that cannot be read to a router verified as planned. The site
// window's state column and its status line read it.
#pragma once

#include "report/Report.h"

#include <QString>

enum class TStanding {
    Unreadable,   // the folder or its ParGen.xml cannot be read, or it is not well-formed
    No_Settings,  // no ParGen.xml yet
    Check_Failed, // a range check fails
    No_Image,     // settings, but no bin/bank.bin built
    Image_Stale,  // bin/bank.bin is not the image the settings build today
    Image_Built,  // the image is built and current, never flashed
    Flashed,      // flashed (with today's image), no verification since
    Verified_As_Planned,
    Not_As_Planned, // verified since its last flash, and the router differs or was not all read
    // The last verification since the flash found nothing: no answer within its
    // wait (not-back), or it could not ask (not-possible, its record says why).
    Not_Back,
    Not_Checked,
};
inline constexpr int Standing_Count = 11;

// The standing of a gathered configuration of `projects`: its settings' state
// first, then the image, then the last flash and verification.
TStanding Configuration_Standing(const QString &projects, const TReport_Configuration &c);

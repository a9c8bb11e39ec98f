// The entries of a BBMD's tables in words.
#include "base/BdtEntry.h"

#include "base/Ipv4.h"

// Each arg() fills the lowest-numbered marker left, so the calls must follow the order of %1 to
// %3.
QString TBdt_Entry::Text() const {
    return QStringLiteral("%1:%2 mask %3")
        .arg(Dotted_Address(Address))
        .arg(Port)
        .arg(Dotted_Address(Mask));
}

// Both times are printed as held, in seconds.
QString TFdt_Entry::Text() const {
    return QStringLiteral("%1:%2, time-to-live %3 s, %4 s left")
        .arg(Dotted_Address(Address))
        .arg(Port)
        .arg(Time_To_Live)
        .arg(Remaining);
}

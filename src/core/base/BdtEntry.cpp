// A Broadcast Distribution Table entry in words.
#include "base/BdtEntry.h"

#include "base/Ipv4.h"

QString TBdt_Entry::Text() const {
    return QStringLiteral("%1:%2 mask %3").arg(Dotted_Address(Address)).arg(Port).arg(
        Dotted_Address(Mask));
}

// An entry of a BACnet/IP Broadcast Distribution Table (Annex J.4): a BBMD's
// B/IP address and its broadcast distribution mask, as the site's plan derives
// it and as a BBMD gives it in a Read-Broadcast-Distribution-Table-Ack.
#pragma once

#include <QString>

struct TBdt_Entry {
    quint32 Address = 0; // the BBMD's IPv4 address, host order
    quint16 Port = 47808;
    quint32 Mask = 0xFFFFFFFF; // the broadcast distribution mask
    bool operator==(const TBdt_Entry &o) const = default;
    // "10.41.0.5:47808 mask 255.255.255.255".
    QString Text() const;
};

// The entries of a BBMD's two tables (BACnet Annex J): of its Broadcast
// Distribution Table, a BBMD's B/IP address and its broadcast distribution mask,
// as the site's plan derives it and a Read-Broadcast-Distribution-Table-Ack
// gives it; of its Foreign Device Table, a device registered with it.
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

// A Foreign Device Table entry (J.2.8.1): the time-to-live the device
// registered with and the seconds left before the BBMD drops it (the
// time-to-live plus a grace of 30 s, counted down).
struct TFdt_Entry {
    quint32 Address = 0;
    quint16 Port = 47808;
    quint16 Time_To_Live = 0;
    quint16 Remaining = 0;
    bool operator==(const TFdt_Entry &o) const = default;
    // "10.9.0.7:47809, time-to-live 300 s, 312 s left".
    QString Text() const;
};

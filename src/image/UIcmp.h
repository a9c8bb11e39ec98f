// ICMP echo (IPv4): one request at a time, matched to its own reply.
#pragma once

#include <QString>
#include <memory>

class TIcmp_Pinger {
public:
    enum class Reply { Answered, Not_Answered, Error };
    virtual ~TIcmp_Pinger() = default;
    // Resolves host (numeric or a name), sends one echo request with sequence
    // number 0 and `packetSize` data bytes and waits at most timeoutMs for its
    // reply. Error (with *error) when the name cannot be resolved or the request
    // cannot be sent by any means.
    virtual Reply Echo(const QString &host, int packetSize, int timeoutMs, QString *error) = 0;
};

// The pinger in use: the system one (datagram socket, raw socket, then the
// system's ping program) unless a test installed another.
TIcmp_Pinger &Current_Pinger();
void Set_Pinger(std::unique_ptr<TIcmp_Pinger> pinger); // nullptr restores the system one

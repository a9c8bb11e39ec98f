// ICMP echo (IPv4): one request at a time, matched to its own reply.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class TIcmp_Pinger {
public:
    // Unreachable: the address is well formed, but this host has no way to it
    // (no route, a blackhole or prohibit route); nothing was sent.
    enum class Reply { Answered, Not_Answered, Error, Unreachable };
    virtual ~TIcmp_Pinger() = default;
    // Resolves host (numeric or a name), sends one echo request with sequence
    // number 0 and `packetSize` data bytes and waits at most timeoutMs for its
    // reply. Error (with *error) when the name cannot be resolved or the request
    // cannot be sent by any means; Unreachable (with the system's reason in
    // *error) when the network cannot reach the address. It may run on any thread.
    virtual Reply Echo(const QString &host, int packetSize, int timeoutMs, QString *error) = 0;
};

// The pinger in use: the system one (datagram socket, raw socket, then the
// system's ping program) unless a test installed another. A check running in a
// thread of its own holds it, so installing another meanwhile is safe.
TIcmp_Pinger &Current_Pinger();
std::shared_ptr<TIcmp_Pinger> Shared_Pinger();
void Set_Pinger(std::unique_ptr<TIcmp_Pinger> pinger); // nullptr restores the system one

// The name lookup behind the pingers. A dotted address never reaches it; a name
// goes to the resolver in use: the system's (getaddrinfo) unless a test installed
// another. True with the IPv4 address (host byte order) in *ipv4, else false with
// the reason in *error. It may run on any thread.
using Icmp_Resolver = std::function<bool(const QString &name, quint32 *ipv4, QString *error)>;
void Set_Resolver(Icmp_Resolver resolver); // empty restores the system one

// Turns host (dotted address or name) into a dotted IPv4 address. The lookup
// runs in a thread of its own; the caller waits at most limitMs and runs `idle`
// about every 20 ms meanwhile (the windows repaint). Empty with the reason in
// *error when the host cannot be resolved or the lookup gives no answer in time.
QString Resolve_Host(const QString &host, int limitMs, QString *error,
                     const std::function<void()> &idle = {});

// The ways the system pinger can send a request, tried in the order given:
// - Datagram_Socket: an unprivileged ICMP socket (Linux allows it to the groups
//   in net.ipv4.ping_group_range);
// - Raw_Socket: needs CAP_NET_RAW;
// - Ping_Program: the system's ping program, one request per run, started with
//   an argument list (no shell).
enum class Icmp_Means { Datagram_Socket, Raw_Socket, Ping_Program };

// A system pinger restricted to `means`. pingProgram is the program of the
// Ping_Program way; empty = "ping" looked for on PATH and in the usual system
// folders.
std::unique_ptr<TIcmp_Pinger> Make_System_Pinger(const QList<Icmp_Means> &means,
                                                 const QString &pingProgram = {});

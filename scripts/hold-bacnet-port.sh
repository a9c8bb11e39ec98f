#!/usr/bin/env bash
# Runs a command while a stand-in for a BACnet workstation holds UDP 47808 on
# 0.0.0.0 and on 127.0.0.1, bound with SO_REUSEADDR as such programs bind it. The
# tests must pass beside it: CI runs the suite this way.
#   scripts/hold-bacnet-port.sh COMMAND [ARG]...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: hold-bacnet-port.sh COMMAND [ARG]..." >&2; exit 2; }
ready=$(mktemp)
perl -MSocket -e '
    my @held;
    for my $address (INADDR_ANY, inet_aton("127.0.0.1")) {
        socket(my $s, PF_INET, SOCK_DGRAM, 0) or die "socket: $!\n";
        setsockopt($s, SOL_SOCKET, SO_REUSEADDR, 1) or die "SO_REUSEADDR: $!\n";
        setsockopt($s, SOL_SOCKET, SO_BROADCAST, 1) or die "SO_BROADCAST: $!\n";
        bind($s, sockaddr_in(47808, $address)) or die "bind " . inet_ntoa($address) . ":47808: $!\n";
        push @held, $s;
    }
    open(my $f, ">", $ARGV[0]) or die; print $f "held\n"; close($f);
    sleep 86400;' "$ready" &
holder=$!
trap 'kill $holder 2>/dev/null; rm -f "$ready"' EXIT
for _ in $(seq 1 100); do
    [ -s "$ready" ] && break
    kill -0 $holder 2>/dev/null || { echo "hold-bacnet-port.sh: cannot hold UDP 47808" >&2; exit 1; }
    sleep 0.05
done
[ -s "$ready" ] || { echo "hold-bacnet-port.sh: the stand-in did not start" >&2; exit 1; }
echo "holding UDP 47808 on 0.0.0.0 and 127.0.0.1 (SO_REUSEADDR) while: $*" >&2
"$@"

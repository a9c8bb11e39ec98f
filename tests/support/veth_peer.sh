# Sourced by the shell tests that join a second network namespace by a veth pair
# (tests/bacnet): after setting NAME (the test's name, for its messages) and
# LINK (the veth pair's name), it gives a work folder, the list of background
# programs to stop, the clean-up of both at exit, fail, wait_for_netns and wait_for.
work=$(mktemp -d)
pids=()

cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    ip link del "$LINK" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$NAME: $*" >&2; exit 1; }

# The tool's --timeout and --retries where the peer is to answer: seconds, one
# try (as tests/support/Peer.h gives the C++ tests): node may be held off the
# processor on a loaded machine, and the answer comes early anyway.
PEER_ANSWER=(--timeout 3000 --retries 0)

# Waits until process PID has a network namespace of its own (at most 5 s): until
# unshare has run, it is still in this one.
wait_for_netns() {
    for _ in $(seq 1 500); do
        [ "$(readlink "/proc/$1/ns/net")" != "$(readlink /proc/self/ns/net)" ] && break
        sleep 0.01
    done
}

# Waits until FILE holds TEXT: what a program shows, at most 20 s.
wait_for() {
    for _ in $(seq 400); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    fail "no \"$2\" in $1: $(cat "$1" 2>/dev/null)"
}

#!/usr/bin/env bash
# Runs one test in namespaces of its own, so that nothing else on the machine can
# make it fail: a network namespace where only loopback exists (a BACnet workstation
# holding UDP 47808, another test run's devices and echo settings stay outside), and
# a mount namespace with its own /dev/shm (the update tool's named semaphore).
#
#   netns.sh COMMAND [ARG]...
#
# Root makes them directly; any other user makes them inside a user namespace of
# its own (where that user counts as root, and nowhere else), as Debian allows by
# default. The command learns where it runs from RK_TEST_NETNS: 1 in its own
# namespaces, "shared" where neither can be made and it runs as it is.
set -u
case "${RK_TEST_NETNS:-}" in
"")
    if command -v unshare >/dev/null 2>&1; then
        if unshare -n -m true 2>/dev/null; then
            exec unshare -n -m --propagation private env RK_TEST_NETNS=new bash "$0" "$@"
        fi
        if unshare -U -r -n -m true 2>/dev/null; then
            exec unshare -U -r -n -m --propagation private env RK_TEST_NETNS=new bash "$0" "$@"
        fi
    fi
    export RK_TEST_NETNS=shared
    ;;
new)
    ip link set lo up || { echo "netns.sh: cannot bring up loopback" >&2; exit 1; }
    mount -t tmpfs -o size=16m,mode=1777 rk-test-shm /dev/shm ||
        { echo "netns.sh: cannot mount a private /dev/shm" >&2; exit 1; }
    export RK_TEST_NETNS=1
    ;;
esac
exec "$@"

#!/usr/bin/env bash
# Runs one test in namespaces of its own, so that nothing else on the machine can
# make it fail: a network namespace where only loopback exists (a BACnet workstation
# holding UDP 47808, another test run's devices and echo settings stay outside), and
# a mount namespace with its own /dev/shm (the update tool's named semaphore).
#
#   netns.sh COMMAND [ARG]...
#
# The command learns where it runs from RK_TEST_NETNS: 1 in its own namespaces,
# "shared" where they cannot be made (no privilege) and it runs as it is.
set -u
case "${RK_TEST_NETNS:-}" in
"")
    if command -v unshare >/dev/null 2>&1 && unshare -n -m true 2>/dev/null; then
        exec unshare -n -m --propagation private env RK_TEST_NETNS=new bash "$0" "$@"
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

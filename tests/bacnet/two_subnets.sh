#!/usr/bin/env bash
# rk40913-tool against devices of the independent stack (peer.js) in a second
# network namespace joined to this one by a veth pair:
#  1. a survey of 10.91.2.1-10.91.3.254 (the /23 here, 510 addresses) where three devices answer
#     on 10.91.2.x and every other address's ARP goes unanswered: the sends wait
#     for room in the socket's buffer instead of being lost, every device is
#     found, and the summary says no request was refused;
#  2. a router on another subnet (10.47.30.0/24, reached by a route over the
#     link) that answers the router question by broadcast on its own subnet: its
#     networks are "not heard", with the reason and --bbmd, and the exit says
#     incomplete, not a difference;
#  3. the same with --bbmd and a BBMD on that subnet (bbmd.py, a stand-in that
#     takes the registration, passes the subnet's broadcasts to its foreign
#     device and deletes its entry when asked): the networks are read.
#   two_subnets.sh <rk40913-tool> <tests/bacnet folder>
set -u
[ "${RK_TEST_NETNS:-}" = 1 ] || { echo "two_subnets: skipped: no namespaces of its own here"; exit 77; }
TOOL=${1:?usage: two_subnets.sh <rk40913-tool> <tests/bacnet folder>}
PEER_DIR=${2:?}
LINK=rk91v$$
NAME=two_subnets
source "$(dirname "$0")/../support/veth_peer.sh"

ip link set lo up 2>/dev/null

device() { # device ADDRESS INSTANCE NETWORKS BROADCAST
    echo "{\"address\": \"$1\", \"instance\": $2, \"name\": \"d$2\", \"vendorId\": 999,
      \"vendorName\": \"Veth Works\", \"modelName\": \"TX40913\", \"firmware\": \"2.1\",
      \"appVersion\": \"1.4\", \"networks\": $3, \"broadcastAddress\": \"$4\"}"
}
cat >"$work/peer.json" <<EOF
{"devices": [$(device 10.91.2.20 9120 '[]' 10.91.3.255), $(device 10.91.2.40 9140 '[]' 10.91.3.255),
  $(device 10.91.2.60 9160 '[2060]' 10.91.3.255),
  $(device 10.47.30.2 4730 '[2030]' 10.47.30.255 | sed 's/}$/, "routerBy": "broadcast"}/')]}
EOF
mkfifo "$work/peer.in"
exec 3<>"$work/peer.in"
unshare -n bash -c "
    while ! ip link show $LINK >/dev/null 2>&1; do sleep 0.05; done
    ip link set lo up && ip link set $LINK up &&
    for a in 10.91.2.20 10.91.2.40 10.91.2.60; do ip addr add \$a/23 brd + dev $LINK; done &&
    ip addr add 10.47.30.2/24 brd + dev $LINK && ip addr add 10.47.30.3/24 brd + dev $LINK &&
    ip route add 10.91.0.0/16 dev $LINK src 10.47.30.2 2>/dev/null;
    python3 -u '$PEER_DIR/bbmd.py' 10.47.30.3 10.47.30.255 >'$work/bbmd.out' 2>&1 &
    cd '$PEER_DIR' && exec node peer.js '$work/peer.json'" >"$work/peer.out" 2>&1 <"$work/peer.in" &
peer=$!
pids+=($peer)
wait_for_netns "$peer"
ip link add "$LINK" type veth peer name "$LINK" netns "$peer" 2>"$work/link.err" ||
    fail "cannot make the veth pair: $(cat "$work/link.err")"
ip addr add 10.91.3.10/23 brd + dev "$LINK" && ip link set "$LINK" up &&
    ip route add 10.47.30.0/24 dev "$LINK" || fail "cannot set up $LINK"
wait_for "$work/peer.out" ready
wait_for "$work/bbmd.out" "bbmd ready"


# 1. 510 addresses, 507 of them silent: nothing lost.
"$TOOL" survey 10.91.2.1-10.91.3.254 "${PEER_ANSWER[@]}" >"$work/1.out" 2>"$work/1.err"
code=$?
[ $code -eq 0 ] || [ $code -eq 3 ] || fail "survey: exit $code: $(tail -3 "$work/1.out") $(cat "$work/1.err")"
tail -1 "$work/1.out" | grep -q '510 addresses asked, 3 devices answered' ||
    fail "not every device: $(tail -1 "$work/1.out")"
tail -1 "$work/1.out" | grep -q ', 0 requests could not be sent' ||
    fail "requests lost: $(grep '^not sent' "$work/1.out"; tail -1 "$work/1.out")"

# 2. The router on the other subnet answers the router question by broadcast there.
"$TOOL" identify 10.47.30.2 --json "${PEER_ANSWER[@]}" >"$work/2.out" 2>"$work/2.err"
code=$?
[ $code -eq 3 ] || fail "identify across subnets: exit $code: $(cat "$work/2.out" "$work/2.err")"
grep -q '"device_instance": 4730' "$work/2.out" || fail "no device: $(cat "$work/2.out")"
grep -q '"networks": null' "$work/2.out" || fail "networks read: $(cat "$work/2.out")"
grep -q '"state": "not heard"' "$work/2.out" && grep -q -- '--bbmd' "$work/2.out" ||
    fail "not said as not heard: $(cat "$work/2.out")"
# 3. Registered with the BBMD there, the router's broadcast answer is heard.
"$TOOL" identify 10.47.30.2 --bbmd 10.47.30.3 --json --verbose "${PEER_ANSWER[@]}" >"$work/3.out" 2>"$work/3.err"
code=$?
[ $code -eq 0 ] || fail "identify with --bbmd: exit $code: $(cat "$work/3.out" "$work/3.err" "$work/bbmd.out")"
grep -q '"networks": \[2030\]' "$work/3.out" || fail "networks not read: $(cat "$work/3.out")"
grep -q 'registered as a foreign device with the BBMD at 10.47.30.3' "$work/3.err" ||
    fail "not said: $(cat "$work/3.err")"
grep -q '^registered 10.91.3.10 47808 60$' "$work/bbmd.out" &&
    grep -q '^deleted 10.91.3.10 47808$' "$work/bbmd.out" ||
    fail "no registration and deletion: $(cat "$work/bbmd.out")"
echo "two_subnets: ok"

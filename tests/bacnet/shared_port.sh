#!/usr/bin/env bash
# rk40913-tool beside a BACnet workstation on the same machine. A stand-in holds
# UDP 47808 on 0.0.0.0 and on 127.0.0.1 with SO_REUSEADDR, as such programs
# bind. A router of the independent stack (peer.js) in a second network
# namespace, joined to this one by a veth pair, answers Who-Is and the router
# question by broadcast, and so does the MS/TP device behind it: the tool hears
# them beside the stand-in, which hears them too. Held without sharing, the port
# costs those answers, and the tool says so. The router's end of the link has a
# MAC of its own, which identify gives from the neighbour table.
#   shared_port.sh <rk40913-tool> <tests/bacnet folder>
set -u
# Only in a network namespace of its own (netns.sh): it makes links and holds the port.
[ "${RK_TEST_NETNS:-}" = 1 ] || { echo "shared_port: skipped: no namespaces of its own here"; exit 77; }
TOOL=${1:?usage: shared_port.sh <rk40913-tool> <tests/bacnet folder>}
PEER_DIR=${2:?}
HERE=10.47.24.1 THERE=10.47.24.2 BROADCAST=10.47.24.255 THERE_MAC=02:47:24:00:00:02
LINK=rk24v$$
NAME=shared_port
source "$(dirname "$0")/../support/veth_peer.sh"

# The stand-in workstation: holds the port (shared or not) and logs the sender of
# every datagram it gets.
hold_port() { # hold_port LOG SHARED(1|0)
    python3 -u -c "
import select, socket, sys
shared = sys.argv[1] == '1'
socks = []
for address in ('', '127.0.0.1') if shared else ('',):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if shared:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((address, 47808))
    socks.append(s)
print('holding', flush=True)
while True:
    for s in select.select(socks, [], [])[0]:
        data, sender = s.recvfrom(2000)
        print('from', sender[0], data.hex(), flush=True)
" "$2" >"$1" 2>&1 &
    pids+=($!)
    wait_for "$1" holding
}

ip link set lo up 2>/dev/null

# The second namespace: the peer starts once its end of the link is there.
cat >"$work/peer.json" <<EOF
{"devices": [{"address": "$THERE", "broadcastAddress": "$BROADCAST", "iAmBy": "broadcast",
  "instance": 4724, "name": "rtr-24", "vendorId": 999, "vendorName": "Veth Works",
  "modelName": "TX40913", "firmware": "2.1", "appVersion": "1.4", "networks": [2024],
  "behind": [{"network": 2024, "mac": 5, "instance": 5005, "name": "vav-5",
              "iAmBy": "broadcast"}]}]}
EOF
# The peer stops when its standard input ends: a FIFO this script keeps open.
mkfifo "$work/peer.in"
exec 3<>"$work/peer.in"
unshare -n bash -c "
    while ! ip link show $LINK >/dev/null 2>&1; do sleep 0.05; done
    ip link set lo up && ip addr add $THERE/24 brd + dev $LINK && ip link set $LINK up &&
    cd '$PEER_DIR' && exec node peer.js '$work/peer.json'" >"$work/peer.out" 2>&1 <"$work/peer.in" &
peer=$!
pids+=($peer)
# The far end goes into the peer's namespace once it has one.
wait_for_netns "$peer"
ip link add "$LINK" type veth peer name "$LINK" address "$THERE_MAC" netns "$peer" \
    2>"$work/link.err" ||
    fail "cannot make the veth pair: $(cat "$work/link.err")"
ip addr add "$HERE/24" brd + dev "$LINK" && ip link set "$LINK" up || fail "cannot set up $LINK"
wait_for "$work/peer.out" ready

# 1. The port shared with the stand-in.
hold_port "$work/shared.log" 1
"$TOOL" identify "$THERE" --json --verbose "${PEER_ANSWER[@]}" >"$work/1.out" 2>"$work/1.err"
[ $? -eq 0 ] || fail "identify beside a shared port: $(cat "$work/1.out" "$work/1.err")"
grep -q '"device_instance": 4724' "$work/1.out" || fail "no device: $(cat "$work/1.out")"
grep -q '"networks": \[2024\]' "$work/1.out" || fail "no networks: $(cat "$work/1.out")"
grep -q "\"ethernet_mac\": \"$THERE_MAC\"" "$work/1.out" || fail "no MAC: $(cat "$work/1.out")"
grep -q 'broadcasts to port 47808 are heard beside it' "$work/1.err" ||
    fail "not said: $(cat "$work/1.err")"
grep -q 'cannot be heard' "$work/1.err" && fail "a warning with the port shared: $(cat "$work/1.err")"
# The stand-in heard the same broadcast I-Am.
grep -q "^from $THERE 810b" "$work/shared.log" ||
    fail "the stand-in did not hear the broadcast: $(cat "$work/shared.log")"

# 2. Behind the router: the MS/TP device's I-Am comes by broadcast too.
"$TOOL" survey --behind "$THERE:47808" --json "${PEER_ANSWER[@]}" >"$work/2.out" 2>"$work/2.err"
[ $? -eq 0 ] || fail "survey --behind: $(cat "$work/2.out" "$work/2.err")"
grep -q '"device_instance": 5005' "$work/2.out" && grep -q '"device_name": "vav-5"' "$work/2.out" &&
    grep -q '"mac": "5"' "$work/2.out" || fail "no device behind: $(cat "$work/2.out")"
kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null; unset 'pids[-1]'

# 3. Held without sharing: the broadcast answers are lost, and the tool says so.
hold_port "$work/exclusive.log" 0
"$TOOL" identify "$THERE" --timeout 200 --retries 1 >"$work/3.out" 2>"$work/3.err"
code=$?
[ $code -eq 1 ] || fail "identify beside an exclusive holder: exit $code"
grep -q 'answers sent by broadcast cannot be heard' "$work/3.err" ||
    fail "the cost is not said: $(cat "$work/3.err")"
kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null; unset 'pids[-1]'

# 4. Nobody here: the tool uses the port itself, shared.
"$TOOL" identify "$THERE" --verbose "${PEER_ANSWER[@]}" >"$work/4.out" 2>"$work/4.err" ||
    fail "identify on a free port: $(cat "$work/4.out" "$work/4.err")"
grep -q 'the BACnet port, shared' "$work/4.err" || fail "not said: $(cat "$work/4.err")"
grep -q "^  ethernet_mac: $THERE_MAC\$" "$work/4.out" || fail "no MAC: $(cat "$work/4.out")"
echo "shared_port: ok"

#!/usr/bin/env bash
# End-to-end run of the configurator: the real program, copied into a fresh folder,
# in an X server of its own with no window manager, driven by real pointer and key
# events through the typical workflow. The files it leaves behind are then checked.
#
#   e2e.sh <rk40913> <rk40913-tool> <LANGUAGE folder> <artefact folder>
#
# Every window passed is saved as a screenshot in the artefact folder. On a failure
# the step that failed is printed, and the screenshots, the program's output and
# the files it wrote stay in the artefact folder. Exit 77 (skipped) when the X
# tools are not installed (scripts/test.sh installs them).
set -u

PROGRAM=${1:?usage: e2e.sh <rk40913> <rk40913-tool> <LANGUAGE folder> <artefact folder>}
TOOL=${2:?}
LANGUAGE_DIR=${3:?}
ART=${4:?}

# The run takes place in the network namespace that netns.sh made for it (ctest
# runs every test through it): there only its loopback exists, and the test may
# make it silent (ignore echo requests) to check the connection check against an
# address that does not answer, without touching this machine's settings.
if [ -z "${RK_TEST_NETNS:-}" ]; then
    exec bash "$(dirname "$0")/../support/netns.sh" bash "$0" "$@"
fi
OWN_NETWORK=""
if [ "$RK_TEST_NETNS" = 1 ] && [ -w /proc/sys/net/ipv4/icmp_echo_ignore_all ]; then
    OWN_NETWORK=1
fi

for cmd in Xvfb xdotool import; do
    if ! command -v "$cmd" >/dev/null 2>&1; then
        echo "e2e skipped: '$cmd' is not installed (scripts/test.sh installs it)"
        exit 77
    fi
done

# ---- Fixed values of the run ------------------------------------------------------

NAME=Plant1
INSTANCE=123456 # the device instance typed in the settings dialog
ADDRESS=127.0.0.1

# Window captions (English catalogue).
CAP_MAIN='Configurator RK40913'
CAP_NEW='^Create New Configuration$'
CAP_SETTINGS='^Set Communication'
CAP_UPDATE='^Update Firmware from Etherner'
CAP_BOX='^RK40913$'

# Client sizes; the click positions below are client positions, and with no window
# manager a window has no frame, so a control's client position plus the window's
# origin is its place on the screen.
SIZE_MAIN=694x352
SIZE_NEW=331x162
SIZE_SETTINGS=312x693
SIZE_UPDATE=350x233

# ---- Bookkeeping --------------------------------------------------------------------

STEP="setting up"
SHOT=0
WORK=$(mktemp -d /tmp/rk40913-e2e.XXXXXX)
XPID=""
APID=""
mkdir -p "$ART"
rm -f "$ART"/*.png "$ART"/*.window.png "$ART"/*.log "$ART"/*.txt "$ART"/*.xml "$ART"/*.bin

cleanup() {
    [ -n "$APID" ] && kill "$APID" 2>/dev/null
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
    [ -n "$APID" ] && wait "$APID" 2>/dev/null
    [ -n "$XPID" ] && wait "$XPID" 2>/dev/null
    [ -n "${PEER_PID:-}" ] && kill "$PEER_PID" 2>/dev/null && wait "$PEER_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

step() {
    STEP="$1"
    echo "-- $STEP"
}

# shot <name> [window id]: the whole screen, and the window alone when given
# (with no window manager the window image is exactly its client area).
shot() {
    SHOT=$((SHOT + 1))
    local file
    file=$(printf '%s/%02d-%s' "$ART" "$SHOT" "$1")
    timeout 20 import -display "$DISPLAY" -window root "$file.png" 2>/dev/null ||
        echo "   (screenshot $file.png failed)"
    if [ -n "${2:-}" ]; then
        timeout 20 import -display "$DISPLAY" -window "$2" "$file.window.png" 2>/dev/null ||
            echo "   (screenshot $file.window.png failed)"
    fi
}

# Keeps what the run left for a look after a failure.
keep_evidence() {
    [ -n "${DISPLAY:-}" ] && shot "at-failure"
    cp "$WORK"/app.log "$ART"/ 2>/dev/null
    cp "$WORK"/lookup.err "$WORK"/xvfb.log "$ART"/ 2>/dev/null
    cp "$WORK"/app/Velmora.xml "$ART"/ 2>/dev/null
    cp "$WORK"/app/updater_args.txt "$ART"/ 2>/dev/null
    cp "$WORK"/app/PROJECTS/"$NAME"/ParGen.xml "$ART"/ 2>/dev/null
    cp "$WORK"/app/PROJECTS/"$NAME"/bin/bank.bin "$ART"/ 2>/dev/null
}

# Also called inside $(...) (wait_window): the report goes to stderr, and the caller
# ends the run with "|| exit 1".
fail() {
    echo "E2E FAILED at step '$STEP': $*" >&2
    keep_evidence
    echo "Screenshots and files: $ART" >&2
    exit 1
}

# ---- Waiting --------------------------------------------------------------------------
#
# Every wait below looks again and again until its deadline, whatever one look says:
# one xdotool lookup can end early (an X error, when a window it looks at is destroyed
# meanwhile, ends it at once), and a loaded machine can take long to start or draw a
# window. The deadlines leave room for a loaded 2-core machine; a run that goes well
# waits only as long as the program takes.

# Seconds a window, a box or a text may take to appear, and a shown window to go.
WAIT_WINDOW=60
WAIT_TEXT=45

# now_ms: the time in milliseconds, for deadlines.
now_ms() {
    date +%s%3N
}

# find_windows <caption regex>: the ids of the shown windows of that name, one a line.
# Status 0 when the lookup itself worked (whether or not it found a window), 2 when it
# did not (its X error on stderr, or no answer within 10 s): the caller looks again.
find_windows() {
    local out rc
    out=$(timeout 10 xdotool search --onlyvisible --name "$1" 2>"$WORK/lookup.err")
    rc=$?
    [ "$rc" -gt 1 ] || [ -s "$WORK/lookup.err" ] && return 2
    [ -n "$out" ] && echo "$out"
    return 0
}

# program_alive: fails the run when the program has ended while a window of it was
# awaited, with the end of its output.
program_alive() {
    [ -z "$APID" ] || kill -0 "$APID" 2>/dev/null ||
        fail "the program ended while its window was awaited: $(tail -n 3 "$WORK/app.log" 2>/dev/null)"
}

# shown <window id> <caption regex>: 0 when the window is shown, 1 when a lookup that
# worked does not list it; a lookup that fails is made again (up to 10 s).
shown() {
    local deadline=$(($(now_ms) + 10000)) ids
    while :; do
        if ids=$(find_windows "$2"); then
            grep -qx "$1" <<<"$ids"
            return
        fi
        [ "$(now_ms)" -lt "$deadline" ] || fail "xdotool cannot look up the windows: $(cat "$WORK/lookup.err")"
        sleep 0.1
    done
}

# window_size <window id>: prints WIDTHxHEIGHT, or nothing when the window has gone.
window_size() {
    local WIDTH="" HEIGHT="" X Y SCREEN WINDOW
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
    [ -n "$WIDTH" ] && echo "${WIDTH}x${HEIGHT}"
}

# wait_window <caption regex> <expected size>: prints the window id once the window
# is shown at its size (the click positions depend on it).
wait_window() {
    local deadline=$(($(now_ms) + WAIT_WINDOW * 1000)) id size="" ids
    while [ "$(now_ms)" -lt "$deadline" ]; do
        program_alive
        if ids=$(find_windows "$1"); then
            for id in $ids; do
                size=$(window_size "$id")
                [ "$size" = "$2" ] && echo "$id" && return 0
            done
        fi
        sleep 0.1
    done
    [ -n "$size" ] && fail "window '$1' is $size, expected $2 (the click positions depend on it)"
    fail "no window named '$1' appeared within $WAIT_WINDOW s"
}

# wait_box: prints the id of the message box once it is shown (its title is the
# program's name alone).
wait_box() {
    local deadline=$(($(now_ms) + WAIT_WINDOW * 1000)) ids
    while [ "$(now_ms)" -lt "$deadline" ]; do
        program_alive
        if ids=$(find_windows "$CAP_BOX") && [ -n "$ids" ]; then
            head -n 1 <<<"$ids"
            return 0
        fi
        sleep 0.1
    done
    fail "no message box appeared within $WAIT_WINDOW s"
}

# wait_hidden <window id> <caption regex>: the window is no longer shown (a
# dialog closed; dialogs are hidden, not destroyed).
wait_hidden() {
    local deadline=$(($(now_ms) + WAIT_WINDOW * 1000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        shown "$1" "$2" || return 0
        sleep 0.1
    done
    fail "window $1 is still shown after $WAIT_WINDOW s"
}

# point <window id> <client x> <client y>: moves the pointer there.
point() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")" || fail "window $1 has gone"
    xdotool mousemove --sync $((X + $2)) $((Y + $3)) || fail "cannot move the pointer"
}

# click <window id> <client x> <client y>
click() {
    point "$@"
    xdotool click 1 || fail "cannot click"
}

# The dominant colour of a region of a window: prints "green", "red" or "none"
# (the result label of the connection check is green or red text).
region_colour() {
    timeout 20 import -display "$DISPLAY" -window "$1" -crop "$2" +repage -depth 8 -format %c histogram:info:- \
        2>/dev/null |
        awk -F'[(,)]' '{ n = $1 + 0; r = $2 + 0; g = $3 + 0; b = $4 + 0;
                         if (g > r + 60 && g > b + 60) green += n;
                         if (r > g + 100 && r > b + 100) red += n }
                       END { if (green > 20) print "green"; else if (red > 20) print "red";
                             else print "none" }'
}

# region_has_text <window id> <region>: succeeds when the region holds more than a
# few pixels that differ from its most common colour (a label with text in it).
region_has_text() {
    timeout 20 import -display "$DISPLAY" -window "$1" -crop "$2" +repage -depth 8 -format %c histogram:info:- \
        2>/dev/null |
        awk '{ n = $1 + 0; total += n; if (n > most) most = n } END { exit !(total - most > 15) }'
}

# wait_text <window id> <region> <what>: waits until the region holds text.
wait_text() {
    local deadline=$(($(now_ms) + WAIT_TEXT * 1000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        region_has_text "$1" "$2" && return 0
        sleep 0.1
    done
    fail "no $3 within $WAIT_TEXT s"
}

# wait_colour <window id> <region> <colour|not-COLOUR> <seconds>: waits until the
# region's colour is (or, with "not-", is no longer) the one given; prints the
# colour it has then, or at the deadline.
wait_colour() {
    local deadline=$(($(now_ms) + $4 * 1000)) colour
    while :; do
        colour=$(region_colour "$1" "$2")
        case "$3" in
        not-*) [ "$colour" != "${3#not-}" ] && break ;;
        *) [ "$colour" = "$3" ] && break ;;
        esac
        [ "$(now_ms)" -lt "$deadline" ] || break
        sleep 0.1
    done
    echo "$colour"
}

# wait_file <path> <what>: waits until the file exists.
wait_file() {
    local deadline=$(($(now_ms) + WAIT_TEXT * 1000))
    while [ ! -e "$1" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "$2 within $WAIT_TEXT s"
        sleep 0.1
    done
}

# wait_exit: the program ended by itself with status 0.
wait_exit() {
    local deadline=$(($(now_ms) + WAIT_WINDOW * 1000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        if ! kill -0 "$APID" 2>/dev/null; then
            wait "$APID"
            local rc=$?
            APID=""
            [ "$rc" -eq 0 ] || fail "the program ended with status $rc"
            return 0
        fi
        sleep 0.1
    done
    fail "the program is still running $WAIT_WINDOW s after Close"
}

start_program() {
    (cd "$WORK" && exec "$WORK/app/rk40913" >>"$WORK/app.log" 2>&1) &
    APID=$!
}

# ---- The folder and the X server --------------------------------------------------

step "preparing the program folder"
[ -x "$PROGRAM" ] || fail "no program at $PROGRAM"
[ -d "$LANGUAGE_DIR" ] || fail "no LANGUAGE folder at $LANGUAGE_DIR (build the rk_language target)"
mkdir -p "$WORK/app" "$WORK/runtime"
chmod 700 "$WORK/runtime"
cp "$PROGRAM" "$WORK/app/rk40913" || fail "cannot copy the program"
cp -r "$LANGUAGE_DIR" "$WORK/app/LANGUAGE" || fail "cannot copy the LANGUAGE folder"
# The stand-in update tool: counts its runs, records its arguments, one a line,
# runs a little while and ends.
cat >"$WORK/app/TCP_40913_Update.exe" <<'EOF'
#!/bin/sh
dir="$(dirname "$0")"
echo run >>"$dir/updater_runs.txt"
out="$dir/updater_args.txt"
: >"$out.part"
for a in "$@"; do printf '%s\n' "$a" >>"$out.part"; done
mv "$out.part" "$out"
sleep 1.5
: >"$dir/updater_done.txt"
exit 0
EOF
chmod +x "$WORK/app/TCP_40913_Update.exe"

step "starting the X server"
# -noreset: when the first run's program, its last client, ends, the server must not reset:
# a program started during a reset cannot connect, and a loaded machine stretches it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XPID=$!
deadline=$(($(now_ms) + WAIT_WINDOW * 1000))
while [ "$(now_ms)" -lt "$deadline" ]; do
    grep -q '^[0-9]' "$WORK/display" 2>/dev/null && break
    kill -0 "$XPID" 2>/dev/null || fail "Xvfb ended: $(tail -n 3 "$WORK/xvfb.log")"
    sleep 0.1
done
grep -q '^[0-9]' "$WORK/display" || fail "Xvfb gave no display number within $WAIT_WINDOW s"
export DISPLAY=":$(head -n 1 "$WORK/display")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$WORK/runtime"
echo "   display $DISPLAY, folder $WORK/app"

# ---- First run: the typical workflow ------------------------------------------------

step "first start"
start_program
MAIN=$(wait_window "$CAP_MAIN" "$SIZE_MAIN") || exit 1
shot "main-first-start" "$MAIN"

step "New Configuration: create $NAME"
click "$MAIN" 165 130 # Btn_New (80, 112, 170 x 36)
NEW=$(wait_window "$CAP_NEW" "$SIZE_NEW") || exit 1
click "$NEW" 164 104 # E_New_Proj (16, 94, width 297)
xdotool type --delay 30 "$NAME"
shot "new-configuration" "$NEW"
click "$NEW" 140 142 # Btn_OK (85, 6 in the button panel at 122; 110 x 28)
wait_hidden "$NEW" "$CAP_NEW"
[ -d "$WORK/app/PROJECTS/$NAME/bin" ] || fail "PROJECTS/$NAME/bin was not created"
shot "main-after-new" "$MAIN"

step "Set Communication: change the device instance and plan the address $ADDRESS"
click "$MAIN" 165 174 # Btn_Prm_Gen (80, 156, 170 x 36)
SET=$(wait_window "$CAP_SETTINGS" "$SIZE_SETTINGS") || exit 1
shot "settings-opened" "$SET"
click "$SET" 219 356 # E_BACnet_Dev_Ide (148, 276 in GB_BACnet_IP at 8, 70; 126 x 21)
xdotool key ctrl+a
xdotool type --delay 30 "$INSTANCE"
# The router is verified after the update at the address its configuration plans:
# the simulated router's own. E_IP1 to E_IP4 at 16, 82, 148, 214 (60 x 21), top 43.
IFS=. read -r -a octets <<<"$ADDRESS"
for i in 0 1 2 3; do
    click "$SET" $((8 + 16 + 66 * i + 30)) 123
    xdotool key ctrl+a
    xdotool type --delay 30 "${octets[$i]}"
done
shot "settings-instance-typed" "$SET"
# Btn_OK (71, 13 below the MS/TP group, 112 x 28): 41 above the dialog's bottom.
click "$SET" 127 $((${SIZE_SETTINGS#*x} - 27))
wait_hidden "$SET" "$CAP_SETTINGS"
[ -f "$WORK/app/PROJECTS/$NAME/ParGen.xml" ] || fail "OK wrote no PROJECTS/$NAME/ParGen.xml"
shot "main-after-settings" "$MAIN"

step "a BACnet/IP device at $ADDRESS: the simulated router answers as the configuration"
# The update dialog asks the device who it is after "Device Found!"; the grey line
# that shows the answer tells the test when the dialog is done with the question.
# The router carries the configuration's values (its Network Port objects), so the
# verification after the update finds it as planned.
PEER_DIR="$(cd "$(dirname "$0")/../bacnet" && pwd)"
[ -d "$PEER_DIR/node_modules/node-bacnet" ] || fail "the BACnet peer is not installed (scripts/test.sh runs npm ci in tests/bacnet)"
printf '{"devices": [{"address": "%s", "port": 47808, "instance": %s, "name": "devicename1", "parGen": "%s"}]}\n' \
    "$ADDRESS" "$INSTANCE" "$WORK/app/PROJECTS/$NAME/ParGen.xml" >"$WORK/peer.json"
coproc PEER { exec node "$PEER_DIR/peer.js" "$WORK/peer.json" 2>"$WORK/peer.log"; }
read -r -t 20 peer_ready <&"${PEER[0]}" || true
[ "${peer_ready:-}" = ready ] || fail "the simulated BACnet device did not start: $(tail -n 3 "$WORK/peer.log")"

step "Update Device: type the address"
click "$MAIN" 165 218 # Btn_CreateBin (80, 200, 170 x 36)
UPD=$(wait_window "$CAP_UPDATE" "$SIZE_UPDATE") || exit 1
[ -f "$WORK/app/PROJECTS/$NAME/bin/bank.bin" ] || fail "no bank.bin before the update dialog"
shot "update-address-page" "$UPD"
click "$UPD" 57 107 # E_IP1 (35, 97, 44 x 21)
xdotool key ctrl+a
# "." moves on to the next edit and selects its text, so the old parts are typed over.
xdotool type --delay 40 "$ADDRESS"
shot "update-address-typed" "$UPD"

step "Ping: the connection check on $ADDRESS"
LPING_REGION=190x24+151+158 # LPing at (151, 163), to the right edge
[ "$(region_colour "$UPD" "$LPING_REGION")" = none ] || fail "the result label shows a colour before Ping"
click "$UPD" 80 169 # Btn_Ping (35, 155, at least 90 x 28)
result=$(wait_colour "$UPD" "$LPING_REGION" not-none $WAIT_TEXT) # the check ends within about 10 s
shot "update-after-ping" "$UPD"
LBACNET_REGION=180x16+151+180 # L_Bacnet, the grey line under the result
case "$result" in
green) wait_text "$UPD" "$LBACNET_REGION" "grey BACnet line under \"Device Found!\"" ;;
red) fail "the check did not find $ADDRESS (red result; an ICMP echo needs root, CAP_NET_RAW or net.ipv4.ping_group_range)" ;;
*) fail "no result of the connection check within $WAIT_TEXT s" ;;
esac

if [ -n "$OWN_NETWORK" ]; then
    step "Ping again with the address silent: the old result goes at once"
    # Echo requests are ignored in this namespace for the next check, which thus
    # runs its full 10 s; all the while the result label must stay empty (the
    # green "Device Found!" of the previous check must not stand).
    # The label is looked at for the first 3 s; a look that ends 9 s or more after
    # the click proves nothing (the check may have ended by then) and is not held
    # against the program, however slow the machine.
    echo 1 >/proc/sys/net/ipv4/icmp_echo_ignore_all || fail "cannot make the address silent"
    clicked=$(now_ms)
    click "$UPD" 82 170 # Btn_Ping again (a point beside the first click)
    while [ $(($(now_ms) - clicked)) -lt 3000 ]; do
        colour=$(region_colour "$UPD" "$LPING_REGION")
        [ "$colour" = none ] || [ $(($(now_ms) - clicked)) -ge 9000 ] ||
            fail "the result label keeps the previous result while a silent address is checked"
        sleep 0.3
    done
    shot "update-silent-check-running" "$UPD"
    result=$(wait_colour "$UPD" "$LPING_REGION" not-none $WAIT_TEXT)
    [ "$result" = red ] || fail "the check of a silent address did not end in red (got '$result')"
    shot "update-silent-check-done" "$UPD"

    step "Ping the silent address again and Cancel: the check ends at once"
    # Cancel must end the check long before its 10 s are up: "Check cancelled", in
    # red. A red result seen 9 s or more after Ping could be the check's own end, so
    # on a machine slow enough for that the round is made again (three at most).
    cancelled=""
    for round in 1 2 3; do
        pinged=$(now_ms)
        click "$UPD" $((79 + round)) 169 # Btn_Ping (a point beside the last click)
        [ "$(wait_colour "$UPD" "$LPING_REGION" none $WAIT_TEXT)" = none ] ||
            fail "the check did not start" # the red result goes when the check starts
        click "$UPD" $((60 + round)) 213 # Btn_Cancel (16, 6 in the button panel)
        result=$(wait_colour "$UPD" "$LPING_REGION" red $WAIT_TEXT)
        [ "$result" = red ] || fail "Cancel did not end the check (got '$result')"
        [ $(($(now_ms) - pinged)) -lt 9000 ] && cancelled=1 && break
        echo "   (round $round took 9 s or more: the red result proves nothing; again)"
    done
    [ -n "$cancelled" ] || fail "Cancel ended no check within 9 s of its start in three rounds"
    shown "$UPD" "$CAP_UPDATE" || fail "Cancel during the check closed the dialog"
    shot "update-check-cancelled" "$UPD"
    echo 0 >/proc/sys/net/ipv4/icmp_echo_ignore_all || fail "cannot make the address answer again"

    step "Ping once more: the device answers again"
    click "$UPD" 80 169 # Btn_Ping
    result=$(wait_colour "$UPD" "$LPING_REGION" green $WAIT_TEXT)
    [ "$result" = green ] || fail "the check did not find $ADDRESS again (got '$result')"
    wait_text "$UPD" "$LBACNET_REGION" "grey BACnet line under \"Device Found!\""
else
    echo "   (no network namespace of our own: the silent-address check is skipped)"
fi

step "Next: the options page"
# The BACnet question after "Device Found!" blocks nothing: Next is taken at once,
# and Execute waits for the answer if it has not come yet.
click "$UPD" 289 213 # Btn_Next (right-aligned 16 from the edge, at least 90 wide; panel at 193)
# The options page hides the result label; a refused Next would keep it and show a box.
[ "$(wait_colour "$UPD" "$LPING_REGION" not-green $WAIT_TEXT)" = green ] &&
    fail "Next did not lead to the options page"
shot "update-options-page" "$UPD"

step "Execute: the update tool"
click "$UPD" 61 213 # Btn_Update (16, 6 in the button panel)
wait_file "$WORK/app/updater_args.txt" "the update tool was not started"
# While the tool runs the windows take no input: a second click on Execute must
# not start it again, neither now nor once the wait is over.
# (a point beside the first one: a pointer move to where it already is never ends)
click "$UPD" 70 215
shot "update-tool-running" "$UPD"
wait_file "$WORK/app/updater_done.txt" "the update tool did not end"

step "the router is verified after the update"
# The tool ended with status 0: the dialog verifies the router at the planned
# address (the seconds beside Execute meanwhile), then shows the outcome under the
# options and grows downwards to hold it.
height=${SIZE_UPDATE#*x}
deadline=$(($(now_ms) + 90000)) # the router is up: its verification is quick
while [ "$(now_ms)" -lt "$deadline" ]; do
    size=$(window_size "$UPD")
    [ "${size#*x}" -gt "${SIZE_UPDATE#*x}" ] 2>/dev/null && height=${size#*x} && break
    sleep 0.1
done
[ "$height" -gt "${SIZE_UPDATE#*x}" ] || fail "no outcome of the verification under the options within 90 s"
VERIFY_REGION=318x16+16+190 # L_Verify, under the options
result=$(wait_colour "$UPD" "$VERIFY_REGION" green $WAIT_TEXT)
[ "$result" = green ] ||
    fail "the verification does not show \"Verified: as planned\" in green (got '$result')"
# How the tool ended stands beside Execute: "Ended normally", in green, in the
# button panel at the window's foot. The window may grow in more than one step (the
# heading, then the table), so the panel is looked for at the foot the window has
# at each look.
deadline=$(($(now_ms) + WAIT_TEXT * 1000))
while :; do
    size=$(window_size "$UPD")
    height=${size#*x}
    RESULT_REGION=130x36+212+$((${height:-0} - 38)) # L_Update_Result, right of Btn_Update
    result=$(region_colour "$UPD" "$RESULT_REGION")
    [ "$result" = green ] || [ "$(now_ms)" -ge "$deadline" ] && break
    sleep 0.1
done
[ "$result" = green ] || fail "no green outcome of the update tool beside Execute (got '$result')"
# The wait for the tool is over and the dialog has shown so: a click dropped
# during it would have been replayed by now.
[ "$(wc -l <"$WORK/app/updater_runs.txt")" -eq 1 ] ||
    fail "a click made while the update tool ran started it again ($(wc -l <"$WORK/app/updater_runs.txt") runs)"
shot "update-after-execute" "$UPD"

step "closing the update dialog"
# The tool has ended; once the wait returns the dialog takes input again and Escape
# closes it as its close box would.
point "$UPD" 175 120
xdotool key Escape
wait_hidden "$UPD" "$CAP_UPDATE"
shot "main-before-close" "$MAIN"

step "Close"
click "$MAIN" 657 33 # Btn_Close (632, 8, 50 x 50)
wait_exit

# ---- The files of the first run -----------------------------------------------------

step "checking ParGen.xml"
PARGEN="$WORK/app/PROJECTS/$NAME/ParGen.xml"
expected_pargen="BACnet_IP_IP1=${octets[0]}
BACnet_IP_IP2=${octets[1]}
BACnet_IP_IP3=${octets[2]}
BACnet_IP_IP4=${octets[3]}
BACnet_IP_SM1=255
BACnet_IP_SM2=255
BACnet_IP_SM3=255
BACnet_IP_SM4=0
BACnet_IP_EN_GAT=0
BACnet_IP_GAT1=192
BACnet_IP_GAT2=168
BACnet_IP_GAT3=0
BACnet_IP_GAT4=1
BACnet_IP_Port=47808
BACnet_IP_Device_Name=devicename1
BACnet_IP_Dev_Instance=$INSTANCE
BACnet_IP_Network=1
BACnet_MSTP_Baud=0
BACnet_MSTP_Par=0
BACnet_MSTP_MAC_Address=0
BACnet_MSTP_Max_Master=1
BACnet_MSTP_Max_Info_Frames=1
BACnet_MSTP_Network=1"
actual_pargen=$(grep -o '<[A-Za-z0-9_]*>[^<]*</[A-Za-z0-9_]*>' "$PARGEN" |
    sed -E 's#^<([A-Za-z0-9_]+)>([^<]*)</([A-Za-z0-9_]+)>$#\1=\2#')
if [ "$actual_pargen" != "$expected_pargen" ]; then
    diff <(echo "$expected_pargen") <(echo "$actual_pargen")
    fail "ParGen.xml does not hold the 23 expected values in order (diff: expected < > found)"
fi
head -c 9 "$PARGEN" | grep -q '^<Par_Gen>' || fail "ParGen.xml does not start with <Par_Gen>"

step "checking bank.bin"
BANK="$WORK/app/PROJECTS/$NAME/bin/bank.bin"
size=$(stat -c %s "$BANK")
[ "$size" -eq 2048 ] || fail "bank.bin is $size bytes, expected 2048"
le32() { od -An -v -tu1 -j "$2" -N 4 "$1" | awk '{ print $1 + 256 * ($2 + 256 * ($3 + 256 * $4)) }'; }
at352=$(le32 "$BANK" 352)
[ "$at352" -eq "$INSTANCE" ] || fail "bank.bin holds $at352 at offset 352, expected $INSTANCE"
sum=$(od -An -v -tu1 -N 2044 "$BANK" | awk '{ for (i = 1; i <= NF; i++) s += $i } END { print s }')
stored=$(le32 "$BANK" 2044)
[ "$sum" -eq "$stored" ] || fail "bank.bin checksum: stored $stored, sum of bytes 0..2043 is $sum"
decoded=$("$TOOL" decode "$BANK" --json) || fail "rk40913-tool decode rejects bank.bin: $decoded"
echo "$decoded" | grep -q '"checksum_ok": true' || fail "rk40913-tool decode: checksum not ok"
echo "$decoded" | grep -q "\"Device_Instance\": $INSTANCE," ||
    fail "rk40913-tool decode shows another Device_Instance"
echo "$decoded" | grep -q '"Device_Name": "devicename1"' || fail "rk40913-tool decode: device name"

step "checking the update tool's arguments"
expected_args="$ADDRESS
2007
FW
FR
PW
PR
$WORK/app/MASTER/sim40913.sim
$WORK/app/PROJECTS/$NAME/bin/bank.bin"
if [ "$(cat "$WORK/app/updater_args.txt")" != "$expected_args" ]; then
    diff <(echo "$expected_args") "$WORK/app/updater_args.txt"
    fail "the update tool got other arguments than the eight expected (diff: expected < > got)"
fi

step "checking Velmora.xml"
SETTINGS="$WORK/app/Velmora.xml"
grep -q "<projectname>$NAME</projectname>" "$SETTINGS" || fail "Velmora.xml does not name $NAME"
grep -q "<ipaddress>$ADDRESS</ipaddress>" "$SETTINGS" || fail "Velmora.xml does not hold $ADDRESS"

step "checking the history of the run"
HISTORY=$("$TOOL" history "$WORK/app/PROJECTS/$NAME" --json) || fail "rk40913-tool history failed: $HISTORY"
echo "$HISTORY" >"$ART/history.json"
"$TOOL" history "$WORK/app/PROJECTS/$NAME" >"$ART/history.txt" 2>&1
events=$(echo "$HISTORY" | grep -o '"event": "[a-z-]*"' | sed 's/"event": //; s/"//g' | tr '\n' ' ')
[ "$events" = "settings-saved image-built update-started update-finished update-verified " ] ||
    fail "the history holds the events: $events"
[ "$(echo "$HISTORY" | grep -c '"program": "rk40913 1.005"')" -eq 5 ] ||
    fail "not every record names the program rk40913 1.005"
echo "$HISTORY" | grep -q "\"new\": \"$INSTANCE\"" || fail "the history lacks the device instance typed"
echo "$HISTORY" | grep -q "\"address\": \"$ADDRESS\"" || fail "the history lacks the address $ADDRESS"
sha=$(sha256sum "$BANK" | cut -d' ' -f1)
[ "$(echo "$HISTORY" | grep -c "\"sha256\": \"$sha\"")" -eq 2 ] ||
    fail "the image built and the image handed over are not recorded as bank.bin ($sha)"
echo "$HISTORY" | grep -q '"exit_code": 0' || fail "the history lacks the tool's exit code 0"
echo "$HISTORY" | grep -q '"timed_out": false' || fail "the history says the wait ran out"
grep -q "update-finished  image ${sha:0:8}\.\.\. to $ADDRESS, exit 0 after [0-9]* s" "$ART/history.txt" ||
    fail "rk40913-tool history does not tell the update: $(cat "$ART/history.txt")"
echo "$HISTORY" | grep -q '"result": "as-planned"' ||
    fail "the history does not hold the router verified as planned"

# ---- Second run: the configuration is reopened ---------------------------------------

step "second start"
cp "$PARGEN" "$WORK/ParGen.first.xml"
start_program
MAIN=$(wait_window "$CAP_MAIN" "$SIZE_MAIN") || exit 1
shot "main-second-start" "$MAIN"

step "Set Communication after the second start"
# Step 2 opens the settings at once only while a configuration is open; with none,
# the error box "Error! Project not Valid" would come instead.
click "$MAIN" 165 174 # Btn_Prm_Gen
SET=$(wait_window "$CAP_SETTINGS" "$SIZE_SETTINGS") || exit 1
shot "settings-second-start" "$SET"
click "$SET" 248 $((${SIZE_SETTINGS#*x} - 27)) # Btn_Cancel (192, beside Btn_OK)
wait_hidden "$SET" "$CAP_SETTINGS"
cmp -s "$PARGEN" "$WORK/ParGen.first.xml" || fail "Cancel changed ParGen.xml"

step "Escape in Set Communication asks, as Cancel does"
click "$MAIN" 165 174 # Btn_Prm_Gen
SET=$(wait_window "$CAP_SETTINGS" "$SIZE_SETTINGS") || exit 1
click "$SET" 219 356 # E_BACnet_Dev_Ide
xdotool key ctrl+a
xdotool type --delay 30 "654321"
xdotool key Escape
BOX=$(wait_box) || exit 1
shot "settings-escape-question" "$BOX"
xdotool key n # No: the dialog stays with the edits
wait_hidden "$BOX" "$CAP_BOX"
sleep 0.5
shown "$SET" "$CAP_SETTINGS" || fail "answering No closed Set Communication"
xdotool key Escape
BOX=$(wait_box) || exit 1
xdotool key y # Yes: leave without saving
wait_hidden "$SET" "$CAP_SETTINGS"
cmp -s "$PARGEN" "$WORK/ParGen.first.xml" || fail "leaving by Escape changed ParGen.xml"

step "Close after the second start"
click "$MAIN" 657 33 # Btn_Close
wait_exit
grep -q "<projectname>$NAME</projectname>" "$SETTINGS" || fail "Velmora.xml lost $NAME"
[ "$("$TOOL" history "$WORK/app/PROJECTS/$NAME" | wc -l)" -eq 5 ] ||
    fail "the second run, which changed nothing, added to the history"

cp "$WORK/app.log" "$ART/" 2>/dev/null
echo "E2E PASSED: $SHOT screenshots in $ART"
exit 0

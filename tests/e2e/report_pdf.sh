#!/usr/bin/env bash
# The commissioning report as a PDF the tool writes itself: a site of 40
# routers made by the tool's own sheet import, each flashed and verified (one
# with a difference), its report written with --pdf and read back with
# poppler's pdfinfo and pdftotext; the HTML photographed by Debian's headless
# Chromium where it is installed.
#
#   report_pdf.sh <rk40913-tool> <artefact folder>
#
# Checks: A4 pages; the page count a 40-router site gives; the summary's
# header on every page it runs over, each router's row with the values of its
# plan (instance, address, network numbers) on one line; no table row on two
# pages (a summary row and its second line, a router's block from its name to
# its last history line, long wrapped remarks included) and no text lost;
# every configuration named; the open item first; the site and "Page N of M"
# at the foot of each page. Then a router whose block is taller than a page:
# cut between its trunk's rows, each on one line, the trunk's header repeated.
# The PDF, its pages as PNG, the screenshot and the HTML stay in the artefact
# folder. Exit 77 (skipped) without chromium or poppler-utils (scripts/test.sh
# installs them).
set -u

TOOL=${1:?usage: report_pdf.sh <rk40913-tool> <artefact folder>}
ART=${2:?}

# Chromium runs in the network namespace netns.sh made: only loopback, and the
# page is a file:// URL with every proxy off, so nothing can reach a network.
if [ -z "${RK_TEST_NETNS:-}" ]; then
    exec bash "$(dirname "$0")/../support/netns.sh" bash "$0" "$@"
fi

for cmd in pdfinfo pdftotext pdftoppm; do
    if ! command -v "$cmd" >/dev/null 2>&1; then
        echo "report_pdf skipped: '$cmd' is not installed (scripts/test.sh installs it)"
        # CI never skips a peer it could not install.
        [ "${CI:-}" = true ] && exit 1
        exit 77
    fi
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
rm -rf "$ART" && mkdir -p "$ART"
PROJECTS="$WORK/PROJECTS"
mkdir -p "$PROJECTS"
ROUTERS=40

fail() {
    echo "report_pdf: FAILED: $*" >&2
    exit 1
}

# ---- The site: 40 routers on one IP segment, one MS/TP trunk each --------------

name_of() { printf 'router-%02d' "$1"; }
instance_of() { echo $((40100 + $1)); }
address_of() { echo "10.20.0.$((10 + $1))"; }
mstp_of() { echo $((2000 + $1)); }
# Every fifth router has a location (a third line of its summary row), every
# third a remark long enough to wrap over several lines of its block, ending in
# words that name it.
location_of() { [ $(($1 % 5)) -eq 0 ] && echo "Plant room $1 panel P$1"; }
remark_of() {
    [ $(($1 % 3)) -eq 0 ] &&
        echo "Trunk cable runs through the riser and the ceiling void of the east wing; the panel door is keyed to the site master key; the owner asks for the trunk's end of line resistor to be checked again at the next visit; remark of $(name_of "$1") ends here"
}
IP_NETWORK=1000

{
    echo "Name,Location,Remarks,BACnet_IP_IP1,BACnet_IP_IP2,BACnet_IP_IP3,BACnet_IP_IP4,BACnet_IP_SM1,BACnet_IP_SM2,BACnet_IP_SM3,BACnet_IP_SM4,BACnet_IP_EN_GAT,BACnet_IP_GAT1,BACnet_IP_GAT2,BACnet_IP_GAT3,BACnet_IP_GAT4,BACnet_IP_Port,BACnet_IP_Device_Name,BACnet_IP_Dev_Instance,BACnet_IP_Network,BACnet_MSTP_Baud,BACnet_MSTP_Par,BACnet_MSTP_MAC_Address,BACnet_MSTP_Max_Master,BACnet_MSTP_Max_Info_Frames,BACnet_MSTP_Network"
    for i in $(seq 1 $ROUTERS); do
        IFS=. read -r a b c d <<<"$(address_of "$i")"
        echo "$(name_of "$i"),$(location_of "$i"),\"$(remark_of "$i")\",$a,$b,$c,$d,255,255,255,0,1,10,20,0,1,47808,rtr-$i,$(instance_of "$i"),$IP_NETWORK,38400,NONE,0,127,1,$(mstp_of "$i")"
    done
} >"$WORK/site.csv"
"$TOOL" site "$PROJECTS" --import "$WORK/site.csv" >"$WORK/import.txt" 2>&1 ||
    { cat "$WORK/import.txt"; fail "the site import did not pass"; }
[ "$(ls "$PROJECTS" | wc -l)" -eq $ROUTERS ] || fail "the import did not make $ROUTERS configurations"

# Every router flashed at the factory address and verified at its planned one;
# router-07 answered with another instance.
for i in $(seq 1 $ROUTERS); do
    name=$(name_of "$i")
    ip=$(address_of "$i")
    device=$(instance_of "$i")
    result=as-planned
    same=true
    if [ "$i" -eq 7 ]; then
        device=4194000
        result=different
        same=false
    fi
    cat >>"$PROJECTS/$name/history.jsonl" <<EOF
{"time":"2026-12-14T09:$(printf %02d "$i"):00Z","event":"update-started","program":"rk40913 1.005","address":"192.168.0.5","options":["FW","FR","PW","PR"],"sha256":null}
{"time":"2026-12-14T09:$(printf %02d "$i"):41Z","event":"update-finished","program":"rk40913 1.005","exit_code":0,"timed_out":false,"seconds":41}
{"time":"2026-12-14T09:$(printf %02d "$i"):58Z","event":"update-verified","program":"rk40913 1.005","address":"$ip","port":47808,"planned_address":"$ip","flashed_address":"192.168.0.5","old_address_answers":false,"result":"$result","values":[{"key":"device_instance","planned":"$(instance_of "$i")","device":"$device","same":$same},{"key":"mstp_network","planned":"$(mstp_of "$i")","device":"$(mstp_of "$i")","same":true}],"not_read":[],"seconds":1.2,"waited_seconds":12}
EOF
done

# ---- The report, printed ----------------------------------------------------------

# router-07's difference is an open item: written, exit 1.
"$TOOL" report "$PROJECTS" --title "Test site" --html "$ART/report.html" --json "$ART/report.json" \
    --pdf "$ART/report.pdf"
status=$?
[ "$status" -eq 1 ] || fail "report exited with $status, not 1 (written, one open item)"

# The HTML as a browser shows it, where Chromium is installed. It runs in the
# network namespace netns.sh made, with a private profile and home; the page
# is a file:// URL with every proxy off, so nothing can reach a network.
if command -v chromium >/dev/null 2>&1; then
    mkdir -p "$WORK/home"
    HOME="$WORK/home" timeout 120 chromium --headless=new --no-sandbox --disable-gpu \
        --disable-dev-shm-usage --no-proxy-server --no-first-run --disable-extensions \
        --disable-sync --disable-background-networking --disable-component-update \
        --disable-default-apps --disable-crash-reporter --user-data-dir="$WORK/chromium" \
        --window-size=1280,900 --hide-scrollbars --screenshot="$ART/report.png" \
        "file://$ART/report.html" >>"$WORK/chromium.log" 2>&1 ||
        { tail -20 "$WORK/chromium.log"; fail "chromium could not take the screenshot"; }
fi
[ -s "$ART/report.pdf" ] || fail "no PDF"
pdftoppm -r 60 -png "$ART/report.pdf" "$ART/page"

# ---- What the PDF holds ----------------------------------------------------------

INFO=$(pdfinfo "$ART/report.pdf") || fail "pdfinfo cannot read the PDF"
PAGES=$(awk '/^Pages:/ { print $2 }' <<<"$INFO")
grep -Eq '^Page size: *84[12](\.[0-9]*)? x 59[45](\.[0-9]*)? pts \(A4\)' <<<"$INFO" ||
    fail "the pages are not A4 landscape: $(grep '^Page size' <<<"$INFO")"

# Each router's row as pdftotext lays it out: name, instance, device name,
# address, mask, gateway, port, the IP network and the MS/TP network, in this
# order on one line.
for i in $(seq 1 $ROUTERS); do
    echo "^ *$(name_of "$i") +$(instance_of "$i") +rtr-$i +$(address_of "$i" | sed 's/\./\\./g') +255\.255\.255\.0 +10\.20\.0\.1 +47808 +$IP_NETWORK +$(mstp_of "$i") "
done >"$WORK/rows.txt"

# Which page holds each router's row: the summary is read page by page.
TABLE_PAGES=0
declare -A ROW_PAGE=()
for p in $(seq 1 "$PAGES"); do
    # The font's ligatures read as their letters.
    pdftotext -layout -f "$p" -l "$p" "$ART/report.pdf" - |
        sed 's/\xef\xac\x82/fl/g; s/\xef\xac\x81/fi/g; s/\xef\xac\x80/ff/g' >"$WORK/page-$p.txt"
    rows=0
    while read -r name; do
        i=$((10#${name#router-}))
        ROW_PAGE[$i]=$p
        rows=$((rows + 1))
    done < <(grep -Eo -f "$WORK/rows.txt" "$WORK/page-$p.txt" | grep -Eo 'router-[0-9]+')
    grep -Eq "Commissioning report: Test site, [0-9-]+ +Page $p of $PAGES *\$" "$WORK/page-$p.txt" ||
        fail "page $p has no footer with the site and \"Page $p of $PAGES\""
    if [ "$rows" -gt 0 ]; then
        TABLE_PAGES=$((TABLE_PAGES + 1))
        # The header repeats on each page of the table.
        grep -Eq 'Configuration +Device +BACnet/IP +MS/TP' "$WORK/page-$p.txt" ||
            fail "page $p holds rows of the summary but not its header"
    fi
done
for i in $(seq 1 $ROUTERS); do
    [ -n "${ROW_PAGE[$i]:-}" ] ||
        fail "no page holds the whole row of $(name_of "$i") with the values of its plan"
    [ "$i" -eq 1 ] || [ "${ROW_PAGE[$i]}" -ge "${ROW_PAGE[$((i - 1))]}" ] ||
        fail "the rows are out of order at $(name_of "$i")"
done

# No row on two pages. A summary row's second line (the flash's address and
# outcome, the location) stands right below its first on the same page.
for i in $(seq 1 $ROUTERS); do
    p=${ROW_PAGE[$i]}
    next=$(grep -E -A1 -f <(sed -n "${i}p" "$WORK/rows.txt") "$WORK/page-$p.txt" | sed -n 2p)
    grep -q 'to 192\.168\.0\.5, exit 0' <<<"$next" ||
        fail "the summary row of $(name_of "$i") is split: its second line is not below it on page $p"
    location=$(location_of "$i")
    [ -z "$location" ] || grep -qF "$location" <<<"$next" ||
        fail "the summary row of $(name_of "$i") lost its location or split"
done
# A router's block, from its name to its last history line, on one page: its
# name (a line of one or two names), its flash, its trunk, the end of its
# remark and its history's verification on the page of its name, and each page
# ends as many blocks ("first settings" closes each) as it opens.
declare -A BLOCK_PAGE=()
for p in $(seq 1 "$PAGES"); do
    names=$(grep -E '^ *router-[0-9]+( +router-[0-9]+)? *$' "$WORK/page-$p.txt" | grep -Eo 'router-[0-9]+')
    for name in $names; do BLOCK_PAGE[$((10#${name#router-}))]=$p; done
    opened=$(wc -w <<<"$names")
    closed=$(grep -o "first settings, imported from the site's sheet" "$WORK/page-$p.txt" | wc -l)
    [ "$opened" -eq "$closed" ] ||
        fail "page $p opens $opened routers' blocks but ends $closed: a block is split"
done
for i in $(seq 1 $ROUTERS); do
    p=${BLOCK_PAGE[$i]:-}
    [ -n "$p" ] || fail "$(name_of "$i") has no block of its own"
    minute=$(printf %02d "$i")
    for text in "Last flashed: 2026-12-14 09:$minute to" "Trunk $(mstp_of "$i"):" \
        "2026-12-14 09:$minute verified at $(address_of "$i") port 47808"; do
        grep -qF "$text" "$WORK/page-$p.txt" ||
            fail "$(name_of "$i")'s block is split or lost \"$text\" (not on page $p with its name)"
    done
    [ -z "$(remark_of "$i")" ] || grep -qF "remark of $(name_of "$i") ends here" "$WORK/page-$p.txt" ||
        fail "$(name_of "$i")'s remark is split from its block or lost"
done
# No text lost: each remark whole, its lines joined, in the order Qt drew them.
pdftotext -raw "$ART/report.pdf" - | tr -s ' \n' '  ' >"$WORK/raw.txt"
for i in $(seq 1 $ROUTERS); do
    remark=$(remark_of "$i") || continue
    grep -qF "Remarks: $remark" "$WORK/raw.txt" || fail "$(name_of "$i")'s remark is not whole"
done

# The sign-off's heading stands on the page of the table to sign.
signoff_whole() {
    local page
    # "ff" may be its ligature.
    page=$(grep -l '^ *Sign-o[^ ]* *$' "$@") || fail "no page holds the sign-off's heading"
    grep -q '^ *Contractor' "$page" && grep -q '^ *Owner' "$page" ||
        fail "the sign-off's heading is parted from the table to sign ($(basename "$page"))"
}
signoff_whole "$WORK"/page-*.txt

# The table of 40 rows takes two or three pages, from the first one on; then
# the topology, the site's findings and a block per router, two side by side.
{ [ "$TABLE_PAGES" -ge 2 ] && [ "$TABLE_PAGES" -le 3 ]; } ||
    fail "the summary of $ROUTERS rows takes $TABLE_PAGES pages, not 2 or 3"
[ "${ROW_PAGE[1]}" -eq 1 ] || fail "the summary does not start on the first page"
{ [ "$PAGES" -ge 7 ] && [ "$PAGES" -le 16 ]; } ||
    fail "the report takes $PAGES pages; 40 routers should give 7 to 16"

pdftotext "$ART/report.pdf" - | sed 's/\xef\xac\x82/fl/g; s/\xef\xac\x81/fi/g; s/\xef\xac\x80/ff/g' >"$WORK/all.txt"
for i in $(seq 1 $ROUTERS); do
    count=$(grep -c "$(name_of "$i")\$" "$WORK/all.txt")
    [ "$count" -ge 2 ] || fail "$(name_of "$i") is not named in the summary and its own section"
done
grep -q 'Verified as planned *$' "$WORK/all.txt" || grep -q 'Verified as planned' "$WORK/all.txt" ||
    fail "no title block"
grep -Eq '39 of 40' "$WORK/all.txt" || fail "the title does not count 39 of 40 verified as planned"
grep -q '1 value differs' "$WORK/all.txt" || fail "router-07's difference is not shown"
grep -q 'router-07: its last verification at 10.20.0.17: 1 value differs' "$WORK/all.txt" ||
    fail "router-07's difference is not an open item"
open_at=$(grep -n 'router-07: its last verification' "$WORK/page-1.txt" | head -1 | cut -d: -f1)
table_at=$(grep -En 'Configuration +Device +BACnet/IP' "$WORK/page-1.txt" | head -1 | cut -d: -f1)
[ -n "$open_at" ] && [ -n "$table_at" ] && [ "$open_at" -lt "$table_at" ] ||
    fail "the open items are not listed before the routers"
grep -Eq 'device instance +40107 +4194000' "$WORK/page-$PAGES.txt" "$WORK"/page-*.txt ||
    fail "router-07's difference does not name planned and device values"

# ---- A row taller than a page ------------------------------------------------------

# Four of the routers, router-03's trunk planning 120 devices: its block is
# taller than a page, so it is cut between the trunk table's rows. Each device
# stands once, whole on one line, and each page the trunk runs over repeats
# the trunk table's header.
TALL="$WORK/TALL"
mkdir -p "$TALL"
cp -r "$PROJECTS"/router-0[1-4] "$TALL"/
for m in $(seq 1 120); do echo "2003,$m,$((300000 + m)),ahu-$m"; done >"$TALL/devices.csv"
"$TOOL" report "$TALL" --title "Tall site" --pdf "$ART/tall.pdf" >"$WORK/tall.txt" 2>&1
[ $? -le 1 ] || { cat "$WORK/tall.txt"; fail "the report of the tall site was not written"; }
TALL_PAGES=$(pdfinfo "$ART/tall.pdf" | awk '/^Pages:/ { print $2 }')
TRUNK_PAGES=0
for p in $(seq 1 "$TALL_PAGES"); do
    pdftotext -layout -f "$p" -l "$p" "$ART/tall.pdf" - >"$WORK/tall-$p.txt"
    grep -q 'ahu-' "$WORK/tall-$p.txt" || continue
    TRUNK_PAGES=$((TRUNK_PAGES + 1))
    grep -Eq 'MAC +Instance +Name +Planned +Answered' "$WORK/tall-$p.txt" ||
        fail "page $p of the tall site holds trunk rows but not the trunk table's header"
done
signoff_whole "$WORK"/tall-*.txt
[ "$TRUNK_PAGES" -ge 2 ] || fail "router-03's trunk of 120 devices takes $TRUNK_PAGES page"
for m in $(seq 1 120); do
    [ "$(cat "$WORK"/tall-*.txt | grep -Ec "^ *$m +$((300000 + m)) +ahu-$m +yes ")" -eq 1 ] ||
        fail "device ahu-$m of router-03's trunk is not once, whole on one line"
done

# ---- The sign-off at a page's foot ----------------------------------------------

# The whole site with more and more devices on each trunk: the sign-off falls
# somewhere else on the last pages each time. Its heading and the table to sign
# stay together (the table is short, so it is not cut).
for per in 16 17 18 19 20 21; do
    for i in $(seq 1 $ROUTERS); do
        for m in $(seq 1 $per); do echo "$(mstp_of "$i"),$m,$((300000 + 100 * i + m)),dev-$i-$m"; done
    done >"$PROJECTS/devices.csv"
    "$TOOL" report "$PROJECTS" --title "Test site" --pdf "$WORK/trunks.pdf" >"$WORK/trunks.txt" 2>&1
    [ $? -le 1 ] || { cat "$WORK/trunks.txt"; fail "the report with $per devices a trunk was not written"; }
    rm -f "$WORK"/trunks-*.txt
    for p in $(seq 1 "$(pdfinfo "$WORK/trunks.pdf" | awk '/^Pages:/ { print $2 }')"); do
        pdftotext -layout -f "$p" -l "$p" "$WORK/trunks.pdf" "$WORK/trunks-$p.txt"
    done
    signoff_whole "$WORK"/trunks-*.txt
done

echo "report_pdf: $ROUTERS routers, $PAGES pages (summary on $TABLE_PAGES); artefacts in $ART"

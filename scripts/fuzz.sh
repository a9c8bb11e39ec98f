#!/usr/bin/env bash
# Runs every fuzz target: first it replays the target's whole corpus (the shipped
# seeds in fuzz/corpus and what earlier runs found, in build-sanitize/corpus), then
# it fuzzes anew for SECONDS (default 60). Two targets run at a time.
#   scripts/fuzz.sh [SECONDS [SEED]]
# Without SEED each run explores afresh; CI passes a fixed SEED so that a run
# on the same commit walks the same inputs and a red run can be repeated.
# A crash, hang or sanitizer report stops with the offending input in
# build-sanitize/findings/.
source "$(dirname "$0")/common.sh"
seconds="${1:-60}"
seed=()
[ -n "${2:-}" ] && seed=(-seed="$2")
# RK_SANITIZE_BUILT=1: the caller has just built build-sanitize (CI fuzzes beside
# the sanitizer tests, and two builds must not run in one folder at once).
[ "${RK_SANITIZE_BUILT:-}" = 1 ] || rk_build_sanitize
dir="$ROOT/build-sanitize"
targets=(pargen settings language numbers version validip bacnet csv reserved)
mkdir -p "$dir/findings"
export ASAN_OPTIONS="detect_leaks=0"

# fuzz_one <target>: replay, then fuzz; the log goes to build-sanitize/fuzz_<target>.log.
fuzz_one() {
    local t="$1" work="$dir/corpus/$1" log="$dir/fuzz_$1.log"
    local common=(-timeout=10 -rss_limit_mb=4096 -max_len=65536
                  -artifact_prefix="$dir/findings/$t-" -print_final_stats=0)
    mkdir -p "$work"
    "$dir/fuzz/fuzz_$t" "${common[@]}" -runs=0 "$ROOT/fuzz/corpus/$t" "$work" >"$log" 2>&1 &&
        "$dir/fuzz/fuzz_$t" "${common[@]}" -max_total_time="$seconds" "${seed[@]}" "$work" \
            "$ROOT/fuzz/corpus/$t" >>"$log" 2>&1
}

failed=()
running=()
for t in "${targets[@]}"; do
    fuzz_one "$t" &
    running+=("$!:$t")
    if [ ${#running[@]} -ge "$(nproc)" ]; then
        entry=${running[0]}
        running=("${running[@]:1}")
        wait "${entry%%:*}" || failed+=("${entry#*:}")
    fi
done
for entry in "${running[@]}"; do
    wait "${entry%%:*}" || failed+=("${entry#*:}")
done
for t in "${targets[@]}"; do
    echo "== fuzz_$t: $(grep -E '^#[0-9]+.*(DONE|INITED)|^Done' "$dir/fuzz_$t.log" | tail -1)"
done
if [ ${#failed[@]} -gt 0 ]; then
    for t in "${failed[@]}"; do
        echo "== fuzz_$t found a fault:"
        tail -40 "$dir/fuzz_$t.log"
    done
    exit 1
fi
echo "fuzzing found nothing"

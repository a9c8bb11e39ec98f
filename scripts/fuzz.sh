#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60) over its seed corpus.
#   scripts/fuzz.sh [SECONDS [SEED]]
# Without SEED each run explores afresh; CI passes a fixed SEED so that a run
# on the same commit walks the same inputs and a red run can be repeated.
# A crash, hang or sanitizer report stops with the offending input in build-fuzz/findings/.
source "$(dirname "$0")/common.sh"
rk_install_missing clang libclang-rt-14-dev
seconds="${1:-60}"
seed=()
[ -n "${2:-}" ] && seed=(-seed="$2")
dir="$ROOT/build-fuzz"
if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRK_FUZZ=ON
fi
targets=(pargen settings language numbers version validip bacnet csv reserved)
cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"
mkdir -p "$dir/findings"
export ASAN_OPTIONS="detect_leaks=0"
for t in "${targets[@]}"; do
    work="$dir/corpus/$t"
    mkdir -p "$work"
    echo "== fuzz_$t for ${seconds}s"
    "$dir/fuzz/fuzz_$t" "$work" "$ROOT/fuzz/corpus/$t" -max_total_time="$seconds" "${seed[@]}" -timeout=10 \
        -rss_limit_mb=4096 -max_len=65536 -artifact_prefix="$dir/findings/$t-" -print_final_stats=0 \
        2>"$dir/fuzz_$t.log" || { tail -40 "$dir/fuzz_$t.log"; echo "fuzz_$t found a fault" >&2; exit 1; }
    grep -E '^#[0-9]+.*DONE|^Done' "$dir/fuzz_$t.log" | tail -1 || true
done
echo "fuzzing found nothing"

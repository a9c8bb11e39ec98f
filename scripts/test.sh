#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
source "$(dirname "$0")/common.sh"
rk_install_missing
rk_install_test_peers
dir="$ROOT/build"
extra=()
if [ "${1:-}" = "--sanitize" ]; then
    dir="$ROOT/build-sanitize"
    extra=(-DRK_SANITIZE=ON)
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
rk_build "$dir" "${extra[@]}"
export QT_QPA_PLATFORM=offscreen
cd "$dir"
ctest --output-on-failure --timeout 300 -j "$(nproc)"

#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh             normal build in build/, every test
#   scripts/test.sh --sanitize  clang build with AddressSanitizer + UBSan in build-sanitize/
#                               (which also holds the fuzz targets, see fuzz.sh): every
#                               test a sanitizer can find faults in (not the bench, not
#                               the package)
# Every test runs in namespaces of its own (tests/support/netns.sh), so a BACnet program on
# this machine or another test run does not disturb it.
# The test peers are installed while the build runs.
source "$(dirname "$0")/common.sh"
sanitize=false
[ "${1:-}" = "--sanitize" ] && sanitize=true
if $sanitize; then rk_install_missing "${RK_SANITIZE_PACKAGES[@]}"; else rk_install_missing; fi
rk_install_test_peers_start
built=0
if $sanitize; then rk_build_sanitize || built=$?; else rk_build "$ROOT/build" || built=$?; fi
rk_install_test_peers_wait
[ "$built" -eq 0 ] || exit "$built"
export QT_QPA_PLATFORM=offscreen
if $sanitize; then
    cd "$ROOT/build-sanitize"
    ctest --output-on-failure --timeout 300 -j "$(nproc)" -LE "bench|package"
else
    cd "$ROOT/build"
    ctest --output-on-failure --timeout 300 -j "$(nproc)"
fi

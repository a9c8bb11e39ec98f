#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh             normal build in build/, every test
#   scripts/test.sh --sanitize  clang build with AddressSanitizer + UBSan in build-sanitize/
#                               (which also holds the fuzz targets, see fuzz.sh): every
#                               test a sanitizer can find faults in (not the bench, not
#                               the package)
# Every test runs in namespaces of its own (tests/netns.sh), so a BACnet program on
# this machine or another test run does not disturb it.
source "$(dirname "$0")/common.sh"
rk_install_missing
rk_install_test_peers
export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = "--sanitize" ]; then
    rk_build_sanitize
    cd "$ROOT/build-sanitize"
    ctest --output-on-failure --timeout 300 -j "$(nproc)" -LE "bench|package"
else
    rk_build "$ROOT/build"
    cd "$ROOT/build"
    ctest --output-on-failure --timeout 300 -j "$(nproc)"
fi

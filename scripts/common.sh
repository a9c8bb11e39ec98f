# Shared by run.sh, test.sh and package.sh: install what is missing, configure, build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian 12 packages the build, the tests and the end-to-end run need (python3: the
# stand-in workstation of the shared-port test).
RK_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
             xvfb xauth xdotool x11-apps imagemagick fonts-dejavu-core ccache help2man iproute2
             clang-format-14 python3)

rk_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The package lists are fetched once per run of a script, however many installs
# follow (a fresh machine needs several: the build, clang, each test peer).
RK_APT_UPDATED=false
rk_apt_update() {
    $RK_APT_UPDATED && return 0
    rk_as_root apt-get update -qq && RK_APT_UPDATED=true
}

rk_install_missing() {
    local missing=()
    for p in "${RK_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        rk_apt_update
        rk_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    fi
}

# The tests' independent peers: Debian's nodejs and npm run the simulated BACnet/IP
# devices of tests/bacnet (node-bacnet, pinned by its package-lock.json),
# Debian's tshark dissects what the tool sends, and Debian 12's LibreOffice 7.4.7
# (Calc without the desktop parts) opens and saves the site sheet; Debian 12's
# headless Chromium prints the commissioning report to PDF and poppler-utils reads
# the PDF back. Debian packages come from Debian 12 with whatever security
# revision it serves today: an exact revision vanishes when the next one lands.
# A node already on the machine (another distribution's package that carries npm
# itself) is used as it is. In CI a peer that cannot be installed fails the run;
# on a developer's machine the tests that need it say why they skip.
RK_OFFICE_PACKAGE='libreoffice-calc-nogui=4:7.4.7-1+deb12u*'
RK_REPORT_PACKAGES=(chromium poppler-utils)
rk_peer_missing() {
    if [ "${CI:-}" = true ]; then
        echo "$1 could not be installed: CI cannot run without it" >&2
        return 1
    fi
    echo "$1 could not be installed: $2 will be skipped"
}
rk_install_test_peers() {
    local missing=()
    command -v node >/dev/null 2>&1 || missing+=(nodejs)
    command -v npm >/dev/null 2>&1 || missing+=(npm)
    command -v tshark >/dev/null 2>&1 || missing+=(tshark)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        rk_apt_update
        rk_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    fi
    if ! command -v soffice >/dev/null 2>&1; then
        echo "Installing: $RK_OFFICE_PACKAGE"
        { rk_apt_update &&
            rk_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
                --no-install-recommends "$RK_OFFICE_PACKAGE"; } ||
            rk_peer_missing LibreOffice test_spreadsheet || return 1
    fi
    if ! command -v chromium >/dev/null 2>&1 || ! command -v pdftotext >/dev/null 2>&1; then
        echo "Installing: ${RK_REPORT_PACKAGES[*]}"
        { rk_apt_update &&
            rk_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
                --no-install-recommends "${RK_REPORT_PACKAGES[@]}"; } ||
            rk_peer_missing "Chromium or poppler-utils" report_pdf || return 1
    fi
    (cd "$ROOT/tests/bacnet" && npm ci --no-audit --no-fund --loglevel=error)
}

# The same in the background, so that the downloads overlap the build, after the
# Debian packages given (needed later, by another build): its output is held back
# and shown by rk_install_test_peers_wait, which waits for it. Nothing else may run
# apt meanwhile (install what the build needs first).
RK_PEERS_PID=""
RK_PEERS_LOG=""
rk_install_test_peers_start() {
    RK_PEERS_LOG=$(mktemp)
    { rk_install_missing "$@" && rk_install_test_peers; } >"$RK_PEERS_LOG" 2>&1 &
    RK_PEERS_PID=$!
}
rk_install_test_peers_wait() {
    local status=0
    wait "$RK_PEERS_PID" || status=$?
    cat "$RK_PEERS_LOG"
    rm -f "$RK_PEERS_LOG"
    [ "$status" -eq 0 ] || echo "Installing the test peers failed (exit $status)" >&2
    return "$status"
}

# rk_build <build-dir> [extra cmake args...]
rk_build() {
    local dir="$1"; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    fi
    cmake --build "$dir" --parallel "$(nproc)"
}

# The sanitizer build: clang with AddressSanitizer and UBSan for every target, and
# the fuzz targets beside the tests (libFuzzer needs clang), in build-sanitize/.
RK_SANITIZE_PACKAGES=(clang libclang-rt-14-dev)
rk_build_sanitize() {
    rk_install_missing "${RK_SANITIZE_PACKAGES[@]}"
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    local dir="$ROOT/build-sanitize"
    if [ ! -f "$dir/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DRK_SANITIZE=ON -DRK_FUZZ=ON
    fi
    cmake --build "$dir" --parallel "$(nproc)"
}

# Shared by run.sh, test.sh and package.sh: install what is missing, configure, build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian 12 packages the build, the tests and the end-to-end run need.
RK_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
             xvfb xauth xdotool x11-apps imagemagick fonts-dejavu-core ccache help2man iproute2
             clang-format-14)

rk_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

rk_install_missing() {
    local missing=()
    for p in "${RK_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        rk_as_root apt-get update -qq
        rk_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    fi
}

# The tests' independent peers: Debian's nodejs and npm run the simulated BACnet/IP
# devices of tests/bacnet (node-bacnet, pinned by its package-lock.json), and
# Debian's tshark dissects what the tool sends. A node already on the machine
# (another distribution's package that carries npm itself) is used as it is.
rk_install_test_peers() {
    local missing=()
    command -v node >/dev/null 2>&1 || missing+=(nodejs)
    command -v npm >/dev/null 2>&1 || missing+=(npm)
    command -v tshark >/dev/null 2>&1 || missing+=(tshark)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        rk_as_root apt-get update -qq
        rk_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    fi
    (cd "$ROOT/tests/bacnet" && npm ci --no-audit --no-fund --loglevel=error)
}

# rk_build <build-dir> [extra cmake args...]
rk_build() {
    local dir="$1"; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    fi
    cmake --build "$dir" --parallel "$(nproc)"
}

#!/usr/bin/env bash
# Installs what is missing, builds and starts the configurator.
source "$(dirname "$0")/common.sh"
rk_install_missing
rk_build "$ROOT/build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: the configurator is a desktop program and needs one." >&2
    echo "On a machine without a screen start it as:  xvfb-run scripts/run.sh" >&2
    exit 1
fi
exec "$ROOT/build/bin/rk40913" "$@"

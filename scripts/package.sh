#!/usr/bin/env bash
# Installs what is missing, builds and packs the portable folder.
#   scripts/package.sh          a release build in build-package/
#   scripts/package.sh DIR      packs what the build folder DIR built (CI packs build/)
# -> <build folder>/rk40913-<version>-linux-<arch>.tar.gz
# Unpacked anywhere, the folder holds rk40913, rk40913-tool, LANGUAGE, MASTER,
# PROJECTS, a desktop launcher with its icon, and the tool's manual page and
# bash completion. The same folder comes from
#   cmake --install <build folder> --prefix <folder>
source "$(dirname "$0")/common.sh"
rk_install_missing
dir="${1:-$ROOT/build-package}"
[[ "$dir" = /* ]] || dir="$PWD/$dir"
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$dir" --parallel "$(nproc)" --target rk40913 rk40913-tool rk_icon rk_tool_man
(cd "$dir" && cpack --config CPackConfig.cmake -B "$dir")
ls -l "$dir"/*.tar.gz

#!/usr/bin/env bash
# Formats the C and C++ sources of src/ and tests/ with the project's .clang-format,
# with clang-format 14 (other versions place some lines differently).
#   scripts/format.sh          rewrites every file that differs
#   scripts/format.sh --check  changes nothing; names each place that differs and
#                              exits 1 when there is one (CI)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

check=0
case "${1:-}" in
"") ;;
--check) check=1 ;;
*)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac

format=""
for candidate in "${CLANG_FORMAT:-}" clang-format-14 clang-format; do
    if [ -n "$candidate" ] && command -v "$candidate" >/dev/null 2>&1 &&
        "$candidate" --version | grep -q 'version 14\.'; then
        format="$candidate"
        break
    fi
done
if [ -z "$format" ]; then
    echo "scripts/format.sh: clang-format 14 not found (Debian 12: apt-get install clang-format-14)" >&2
    exit 2
fi

cd "$ROOT"
# The BACnet peer's npm packages are not ours.
mapfile -d '' files < <(find src tests -name node_modules -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)
if [ "$check" -eq 1 ]; then
    "$format" --dry-run -Werror "${files[@]}"
else
    "$format" -i "${files[@]}"
fi

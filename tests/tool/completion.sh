#!/usr/bin/env bash
# The words the bash completion offers for a command line of rk40913-tool, one a
# line, sorted:
#   completion.sh <completion file> WORD...   (the last word is the one completed)
set -u
source "${1:?usage: completion.sh <completion file> WORD...}"
shift
COMP_WORDS=(rk40913-tool "$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
_rk40913_tool
if [ ${#COMPREPLY[@]} -gt 0 ]; then printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort; fi

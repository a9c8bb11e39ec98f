#!/usr/bin/env bash
# The bash completion offers the tool's commands, and for each command exactly
# the options its help names, and the words --next takes.
#   completion.sh <completion file> <rk40913-tool>
set -u
source "${1:?usage: completion.sh <completion file> <rk40913-tool>}"
TOOL=${2:?}
fail() { echo "completion: $*" >&2; exit 1; }

complete_words() { # the words offered for the command line "$@" (last word is completed)
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    _rk40913_tool
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

got=$(complete_words rk40913-tool "")
[ "$got" = "--help --version build check decode diff help lang site " ] || fail "commands: $got"
for command in build check decode diff site lang; do
    want=$( ( "$TOOL" help "$command" | grep -o -- '--[a-z][a-z-]*'; echo --help ) | sort -u | tr '\n' ' ')
    got=$(complete_words rk40913-tool "$command" --)
    [ "$got" = "$want" ] || fail "$command: offers '$got', its help names '$want'"
done
got=$(complete_words rk40913-tool site P --next "")
[ "$got" = "instance ip-network mstp-network " ] || fail "--next: $got"
got=$(complete_words rk40913-tool help "")
[ "$got" = "build check decode diff lang site " ] || fail "help: $got"
echo "completion: ok"

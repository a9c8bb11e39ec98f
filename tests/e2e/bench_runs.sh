#!/usr/bin/env bash
# rk40913-bench runs through and prints every figure of its table as
# "name: value unit" (or "name: n/a (why)" where the machine cannot take it), and
# nothing that is not in the table. The table comes from the bench itself
# (--list). Only the format is checked: the figures themselves depend on the
# machine.
#   bench_runs.sh <rk40913-bench>
set -u
bench=${1:?usage: bench_runs.sh <rk40913-bench>}
list=$("$bench" --list) && [ -n "$list" ] || {
    echo "FAILED: rk40913-bench --list gave no table"
    exit 1
}
out=$("$bench" --quick) || {
    echo "rk40913-bench failed:"
    echo "$out"
    exit 1
}
echo "$out"
while read -r name unit optional; do
    if ! grep -Eq "^$name: ([0-9]+\.[0-9]+ $unit|n/a \(.*\))\$" <<<"$out"; then
        echo "FAILED: no figure '$name' in $unit"
        exit 1
    fi
    # Only a figure the table calls optional may be missing (the connection check
    # needs the right to send ICMP echo).
    if [ "$optional" != "optional" ] && grep -q "^$name: n/a" <<<"$out"; then
        echo "FAILED: figure '$name' is missing"
        exit 1
    fi
done <<<"$list"
while IFS=: read -r name _; do
    if ! grep -q "^$name " <<<"$list"; then
        echo "FAILED: figure '$name' is not in the table of rk40913-bench --list"
        exit 1
    fi
done < <(grep -v '^#' <<<"$out")

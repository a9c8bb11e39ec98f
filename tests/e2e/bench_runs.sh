#!/usr/bin/env bash
# rk40913-bench runs through and prints every figure as "name: value unit" (or
# "name: n/a (why)" where the machine cannot take it). Only the format is checked:
# the figures themselves depend on the machine.
#   bench_runs.sh <rk40913-bench>
set -u
bench=${1:?usage: bench_runs.sh <rk40913-bench>}
out=$("$bench" --quick) || {
    echo "rk40913-bench failed:"
    echo "$out"
    exit 1
}
echo "$out"
for name in startup startup_bare startup_ratio memory memory_bare memory_ratio image_build_save \
    image_bare_write image_ratio language_change settings_read settings_write pargen_read \
    pargen_write ping_device_found updater_return identify_loopback identify_router identify_npm \
    survey_255 xml_worst_case language_worst_case site_5000 site_import_5000 history_200k_text \
    history_200k_json history_junk_16mib history_junk_16mib_memory site_junk_histories; do
    if ! grep -Eq "^$name: ([0-9]+\.[0-9]+ [A-Za-z]+|n/a \(.*\))\$" <<<"$out"; then
        echo "FAILED: no figure '$name'"
        exit 1
    fi
done
# Only the connection check may be missing (it needs the right to send ICMP echo).
if grep -v '^ping_device_found' <<<"$out" | grep -q 'n/a'; then
    echo "FAILED: a figure other than the connection check is missing"
    exit 1
fi

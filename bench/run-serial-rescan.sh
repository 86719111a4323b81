#!/bin/sh
# Prints the cost of one rescan of the serial enumerator for 16, 64 and 256
# tty devices: wall time (mean and best of many rounds) and instructions
# counted by callgrind inside the rescan only.
#
#   bench/run-serial-rescan.sh [path to serial_rescan_bench]
set -eu

bench=${1:-build/bench/serial_rescan_bench}
[ -x "$bench" ] || { echo "no benchmark binary at $bench (build first)" >&2; exit 2; }
command -v umockdev-wrapper >/dev/null || { echo "umockdev-wrapper is missing" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 2; }

time_rounds=200
callgrind_rounds=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%8s %14s %14s %18s %16s\n' devices mean_us min_us instructions instr_per_device
for devices in 16 64 256; do
    set -- $(umockdev-wrapper "$bench" "$devices" "$time_rounds")
    mean=$6 best=$8
    umockdev-wrapper valgrind --tool=callgrind --toggle-collect='rescanOnce*' \
        --callgrind-out-file="$work/callgrind.$devices" \
        "$bench" "$devices" "$callgrind_rounds" >/dev/null 2>"$work/valgrind.$devices" ||
        { cat "$work/valgrind.$devices" >&2; exit 1; }
    total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/callgrind.$devices")
    [ -n "$total" ] || total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/callgrind.$devices")
    per_rescan=$((total / callgrind_rounds))
    printf '%8d %14s %14s %18d %16d\n' "$devices" "$mean" "$best" "$per_rescan" $((per_rescan / devices))
done

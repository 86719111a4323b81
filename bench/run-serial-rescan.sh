#!/bin/sh
# Prints the cost of one rescan of the serial enumerator for 16, 64 and 256
# tty devices in a machine-like umockdev testbed:
#   median_us, min_us   wall time of one rescan over many rounds
#   rescan_instr        instructions of one rescan (callgrind, after a warm-up)
#   bare_instr          instructions of a bare libudev pass that reads the same
#                       properties of the same devices and keeps nothing
#   ratio               rescan_instr / bare_instr
#   umockdev_share      share of rescan_instr spent inside umockdev's preload
#                       library, with the C library calls it makes
#
#   bench/run-serial-rescan.sh [path to serial_rescan_bench]
#
# Build optimised code first (the default build type is RelWithDebInfo).
set -eu

bench=${1:-build/bench/serial_rescan_bench}
[ -x "$bench" ] || { echo "no benchmark binary at $bench (build first)" >&2; exit 2; }
command -v umockdev-wrapper >/dev/null || { echo "umockdev-wrapper is missing" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 2; }

time_rounds=${TIME_ROUNDS:-101}
callgrind_rounds=${CALLGRIND_ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of one round: callgrind counts only inside the measured
# function, whose first call comes after the warm-up.
instructions() { # <devices> <rescan|bare> <output>
    umockdev-wrapper valgrind --tool=callgrind --toggle-collect='measured*' \
        --callgrind-out-file="$3" "$bench" "$1" "$callgrind_rounds" "$2" >/dev/null 2>"$3.log" ||
        { cat "$3.log" >&2; exit 1; }
    total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$3")
    [ -n "$total" ] || total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$3")
    echo $((total / callgrind_rounds))
}

# Inclusive cost of every call from outside umockdev's preload into it, as a
# share of the total: what the preload's redirections cost the rescan.
preload_share() { # <callgrind output>
    awk '
        function object(text, key,   id, name) {
            id = text; sub(/^\(/, "", id); sub(/\).*/, "", id)
            name = text; sub(/^\([0-9]+\) ?/, "", name)
            if (name != "") names[key id] = name
            return names[key id]
        }
        /^ob=/ { ob = object(substr($0, 4), "o"); next }
        /^cob=/ { cob = object(substr($0, 5), "o"); next }
        /^fn=/ { cob = ""; next }
        /^calls=/ { pending = 1; callee = cob == "" ? ob : cob; cob = ""; next }
        /^[0-9+*-]/ {
            if (pending && ob !~ /umockdev-preload/ && callee ~ /umockdev-preload/) inside += $NF
            pending = 0
        }
        /^totals:/ { total = $2 }
        /^summary:/ { if (!total) total = $2 }
        END { printf "%.1f%%", total ? 100 * inside / total : 0 }
    ' "$1"
}

printf '%8s %8s %10s %10s %14s %14s %7s %15s\n' \
    devices serial median_us min_us rescan_instr bare_instr ratio umockdev_share
for devices in 16 64 256; do
    # shellcheck disable=SC2046 # the fields of the line are wanted
    set -- $(umockdev-wrapper "$bench" "$devices" "$time_rounds" rescan)
    serial=$4 median=$8 best=${10}
    rescan=$(instructions "$devices" rescan "$work/rescan.$devices")
    bare=$(instructions "$devices" bare "$work/bare.$devices")
    share=$(preload_share "$work/rescan.$devices")
    ratio=$(awk -v r="$rescan" -v b="$bare" 'BEGIN { printf "%.4f", r / b }')
    printf '%8d %8d %10s %10s %14d %14d %7s %15s\n' \
        "$devices" "$serial" "$median" "$best" "$rescan" "$bare" "$ratio" "$share"
done

#!/bin/sh
# Prints the cost of one rescan of the serial enumerator for 16, 64 and 256
# tty devices in a machine-like umockdev testbed:
#   median_us, min_us   wall time of one rescan over many rounds
#   rescan_instr        instructions of one rescan (callgrind, after a warm-up)
#   bare_instr          instructions of a bare libudev pass that reads the same
#                       properties of the same devices and keeps nothing
#   ratio               rescan_instr / bare_instr
#   rescan_np, bare_np  the same two counts without umockdev's preload
#                       library, which no real machine runs: everything run
#                       inside its wrappers is left out except the real C
#                       library function each wrapper hands the call on to
#   ratio_np            rescan_np / bare_np, the figure a machine would show
#   umockdev_share      share of rescan_instr spent inside umockdev's preload
#                       library, with the C library calls it makes
#
#   bench/run-serial-rescan.sh [path to serial_rescan_bench]
#
# TIME_ROUNDS (101), CALLGRIND_ROUNDS (5), CALLGRIND_RUNS (3) and SIZES
# ("16 64 256") set the rounds timed, the rounds per callgrind run, the
# callgrind runs and the numbers of devices.
#
# Build optimised code first (the default build type is RelWithDebInfo).
set -eu

bench=${1:-build/bench/serial_rescan_bench}
[ -x "$bench" ] || { echo "no benchmark binary at $bench (build first)" >&2; exit 2; }
command -v umockdev-wrapper >/dev/null || { echo "umockdev-wrapper is missing" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 2; }

time_rounds=${TIME_ROUNDS:-101}
callgrind_rounds=${CALLGRIND_ROUNDS:-5}
callgrind_runs=${CALLGRIND_RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of one round, all and without the preload: callgrind counts
# only inside the measured function, whose first call comes after the
# warm-up. libudev's hash tables take a random key per process, so counts
# differ by about 0.1% from run to run: each figure is the median of
# several runs. Prints "<all> <without the preload>".
instructions() { # <devices> <rescan|bare> <output>
    run=1
    while [ "$run" -le "$callgrind_runs" ]; do
        umockdev-wrapper valgrind --tool=callgrind --toggle-collect='measured*' \
            --callgrind-out-file="$3.$run" "$bench" "$1" "$callgrind_rounds" "$2" >/dev/null 2>"$3.log" ||
            { cat "$3.log" >&2; exit 1; }
        without_preload "$3.$run"
        run=$((run + 1))
    done | awk -v rounds="$callgrind_rounds" '
        { all[NR] = $1; np[NR] = $2 }
        function median(values, n,   i, j, t) {
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && values[j - 1] > values[j]; j--) { t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
            return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
        }
        END { printf "%d %d\n", median(all, NR) / rounds, median(np, NR) / rounds }'
    cp "$3.1" "$3"
}

# The total, and the total less the preload: less the inclusive cost of
# every call from outside into the preload, plus the inclusive cost of each
# call by a wrapper to the C library function of its own name (openat64 to
# openat, fopen64 to fopen, close to close), which a real machine makes
# directly. Callgrind names objects and functions once as "(id) name" and
# then by "(id)" alone.
without_preload() { # <callgrind output>
    awk '
        function named(text, table,   id, name) {
            id = text; sub(/^\(/, "", id); sub(/\).*/, "", id)
            name = text; sub(/^\([0-9]+\) ?/, "", name)
            if (name != "") table[id] = name
            return table[id]
        }
        function plain(name) { sub(/@.*/, "", name); sub(/^_+/, "", name); sub(/64$/, "", name); return name }
        /^ob=/ { ob = named(substr($0, 4), objects); next }
        /^cob=/ { cob = named(substr($0, 5), objects); next }
        /^fn=/ { fn = named(substr($0, 4), functions); cob = ""; next }
        /^cfn=/ { cfn = named(substr($0, 5), functions); next }
        /^calls=/ { pending = 1; callee = cob == "" ? ob : cob; cob = ""; next }
        /^[0-9+*-]/ {
            if (pending) {
                caller_in = ob ~ /umockdev-preload/; callee_in = callee ~ /umockdev-preload/
                if (!caller_in && callee_in) inside += $NF
                else if (caller_in && !callee_in && plain(fn) == plain(cfn)) handed_on += $NF
            }
            pending = 0
        }
        /^totals:/ { total = $2 }
        /^summary:/ { if (!total) total = $2 }
        END { printf "%d %d\n", total, total - inside + handed_on }
    ' "$1"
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

printf '%8s %8s %10s %10s %13s %13s %7s %13s %13s %8s %15s\n' \
    devices serial median_us min_us rescan_instr bare_instr ratio rescan_np bare_np ratio_np umockdev_share
for devices in ${SIZES:-16 64 256}; do
    # shellcheck disable=SC2046 # the fields of the line are wanted
    set -- $(umockdev-wrapper "$bench" "$devices" "$time_rounds" rescan)
    serial=$4 median=$8 best=${10}
    # shellcheck disable=SC2046
    set -- $(instructions "$devices" rescan "$work/rescan.$devices") $(instructions "$devices" bare "$work/bare.$devices")
    [ $# -eq 4 ] || exit 1
    rescan=$1 rescan_np=$2 bare=$3 bare_np=$4
    share=$(preload_share "$work/rescan.$devices")
    ratio=$(awk -v r="$rescan" -v b="$bare" 'BEGIN { printf "%.4f", r / b }')
    ratio_np=$(awk -v r="$rescan_np" -v b="$bare_np" 'BEGIN { printf "%.4f", r / b }')
    printf '%8d %8d %10s %10s %13d %13d %7s %13d %13d %8s %15s\n' \
        "$devices" "$serial" "$median" "$best" "$rescan" "$bare" "$ratio" "$rescan_np" "$bare_np" "$ratio_np" "$share"
done

# shellcheck shell=bash
# Shared by the printer-sim test scripts; sourced with the arguments
#   NETRIG SIMULATOR CLIENT SIMLOG [--in-rig]
# Outside the rig, call run_in_rig; inside it, SIM_LOG is the simulator's log.
NETRIG=$1 SIMULATOR=$2 CLIENT=$3 SIMLOG=$4
FAILURES=0

if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
    echo "SKIP: needs root and iproute2 for network namespaces"
    exit 77
fi

# run_in_rig ADDRESSES SIMULATOR-ARGS...: restarts this script on the host
# side of a fresh rig, the simulator playing SIMULATOR-ARGS.
run_in_rig() {
    local addresses=$1
    shift
    local sim
    sim="$(printf '%q ' "$SIMULATOR" "$@") --log \"\$NRX_RIG_DIR/sim.log\""
    exec "$NETRIG" run --sim-addresses "$addresses" --wait-ready sim.log --sim "$sim" -- \
        "$0" "$NETRIG" "$SIMULATOR" "$CLIENT" "$SIMLOG" --in-rig
}

in_rig() { [ "${5:-}" = --in-rig ]; }

SIM_LOG=${NRX_RIG_DIR:-}/sim.log

check() { # check DESCRIPTION COMMAND...: counts a failure when COMMAND fails
    local what=$1
    shift
    if "$@"; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        FAILURES=$((FAILURES + 1))
    fi
}

equals() { [ "$1" = "$2" ] || { echo "     expected '$2', got '$1'"; return 1; }; }

log_count() { "$SIMLOG" "$SIM_LOG" --count "$@"; }

# wait_log N FILTER...: waits (up to 5 s) until N events match; the simulator
# logs what a closed TCP connection carried only once it sees the close.
wait_log() {
    local wanted=$1
    shift
    for _ in $(seq 1 100); do
        [ "$(log_count "$@")" -ge "$wanted" ] && return 0
        sleep 0.05
    done
    return 1
}

finish() {
    if [ "$FAILURES" -ne 0 ]; then
        echo "$FAILURES check(s) failed; simulator log:"
        cat "$SIM_LOG"
        exit 1
    fi
    echo "all checks passed"
}

#!/bin/bash
# netrig.sh: a private test network for the printer tools, so that broadcasts
# never leave this machine's own network.
#
#   netrig.sh run [--sim-addresses N] [--wait-ready LOG] --sim '<command>' -- <command under test...>
#   netrig.sh cleanup
#
# run: creates the namespaces nrx-sim-<pid> and nrx-host-<pid> joined by a veth
# pair on 203.0.113.0/24 (host 203.0.113.1, simulator 203.0.113.2 plus
# 203.0.113.10 .. 203.0.113.(10+N-1) for the simulated printers, N = 1 unless
# given), with routes for 255.255.255.255 and a default route on the veth in
# both. The simulator command runs (through bash -c) in the simulator namespace
# in the background, its output in $NRX_RIG_DIR/sim.out; the command under test
# runs in the host namespace. Both see NRX_SIM_NS, NRX_HOST_NS and NRX_RIG_DIR
# (a temporary directory for logs, kept when the command fails or NRX_RIG_KEEP=1
# is set). --wait-ready LOG (relative to NRX_RIG_DIR) waits until the simulator
# has logged its "ready" event there. The simulator is stopped and both
# namespaces removed whatever happens; the exit status is the command's
# (125 when the rig itself could not be set up).
#
# cleanup: removes nrx-sim-*/nrx-host-* namespaces left by runs whose rig
# process is gone (killed with SIGKILL, for instance), with what runs in them.
#
# Needs root (ip netns).
set -u

readonly SUBNET_PREFIX=203.0.113
readonly VETH=nrx0

die() {
    echo "netrig: $*" >&2
    exit 125
}

usage() {
    sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
    exit 125
}

# Ends what still runs in a namespace of ours, then removes it.
remove_namespace() {
    local ns=$1 pid
    ip netns list 2>/dev/null | grep -qw -- "^$ns" || return 0
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
        kill -TERM "$pid" 2>/dev/null
    done
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break
        sleep 0.1
    done
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
        kill -KILL "$pid" 2>/dev/null
    done
    ip netns del "$ns" 2>/dev/null || echo "netrig: could not remove namespace $ns" >&2
}

cleanup_dead_runs() {
    local ns owner
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^nrx-(sim|host)-[0-9]+$'); do
        owner=${ns##*-}
        if ! kill -0 "$owner" 2>/dev/null; then
            echo "netrig: removing leftover namespace $ns" >&2
            remove_namespace "$ns"
        fi
    done
}

# ---- run --------------------------------------------------------------------

SIM_NS=nrx-sim-$$
HOST_NS=nrx-host-$$
RIG_DIR=
SIM_PID=
CMD_PID=
STATUS=125

teardown() {
    trap - EXIT INT TERM
    if [ -n "$CMD_PID" ] && kill -0 "$CMD_PID" 2>/dev/null; then
        kill -TERM "$CMD_PID" 2>/dev/null
        wait "$CMD_PID" 2>/dev/null
    fi
    if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
        # The simulator command runs in a process group of its own (setsid).
        kill -TERM -- "-$SIM_PID" 2>/dev/null
        for _ in $(seq 1 30); do
            kill -0 "$SIM_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$SIM_PID" 2>/dev/null
        wait "$SIM_PID" 2>/dev/null
    fi
    remove_namespace "$HOST_NS"
    remove_namespace "$SIM_NS"
    if [ -n "$RIG_DIR" ] && [ -d "$RIG_DIR" ]; then
        if [ "$STATUS" -eq 0 ] && [ "${NRX_RIG_KEEP:-0}" != 1 ]; then
            rm -rf -- "$RIG_DIR"
        else
            echo "netrig: logs kept in $RIG_DIR" >&2
        fi
    fi
    exit "$STATUS"
}

on_signal() {
    STATUS=$((128 + $1))
    teardown
}

setup_network() {
    local addresses=$1 i
    ip netns add "$SIM_NS" || die "cannot create namespace $SIM_NS"
    ip netns add "$HOST_NS" || die "cannot create namespace $HOST_NS"
    # Created straight inside the namespaces: the pair never appears in the
    # machine's own namespace.
    ip link add "$VETH" netns "$HOST_NS" type veth peer name "$VETH" netns "$SIM_NS" ||
        die "cannot create the veth pair"
    ip -n "$HOST_NS" addr add "$SUBNET_PREFIX.1/24" dev "$VETH" || die "address"
    ip -n "$SIM_NS" addr add "$SUBNET_PREFIX.2/24" dev "$VETH" || die "address"
    for ((i = 0; i < addresses; i++)); do
        ip -n "$SIM_NS" addr add "$SUBNET_PREFIX.$((10 + i))/24" dev "$VETH" || die "address"
    done
    for ns in "$HOST_NS" "$SIM_NS"; do
        ip -n "$ns" link set lo up || die "lo up in $ns"
        ip -n "$ns" link set "$VETH" up || die "veth up in $ns"
        ip -n "$ns" route add 255.255.255.255/32 dev "$VETH" || die "broadcast route in $ns"
        ip -n "$ns" route add default dev "$VETH" || die "default route in $ns"
    done
}

wait_ready() {
    local log=$1
    case $log in /*) ;; *) log=$RIG_DIR/$log ;; esac
    for _ in $(seq 1 200); do
        grep -qs '"event":"ready"' "$log" && return 0
        if ! kill -0 "$SIM_PID" 2>/dev/null; then
            echo "netrig: the simulator ended before it was ready:" >&2
            cat "$RIG_DIR/sim.out" >&2
            return 1
        fi
        sleep 0.05
    done
    echo "netrig: the simulator logged no ready event in 10 s" >&2
    return 1
}

run() {
    local addresses=1 sim='' ready=''
    while [ $# -gt 0 ]; do
        case $1 in
        --sim-addresses)
            addresses=${2:?}
            if ! [[ $addresses =~ ^[0-9]+$ ]] || [ "$addresses" -gt 200 ]; then die "--sim-addresses takes 0..200"; fi
            shift 2
            ;;
        --sim)
            sim=${2:?}
            shift 2
            ;;
        --wait-ready)
            ready=${2:?}
            shift 2
            ;;
        --)
            shift
            break
            ;;
        *) usage ;;
        esac
    done
    [ $# -gt 0 ] || usage
    [ "$(id -u)" -eq 0 ] || die "needs root (network namespaces)"
    command -v ip >/dev/null || die "needs ip (iproute2)"

    cleanup_dead_runs
    trap teardown EXIT
    trap 'on_signal 2' INT
    trap 'on_signal 15' TERM

    RIG_DIR=$(mktemp -d /tmp/nrx-rig.XXXXXX) || die "no temporary directory"
    export NRX_SIM_NS=$SIM_NS NRX_HOST_NS=$HOST_NS NRX_RIG_DIR=$RIG_DIR
    setup_network "$addresses"

    if [ -n "$sim" ]; then
        ip netns exec "$SIM_NS" setsid bash -c "$sim" >"$RIG_DIR/sim.out" 2>&1 </dev/null &
        SIM_PID=$!
        if [ -n "$ready" ]; then
            wait_ready "$ready" || exit 125
        fi
    fi

    ip netns exec "$HOST_NS" "$@" &
    CMD_PID=$!
    wait "$CMD_PID"
    STATUS=$?
    CMD_PID=
    exit "$STATUS"
}

case ${1:-} in
run)
    shift
    run "$@"
    ;;
cleanup)
    [ "$(id -u)" -eq 0 ] || die "needs root (network namespaces)"
    cleanup_dead_runs
    ;;
*) usage ;;
esac

#!/bin/bash
# The status lamps dialog polling simulated printers: the Wine test program
# runs in the host namespace of a fresh network rig (its wineserver there too,
# wine-netns.sh checks it), the simulator in the other namespace.
#
#   status_lamps_live.sh RIG_DIR PRINTER_SIM SIMLOG STATUS_LAMPS_TEST_EXE
set -u
rig=$1 simulator=$2 simlog=$3 testExe=$4

if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
    echo "SKIP: needs root and iproute2 for network namespaces"
    exit 77
fi

if [ "${5:-}" != --in-rig ]; then
    # The printers at 203.0.113.10 .. .19, in the order the test expects them.
    # shellcheck disable=SC2054 # the commas separate one printer's settings
    printers=(
        --printer "mac=0000000000A0,ip=203.0.113.10" --status-replies 1400000F
        --printer "mac=0000000000A1,ip=203.0.113.11" --status-replies FFFFFFFF,14000C0F
        --printer "mac=0000000000A2,ip=203.0.113.12" --status-replies 5C00000F,3C00000F
        --printer "mac=0000000000A3,ip=203.0.113.13" --status-replies 1000000F
        --printer "mac=0000000000A4,ip=203.0.113.14" --status-replies 5C00000F
        --printer "mac=0000000000A5,ip=203.0.113.15" --status-replies FFFFFFFF
        --printer "mac=0000000000A6,ip=203.0.113.16" --status-close-after 3
        --printer "mac=0000000000A7,ip=203.0.113.17" --status refuse
        --printer "mac=0000000000A8,ip=203.0.113.18"
        --printer "mac=0000000000A9,ip=203.0.113.19" --status stall
    )
    sim="$(printf '%q ' "$simulator" "${printers[@]}") --log \"\$NRX_RIG_DIR/sim.log\""
    exec "$rig/netrig.sh" run --sim-addresses 10 --wait-ready sim.log --sim "$sim" -- \
        "$0" "$rig" "$simulator" "$simlog" "$testExe" --in-rig
fi

status=0
"$rig/wine-netns.sh" "$testExe" --gtest_filter='StatusLampsLive.*' || status=$?

# What the printers saw: the connections that the closed dialog left were
# closed by the program, and the stopped worker sent nothing after its
# connection ended.
sleep 0.5
count() { "$simlog" "$NRX_RIG_DIR/sim.log" --count "$@"; }
for mac in 0000000000A8 0000000000A9; do
    connects=$(count event=status-connect printer=$mac)
    closes=$(count event=status-close printer=$mac reason=peer)
    if [ "$connects" -lt 1 ] || [ "$connects" != "$closes" ]; then
        echo "FAIL printer $mac: $connects status connections, $closes closed by the program"
        status=1
    else
        echo "ok   printer $mac: every status connection closed by the program"
    fi
done
unexpected=$(count event=status-data)
if [ "$unexpected" != 0 ]; then
    echo "FAIL $unexpected status connections carried bytes other than the status query"
    status=1
fi
[ "$status" = 0 ] || cat "$NRX_RIG_DIR/sim.log"
exit "$status"

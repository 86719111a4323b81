#!/bin/bash
# run_network_test.sh RIG_DIR SIMULATOR SCENARIO PROGRAM.exe [ARGS...]: runs a
# Windows test program under Wine on the host side of a fresh network rig
# (its wineserver inside the test namespace, see wine-netns.sh), the printer
# simulator playing the printers of SCENARIO in the other namespace. The
# program finds the simulator's log in $NRX_RIG_DIR/sim.log.
set -u
rig=$1 simulator=$2 scenario=$3
shift 3
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
    echo "SKIP: needs root and iproute2 for network namespaces"
    exit 77
fi

quiet=(--print refuse --status refuse)
addresses=1
case $scenario in
Quiet)
    addresses=2
    # Nobody answers a probe; the first printer takes raw print jobs, the
    # second one's address refuses them.
    sim=(--printer mac=001122AABBCC,ip=203.0.113.10 --answer silent --status refuse
        --printer mac=0011223344AA,ip=203.0.113.11 --answer silent "${quiet[@]}")
    ;;
Discovery)
    # Twelve datagrams per probe, in this order: a printer whose MAC text has
    # blanks, a second one, the first one's reply again, a reply with "IP:"
    # at its very end, one whose address is a name, then seven printers.
    first='MAC:00 11 22 AA BB CC;DHCP:0;DTIMEOUT:30;IP:203.0.113.10;SUBNETWORK:255.255.255.0;GATEWAY:203.0.113.1;PRNPORT:9100;'
    sim=(--printer "mac=00 11 22 AA BB CC,ip=203.0.113.10,gw=203.0.113.1" --status refuse
        --printer mac=0011223344AA,ip=203.0.113.11,gw=203.0.113.1 "${quiet[@]}"
        --printer mac=0011223344AB,ip=203.0.113.12 "${quiet[@]}" --raw-reply "$first"
        --printer mac=0011223344AC,ip=203.0.113.14 "${quiet[@]}"
        --raw-reply 'MAC:0011223344AC;DHCP:0;SUBNETWORK:255.255.255.0;PRNPORT:9100;IP:203.0.113.14'
        --printer mac=0011223344AD,ip=203.0.113.15 "${quiet[@]}"
        --raw-reply 'MAC:0011223344AD;DHCP:0;IP:printer.local;SUBNETWORK:255.255.255.0;PRNPORT:9100;'
        --printer mac=0011223344B0,ip=203.0.113.13 "${quiet[@]}")
    for i in 1 2 3 4 5 6; do
        sim+=(--printer "mac=0011223344B$i,ip=203.0.113.$((15 + i))" "${quiet[@]}")
    done
    ;;
ThreeAnswers)
    sim=()
    for i in 0 1 2; do
        sim+=(--printer "mac=00112233445$i,ip=203.0.113.1$i" "${quiet[@]}")
    done
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac

sim_command="$(printf '%q ' "$simulator" "${sim[@]}") --log \"\$NRX_RIG_DIR/sim.log\""
exec "$rig/netrig.sh" run --sim-addresses "$addresses" --wait-ready sim.log --sim "$sim_command" -- \
    "$rig/wine-netns.sh" "$@"

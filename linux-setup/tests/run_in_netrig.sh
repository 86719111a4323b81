#!/bin/bash
# run_in_netrig.sh NETRIG SIMULATOR ADDRESSES SCENARIO -- COMMAND...: runs
# COMMAND on the host side of a fresh network rig, the simulator playing the
# printers of SCENARIO on ADDRESSES simulator addresses (203.0.113.10 on).
# NRX_EXPECTED_ADDRESSES tells COMMAND which printers must be found.
set -u
netrig=$1 simulator=$2 addresses=$3 scenario=$4
shift 5
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
    echo "SKIP: needs root and iproute2 for network namespaces"
    exit 77
fi

sim=(--printer mac=001A2B3C4D5E,ip=203.0.113.10)
expected=
case $scenario in
single)
    expected=203.0.113.10
    ;;
printers)
    # Four printers that are found (one answering by broadcast, one with three
    # records in a datagram, one with junk behind a zero byte), and four
    # that add nothing: a zero-byte reply, a reply without an address, a
    # reply naming an address already listed, one whose address is no
    # dotted IPv4 address and one whose address has a leading zero (read as
    # octal, it would send the queue to 203.0.113.8).
    sim+=(--printer mac=001B2C3D4E5F,ip=203.0.113.11 --answer broadcast
        --printer mac=001C2B3C4D5E,ip=203.0.113.12 --lines-per-datagram 3
        --printer mac=001D2B3C4D5E,ip=203.0.113.13
        --zero-junk 'MAC:0A0B0C0D0E0F;DHCP:0;IP:198.51.100.99;SUBNETWORK:255.255.255.0;'
        --printer mac=001E2B3C4D5E,ip=203.0.113.14 --malformed empty
        --printer mac=001F2B3C4D5E,ip=203.0.113.15 --malformed no-ip
        --printer mac=00202B3C4D5E,ip=203.0.113.16
        --raw-reply 'MAC:00202B3C4D5E;DHCP:0;DTIMEOUT:30;IP:203.0.113.10;SUBNETWORK:255.255.255.0;GATEWAY:0.0.0.0;PRNPORT:9100;'
        --printer mac=00212B3C4D5E,ip=203.0.113.17
        --raw-reply 'MAC:00212B3C4D5E;DHCP:0;DTIMEOUT:30;IP:evil.example -E;SUBNETWORK:255.255.255.0;GATEWAY:0.0.0.0;PRNPORT:9100;'
        --printer mac=00222B3C4D5E,ip=203.0.113.18
        --raw-reply 'MAC:00222B3C4D5E;DHCP:0;DTIMEOUT:30;IP:203.0.113.010;SUBNETWORK:255.255.255.0;GATEWAY:0.0.0.0;PRNPORT:9100;')
    expected="203.0.113.10 203.0.113.11 203.0.113.12 203.0.113.13"
    ;;
tools-discovery)
    # Two printers (the second answering by broadcast), a reply naming the
    # first again and one whose IP field is markup; the last two carry an
    # empty port value.
    sim+=(--printer mac=A01B2C3D4E5F,ip=203.0.113.11 --answer broadcast
        --printer mac=0A0B0C0D0E0F,ip=203.0.113.12 --print refuse --status refuse
        --raw-reply 'MAC:0A0B0C0D0E0F;DHCP:0;DTIMEOUT:30;IP:203.0.113.10;SUBNETWORK:255.255.255.0;GATEWAY:0.0.0.0;PRNPORT:;'
        --printer mac=0F0E0D0C0B0A,ip=203.0.113.13 --print refuse --status refuse
        --raw-reply 'MAC:0F0E0D0C0B0A;DHCP:0;DTIMEOUT:30;IP:<b>203.0.113.13</b>;SUBNETWORK:255.255.255.0;GATEWAY:0.0.0.0;PRNPORT:;')
    expected="203.0.113.10 203.0.113.11"
    ;;
tools-silent)
    sim=(--printer mac=001A2B3C4D5E,ip=203.0.113.10 --answer silent)
    ;;
tools)
    # The first printer answers status queries from a script; the second's
    # MAC does not begin with 00; the third refuses status connections; the
    # fourth reply names a fifth address and has the first as its gateway.
    sim=(--printer mac=001A2B3C4D5E,ip=203.0.113.10 --status-replies 1F,7F7F21,807F20,33,23,57,6B,1400000F
        --printer mac=A01B2C3D4E5F,ip=203.0.113.11
        --printer mac=001C2B3C4D5E,ip=203.0.113.12 --status refuse
        --printer mac=0A0B0C0D0E0F,ip=203.0.113.13 --print refuse --status refuse
        --raw-reply 'MAC:0A0B0C0D0E0F;DHCP:0;DTIMEOUT:30;IP:203.0.113.100;SUBNETWORK:255.0.0.0;GATEWAY:203.0.113.10;PRNPORT:9100;')
    expected="203.0.113.10 203.0.113.11 203.0.113.12 203.0.113.100"
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac

export NRX_EXPECTED_ADDRESSES=$expected
sim_command="$(printf '%q ' "$simulator" "${sim[@]}") --log \"\$NRX_RIG_DIR/sim.log\""
exec "$netrig" run --sim-addresses "$addresses" --wait-ready sim.log --sim "$sim_command" -- "$@"

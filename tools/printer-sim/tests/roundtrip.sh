#!/bin/bash
# Discovery, change of settings and restart, between sim_netclient on the host
# side of the rig and printer-sim playing four printers: one answering by
# broadcast, one with two reply lines per datagram (and a MAC text with blanks),
# one with a zero byte and a junk reply behind its reply, and one whose reply
# has no DHCP field.
set -u
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

if ! in_rig "$@"; then
    run_in_rig 5 \
        --printer mac=001A2B3C4D5E,ip=203.0.113.10,gw=203.0.113.1 --answer broadcast \
        --printer "mac=00 1b 2C 3d 4E 5f,ip=203.0.113.11,gw=203.0.113.1" --lines-per-datagram 2 \
        --printer mac=001C2B3C4D5E,ip=203.0.113.12 \
        --zero-junk 'MAC:0A0B0C0D0E0F;DHCP:0;IP:198.51.100.99;SUBNETWORK:255.255.255.0;' \
        --printer mac=001D2B3C4D5E,ip=203.0.113.13 --malformed no-dhcp
fi

output=$("$CLIENT" probe 1500 configure 203.0.113.11 203.0.113.14 255.255.0.0 203.0.113.254 probe 1500)
echo "$output"
round1=$(echo "$output" | awk '/^probe round=/{r=$2} r=="round=1"')
round2=$(echo "$output" | awk '/^probe round=/{r=$2} r=="round=2"')
found() { echo "$1" | grep -c " ip=$2 " ; }

for ip in 203.0.113.10 203.0.113.11 203.0.113.12; do
    check "first probe finds $ip once" equals "$(found "$round1" "$ip")" 1
done
check "no address from a reply without DHCP" equals "$(found "$round1" 203.0.113.13)" 0
check "nothing read after a zero byte" equals "$(found "$output" 198.51.100.99)" 0
check "first probe yields three records" equals "$(echo "$round1" | grep -c 'record=yes')" 3
check "own probe read back" equals "$(echo "$round1" | grep -c 'from=203.0.113.1:3000 size=4 ')" 1
check "own datagrams yield no record" equals "$(echo "$output" | grep 'from=203.0.113.1:3000' | grep -vc 'record=no')" 0
check "MAC text kept as the printer writes it" \
    equals "$(echo "$round1" | grep ' ip=203.0.113.11 ' | sed 's/.* mac=//')" "00 1b 2C 3d 4E 5f"

# What the client sent is what the library built; the simulator must have
# taken each datagram byte for byte and found it well-formed.
mapfile -t sent < <(echo "$output" | sed -n 's/^sent //p')
check "four configuration datagrams and one restart sent" equals "${#sent[@]}" 5
params=(D I S W)
values=(0 203.0.113.14 255.255.0.0 203.0.113.254)
for k in 0 1 2 3; do
    check "config ${params[k]} received byte-exact and applied" equals "$(log_count event=config \
        printer=001B2C3D4E5F "param=${params[k]}" "value=${values[k]}" "bytes=${sent[k]:-none}" \
        valid=true accepted=true)" 1
done
check "configuration datagrams in sending order" \
    equals "$("$SIMLOG" "$SIM_LOG" --field bytes event=config | tr '\n' ' ')" "${sent[*]:0:4} "
check "restart received byte-exact with the new settings in effect" equals "$(log_count event=restart \
    printer=001B2C3D4E5F "bytes=${sent[4]:-none}" valid=true changed=true dhcp=0 ip=203.0.113.14 \
    mask=255.255.0.0 gateway=203.0.113.254)" 1
check "no malformed or unknown-MAC datagram" \
    equals "$(($(log_count event=malformed) + $(log_count event=unknown-mac)))" 0
check "no error in the simulator" equals "$(log_count event=error)" 0

check "after the restart the printer answers at its new address" equals "$(found "$round2" 203.0.113.14)" 1
check "and no longer at the old one" equals "$(found "$round2" 203.0.113.11)" 0
for ip in 203.0.113.10 203.0.113.12; do
    check "second probe still finds $ip once" equals "$(found "$round2" "$ip")" 1
done
finish

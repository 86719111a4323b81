#!/bin/bash
# Datagrams that printer-sim must not act on: each is logged with what the
# simulator made of it (malformed with the reason, unknown MAC, or ignored),
# rejected values never take effect, and the simulator keeps answering probes.
set -u
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

if ! in_rig "$@"; then
    run_in_rig 1 --printer mac=001A2B3C4D5E,ip=203.0.113.10,gw=203.0.113.1
fi

hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n' | tr 'a-f' 'A-F'; }
MAC=001A2B3C4D5E
UNKNOWN=0A0B0C0D0E0F
PACKET=$(hex NRX01)
CONFIG=425B${MAC}5D59${PACKET}$(hex SETNETWORK)
RESTART=425B${MAC}5D45${PACKET}
LONG_VALUE=$(hex "$(printf '1%.0s' {1..75})")

# expected log entry (filters of simlog.py, ';'-separated) | datagram (hex)
cases=(
    "event=malformed;reason=request of 2 bytes, too short|425B"
    "event=malformed;reason=probe with 1 extra bytes|425B5D4700"
    "event=malformed;reason=request of 9 bytes, too short|425B${MAC}5D"
    "event=malformed;reason=no ']' after the MAC|425B${MAC}5E45${PACKET}"
    "event=malformed;reason=unknown opcode 0x5A|425B${MAC}5D5A${PACKET}"
    "event=malformed;reason=restart datagram of 14 bytes, too short|${RESTART:0:28}"
    "event=malformed;reason=restart datagram of 16 bytes, expected 15|${RESTART}00"
    "event=malformed;reason=wrong packet code|425B${MAC}5D45$(hex NRX02)"
    "event=malformed;reason=configuration datagram of 25 bytes, too short|${CONFIG}"
    "event=malformed;reason=wrong configuration code|425B${MAC}5D59${PACKET}$(hex SETNETWORXI1.2.3.4)"
    "event=malformed;reason=unknown parameter letter 0x58|${CONFIG}5830"
    "event=malformed;reason=zero byte in the value|${CONFIG}49$(hex 203.0.113.50)00"
    "event=malformed;reason=value of 75 bytes, longer than 74|${CONFIG}49${LONG_VALUE}"
    "event=config;accepted=false;reason~=IPv4|${CONFIG}49$(hex 999.1.1.1)"
    "event=config;accepted=false;reason~=IPv4|${CONFIG}53"
    "event=config;accepted=false;reason~=DHCP|${CONFIG}44$(hex 2)"
    "event=unknown-mac;kind=config;mac=${UNKNOWN}|425B${UNKNOWN}5D59${PACKET}$(hex SETNETWORKI203.0.113.99)"
    "event=unknown-mac;kind=restart;mac=${UNKNOWN}|425B${UNKNOWN}5D45${PACKET}"
    "event=ignored;size=5|$(hex hello)"
    "event=ignored;size=0|"
    "event=ignored|$(hex 'MAC:0A0B0C0D0E0F;DHCP:0;IP:203.0.113.99;SUBNETWORK:255.255.255.0;')"
    # Nothing above may have become a pending setting.
    "event=restart;changed=false;ip=203.0.113.10;mask=255.255.255.0;gateway=203.0.113.1|${RESTART}"
)

args=()
for c in "${cases[@]}"; do
    args+=(send "${c#*|}")
done
# The probe goes out after all of them on the same socket, so its answer also
# shows that every datagram before it has been handled and logged.
output=$("$CLIENT" "${args[@]}" probe 1000)
echo "$output"
check "still answering after all datagrams" equals "$(echo "$output" | grep -c ' ip=203.0.113.10 ')" 1

# Per case: the events with its bytes that match the expectation, and all
# events with its bytes; both must be exactly one.
mapfile -t counts < <(for c in "${cases[@]}"; do
    printf 'bytes=%s;%s\nbytes=%s\n' "${c#*|}" "${c%%|*}" "${c#*|}"
done | "$SIMLOG" "$SIM_LOG" --counts)
for i in "${!cases[@]}"; do
    c=${cases[i]}
    datagram=${c#*|}
    check "${c%%|*} (${datagram:0:40})" equals "${counts[2 * i]:-}/${counts[2 * i + 1]:-}" 1/1
done
check "no error in the simulator" equals "$(log_count event=error)" 0
finish

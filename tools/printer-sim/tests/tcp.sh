#!/bin/bash
# The simulated printers' TCP side: the raw print port records what arrives and
# recognises the self-test command, the status port answers each query with
# the next scripted reply, or refuses, stalls, or hangs up after N answers.
set -u
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

if ! in_rig "$@"; then
    run_in_rig 4 \
        --printer mac=001A2B3C4D5E,ip=203.0.113.10 --status-replies 1400000F,1F,7F \
        --printer mac=001B2B3C4D5E,ip=203.0.113.11 --status-close-after 2 \
        --printer mac=001C2B3C4D5E,ip=203.0.113.12 --status refuse --print refuse \
        --printer mac=001D2B3C4D5E,ip=203.0.113.13 --status stall
fi

A=001A2B3C4D5E B=001B2B3C4D5E D=001D2B3C4D5E
SELFTEST=1D284102000002
TEXT_AND_SELFTEST=48656C6C6F${SELFTEST}0A # "Hello", the command, "\n"
output=$("$CLIENT" selftest 203.0.113.10 print 203.0.113.10 "$TEXT_AND_SELFTEST" print 203.0.113.11 414243 \
    status 203.0.113.10 4 status 203.0.113.11 3 status 203.0.113.12 1 selftest 203.0.113.12 \
    status 203.0.113.13 2)
echo "$output"
lines() { echo "$output" | grep "^$1 ip=$2 " | cut -d' ' -f3- | tr '\n' ' '; }

check "scripted replies in order, the last repeating" equals "$(lines status 203.0.113.10)" \
    "n=1 reply=1400000F n=2 reply=1F n=3 reply=7F n=4 reply=7F "
check "hang-up after two answers" equals "$(lines status 203.0.113.11)" \
    "n=1 reply=1400000F n=2 reply=1400000F n=3 reply=closed "
check "refused status port" equals "$(lines status 203.0.113.12)" "connect=failed error=Connection refused "
check "refused print port" equals "$(lines print 203.0.113.12)" "connect=failed error=Connection refused "
check "stalled status port answers nothing" equals "$(lines status 203.0.113.13)" \
    "n=1 reply=timeout n=2 reply=timeout "

wait_log 3 event=print-close
check "self-test page alone" equals "$(log_count event=selftest printer=$A offset=0)" 1
check "self-test command inside other data" equals "$(log_count event=selftest printer=$A offset=5)" 1
check "no self-test elsewhere" equals "$(log_count event=selftest)" 2
check "self-test connection recorded whole" \
    equals "$(log_count event=print-close printer=$A bytes=$SELFTEST size=7)" 1
check "mixed print data recorded whole" \
    equals "$(log_count event=print-close printer=$A bytes=$TEXT_AND_SELFTEST size=13)" 1
check "plain print data recorded" equals "$(log_count event=print-close printer=$B bytes=414243)" 1
check "second printer's script starts at its own first reply" \
    equals "$("$SIMLOG" "$SIM_LOG" --field reply event=status-query printer=$B | tr '\n' ' ')" "1400000F 1400000F "
check "hang-up logged" equals "$(log_count event=status-close printer=$B reason=close-after)" 1
check "stalled queries logged without reply" equals "$(log_count event=status-query printer=$D reply=null)" 2
check "no unexpected status bytes" equals "$(log_count event=status-data)" 0
finish

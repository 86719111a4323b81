#!/bin/bash
# Prints the figures of the network printer tools dialog inside a fresh
# network rig: the printer simulator plays PRINTERS printers (254 unless
# given) that all answer the one discovery probe by broadcast, the first of
# them a live printer on 203.0.113.10 whose status the poll queries for
# SECONDS seconds (5 unless given). Use an optimised build (the default
# build type, RelWithDebInfo, is one).
#
#   bench/run-tcp-tools.sh [build-dir] [PRINTERS] [SECONDS]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
printers=${2:-254}
seconds=${3:-5}
bench=$build/bench/tcp_tools_bench
simulator=$build/tools/printer-sim/printer-sim
for file in "$bench" "$simulator"; do
    [ -x "$file" ] || { echo "run-tcp-tools: $file is missing: build first" >&2; exit 2; }
done
if ! grep -qsE '^CMAKE_BUILD_TYPE:STRING=(Release|RelWithDebInfo|MinSizeRel)$' "$build/CMakeCache.txt"; then
    echo "run-tcp-tools: note: $build is no optimised build; figures are of unoptimised code" >&2
fi
if ! [[ $printers =~ ^[0-9]+$ ]] || [ "$printers" -lt 1 ] || [ "$printers" -gt 254 ]; then
    echo "run-tcp-tools: PRINTERS takes 1..254" >&2
    exit 2
fi

# Only the first printer owns its address (and a status port); the others'
# addresses are text in their replies.
sim=(--printer mac=001A2B3C4D00,ip=203.0.113.10 --answer broadcast)
for ((i = 2; i <= printers; i++)); do
    sim+=(--printer "mac=$(printf '0A00000000%02X' "$i"),ip=10.99.0.$i" --answer broadcast --print refuse --status refuse)
done
sim_command="$(printf '%q ' "$simulator" "${sim[@]}") --log \"\$NRX_RIG_DIR/sim.log\""
QT_QPA_PLATFORM=offscreen exec "$top/tools/rig/netrig.sh" run --sim-addresses 1 --wait-ready sim.log \
    --sim "$sim_command" -- "$bench" "$printers" "$seconds" 203.0.113.10

#!/bin/bash
# Prints how long Setup's network port dialog takes to list the last of 254
# printers that answer its one probe: from the simulator's last reply to the
# moment the dialog's IP list holds its last entry, both on this machine's
# wall clock. The dialog runs under Wine in the host namespace of a network
# rig (its wineserver there too), the simulator in the other.
#
#   bench/run-discovery-list.sh [cross build dir] [native build dir] [printers]
# Use optimised builds (CMAKE_BUILD_TYPE=Release).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
crossBuild=${1:-$root/build/windows-x86_64}
nativeBuild=${2:-$root/build}
printers=${3:-254}
bench=$crossBuild/bench/discovery_list_bench.exe
simulator=$nativeBuild/tools/printer-sim/printer-sim
[ -f "$bench" ] || { echo "no benchmark program at $bench (build first)" >&2; exit 2; }
[ -x "$simulator" ] || { echo "no simulator at $simulator (build first)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "needs root for the network rig" >&2; exit 2; }

if [ "${4:-}" != --in-rig ]; then
    # Printers without TCP listeners need no address of their own in the rig.
    args=()
    for ((i = 1; i <= printers; i++)); do
        args+=(--printer "$(printf 'mac=0000000001%02X,ip=198.51.100.%d' "$i" "$i")" --print refuse --status refuse)
    done
    sim="$(printf '%q ' "$simulator" "${args[@]}") --log \"\$NRX_RIG_DIR/sim.log\""
    exec "$root/tools/rig/netrig.sh" run --wait-ready sim.log --sim "$sim" -- \
        "$0" "$crossBuild" "$nativeBuild" "$printers" --in-rig
fi

result=$("$root/tools/rig/wine-netns.sh" "$bench" "$printers" 5 2>/dev/null | tr -d "\r" | grep "^entries ")
python3 - "$NRX_RIG_DIR/sim.log" "$result" <<'PY'
import json, sys
replies = [e for e in map(json.loads, open(sys.argv[1])) if e.get("event") == "reply"]
fields = sys.argv[2].split()
entries, last_entry = int(fields[1]), int(fields[3])
if not replies:
    sys.exit("the simulator sent no reply")
first, last = replies[0]["wall_us"], replies[-1]["wall_us"]
print("replies sent: %d in %.1f ms; entries listed: %d" % (len(replies), (last - first) / 1000.0, entries))
print("last reply to last entry listed: %.1f ms" % ((last_entry - last) / 1000.0))
PY

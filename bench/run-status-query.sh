#!/bin/bash
# Prints the status query rate of Setup's status lamps dialog polling one
# simulated printer that answers every query at once: the dialog runs under
# Wine in the host namespace of a network rig (its wineserver there too), the
# simulator in the other; the rate is counted from the simulator's log over the
# queries of the poll's one connection.
#
#   bench/run-status-query.sh [cross build dir] [native build dir] [seconds]
# Use optimised builds (CMAKE_BUILD_TYPE=Release).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
crossBuild=${1:-$root/build/windows-x86_64}
nativeBuild=${2:-$root/build}
seconds=${3:-10}
bench=$crossBuild/bench/status_query_bench.exe
simulator=$nativeBuild/tools/printer-sim/printer-sim
[ -f "$bench" ] || { echo "no benchmark program at $bench (build first)" >&2; exit 2; }
[ -x "$simulator" ] || { echo "no simulator at $simulator (build first)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "needs root for the network rig" >&2; exit 2; }

if [ "${4:-}" != --in-rig ]; then
    sim="$(printf '%q ' "$simulator" --printer mac=0000000000B0,ip=203.0.113.10) --log \"\$NRX_RIG_DIR/sim.log\""
    exec "$root/tools/rig/netrig.sh" run --wait-ready sim.log --sim "$sim" -- \
        "$0" "$crossBuild" "$nativeBuild" "$seconds" --in-rig
fi

"$root/tools/rig/wine-netns.sh" "$bench" 203.0.113.10 "$seconds" 2>/dev/null
python3 - "$NRX_RIG_DIR/sim.log" <<'PY'
import json, sys
queries = [e for e in map(json.loads, open(sys.argv[1])) if e.get("event") == "status-query"]
if len(queries) < 2:
    sys.exit("too few status queries: %d" % len(queries))
connections = {e["conn"] for e in queries}
span = (queries[-1]["ms"] - queries[0]["ms"]) / 1000.0
print("status queries: %d on %d connection(s) in %.2f s" % (len(queries), len(connections), span))
print("status query rate: %.0f queries/s (%.3f ms per query)" % ((len(queries) - 1) / span, 1000 * span / (len(queries) - 1)))
PY

#!/bin/bash
# Runs linux-setup from the sample Linux driver package, safely on a
# development machine:
#   - in a private test network (tools/rig/netrig.sh) where the printer
#     simulator plays two network printers, so the discovery broadcast of the
#     port dialog never reaches the machine's own network;
#   - in a mount namespace (tools/rig/mountns-run.sh) with a private cupsd,
#     so what the installation writes to /etc, /usr and CUPS stays there.
# With a display the program runs as usual. Without one it runs under Xvfb
# and a screenshot of its window is saved (path printed at the end).
#
#   tools/run-linux-setup.sh [build-dir]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
program=$build/linux-setup/linux-setup
simulator=$build/tools/printer-sim/printer-sim
for file in "$program" "$simulator"; do
    [ -x "$file" ] || { echo "run-linux-setup: $file is missing: build first" >&2; exit 1; }
done

state=$(mktemp -d /tmp/nrx-linux-setup.XXXXXX)
screenshot=$state/linux-setup.png

# Runs inside both namespaces: private cupsd, then the program from the
# package folder (it finds the package's files relative to that folder).
inner=$(cat <<'INNER'
set -euo pipefail
eval "$("$TOP/tools/rig/cupsd.sh" start "$STATE/cups")"
trap '"$TOP/tools/rig/cupsd.sh" stop "$STATE/cups" >/dev/null' EXIT
cd "$TOP/package/linux"
if [ -n "${DISPLAY:-}" ]; then
    "$PROGRAM"
    exit
fi
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 2
DISPLAY=$display "$PROGRAM" &
program=$!
sleep 5
DISPLAY=$display import -window root "$SCREENSHOT"
kill "$program" "$xvfb" 2>/dev/null || true
wait "$program" 2>/dev/null || true
INNER
)

export TOP=$top STATE=$state PROGRAM=$program SCREENSHOT=$screenshot
"$top/tools/rig/netrig.sh" run --sim-addresses 2 --wait-ready sim.log \
    --sim "'$simulator' --log \"\$NRX_RIG_DIR/sim.log\" \
           --printer mac=001A2B3C4D5E,ip=203.0.113.10,mask=255.255.255.0,gw=203.0.113.1 \
           --printer mac=001A2B3C4D5F,ip=203.0.113.11,mask=255.255.255.0,gw=203.0.113.1" \
    -- "$top/tools/rig/mountns-run.sh" "$state/root" -- bash -c "$inner"

if [ -f "$screenshot" ]; then
    echo "Screenshot of linux-setup: $screenshot"
fi

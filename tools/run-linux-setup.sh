#!/bin/bash
# Runs linux-setup from the sample Linux driver package, safely on a
# development machine, and shows the CUPS queue it installed:
#   - in a private test network (tools/rig/netrig.sh) where the printer
#     simulator plays two network printers, so the discovery broadcast of the
#     port dialog never reaches the machine's own network;
#   - in a mount namespace (tools/rig/mountns-run.sh) with a private cupsd,
#     so what the installation writes to /etc, /usr and CUPS stays there.
# With a display the program runs as usual: choose TCP/IP, OK, click
# socket://203.0.113.10, OK ("Create Port" opens the network printer tools
# on the simulated printers). Without one, linux-setup-demo plays these steps
# on linux-setup's own windows (offscreen), opens and closes the tools once,
# and saves pictures of the port dialog and the tools dialog. Either way the
# script ends by printing `lpstat -v`, `lpstat -p` and `lpstat -d` of the
# private cupsd.
#
#   tools/run-linux-setup.sh [build-dir]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
program=$build/linux-setup/linux-setup
demo=$build/linux-setup/tests/linux-setup-demo
simulator=$build/tools/printer-sim/printer-sim
for file in "$program" "$demo" "$simulator"; do
    [ -x "$file" ] || { echo "run-linux-setup: $file is missing: build first" >&2; exit 1; }
done

state=$(mktemp -d /tmp/nrx-linux-setup.XXXXXX)
screenshot=$state/port-dialog.png

# Runs inside both namespaces: private cupsd, then the program from the
# package folder (it finds the package's files relative to that folder),
# then what the scheduler holds.
inner=$(cat <<'INNER'
set -euo pipefail
eval "$("$TOP/tools/rig/cupsd.sh" start "$STATE/cups")"
trap '"$TOP/tools/rig/cupsd.sh" stop "$STATE/cups" >/dev/null' EXIT
export HOME=$STATE
unset PRINTER LPDEST
cd "$TOP/package/linux"
status=0
if [ -n "${DISPLAY:-}" ]; then
    "$PROGRAM" || status=$?
else
    QT_QPA_PLATFORM=offscreen "$DEMO" 203.0.113.10 "$SCREENSHOT" || status=$?
fi
echo
echo "CUPS_SERVER=$CUPS_SERVER"
for query in -v -p -d; do
    echo "\$ lpstat $query"
    lpstat "$query" 2>&1 || true
done
exit "$status"
INNER
)

export TOP=$top STATE=$state PROGRAM=$program DEMO=$demo SCREENSHOT=$screenshot
"$top/tools/rig/netrig.sh" run --sim-addresses 2 --wait-ready sim.log \
    --sim "'$simulator' --log \"\$NRX_RIG_DIR/sim.log\" \
           --printer mac=001A2B3C4D5E,ip=203.0.113.10,mask=255.255.255.0,gw=203.0.113.1 \
           --printer mac=001A2B3C4D5F,ip=203.0.113.11,mask=255.255.255.0,gw=203.0.113.1" \
    -- "$top/tools/rig/mountns-run.sh" "$state/root" -- bash -c "$inner"

if [ -f "$screenshot" ]; then
    echo "Picture of the port dialog: $screenshot"
fi
if [ -f "$state/tools-dialog.png" ]; then
    echo "Picture of the tools dialog: $state/tools-dialog.png"
fi

#!/bin/bash
# wine-netns.sh must refuse to start Wine in the machine's own network
# namespace (where ctest itself runs), before any wineserver starts.
set -u
rig=$1
before=$(pgrep -c -x wineserver || true)
"$rig/wine-netns.sh" /nonexistent/never-started.exe >/tmp/wine-netns-guard.$$ 2>&1
status=$?
after=$(pgrep -c -x wineserver || true)
cat /tmp/wine-netns-guard.$$
rm -f /tmp/wine-netns-guard.$$
if [ "$status" -ne 3 ]; then
    echo "FAIL: expected exit 3 (refused), got $status"
    exit 1
fi
if [ "$after" -gt "$before" ]; then
    echo "FAIL: a wineserver was started"
    exit 1
fi
echo "PASS: refused in the machine's own namespace"

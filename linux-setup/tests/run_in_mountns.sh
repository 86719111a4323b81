#!/bin/bash
# run_in_mountns.sh MOUNTNS-RUN COMMAND...: runs COMMAND with private overlays
# over /etc and /usr and in a network namespace of its own (no network at
# all), in a state directory made for this run and removed afterwards.
set -u
mountns_run=$1
shift
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
    echo "SKIP: needs root and unshare for the private namespaces"
    exit 77
fi
state=$(mktemp -d /tmp/nrx-mountns.XXXXXX) || exit 1
"$mountns_run" "$state" -- unshare --net -- "$@"
status=$?
rm -rf -- "$state"
exit "$status"

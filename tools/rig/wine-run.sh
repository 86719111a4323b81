#!/bin/bash
# Runs a Windows program under Wine in a rig prefix; the cross build's test
# emulator.
#
#   wine-run.sh <prefix-dir> <program.exe> [args...]
#
# Uses the prefix `wine-prefix.sh start` made (the wine-prefix test fixture).
# Without one, a private prefix is made for this run and removed after it.
# The exit status is the program's.

set -Eeuo pipefail
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/wine-prefix.sh"

if (($# < 2)); then
    echo "usage: $0 <prefix-dir> <program.exe> [args...]" >&2
    exit 2
fi
prefix="$(absolute "$1")"
shift

if [[ ! -e "$prefix/.nrx-ready" ]]; then
    prefix="$(mktemp -d "${TMPDIR:-/tmp}/nrx-wine.XXXXXX")"
    trap 'prefix_stop "$prefix"' EXIT
    prefix_start "$prefix"
fi

status=0
prefix_run "$prefix" "$@" || status=$?
exit "$status"

#!/bin/bash
# Runs a Windows program under Wine inside the current (test) network namespace.
#
#   wine-netns.sh <program.exe> [args...]
#
# Meant to be run inside a namespace of the network rig (netrig.sh runs it
# there). Wine creates its programs' sockets inside the wineserver, so what
# counts is where the wineserver runs: this script gives the run a prefix of its
# own, starts that prefix's wineserver here, and runs the program only when the
# wineserver is in this namespace and this namespace is not the machine's own.
# Refuses (exit 3) otherwise. The wineserver and the prefix are removed at the
# end; the exit status is the program's.

set -Eeuo pipefail
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/wine-prefix.sh"

if (($# < 1)); then
    echo "usage: $0 <program.exe> [args...]" >&2
    exit 2
fi

refuse()
{
    echo "wine-netns: $*; refusing to run anything under Wine" >&2
    exit 3
}

# The machine's own namespace: init's, and, where init's cannot be read (some
# sandboxes hide it even from root), the kernel threads', which always run in
# the initial one.
machineNamespaces=()
machine="$(readlink /proc/1/ns/net 2>/dev/null)" && machineNamespaces+=("$machine")
if [[ "$(cat /proc/2/comm 2>/dev/null)" == kthreadd ]]; then
    machine="$(readlink /proc/2/ns/net 2>/dev/null)" && machineNamespaces+=("$machine")
fi
((${#machineNamespaces[@]} > 0)) || refuse "the machine's own network namespace cannot be read"
isMachineNamespace()
{
    local namespace
    for namespace in "${machineNamespaces[@]}"; do
        [[ "$1" != "$namespace" ]] || return 0
    done
    return 1
}

here="$(readlink /proc/self/ns/net)"
! isMachineNamespace "$here" || refuse "this is the machine's own network namespace ($here)"

prefix="$(mktemp -d "${TMPDIR:-/tmp}/nrx-wine-netns.XXXXXX")"
trap 'prefix_stop "$prefix"' EXIT
prefix_create "$prefix"
display_start "$prefix"

# Checked before anything runs in the prefix (the boot included) and again
# right before the program: a wineserver that was replaced meanwhile could be
# another one.
server="$(server_start "$prefix")" || refuse "the prefix's wineserver did not start"
check_server()
{
    local current
    current="$(server_pid "$prefix")" || refuse "the prefix's wineserver is gone"
    [[ "$current" == "$server" ]] || refuse "the prefix's wineserver changed ($server, now $current)"
    local serverNamespace
    serverNamespace="$(readlink "/proc/$server/ns/net")"
    [[ "$serverNamespace" == "$here" ]] ||
        refuse "wineserver $server is in $serverNamespace, not in this namespace ($here)"
    ! isMachineNamespace "$serverNamespace" || refuse "wineserver $server is in the machine's own namespace"
}
check_server
prefix_boot "$prefix"
check_server
echo "wine-netns: wineserver $server runs in $here" >&2

status=0
prefix_run "$prefix" "$@" || status=$?
exit "$status"

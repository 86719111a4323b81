#!/bin/bash
# Fresh Wine prefixes for the Windows tests.
#
#   wine-prefix.sh start <prefix-dir>   new 64-bit prefix, its wineserver, and an
#                                       Xvfb when no DISPLAY is set
#   wine-prefix.sh stop <prefix-dir>    ends that wineserver and Xvfb, removes the prefix
#
# Everything Wine starts gets /dev/null as stdin/stdout/stderr: services that
# outlive this script would otherwise hold ctest's pipes and ctest would wait
# for them forever. The prefix dir also keeps the rig's own files (.nrx-*).
#
# wine-run.sh and wine-netns.sh source this file for the functions below.

set -Eeuo pipefail

# mscoree/mshtml: no Mono or Gecko installer dialogs. winedbg disabled: a crash
# ends the program instead of opening a debugger that waits for input.
# winemenubuilder disabled: no menu entries written into the user's home.
NRX_WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"

wine_env()
{
    export WINEPREFIX="$1" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="$NRX_WINEDLLOVERRIDES"
}

# Creates the prefix dir with the rig's marker; an old prefix of the rig in the
# same place (a run that was killed) is stopped and removed first.
prefix_create()
{
    local prefix="$1"
    if [[ -e "$prefix/.nrx-prefix" ]]; then
        prefix_stop "$prefix"
    elif [[ -e "$prefix" ]] && [[ -n "$(ls -A "$prefix")" ]]; then
        echo "wine-prefix: $prefix exists and is not a prefix of this rig; not touching it" >&2
        return 1
    fi
    mkdir -p "$prefix"
    touch "$prefix/.nrx-prefix"
}

# Uses DISPLAY when set; otherwise starts an Xvfb on a free display (Xvfb picks
# it and reports it once it accepts connections).
display_start()
{
    local prefix="$1"
    if [[ -n "${DISPLAY:-}" ]]; then
        echo "$DISPLAY" >"$prefix/.nrx-display"
        return 0
    fi
    local number="$prefix/.nrx-display-number"
    : >"$number"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" </dev/null >/dev/null 2>&1 &
    echo $! >"$prefix/.nrx-xvfb.pid"
    local i
    for ((i = 0; i < 100; ++i)); do
        if (($(wc -l <"$number") > 0)); then
            echo ":$(head -n 1 "$number")" >"$prefix/.nrx-display"
            return 0
        fi
        sleep 0.1
    done
    echo "wine-prefix: Xvfb did not start" >&2
    return 1
}

# The pid of the wineserver that serves the prefix (the one in WINEPREFIX).
server_pid()
{
    local prefix="$1" process
    for process in /proc/[0-9]*; do
        if [[ "$(cat "$process/comm" 2>/dev/null)" == wineserver64 ]] &&
            grep -qzxF "WINEPREFIX=$prefix" "$process/environ" 2>/dev/null; then
            echo "${process#/proc/}"
            return 0
        fi
    done
    return 1
}

# A persistent wineserver, started in the caller's network namespace; Wine
# creates every socket of its programs inside it. Prints its pid.
server_start()
{
    local prefix="$1"
    wine_env "$prefix"
    wineserver -p </dev/null >/dev/null 2>&1
    server_pid "$prefix"
}

# Builds the prefix (wineserver must be running). Windows open on a virtual
# desktop of their own: without a window manager, every window that closes on
# a plain X display costs a two-second wait in Wine.
prefix_boot()
{
    local prefix="$1"
    wine_env "$prefix"
    DISPLAY="$(cat "$prefix/.nrx-display")" wineboot -i </dev/null >/dev/null 2>&1
    cat >"$prefix/.nrx-desktop.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="nrx"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"nrx"="1024x768"
EOF
    local windowsPath="Z:${prefix//\//\\}\\.nrx-desktop.reg"
    wine regedit /s "$windowsPath" </dev/null >/dev/null 2>&1
    touch "$prefix/.nrx-ready"
}

prefix_stop()
{
    local prefix="$1"
    [[ -e "$prefix" ]] || return 0
    if [[ ! -e "$prefix/.nrx-prefix" ]]; then
        echo "wine-prefix: $prefix is not a prefix of this rig; not removing it" >&2
        return 1
    fi
    wine_env "$prefix"
    if server_pid "$prefix" >/dev/null; then
        wineserver -k </dev/null >/dev/null 2>&1 || true
        timeout 30 wineserver -w </dev/null >/dev/null 2>&1 || true
    fi
    if [[ -e "$prefix/.nrx-xvfb.pid" ]]; then
        local xvfb
        xvfb="$(cat "$prefix/.nrx-xvfb.pid")"
        # Only our Xvfb: the pid may have been reused since.
        if [[ "$(cat "/proc/$xvfb/comm" 2>/dev/null)" == Xvfb ]]; then
            kill "$xvfb"
        fi
    fi
    rm -rf "$prefix"
}

prefix_start()
{
    local prefix="$1"
    prefix_create "$prefix"
    # Anything half made is taken down again.
    trap 'trap - ERR; prefix_stop "$prefix"' ERR
    display_start "$prefix"
    server_start "$prefix" >/dev/null
    prefix_boot "$prefix"
    trap - ERR
}

# Runs `wine <args>` in a ready prefix; returns the program's exit status.
# The program's output goes through a file: processes Wine starts on its behalf
# (the desktop process, for one) inherit its output and may outlive it, and
# would keep a pipe such as ctest's open long after the program ended.
prefix_run()
{
    local prefix="$1"
    shift
    wine_env "$prefix"
    local display output program follower status=0
    display="$(cat "$prefix/.nrx-display")"
    # Inside the prefix, so that a run killed by its time-out leaves nothing
    # behind once the prefix is removed.
    output="$(mktemp "$prefix/output.XXXXXX")"
    DISPLAY="$display" wine "$@" </dev/null >"$output" 2>&1 &
    program=$!
    tail -n +1 -s 0.1 --pid="$program" -f "$output" &
    follower=$!
    wait "$program" || status=$?
    wait "$follower" || true
    rm -f "$output"
    return "$status"
}

absolute()
{
    realpath -m "$1"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    case "${1:-}:${2:-}" in
    start:?*) prefix_start "$(absolute "$2")" ;;
    stop:?*) prefix_stop "$(absolute "$2")" ;;
    *)
        echo "usage: $0 start|stop <prefix-dir>" >&2
        exit 2
        ;;
    esac
fi

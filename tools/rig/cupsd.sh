#!/bin/bash
# A private CUPS scheduler for tests, fully contained in one directory.
#
#   cupsd.sh start <dir>   start cupsd with its configuration, spool, cache and
#                          logs in <dir>, listening only on <dir>/cups.sock
#   cupsd.sh stop <dir>    stop the cupsd started for <dir>
#   cupsd.sh env <dir>     print the CUPS_SERVER line for <dir>
#
# `start` prints "export CUPS_SERVER=<dir>/cups.sock", so
#   eval "$(tools/rig/cupsd.sh start "$dir")"
# points lpadmin/lpstat of the calling shell at the private scheduler and
# nowhere else. The scheduler never listens on the network and does not
# browse or advertise. Without systemd it runs as a plain background process;
# its pid is kept in <dir>/cupsd.pid.
#
# Run this script inside a mount namespace from mountns-run.sh to let the
# scheduler see filters that the program under test copied into the
# namespace's /usr/lib/cups/filter.
set -euo pipefail

die() {
    echo "cupsd.sh: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start|stop|env <dir>" >&2
    exit 2
}

[ $# -eq 2 ] || usage
action=$1
if [ "$action" = start ]; then
    mkdir -p -- "$2"
fi
[ -d "$2" ] || die "no directory $2"
dir=$(cd -- "$2" && pwd -P)
socket=$dir/cups.sock
pidfile=$dir/cupsd.pid

# sun_path holds 108 bytes including the terminating NUL.
[ ${#socket} -le 107 ] || die "socket path too long for a local socket: $socket"

write_config() {
    mkdir -p "$dir/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state/certs" "$dir/log"
    # cupsd drops to the lp user for filters and backends; they must be able
    # to reach the spool below this directory.
    chmod 0755 "$dir"

    cat >"$dir/cups-files.conf" <<EOF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
SystemGroup root
FileDevice No
EOF

    # Only the local socket, no browsing, and no authentication: the socket
    # lives in a directory of the test, reachable by the test alone.
    cat >"$dir/cupsd.conf" <<EOF
LogLevel info
Listen $socket
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
EOF
}

running_pid() {
    [ -f "$pidfile" ] || return 1
    local pid
    pid=$(cat "$pidfile")
    # A stale pid file must not make us signal an unrelated process.
    [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = cupsd ] || return 1
    echo "$pid"
}

# Alive and not yet a zombie: a cupsd that died during start-up stays a
# zombie child of this script, which `kill -0` would still find.
alive() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# `lpstat -r` exits with 0 either way; only its text tells.
answers() {
    [ "$(CUPS_SERVER=$socket lpstat -r 2>/dev/null)" = "scheduler is running" ]
}

start() {
    if running_pid >/dev/null; then
        die "a cupsd for $dir runs already (pid $(cat "$pidfile"))"
    fi
    write_config
    rm -f "$socket"
    # Detached from the caller's terminal and pipes, so that a test runner
    # waiting for its child's output does not wait for the scheduler too.
    setsid cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" \
        </dev/null >"$dir/log/cupsd.out" 2>&1 &
    local pid=$!
    echo "$pid" >"$pidfile"

    # The scheduler is ready once it answers a request on its socket.
    local _
    for _ in $(seq 100); do
        if ! alive "$pid"; then
            rm -f "$pidfile"
            echo "cupsd.sh: cupsd ended during start-up; its log:" >&2
            cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
            exit 1
        fi
        if answers; then
            echo "export CUPS_SERVER=$socket"
            return 0
        fi
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    rm -f "$pidfile"
    die "cupsd did not answer on $socket within 10 s; see $dir/log"
}

stop() {
    local pid
    if ! pid=$(running_pid); then
        rm -f "$pidfile"
        return 0
    fi
    kill -TERM "$pid"
    local _
    for _ in $(seq 50); do
        alive "$pid" || break
        sleep 0.1
    done
    if alive "$pid"; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile" "$socket"
}

case $action in
start) start ;;
stop) stop ;;
env) echo "export CUPS_SERVER=$socket" ;;
*) usage ;;
esac

#!/bin/bash
# The private CUPS scheduler: queues on socket, serial and parallel device
# URIs with the package's PPD, the default queue, and a clean stop, all
# without touching the machine's own CUPS.
#   cupsd_test.sh <tools/rig> <package/linux>
# shellcheck source=testlib.sh
source "$(dirname "$0")/testlib.sh"
skip_unless_root
need cupsd lpadmin lpstat lpoptions ss

rig=$(cd "$1" && pwd)
ppd=$(cd "$2" && pwd)/PPD/Quorvant.ppd
dir=$(mktemp -d)
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    "$rig/cupsd.sh" stop "$dir/cups" || true
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Only the private scheduler may be addressed: no user or environment default
# printer, and a HOME without lpoptions.
unset PRINTER LPDEST CUPS_SERVER
export HOME=$dir/home
mkdir -p "$HOME"

# The machine's CUPS before the test, to compare afterwards.
machine_state() {
    local file
    for file in /etc/cups/printers.conf /etc/cups/classes.conf /etc/cups/lpoptions; do
        echo "$file $(fingerprint "$file")"
    done
    if [ -S /run/cups/cups.sock ]; then
        CUPS_SERVER=/run/cups/cups.sock lpstat -v -d 2>&1
    fi
}
before=$(machine_state)

exports=$("$rig/cupsd.sh" start "$dir/cups") || {
    fail "cupsd.sh start failed"
    finish
}
expect_eq "start prints the CUPS_SERVER setting" "export CUPS_SERVER=$dir/cups/cups.sock" "$exports"
eval "$exports"
pid=$(cat "$dir/cups/cupsd.pid")
expect_eq "recorded pid is a cupsd" cupsd "$(cat "/proc/$pid/comm" 2>/dev/null)"

# The scheduler listens on its socket and nowhere on the network.
if ss -H -ltnup | grep -q "pid=$pid,"; then
    fail "the private cupsd listens on the network: $(ss -H -ltnup | grep "pid=$pid,")"
fi
ss -H -xlp | grep -q "$dir/cups/cups.sock" || fail "no listening socket $dir/cups/cups.sock"

# Queues: name|device URI, in the forms the installer gives to lpadmin.
queues=$(
    cat <<'TABLE'
NRXThermalPrinter|socket://127.0.0.1:9100
nrx_serial|serial:/dev/ttyUSB0
nrx_serial_builtin|serial:/dev/ttyS0
nrx_parallel|parallel:/dev/lp0
TABLE
)
while IFS='|' read -r queue uri; do
    lpadmin -p "$queue" -E -v "$uri" -P "$ppd" 2>"$dir/lpadmin.err" ||
        fail "lpadmin -p $queue -v $uri: $(cat "$dir/lpadmin.err")"
done <<<"$queues"

listing=$(lpstat -v)
while IFS='|' read -r queue uri; do
    grep -qxF "device for $queue: $uri" <<<"$listing" ||
        fail "lpstat -v lacks [device for $queue: $uri]; it shows:"$'\n'"$listing"
    lpstat -p "$queue" | grep -q "^printer $queue is idle.  enabled" ||
        fail "$queue is not enabled: $(lpstat -p "$queue")"
    lpstat -a "$queue" | grep -q "^$queue accepting requests" ||
        fail "$queue does not accept jobs: $(lpstat -a "$queue")"
    # The queue runs on the package's PPD. (`lpoptions -l` cannot fetch a PPD
    # through a scheduler on a local socket, so look at the scheduler's copy.)
    cmp -s "$ppd" "$dir/cups/ppd/$queue.ppd" || fail "$queue does not use the package's PPD"
    lpoptions -p "$queue" | grep -qF "printer-make-and-model='Quorvant NRX Series 80mm Thermal'" ||
        fail "make and model of $queue: $(lpoptions -p "$queue")"
done <<<"$queues"

# Each queue in turn becomes the default, the way `lpadmin -d` is used.
expect_eq "default before lpadmin -d" "no system default destination" "$(lpstat -d)"
while IFS='|' read -r queue uri; do
    /usr/sbin/lpadmin -d "$queue" || fail "lpadmin -d $queue failed"
    expect_eq "default after lpadmin -d $queue" "system default destination: $queue" "$(lpstat -d)"
done <<<"$queues"

"$rig/cupsd.sh" stop "$dir/cups" || fail "cupsd.sh stop failed"
if process_alive "$pid"; then
    fail "cupsd $pid still runs after stop"
fi
expect_absent "$dir/cups/cups.sock"
expect_eq "lpstat -r after stop" "scheduler is not running" "$(lpstat -r 2>&1)"

expect_eq "the machine's CUPS state" "$before" "$(machine_state)"

finish

#!/bin/bash
# The lock-directory runner: the command sees every lock directory empty,
# writable for all and its own; what it writes there never reaches the
# machine, and directories it makes for it are not left behind.
#   lockdirs_test.sh <tools/rig>
# shellcheck source=testlib.sh
source "$(dirname "$0")/testlib.sh"
skip_unless_root
need unshare mount

run=$(cd "$1" && pwd)/lockdirs-run.sh
dirs=(/run/lock /var/lock /etc/locks /var/spool/locks /var/spool/uucp /tmp)
# The probe's file carries the test's pid, so it cannot exist on the machine.
tag=LCK..nrx-probe-$$

before=()
for dir in "${dirs[@]}"; do
    expect_absent "$dir/$tag"
    before+=("$(stat -c %F "$dir" 2>/dev/null || echo absent)")
done

# shellcheck disable=SC2016 # expanded by the inner shell
probe='tag=$1; shift
for dir in "$@"; do
    [ -z "$(ls -A "$dir")" ] || { echo "$dir is not empty"; exit 9; }
    [ "$(stat -L -c %a "$dir")" = 1777 ] || { echo "$dir is not open to all"; exit 9; }
done
for dir in "$@"; do
    echo held >"$dir/$tag" || exit 9
done
exit 42'
# From / nothing of the machine's /tmp is kept.
output=$(cd / && "$run" sh -c "$probe" probe "$tag" "${dirs[@]}" 2>&1)
expect_eq "exit status of the command" 42 "$?"
expect_eq "what the command saw" "" "$output"

# A command that lives under /tmp (a checkout there) still runs, from its own
# folder, and sees that folder alone in the fresh /tmp.
home=$(mktemp -d /tmp/nrx-lockdirs-test.XXXXXX)
trap 'rm -rf -- "$home"' EXIT
printf '#!/bin/sh\nls -A /tmp\npwd\n' >"$home/show"
chmod +x "$home/show"
output=$(cd "$home" && "$run" "$home/show" 2>&1)
expect_eq "a command under /tmp" "$(basename "$home")
$home" "$output"

for i in "${!dirs[@]}"; do
    expect_absent "${dirs[$i]}/$tag"
    expect_eq "kind of ${dirs[$i]} afterwards" "${before[$i]}" "$(stat -c %F "${dirs[$i]}" 2>/dev/null || echo absent)"
done
finish

#!/bin/bash
# The mount-namespace runner: what the command writes under /etc and /usr
# lands in the state directory's upper layers and never on the machine;
# seeding, hiding, the exit status and a failing overlay.
#   mountns_test.sh <tools/rig>
# shellcheck source=testlib.sh
source "$(dirname "$0")/testlib.sh"
skip_unless_root
need unshare mount
grep -qw overlay /proc/filesystems || modprobe -q overlay 2>/dev/null ||
    skip "the kernel has no overlayfs"

run=$(cd "$1" && pwd)/mountns-run.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Installed paths the probe writes: the places the Linux installer writes to.
# Each name carries the test's pid, so it cannot exist on the machine already.
tag=nrx-probe-$$
targets=(
    "/etc/$tag"
    "/etc/udev/rules.d/$tag.rules"
    "/usr/share/cups/model/$tag.ppd"
    "/usr/lib/cups/filter/$tag"
)
for target in "${targets[@]}"; do
    expect_absent "$target"
done

# 1. Writes inside go to the upper layers; the real paths stay absent.
state=$scratch/install
# shellcheck disable=SC2016 # expanded by the inner shell
probe='for t in "$@"; do mkdir -p "${t%/*}" && echo "content of $t" >"$t" || exit 9; done'
"$run" "$state" -- sh -c "$probe" probe "${targets[@]}"
expect_eq "exit status of the writing command" 0 "$?"
for target in "${targets[@]}"; do
    expect_absent "$target"
    expect_eq "upper layer copy of $target" "content of $target" "$(cat "$state/upper$target" 2>&1)"
done
# A second run on the same state directory sees the first run's files.
seen=$("$run" "$state" -- cat "${targets[0]}")
expect_eq "second run reads the first run's file" "content of ${targets[0]}" "$seen"

# 2. Seeding: the command sees the seeded /etc/modules and may extend it; the
#    result is in the upper layer and the real file is unchanged.
modules_before=$(fingerprint /etc/modules)
printf '# seeded\nloop\n' >"$scratch/modules"
state=$scratch/seeded
"$run" --seed /etc/modules="$scratch/modules" "$state" -- sh -c 'echo usblp >>/etc/modules'
expect_eq "exit status with --seed" 0 "$?"
expect_eq "/etc/modules after the run" $'# seeded\nloop\nusblp' "$(cat "$state/upper/etc/modules")"
expect_eq "real /etc/modules" "$modules_before" "$(fingerprint /etc/modules)"

# 3. Hiding: an existing file looks absent inside and stays on the machine.
hidden=/etc/os-release
hidden_before=$(fingerprint "$hidden")
"$run" --hide "$hidden" "$scratch/hidden" -- test ! -e "$hidden"
expect_eq "$hidden hidden inside" 0 "$?"
expect_eq "real $hidden" "$hidden_before" "$(fingerprint "$hidden")"

# 4. The command's exit status comes back unchanged.
for status in 0 1 7 42; do
    "$run" "$scratch/status" -- sh -c "exit $status"
    expect_eq "exit status passed through" "$status" "$?"
done

# 5. Refused set-ups: status 125, a reason, and the command never runs.
#    case|options and state directory
while IFS='|' read -r name args; do
    read -r -a argv <<<"$args"
    rm -f "$scratch/ran"
    message=$("$run" "${argv[@]}" -- touch "$scratch/ran" 2>&1)
    expect_eq "exit status, $name" 125 "$?"
    [ -n "$message" ] || fail "$name: no reason given"
    expect_absent "$scratch/ran"
done <<TABLE
state inside /etc|/etc/$tag-state
state inside /usr|/usr/$tag-state
seed outside /etc and /usr|--seed /tmp/$tag=$scratch/modules $scratch/refused
seed with ..|--seed /etc/../tmp/$tag=$scratch/modules $scratch/refused
TABLE
expect_absent "/etc/$tag-state"
expect_absent "/usr/$tag-state"

# 6. An overlay over /usr that cannot be mounted is reported as such. The
#    work directory on a different file system than the upper one makes the
#    mount fail; that tmpfs lives in a namespace of this test only.
state=$scratch/nousr
mkdir -p "$state/work/usr"
rm -f "$scratch/ran"
# shellcheck disable=SC2016 # expanded by the inner shell
message=$(unshare --mount --propagation private sh -c \
    'mount -t tmpfs tmpfs "$1/work/usr" && exec "$2" "$1" -- touch "$3"' \
    sh "$state" "$run" "$scratch/ran" 2>&1)
expect_eq "exit status when /usr cannot be overlaid" 125 "$?"
grep -q 'cannot mount an overlay over /usr' <<<"$message" || fail "unclear report: $message"
expect_absent "$scratch/ran"

finish

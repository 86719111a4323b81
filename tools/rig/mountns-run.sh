#!/bin/bash
# Runs a command with private, writable copies of /etc and /usr.
#
#   mountns-run.sh [options] <state-dir> -- <command> [args...]
#
# The command runs in a new mount namespace in which an overlay is mounted
# over /etc and one over /usr. The real directories are the read-only lower
# layers; everything the command writes, deletes or renames there lands in
#   <state-dir>/upper/etc  and  <state-dir>/upper/usr
# (overlayfs needs <state-dir>/work/{etc,usr} besides). The real /etc and
# /usr are never written, and no other process sees the overlays. The upper
# directories stay after the run, so a test can inspect what the command
# installed: a file /etc/udev/rules.d/x.rules written by the command is
# <state-dir>/upper/etc/udev/rules.d/x.rules afterwards.
#
# Options, to prepare the system the command will see:
#   --seed <path>=<file>  show the content of <file> at <path> (under /etc or
#                         /usr), e.g. --seed /etc/modules=./modules.before
#   --hide <path>         make <path> (under /etc or /usr) look absent
# Both work by writing into the upper directories before the mount, which a
# test may also do directly. Seeding the same state directory again for a
# second run replaces what the first run left at that path.
#
# The exit status is the command's. Status 125 means the namespace or an
# overlay could not be set up and the command did not run; the reason is on
# standard error. Needs root and overlayfs. Mounts below the real /etc or /usr
# (rare outside containers) are not carried into the overlays.
set -euo pipefail

SETUP_FAILED=125

fail() {
    echo "mountns-run.sh: $*" >&2
    exit "$SETUP_FAILED"
}

usage() {
    echo "usage: $0 [--seed <path>=<file>]... [--hide <path>]... <state-dir> -- <command> [args...]" >&2
    exit 2
}

# A path the command may see changed: absolute, under /etc or /usr, no "..".
check_target() {
    case $1 in
    /etc/?* | /usr/?*) ;;
    *) fail "$1: only paths under /etc and /usr can be seeded or hidden" ;;
    esac
    case /$1/ in
    */../* | */./*) fail "$1: the path must be plain, without . or .. parts" ;;
    esac
}

# Creates the directories above <path> in the upper layer with the owner and
# mode of the real ones, so that the merged view keeps them as they are.
make_upper_parents() {
    local path=$1 parent rel
    parent=$(dirname -- "$path")
    local missing=()
    while [ "$parent" != / ] && [ ! -d "$state/upper$parent" ]; do
        missing=("$parent" "${missing[@]}")
        parent=$(dirname -- "$parent")
    done
    for rel in "${missing[@]}"; do
        mkdir -- "$state/upper$rel" || fail "cannot create $state/upper$rel"
        if [ -d "$rel" ]; then
            chown --reference="$rel" -- "$state/upper$rel"
            chmod --reference="$rel" -- "$state/upper$rel"
        fi
    done
}

seed() {
    local target=${1%%=*} source=${1#*=}
    [ "$target" != "$1" ] || usage
    check_target "$target"
    [ -f "$source" ] || fail "--seed $target: no file $source"
    make_upper_parents "$target"
    rm -rf -- "$state/upper$target"
    cp -- "$source" "$state/upper$target" || fail "cannot seed $target from $source"
}

hide() {
    check_target "$1"
    make_upper_parents "$1"
    rm -rf -- "$state/upper$1"
    # A 0/0 character device in the upper layer is overlayfs' whiteout.
    mknod -- "$state/upper$1" c 0 0 || fail "cannot hide $1"
}

mount_overlay() {
    local dir=$1 err
    if ! err=$(mount -t overlay overlay \
        -o "lowerdir=/$dir,upperdir=$state/upper/$dir,workdir=$state/work/$dir" "/$dir" 2>&1); then
        # overlayfs tells the actual reason only in the kernel log.
        local reason
        reason=$(dmesg 2>/dev/null | grep -i overlayfs | tail -n 1 || true)
        fail "cannot mount an overlay over /$dir (upper $state/upper/$dir): $err${reason:+
kernel: $reason}"
    fi
}

# Second stage, inside the new namespace: mount, then become the command.
if [ "${1-}" = --inside ]; then
    state=$2
    shift 3 # --inside <state> --
    mount_overlay etc
    mount_overlay usr
    exec "$@"
fi

seeds=()
hides=()
while [ $# -gt 0 ]; do
    case $1 in
    --seed)
        [ $# -ge 2 ] || usage
        seeds+=("$2")
        shift 2
        ;;
    --seed=*)
        seeds+=("${1#--seed=}")
        shift
        ;;
    --hide)
        [ $# -ge 2 ] || usage
        hides+=("$2")
        shift 2
        ;;
    --hide=*)
        hides+=("${1#--hide=}")
        shift
        ;;
    -h | --help) usage ;;
    --) usage ;;
    -*) usage ;;
    *) break ;;
    esac
done
if [ $# -lt 3 ] || [ "$2" != -- ]; then
    usage
fi

state=$(realpath -m -- "$1")
shift 2

# The layers must not contain one another, or overlayfs refuses the mount
# (and the command would see its own upper layer). Checked before anything
# is created, so that nothing is ever made inside the real /etc or /usr.
case $state/ in
/etc/* | /usr/*) fail "the state directory $state lies inside /etc or /usr" ;;
esac
[ "$state" != / ] || fail "the state directory must not be /"

[ "$(id -u)" -eq 0 ] || fail "needs root to create a mount namespace and mount overlays"

mkdir -p -- "$state/upper/etc" "$state/upper/usr" "$state/work/etc" "$state/work/usr" ||
    fail "cannot create the layers in $state"
for dir in etc usr; do
    chown --reference="/$dir" -- "$state/upper/$dir"
    chmod --reference="/$dir" -- "$state/upper/$dir"
done

for item in ${seeds[@]+"${seeds[@]}"}; do
    seed "$item"
done
for item in ${hides[@]+"${hides[@]}"}; do
    hide "$item"
done

# Private propagation: the overlays stay in the new namespace and mounts of
# the machine made meanwhile do not reach the command.
self=$(readlink -f -- "${BASH_SOURCE[0]}")
if ! unshare --mount --propagation private true 2>/dev/null; then
    fail "cannot create a mount namespace (unshare --mount failed)"
fi
exec unshare --mount --propagation private -- "$self" --inside "$state" -- "$@"

#!/bin/bash
# Runs a command with fresh, empty lock directories.
#
#   lockdirs-run.sh <command> [args...]
#
# The command runs in a new mount namespace in which a fresh tmpfs (mode 1777,
# like the machine's own) covers every directory where serial programs keep
# UUCP lock files: /run/lock, /var/lock where it is a directory of its own,
# /etc/locks, /var/spool/locks, /var/spool/uucp and /tmp. A directory that
# does not exist is made inside an overlay over its nearest existing parent,
# whose upper layer lives in memory, so nothing is created on the machine.
# Whatever the command creates, reads or removes in these directories is its
# own; the machine's lock files are neither seen nor touched. A command that
# lives in a checkout under /tmp still runs: the top-level folders of /tmp
# that hold its working directory or a path on its command line are bound
# into the fresh /tmp at their own paths, and nothing else of it shows.
#
# The exit status is the command's. Status 77: not root (a test skips);
# status 125: the namespace could not be set up and the command did not run.
set -euo pipefail

SETUP_FAILED=125
NOT_ROOT=77
LOCK_DIRS=(/run/lock /var/lock /etc/locks /var/spool/locks /var/spool/uucp /tmp)

fail() {
    echo "lockdirs-run.sh: $*" >&2
    exit "$SETUP_FAILED"
}

# Second stage, inside the new namespace.
if [ "${1-}" = --inside ]; then
    shift 2 # --inside --
    # The command may live in a checkout under /tmp: the machine's /tmp stays
    # reachable through this descriptor until the folders the command needs
    # are bound back into the fresh /tmp below.
    exec {machineTmp}</tmp
    # Overlay layers are staged on a tmpfs over /tmp, which the fresh /tmp
    # mounted last covers; the overlays keep their layers all the same.
    mount -t tmpfs -o mode=0700 nrx-lockdirs-stage /tmp || fail "cannot mount the staging tmpfs"
    overlaid=()
    targets=()
    for dir in "${LOCK_DIRS[@]}"; do
        if [ -L "$dir" ]; then
            # /var/lock -> /run/lock: the target is covered in its own right
            # when it is in the list, otherwise here.
            target=$(realpath -m -- "$dir")
            [ -d "$target" ] || fail "$dir links to $target, which is no directory"
            dir=$target
        elif [ ! -d "$dir" ]; then
            [ ! -e "$dir" ] || fail "$dir exists and is no directory"
            parent=$(dirname -- "$dir")
            while [ ! -d "$parent" ]; do
                parent=$(dirname -- "$parent")
            done
            if [[ " ${overlaid[*]-} " != *" $parent "* ]]; then
                stage=/tmp/overlay${#overlaid[@]}
                mkdir -p "$stage/upper" "$stage/work"
                chown --reference="$parent" "$stage/upper"
                chmod --reference="$parent" "$stage/upper"
                mount -t overlay overlay -o "lowerdir=$parent,upperdir=$stage/upper,workdir=$stage/work" "$parent" ||
                    fail "cannot mount an overlay over $parent"
                overlaid+=("$parent")
            fi
            mkdir -p -- "$dir" || fail "cannot create $dir inside the overlay"
        fi
        [[ " ${targets[*]-} " == *" $dir "* ]] || targets+=("$dir")
    done
    for dir in "${targets[@]}"; do
        mount -t tmpfs -o mode=1777,size=64m nrx-lockdir "$dir" || fail "cannot mount a tmpfs over $dir"
    done
    # Only the top-level entries of /tmp that hold the working directory or a
    # path named on the command line come back, at their own paths; /tmp
    # itself stays the fresh tmpfs, so no lock file of the machine shows.
    kept=()
    for path in "$PWD" "$@"; do
        [[ "$path" == /tmp/?* ]] || continue
        name=${path#/tmp/}
        name=${name%%/*}
        source=/proc/self/fd/$machineTmp/$name
        [ -e "$source" ] || continue
        [[ " ${kept[*]-} " != *" $name "* ]] || continue
        if [ -d "$source" ]; then
            mkdir "/tmp/$name"
        else
            : >"/tmp/$name"
        fi
        mount --no-canonicalize --bind "$source" "/tmp/$name" || fail "cannot keep /tmp/$name"
        kept+=("$name")
    done
    exec {machineTmp}<&-
    cd "$PWD" 2>/dev/null || true
    exec "$@"
fi

[ $# -ge 1 ] || {
    echo "usage: $0 <command> [args...]" >&2
    exit 2
}
[ "$(id -u)" -eq 0 ] || {
    echo "lockdirs-run.sh: needs root to create a mount namespace" >&2
    exit "$NOT_ROOT"
}
# Private propagation: nothing mounted here reaches the machine.
unshare --mount --propagation private true 2>/dev/null || fail "cannot create a mount namespace"
self=$(readlink -f -- "${BASH_SOURCE[0]}")
exec unshare --mount --propagation private -- "$self" --inside -- "$@"

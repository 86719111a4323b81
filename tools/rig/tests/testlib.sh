# shellcheck shell=bash
# Shared by the rig's test scripts: source it, then call the checks.
# A test that cannot run here (not root, tool missing) exits with 77, which
# CMake registers as "skipped".
set -uo pipefail

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

skip_unless_root() {
    [ "$(id -u)" -eq 0 ] || skip "needs root"
}

need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
}

# expect_eq <what> <expected> <actual>
expect_eq() {
    if [ "$2" != "$3" ]; then
        fail "$1: expected [$2], got [$3]"
    fi
}

# expect_absent <path>: neither a file nor a dangling link
expect_absent() {
    if [ -e "$1" ] || [ -L "$1" ]; then
        fail "$1 exists"
    fi
}

# A process that runs; an ended one may linger as a zombie until its new
# parent reaps it, which `kill -0` would still count.
process_alive() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
    [ -n "$state" ] && [ "$state" != Z ]
}

# Checksum of a file, or "absent", to compare machine state before and after.
fingerprint() {
    if [ -e "$1" ]; then
        sha256sum <"$1" | cut -d' ' -f1
    else
        echo absent
    fi
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

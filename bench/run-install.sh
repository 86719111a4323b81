#!/bin/sh
# Prints how long the queue installation takes beyond its fixed pauses: from
# OK in the port dialog to the result box, pauses injected as zero, against a
# private cupsd, median of RUNS runs (default 15). Runs in private /usr, /etc
# and network namespaces; needs root. Use an optimised build:
#
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNRX_CROSS_WINDOWS=OFF
#   cmake --build build-release --target install_bench
#   bench/run-install.sh build-release/bench/install_bench [RUNS]
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-build/bench/install_bench}
runs=${2:-15}
[ -x "$bench" ] || { echo "no benchmark binary at $bench (build first)" >&2; exit 2; }
command -v umockdev-wrapper >/dev/null || { echo "umockdev-wrapper is missing" >&2; exit 2; }

QT_QPA_PLATFORM=offscreen exec "$top/linux-setup/tests/run_in_mountns.sh" "$top/tools/rig/mountns-run.sh" \
    umockdev-wrapper "$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")" "$runs"

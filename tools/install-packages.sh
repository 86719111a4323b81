#!/bin/sh
# Installs every Debian 12 package that building, running and testing both
# programs needs. Run as root.
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    ca-certificates build-essential cmake ninja-build pkg-config git python3 \
    clang libclang-rt-14-dev clang-format \
    qt6-base-dev qt6-base-dev-tools libgl-dev libudev-dev \
    googletest libgtest-dev \
    cups cups-daemon cups-client cups-filters \
    umockdev libumockdev-dev \
    iproute2 util-linux procps \
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
    wine wine64 \
    xvfb xauth x11-apps imagemagick \
    valgrind

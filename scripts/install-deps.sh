#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking Quillet needs.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    clang-14 libclang-rt-14-dev llvm-14
    qt6-base-dev libqt6sql6-sqlite qt6-translations-l10n libxcb1-dev
    libsqlite3-dev sqlite3
    libsimpleini-dev
    libarchive-dev
    libcurl4-openssl-dev
    libsodium-dev
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev
    python3 python3-pyftpdlib
    strace
    7zip
    xvfb xauth x11-utils xdotool xclip trayer openbox imagemagick
    fonts-ipafont-gothic
    poppler-utils
    dbus
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, with apt-get, whatever Skarrow's build, tests and tools need and
# this Debian 12 machine lacks. Run as root.
set -euo pipefail

build=(build-essential cmake ninja-build pkg-config git
       qt6-base-dev libgl-dev libboost-dev libsodium-dev libjpeg62-turbo-dev
       libsqlite3-dev libpq-dev fonts-dejavu-core fonts-dejavu-extra)
test=(googletest libgtest-dev libbenchmark-dev libcrypt-dev python3
      xvfb xdotool x11-utils x11-apps imagemagick chromium wrk clang-14 clang-format-14 clang-tidy-14 libclang-rt-14-dev
      postgresql desktop-file-utils appstream lintian weston qt6-wayland xwayland systemd
      dpkg-dev fakeroot file shared-mime-info libglib2.0-bin)

packages=("${build[@]}")
if [[ "${1:-}" == "--test" ]]; then
    packages+=("${test[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

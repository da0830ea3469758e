#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Release build the install tests install and pack: only the game, the
# score page and what installs with them; prefix /usr as for the packages.
#   build_release.sh SOURCE_DIR BUILD_DIR [COMPILER_LAUNCHER]
set -euo pipefail
source_dir="$1" build_dir="$2" launcher="${3:-}"
args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DSKARROW_SANITIZE=OFF -DSKARROW_TESTS=OFF
      -DSKARROW_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr)
if [[ -n "$launcher" ]]; then
    args+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher")
fi
cmake -S "$source_dir" -B "$build_dir" "${args[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

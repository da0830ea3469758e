#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds an optimised Skarrow and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKARROW_TESTS=OFF
cmake --build build/release --target skarrow -j"$(nproc)"
exec build/release/app/skarrow "$@"

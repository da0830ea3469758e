#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (the benchmarks too, so that they keep
# compiling), and runs every test, end-to-end runs included.
# Exits non-zero on any failure or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --test
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKARROW_SANITIZE=ON -DSKARROW_BENCH=ON -DSKARROW_TEST_ONLY=
cmake --build build/test -j"$(nproc)"
ctest --test-dir build/test --output-on-failure -j"$(nproc)" --timeout 900

# Every fuzz target for a bounded time from its corpus; any finding fails.
bash scripts/fuzz.sh

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every function of the score page and of the game's HTTP client stays
# readable: clang-tidy's cognitive complexity under 25 for each one in
# FOLDER/*.cpp (server/ when none is given) and in the FOLDER/*.h they include
# (inline functions and templates, such as server/StoragePipeline.h), compiled
# as the build compiles it (BUILD_DIR/compile_commands.json). Fails on any
# warning.
# Usage: complexity.sh CLANG_TIDY BUILD_DIR SOURCE_DIR [FOLDER...]
set -euo pipefail
tidy=$1
build=$2
source=$3
shift 3
folders=("${@:-server}")
config='{Checks: "-*,readability-function-cognitive-complexity",
 CheckOptions: [{key: readability-function-cognitive-complexity.Threshold, value: 24},
                {key: readability-function-cognitive-complexity.DescribeBasicIncrements, value: false}]}'
status=0
for folder in "${folders[@]}"; do
    headers="/$folder/[^/]*\.h\$"
    for file in "$source/$folder"/*.cpp; do
        # The sanitizer flags of a test build mean nothing to clang-tidy's own clang.
        if ! "$tidy" -p "$build" --quiet --config="$config" --warnings-as-errors='*' \
            --header-filter="$headers" --extra-arg=-Wno-unknown-warning-option "$file" 2>/dev/null; then
            status=1
        fi
    done
done
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The rank benchmark (rank_bench.cpp) against a throw-away PostgreSQL server
# and SQLite files in a temporary directory.
#
# Usage: bench/rank_bench.sh BUILD_DIR [MAX_PLAYERS]
set -euo pipefail
build=${1:?usage: rank_bench.sh BUILD_DIR [MAX_PLAYERS]}
most=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/bench/rank_bench
[[ -x $exe ]] || { echo "missing $exe: build it first (-DSKARROW_BENCH=ON)" >&2; exit 2; }
work=$(mktemp -d)
pg_dir=/tmp/skarrow-rank-postgres-$$
cleanup() { bash "$here/../tests/server/postgres-server.sh" stop "$pg_dir" || true; rm -rf "$work"; }
trap cleanup EXIT
bash "$here/../tests/server/postgres-server.sh" start "$pg_dir" >/dev/null
"$exe" "$work" "$pg_dir" "$most"

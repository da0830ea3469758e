#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Replays of ten minutes of Game 2 (server_replay_load) through skarrow-scores
# on SQLite, each re-run, checked against the session and stored:
#  (a) verifications per second of one re-run thread (--replay-workers 1),
#      uploads flat out from two connections, and the server's CPU time per
#      verification: the rate per core (goal: at least 100);
#  (b) accepted form posts per second (wrk with server_post.lua, as
#      server_bench.sh) alone, and while a second client uploads replays at
#      half of (a)'s rate (goal: the rate drops by at most a tenth).
# The two runs of (b) take turns in short rounds, so that other load on the
# machine falls on both alike.
#
# Builds nothing: give it a build directory (a Release build for meaningful
# figures) with the targets skarrow-scores and server_replay_load.
#
# Usage: bench/server_replay_bench.sh BUILD_DIR [SECONDS] [ROUNDS]
set -euo pipefail

build=${1:?usage: server_replay_bench.sh BUILD_DIR [SECONDS] [ROUNDS]}
seconds=${2:-10}
rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/server_env.sh"
scores_exe=$build/server/skarrow-scores
load_exe=$build/bench/server_replay_load
require_tools "$scores_exe" "$load_exe"

work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$scores_exe" --listen 127.0.0.1:0 --db "$work/scores.db" --settings "$work/none.ini" \
  --replay-workers 1 --replay-queue 8 >"$work/scores.out" 2>"$work/scores.err" &
pid=$!
url=
for _ in $(seq 100); do
  url=$(grep -o 'http://[^ ]*/' "$work/scores.out" 2>/dev/null) && break
  sleep 0.1
done
[[ -n $url ]] || { echo "skarrow-scores did not start:" >&2; cat "$work/scores.err" >&2; exit 1; }
port=${url##*:}
port=${port%/}

field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

# (a)
before=$(cpu_of "$pid")
load=$("$load_exe" "$port" "$seconds" 2 0 2>"$work/load.err" | grep '^RESULT')
after=$(cpu_of "$pid")
verified=$(field verified "$load")
minutes=$(field minutes "$load")
rate=$(field rate "$load")
per_core=$(awk -v n="$verified" -v c="$after" -v b="$before" 'BEGIN { printf "%.0f", n / (c - b) }')
echo "(a) replays of $minutes minutes of Game 2, one re-run thread:"
echo "    verified and stored: $rate/s; server CPU per verification:" \
  "$(awk -v n="$verified" -v c="$after" -v b="$before" 'BEGIN { printf "%.2f", (c - b) / n * 1000 }') ms;" \
  "per core: $per_core/s (goal: at least 100); busy replies: $(field busy "$load")"

# (b)
half=$(awk -v r="$rate" 'BEGIN { printf "%.1f", r / 2 }')
round_seconds=$(( seconds / rounds > 0 ? seconds / rounds : 1 ))
wrk_round() {
  wrk -t1 -c4 -d"${round_seconds}s" --timeout 10s -s "$here/server_post.lua" \
    "${url%/}$submit_path" | grep '^RESULT'
}
: >"$work/alone"; : >"$work/loaded"
for _ in $(seq "$rounds"); do
  wrk_round >>"$work/alone"
  "$load_exe" "$port" "$((round_seconds + 1))" 2 "$half" >"$work/load.out" 2>>"$work/load.err" &
  loader=$!
  sleep 0.5 # the loader flies its run first
  wrk_round >>"$work/loaded"
  wait "$loader"
  grep -h '^RESULT' "$work/load.out" >>"$work/uploads" || true
done
rate_of() {
  awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
         n += v["thanked"]; s += v["seconds"] } END { printf "%.0f", n / s }' "$1"
}
alone=$(rate_of "$work/alone")
loaded=$(rate_of "$work/loaded")
uploads=$(awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
                n += v["verified"]; s += v["seconds"] } END { printf "%.1f", n / s }' "$work/uploads")
echo "(b) accepted form posts/s (wrk, 1 thread, 4 connections, $rounds rounds of ${round_seconds}s):"
echo "    alone: $alone; with replays at $half/s asked ($uploads/s verified): $loaded;" \
  "drop: $(awk -v a="$alone" -v l="$loaded" 'BEGIN { printf "%.1f", (1 - l / a) * 100 }')% (goal: at most 10%)"

#!/usr/bin/env bash
# Accepted submissions per second and p99 latency of skarrow-scores against a
# bare Beast server with a constant reply, in the same run, with wrk posting
# valid forms on loopback. The two servers take turns in short rounds, so that
# other load on the machine falls on both alike.
#
# Builds nothing: give it a build directory (a Release build for meaningful
# figures) with the targets skarrow-scores and server_bare_beast (configure
# with -DSKARROW_BENCH=ON).
#
# Usage: bench/server_bench.sh BUILD_DIR [SECONDS] [CONNECTIONS] [ROUNDS]
set -euo pipefail

build=${1:?usage: server_bench.sh BUILD_DIR [SECONDS] [CONNECTIONS] [ROUNDS]}
seconds=${2:-10}
connections=${3:-4}
rounds=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
scores_exe=$build/server/skarrow-scores
bare_exe=$build/bench/server_bare_beast

for exe in "$scores_exe" "$bare_exe"; do
  [[ -x $exe ]] || { echo "missing $exe: build it first" >&2; exit 2; }
done
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install -y wrk" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits for a server's "listening on http://ADDRESS:PORT/" line and prints the URL.
url_of() {
  local name=$1
  for _ in $(seq 100); do
    if grep -o 'http://[^ ]*/' "$work/$name.out" 2>/dev/null; then
      return
    fi
    sleep 0.1
  done
  echo "$name did not start:" >&2
  cat "$work/$name.err" >&2
  return 1
}

count_rows() {
  if command -v sqlite3 >/dev/null; then
    sqlite3 "$1" 'SELECT COUNT(*) FROM submissions'
  else
    python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM submissions").fetchone()[0])' "$1"
  fi
}

field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

db=$work/scores.db
"$bare_exe" >"$work/bare.out" 2>"$work/bare.err" &
pids+=($!)
"$scores_exe" --listen 127.0.0.1:0 --db "$db" --settings "$work/none.ini" \
  >"$work/scores.out" 2>"$work/scores.err" &
scores_pid=$!
pids+=($scores_pid)
bare_url=$(url_of bare)
scores_url=$(url_of scores)

# One wrk thread (the other core is the server's), the game's form on every request.
# wrk takes whole seconds.
round_seconds=$(( seconds / rounds > 0 ? seconds / rounds : 1 ))
for server in bare scores; do : >"$work/$server.rounds"; done
for round in $(seq "$rounds"); do
  for server in bare scores; do
    url=$bare_url
    [[ $server == scores ]] && url=$scores_url
    wrk -t1 -c"$connections" -d"${round_seconds}s" --timeout 10s -s "$here/server_post.lua" \
      "${url}skar/page.php" | grep '^RESULT' >>"$work/$server.rounds"
  done
done

# SIGTERM: the server stops its loop and closes the database.
kill "$scores_pid"
wait "$scores_pid" 2>/dev/null || true
rows=$(count_rows "$db")

# Sums over the rounds; the p50 and p99 shown are the medians of the rounds'.
median() {
  sed -n "s/.*\b$2=\([0-9]*\).*/\1/p" "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
summary() {
  awk -v key="$2" '
    { for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
      n += v[key]; s += v["seconds"]; e += v["errors"] }
    END { printf "rate=%.0f errors=%d total=%d", n / s, e, n }' "$1"
  echo " p50=$(median "$1" p50_us) p99=$(median "$1" p99_us)"
}
bare=$(summary "$work/bare.rounds" requests)
scores=$(summary "$work/scores.rounds" thanked)
thanked=$(field total "$scores")

echo "wrk: 1 thread, $connections connections, $rounds rounds of ${round_seconds}s per server"
printf '%-28s %12s %10s %10s %8s\n' server "replies/s" "p50 (us)" "p99 (us)" errors
printf '%-28s %12s %10s %10s %8s\n' "bare Beast, constant reply" "$(field rate "$bare")" \
  "$(field p50 "$bare")" "$(field p99 "$bare")" "$(field errors "$bare")"
printf '%-28s %12s %10s %10s %8s\n' "skarrow-scores, accepted" "$(field rate "$scores")" \
  "$(field p50 "$scores")" "$(field p99 "$scores")" "$(field errors "$scores")"
ratio=$(awk -v a="$(field rate "$scores")" -v b="$(field rate "$bare")" 'BEGIN { printf "%.2f", a / b }')
echo "throughput ratio (skarrow-scores / bare): $ratio (goal: at least 0.50)"
echo "acknowledged submissions: $thanked, rows in the database: $rows"

# wrk stops with requests in flight: those can be stored without their reply
# being read, at most one per connection and round. Fewer rows than thanks
# would be a loss.
status=0
if (( rows < thanked )); then
  echo "LOST: $((thanked - rows)) acknowledged submissions are not in the database"
  status=1
elif (( rows > thanked + connections * rounds )); then
  echo "MISMATCH: $((rows - thanked)) more rows than acknowledged submissions"
  status=1
else
  echo "nothing lost ($((rows - thanked)) stored while wrk stopped mid-request)"
fi
if awk -v r="$ratio" 'BEGIN { exit !(r < 0.5) }'; then
  echo "below the goal of half the bare server's throughput"
  status=1
fi
exit $status

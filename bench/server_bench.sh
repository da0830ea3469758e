#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Accepted submissions per second and p99 latency of skarrow-scores against a
# bare Beast server with a constant reply, in the same run, with wrk posting
# valid forms on loopback: skarrow-scores on SQLite, on PostgreSQL with one
# process, and on PostgreSQL with two processes on one database (a wrk each,
# half the connections each). The servers take turns in short rounds, so that
# other load on the machine falls on all alike. Each database first gets
# 50000 other players, so that ranks are counted over a table of some size.
# The PostgreSQL server is a throw-away one (tests/server/postgres-server.sh);
# the CPU time it and the score servers spend is shown per accepted submission.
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

# The submit path, the masks and the largest score for server_post.lua; cpu_of.
source "$here/server_env.sh"
scores_exe=$build/server/skarrow-scores
bare_exe=$build/bench/server_bare_beast

require_tools "$scores_exe" "$bare_exe"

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

pg_dir=/tmp/skarrow-bench-postgres-$$
pg_script=$here/../tests/server/postgres-server.sh
bash "$pg_script" start "$pg_dir" >/dev/null
cleanup_pg() { bash "$pg_script" stop "$pg_dir" || true; cleanup; }
trap cleanup_pg EXIT
pg_uri() { echo "postgresql:///$1?host=$pg_dir&user=skarrow"; }
psql_on() { psql -qAt "$(pg_uri "$1")" -c "$2"; }
for database in bench1 bench2; do psql_on postgres "CREATE DATABASE $database"; done

start_scores() { # name db
  "$scores_exe" --listen 127.0.0.1:0 --db "$2" --settings "$work/none.ini" \
    >"$work/$1.out" 2>"$work/$1.err" &
  pids+=($!)
  eval "${1}_pid=$!"
}

db=$work/scores.db
"$bare_exe" >"$work/bare.out" 2>"$work/bare.err" &
pids+=($!)
start_scores scores "$db"
start_scores pg1 "$(pg_uri bench1)"
start_scores pg2a "$(pg_uri bench2)"
bare_url=$(url_of bare)
scores_url=$(url_of scores)
pg1_url=$(url_of pg1)
pg2a_url=$(url_of pg2a)
start_scores pg2b "$(pg_uri bench2)"
pg2b_url=$(url_of pg2b)

# The other players, made straight in each database once the server made its tables.
python3 - "$db" <<'PY'
import os, sqlite3, random, sys
max_score = int(os.environ["BENCH_MAX_SCORE"])
con = sqlite3.connect(sys.argv[1], timeout=30)
with con:
    con.executemany(
        "INSERT INTO players (name, name_key, pass_hash, registered, best1, best1_at, best2, best2_at)"
        " VALUES (?, ?, 'x', 0, ?, ?, ?, ?)",
        [(b"seed%d" % i, b"seed%d" % i, random.randint(0, max_score), i, random.randint(0, 2000000), i)
         for i in range(50000)])
PY
# What the migration does: the rank counts from the bests, in one statement a
# game. (The triggers would keep them row by row; a bulk load is faster without.)
rank_counts_sql="DELETE FROM rank_counts;
  INSERT INTO rank_counts (game, level, value, players)
    SELECT 1, l.level, p.best1 >> l.shift, COUNT(*) FROM players p, rank_levels l
    WHERE p.best1 > 0 GROUP BY l.level, p.best1 >> l.shift;
  INSERT INTO rank_counts (game, level, value, players)
    SELECT 2, l.level, p.best2 >> l.shift, COUNT(*) FROM players p, rank_levels l
    WHERE p.best2 > 0 GROUP BY l.level, p.best2 >> l.shift"
for database in bench1 bench2; do
  psql_on "$database" "ALTER TABLE players DISABLE TRIGGER USER"
  psql_on "$database" "INSERT INTO players (name, name_key, pass_hash, registered, best1, best1_at,
      best2, best2_at) SELECT convert_to('seed' || i, 'LATIN1'), convert_to('seed' || i, 'LATIN1'),
      'x', 0, (random() * $BENCH_MAX_SCORE)::int, i, (random() * 2000000)::int, i
      FROM generate_series(1, 50000) AS i"
  psql_on "$database" "$rank_counts_sql"
  psql_on "$database" "ALTER TABLE players ENABLE TRIGGER USER"
  psql_on "$database" "VACUUM ANALYZE players"
  psql_on "$database" "VACUUM ANALYZE rank_counts"
done

postgres_pids() { pgrep -u nobody -x postgres | tr '\n' ' '; }

wrk_round() { # url connections
  wrk -t1 -c"$2" -d"${round_seconds}s" --timeout 10s -s "$here/server_post.lua" \
    "${1%/}$submit_path" | grep '^RESULT'
}

# One wrk thread (the other core is the server's), the game's form on every request.
# wrk takes whole seconds.
round_seconds=$(( seconds / rounds > 0 ? seconds / rounds : 1 ))
servers=(bare scores pg1 pg2)
for server in "${servers[@]}"; do : >"$work/$server.rounds"; echo 0 >"$work/$server.cpu"; done
for round in $(seq "$rounds"); do
  for server in "${servers[@]}"; do
    case $server in
      bare) wrk_round "$bare_url" "$connections" >>"$work/bare.rounds" ;;
      scores) wrk_round "$scores_url" "$connections" >>"$work/scores.rounds" ;;
      pg1|pg2)
        watched=($pg1_pid)
        [[ $server == pg2 ]] && watched=($pg2a_pid $pg2b_pid)
        before=$(cpu_of "${watched[@]}") pg_before=$(cpu_of $(postgres_pids))
        if [[ $server == pg1 ]]; then
          wrk_round "$pg1_url" "$connections" >>"$work/pg1.rounds"
        else
          # Two processes, a wrk each: the sums of both, the slower p50 and p99.
          half=$(( connections / 2 > 0 ? connections / 2 : 1 ))
          BENCH_NAMES=a BENCH_POOL=9 wrk_round "$pg2a_url" "$half" >"$work/pg2a.last" &
          BENCH_NAMES=b BENCH_POOL=9 wrk_round "$pg2b_url" "$half" >"$work/pg2b.last"
          wait $!
          cat "$work/pg2a.last" "$work/pg2b.last" | awk '
            { for (i = 2; i <= NF; ++i) { split($i, kv, "="); k[i] = kv[1]
                if (kv[1] ~ /_us$/ || kv[1] == "seconds") { if (kv[2] > v[i]) v[i] = kv[2] }
                else v[i] += kv[2] } n = NF }
            END { printf "RESULT"; for (i = 2; i <= n; ++i) printf " %s=%s", k[i], v[i]; print "" }' \
            >>"$work/pg2.rounds"
        fi
        after=$(cpu_of "${watched[@]}") pg_after=$(cpu_of $(postgres_pids))
        awk -v a="$after" -v b="$before" -v pa="$pg_after" -v pb="$pg_before" -v f="$work/$server.cpu" '
          BEGIN { getline old < f; split(old, o, " "); printf "%.3f %.3f\n", o[1] + a - b, o[2] + pa - pb > f }'
        ;;
    esac
  done
done

# SIGTERM: the server stops its loop and closes the database.
kill "$scores_pid"
wait "$scores_pid" 2>/dev/null || true
rows=$(count_rows "$db")
pg_rows() { psql_on "$1" "SELECT COUNT(*) FROM submissions"; }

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
for server in pg1 pg2; do
  result=$(summary "$work/$server.rounds" thanked)
  label="PostgreSQL, 1 process"
  [[ $server == pg2 ]] && label="PostgreSQL, 2 processes"
  printf '%-28s %12s %10s %10s %8s\n' "$label" "$(field rate "$result")" \
    "$(field p50 "$result")" "$(field p99 "$result")" "$(field errors "$result")"
  read -r server_cpu pg_cpu <"$work/$server.cpu"
  awk -v n="$(field total "$result")" -v s="$server_cpu" -v p="$pg_cpu" -v l="$label" 'BEGIN {
    printf "  %s: CPU per accepted submission: skarrow-scores %.0f us, PostgreSQL %.0f us\n",
      l, s / n * 1e6, p / n * 1e6 }'
  db_name=bench1
  [[ $server == pg2 ]] && db_name=bench2
  echo "  acknowledged: $(field total "$result"), rows: $(pg_rows "$db_name")"
done
ratio=$(awk -v a="$(field rate "$scores")" -v b="$(field rate "$bare")" 'BEGIN { printf "%.2f", a / b }')
echo "throughput ratio (skarrow-scores / bare): $ratio (goal: at least 0.50)"
echo "acknowledged submissions: $thanked, rows in the database: $rows"

# A player's rows hold at most 100 submissions an hour (the rest count for the
# bests only), so the rows are at most the thanks, plus those stored while wrk
# stopped mid-request (one per connection and round). That every acknowledged
# submission is stored is the tests' to show (CrashSafetyTest, PgOutageTest).
status=0
if (( rows > thanked + connections * rounds )); then
  echo "MISMATCH: $((rows - thanked)) more rows than acknowledged submissions"
  status=1
else
  echo "rows within the bound (at most 100 a player an hour)"
fi
# A smoke run (SKARROW_BENCH_SMOKE set) only shows that the bench still runs.
if [[ -z ${SKARROW_BENCH_SMOKE:-} ]] && awk -v r="$ratio" 'BEGIN { exit !(r < 0.5) }'; then
  echo "below the goal of half the bare server's throughput"
  status=1
fi
exit $status

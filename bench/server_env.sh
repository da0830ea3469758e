# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the server benches: what the game and the score page agree on,
# read from the headers that hold it, for server_post.lua: the submit path,
# the masks, the largest score. Needs $here, the bench folder.
constant() { # name [header]
  sed -n "s/.* $1 = \"\{0,1\}\([^\";]*\)\"\{0,1\};.*/\1/p" "$here/../${2:-common/Protocol.h}"
}
submit_path=$(constant SubmitPath)
export BENCH_PATH="$submit_path"
export BENCH_MASK1=$(( $(constant DefaultScore1SendMask) ))
export BENCH_MASK2=$(( $(constant DefaultScore2SendMask) ))
export BENCH_MAX_SCORE=$(( $(constant MaxSealable store/Codecs.h) ))
[[ -n $submit_path && $BENCH_MASK1 != 0 && $BENCH_MASK2 != 0 && $BENCH_MAX_SCORE != 0 ]] ||
  { echo "cannot read common/Protocol.h or store/Codecs.h" >&2; exit 2; }

# Stops the bench unless the given programs are built and wrk is installed.
require_tools() {
  local exe
  for exe in "$@"; do
    [[ -x $exe ]] || { echo "missing $exe: build it first" >&2; exit 2; }
  done
  command -v wrk >/dev/null || { echo "wrk is missing: apt-get install -y wrk" >&2; exit 2; }
}

# CPU seconds so far of the given processes.
cpu_of() {
  local total=0 pid
  for pid in "$@"; do
    total=$(awk -v t="$total" -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", t + ($14 + $15) / hz }' \
      "/proc/$pid/stat" 2>/dev/null || echo "$total")
  done
  echo "$total"
}

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets under fuzz/ with clang-14 (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each from a copy of its seed corpus and
# its regression cases for a bounded time. Prints, per target, the executions,
# the coverage reached and the findings; exits non-zero on any finding.
#
#   FUZZ_SECONDS     time per target (default 60)
#   FUZZ_TARGETS     targets to run (default: all six)
#   FUZZ_BUILD_DIR   build directory (default build/fuzz)
#
# A finding is saved under $FUZZ_BUILD_DIR/findings/<target>/; replay it with
#   $FUZZ_BUILD_DIR/fuzz/<target> <file>
# then add it to fuzz/regressions/<target>/ together with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD_DIR:-build/fuzz}"
targets=(${FUZZ_TARGETS:-fuzz_scorefile fuzz_codecs fuzz_httpreply fuzz_serverrequest fuzz_replay fuzz_replayrequest})

for tool in clang-14 clang++-14; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz.sh: $tool is missing (apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 2
  fi
done

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARROW_FUZZ=ON >/dev/null
cmake --build "$build" --target skarrow_fuzz -j"$(nproc)"

work="$(mktemp -d)"
# The fuzzers' own files (score files, databases) go here, on tmpfs when there
# is one: the code under test syncs every write.
scratch="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf "$work" "$scratch"' EXIT
failed=0
summary=()
for target in "${targets[@]}"; do
  program="$build/fuzz/$target"
  if [[ ! -x "$program" ]]; then
    echo "fuzz.sh: $program was not built" >&2
    failed=1
    summary+=("$target: not built")
    continue
  fi
  corpus="$work/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  cp fuzz/corpus/"$target"/* "$corpus"/
  inputs=("$corpus")
  if [[ -d fuzz/regressions/$target ]]; then
    inputs+=("fuzz/regressions/$target")
  fi
  log="$work/$target.log"
  echo "== $target: ${seconds} s"
  # Inputs long enough to pass each peer's bounds: the server's 8 KiB of head,
  # 8 KiB of body and the 64 KiB of one header field; the client's header,
  # trailer and body bounds. The others keep libFuzzer's default.
  max_len=()
  case $target in
    fuzz_serverrequest) max_len=(-max_len=81920) ;;
    fuzz_httpreply) max_len=(-max_len=8192) ;;
    # Past the recorded seeds: a run of a few minutes.
    fuzz_replay) max_len=(-max_len=32768) ;;
    # A whole replay upload and its head.
    fuzz_replayrequest) max_len=(-max_len=140000) ;;
  esac
  status=0
  # The outer time-out only catches a fuzzer that cannot stop itself.
  TMPDIR="$scratch" timeout --kill-after=30 $((seconds + 300)) "$program" "${inputs[@]}" \
    "${max_len[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?

  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  coverage="$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)"
  artifacts="$(grep -oE "Test unit written to [^ ]+" "$log" | sed 's/Test unit written to //' || true)"
  count="$(printf '%s' "$artifacts" | grep -c . || true)"
  if [[ $status -ne 0 && $count -eq 0 ]]; then
    count=1 # stopped without saving an input: a crash in start-up, or the outer time-out
  fi
  line="$target: ${executions:-0} executions, ${coverage:-no coverage}, findings: $count"
  echo "$line"
  summary+=("$line")
  if [[ $count -ne 0 ]]; then
    failed=1
    grep -E "^(==[0-9]+==ERROR|SUMMARY|invariant broken|.*runtime error)" "$log" | head -20 || true
    [[ -n "$artifacts" ]] && echo "$artifacts"
    cp "$log" "$findings/"
    echo "log: $findings/$target.log"
  fi
done

echo
echo "== fuzzing summary (${seconds} s per target)"
printf '%s\n' "${summary[@]}"
exit $failed

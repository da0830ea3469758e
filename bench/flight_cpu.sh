#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU used by the real skarrow during flight, against an idle minimal Qt
# window, both under the same Xvfb. Prints each program's CPU as a share of
# one core over the measured seconds, and the ratio.
#
# Usage: flight_cpu.sh SKARROW MINIMAL_WINDOW [GAME] [SECONDS] [PILOT]
#   GAME     game1 (default) or game2: the Ready Room button that opens it
#   SECONDS  length of each measurement (default 20)
#   PILOT    a program run as "PILOT WINDOW_ID SECONDS" with DISPLAY set, which
#            steers the game window meanwhile (default: bench/GAME_pilot.py)
# Needs Xvfb and xdotool. Goal: flight under 1% of one core.
set -euo pipefail

skarrow=$(realpath "$1")
minimal=$(realpath "$2")
game=${3:-game1}
seconds=${4:-20}
here=$(dirname "$(realpath "$0")")
pilot=${5:-$here/${game}_pilot.py}
user=Pilot
password=abc

case $game in
game1) button="60 248" ;;
game2) button="164 248" ;;
*) echo "unknown game $game" >&2; exit 2 ;;
esac

work=$(mktemp -d /tmp/skarrow-flight-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A free display, chosen by the server itself.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <"$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
unset QT_QPA_PLATFORM

# utime + stime of a process, in seconds.
cpu_seconds() {
    awk -v tck="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / tck }' "/proc/$1/stat"
}

# The first visible window of a process with exactly this title. xdotool's
# --name also matches the class ("Skarrow"), so the title is compared again.
wait_window() {
    local pid=$1 title=$2 wid
    for _ in $(seq 100); do
        for wid in $(xdotool search --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null); do
            if [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$title" ]; then
                sleep 0.3
                echo "$wid"
                return
            fi
        done
        sleep 0.1
    done
    echo "no window \"$title\"" >&2
    exit 1
}

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.2; }

# --- skarrow in flight ---------------------------------------------------
cp "$skarrow" "$work/skarrow"
"$work/skarrow" >"$work/skarrow.log" 2>&1 &
game_pid=$!
pids+=("$game_pid")
room=$(wait_window "$game_pid" "Ready Room")
click "$room" 100 154
xdotool type --delay 30 "$user"
click "$room" 100 202
xdotool type --delay 30 "$password"
# shellcheck disable=SC2086
click "$room" $button
box=$(wait_window "$game_pid" "Confirmation")
xdotool mousemove --window "$box" 20 20
xdotool type --delay 30 "$password"
xdotool key Return
if [ "$game" = game2 ]; then
    # Game 2 first offers the wire cutters; this flight goes without them.
    offer=$(wait_window "$game_pid" "Confirm")
    xdotool mousemove --window "$offer" 20 20 key Tab key Return
fi
window=$(wait_window "$game_pid" "Skarrow")

before=$(cpu_seconds "$game_pid")
"$pilot" "$window" "$seconds"
after=$(cpu_seconds "$game_pid")
kill "$game_pid"

# --- the minimal window, idle ----------------------------------------------
"$minimal" >/dev/null 2>&1 &
minimal_pid=$!
pids+=("$minimal_pid")
wait_window "$minimal_pid" "Minimal" >/dev/null
idle_before=$(cpu_seconds "$minimal_pid")
sleep "$seconds"
idle_after=$(cpu_seconds "$minimal_pid")

awk -v tck="$(getconf CLK_TCK)" -v a="$before" -v b="$after" -v c="$idle_before" \
    -v d="$idle_after" -v s="$seconds" -v name="$game" 'BEGIN {
    flight = (b - a) / s * 100; idle = (d - c) / s * 100
    printf "skarrow %s flight: %.2f%% of one core (%.2f s CPU in %d s)\n", name, flight, b - a, s
    printf "minimal window idle: %.2f%% of one core (%.2f s CPU in %d s)\n", idle, d - c, s
    if (idle > 0) printf "ratio: %.1fx\n", flight / idle
    else printf "ratio: n/a (the idle window used less than one clock tick, %.2f s)\n", 1 / tck
    printf "goal: flight under 1%% of one core: %s\n", flight < 1 ? "met" : "NOT met"
}'

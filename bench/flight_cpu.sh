#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU used by the real skarrow during flight, against an idle minimal Qt
# window and against a yardstick window that repaints a flight's primitives
# every 100 ms, all under the same Xvfb and measured over the same seconds:
# the two windows run beside the flight. Prints each program's CPU as a share
# of one core over the measured seconds, and the ratios. With EARLIER, an
# earlier skarrow flies next in the same run, beside the same windows.
#
# Usage: flight_cpu.sh SKARROW MINIMAL_WINDOW YARDSTICK [GAME] [SECONDS] [PILOT] [EARLIER]
#   GAME     game1 (default) or game2: the Ready Room button that opens it
#   SECONDS  length of each measurement (default 20)
#   PILOT    a program run as "PILOT WINDOW_ID SECONDS" with DISPLAY set, which
#            steers the game window meanwhile (default, or "-": bench/GAME_pilot.py)
#   EARLIER  an earlier skarrow to fly the same way after SKARROW
# Needs Xvfb and xdotool. Goals: flight under 1% of one core and at most
# 1.25 times the yardstick's CPU.
set -euo pipefail

skarrow=$(realpath "$1")
minimal=$(realpath "$2")
yardstick=$(realpath "$3")
game=${4:-game1}
seconds=${5:-20}
here=$(dirname "$(realpath "$0")")
pilot=${6:--}
[ "$pilot" = - ] && pilot=$here/${game}_pilot.py
earlier=${7:+$(realpath "$7")}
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

# --- the minimal window, idle, and the yardstick, beside every flight ----
"$minimal" >/dev/null 2>&1 &
minimal_pid=$!
pids+=("$minimal_pid")
wait_window "$minimal_pid" "Minimal" >/dev/null
"$yardstick" >/dev/null 2>&1 &
yardstick_pid=$!
pids+=("$yardstick_pid")
wait_window "$yardstick_pid" "Yardstick" >/dev/null

# --- skarrow in flight ---------------------------------------------------
# Flies the skarrow $1 from a directory of its own, a fresh scores.ini
# beside it, and prints the CPU seconds of the game, the minimal window and
# the yardstick over the flight. Not in a subshell: the game joins pids.
fly() {
    local dir=$work/$2 game_pid room box offer window before after
    mkdir -p "$dir"
    cp "$1" "$dir/skarrow"
    "$dir/skarrow" >"$dir/skarrow.log" 2>&1 &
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

    before="$(cpu_seconds "$game_pid") $(cpu_seconds "$minimal_pid") $(cpu_seconds "$yardstick_pid")"
    "$pilot" "$window" "$seconds" >&2
    after="$(cpu_seconds "$game_pid") $(cpu_seconds "$minimal_pid") $(cpu_seconds "$yardstick_pid")"
    kill "$game_pid"
    wait "$game_pid" 2>/dev/null || true
    echo "$before $after"
}

# Prints the figures of one flight: its CPU, the windows' beside it, the ratios.
report() {
    # shellcheck disable=SC2086
    set -- $1 "$2"
    awk -v tck="$(getconf CLK_TCK)" -v a="$1" -v c="$2" -v e="$3" -v b="$4" -v d="$5" \
        -v f="$6" -v s="$seconds" -v name="$game" -v who="$7" 'BEGIN {
        flight = (b - a) / s * 100; idle = (d - c) / s * 100; yard = (f - e) / s * 100
        printf "%s %s flight: %.2f%% of one core (%.2f s CPU in %d s)\n", who, name, flight, b - a, s
        printf "minimal window idle: %.2f%% of one core (%.2f s CPU in %d s)\n", idle, d - c, s
        if (idle > 0) printf "ratio: %.1fx\n", flight / idle
        else printf "ratio: n/a (the idle window used less than one clock tick, %.2f s)\n", 1 / tck
        printf "yardstick window: %.2f%% of one core (%.2f s CPU in %d s)\n", yard, f - e, s
        if (yard > 0) printf "ratio to yardstick: %.2fx\n", flight / yard
        else printf "ratio to yardstick: n/a (under one clock tick, %.2f s)\n", 1 / tck
        printf "goal: flight under 1%% of one core: %s\n", flight < 1 ? "met" : "NOT met"
        # In parentheses: a bare ">" in a printf list would redirect it.
        printf "goal: flight at most 1.25x the yardstick: %s\n", \
            ((yard > 0 && flight <= 1.25 * yard) ? "met" : "NOT met")
    }'
}

fly "$skarrow" now >"$work/now.cpu"
if [ -n "$earlier" ]; then
    fly "$earlier" earlier >"$work/earlier.cpu"
fi
report "$(cat "$work/now.cpu")" skarrow
if [ -n "$earlier" ]; then
    report "$(cat "$work/earlier.cpu")" "earlier skarrow"
fi

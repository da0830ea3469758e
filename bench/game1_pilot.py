#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Flies Game 1 under X for flight_cpu.sh: keeps the craft in the middle of
the passage by looking at the window, and answers "You Died" with Retry.

It reads the window with xwd (the X server does that work, not the game) and
holds or releases the left button with xdotool. The pointer stays over the
game window except while it answers a box.
Usage (DISPLAY set): game1_pilot.py WINDOW_ID SECONDS
Prints one line on stderr: frames taken, frames that showed the craft, runs ended.
"""
import struct
import subprocess
import sys
import time

CRAFT_X = range(22, 78, 4)   # columns that cross the craft (Left 16, Width 65)
AHEAD_X = (100, 130)          # the passage the craft flies into next
BLOCK_X = range(84, 330, 6)   # where an oncoming block is looked for
GREY = (128, 128, 128)        # rock, and the lattice of a block


def xdo(*args):
    return subprocess.run(("xdotool",) + args, capture_output=True, text=True).stdout.strip()


def grab(wid):
    """(width, height, rows of BGRX bytes) of the window, or None."""
    data = subprocess.run(["xwd", "-id", wid, "-silent"], capture_output=True).stdout
    if len(data) < 100:
        return None
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    bits_per_pixel, bytes_per_line, ncolors = h[11], h[12], h[19]
    if bits_per_pixel != 32:
        return None
    start = header_size + 12 * ncolors
    rows = [data[start + y * bytes_per_line:start + (y + 1) * bytes_per_line]
            for y in range(height)]
    return width, height, rows


def pixel(rows, x, y):
    b, g, r = rows[y][4 * x], rows[y][4 * x + 1], rows[y][4 * x + 2]
    return r, g, b


def craft_rows(rows, height):
    """Top and bottom row of the olive craft, or None."""
    found = [y for y in range(height)
             if any((lambda p: p[1] > p[2] + 25 and p[1] < 230)(pixel(rows, x, y))
                    for x in CRAFT_X)]
    return (found[0], found[-1]) if found else None


def passage(rows, height):
    """Top and bottom of the black passage ahead of the craft."""
    tops, bottoms = [], []
    for x in AHEAD_X:
        black = [y for y in range(height) if max(pixel(rows, x, y)) < 24]
        if black:
            tops.append(black[0])
            bottoms.append(black[-1])
    if not tops:
        return None
    return max(tops), min(bottoms)


def block(rows, height):
    """Top and bottom row of the lattice of a block in the passage ahead, or
    None: grey rows between the first and the last black row of a column."""
    found = []
    for x in BLOCK_X:
        black = [y for y in range(height) if max(pixel(rows, x, y)) < 24]
        if black:
            found += [y for y in range(black[0], black[-1]) if pixel(rows, x, y) == GREY]
    return (min(found), max(found)) if found else None


def target(rows, cave):
    """The row the craft's centre should make for: the passage's middle, or
    the middle of the wider gap beside an oncoming block."""
    obstacle = block(rows, len(rows))
    if not obstacle:
        return (cave[0] + cave[1]) / 2
    above, below = obstacle[0] - cave[0], cave[1] - obstacle[1]
    return (cave[0] + obstacle[0]) / 2 if above > below else (obstacle[1] + cave[1]) / 2


def main():
    wid, seconds = sys.argv[1], float(sys.argv[2])
    x, y = 340, 330  # rock below the passage, away from the labels
    xdo("mousemove", "--window", wid, str(x), str(y))
    held = False
    frames = ended = 0
    last = None
    speed = 0.0
    seen = 0
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        now = time.monotonic()
        box = xdo("search", "--onlyvisible", "--name", "^Information$") if frames % 4 == 0 else ""
        if box:
            if held:
                xdo("mouseup", "1")
                held = False
            xdo("mousemove", "--window", box.split()[0], "20", "20")
            time.sleep(0.05)
            xdo("key", "Return")  # Retry, the default button
            ended += 1
            time.sleep(0.1)
            xdo("mousemove", "--window", wid, str(x), str(y))
            last, speed = None, 0.0
            continue
        shot = grab(wid)
        frames += 1
        if not shot:
            continue
        _, height, rows = shot
        craft, cave = craft_rows(rows, height), passage(rows, height)
        if not craft or not cave:
            continue
        centre = (craft[0] + craft[1]) / 2
        # The picture changes once a tick; a repeated frame says nothing of the speed.
        if last is None or centre != last[0]:
            if last is not None:
                speed = (centre - last[0]) / max(now - last[1], 0.05)
            last = (centre, now)
        seen += 1
        # Looks 0.25 s ahead.
        climb = centre + 0.25 * speed > target(rows, cave)
        if climb != held:
            xdo("mousedown" if climb else "mouseup", "1")
            held = climb
    if held:
        xdo("mouseup", "1")
    total = time.monotonic() - start
    print(f"pilot: {frames} frames in {total:.0f} s, craft seen in {seen}, {ended} runs ended",
          file=sys.stderr)


if __name__ == "__main__":
    main()

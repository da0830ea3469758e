#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Flies Game 2 under X for flight_cpu.sh and the end-to-end pictures: the
Game 1 pilot, told to look only at the craft itself and to fly low enough for
the ladder to reach the soldiers. Soldiers on the floor, the one climbing the
ladder and the base share the craft's desert colours, so only the topmost
band of craft-coloured rows counts as the craft; the grey ladder is not one
of them.
Usage (DISPLAY set): game2_pilot.py WINDOW_ID SECONDS
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import game1_pilot  # noqa: E402

CRAFT_HEIGHT = 35
# The craft's centre this far above the floor puts the ladder's foot (74
# below the craft's top) just under a standing soldier's head.
CENTRE_ABOVE_FLOOR = 85
any_craft_rows = game1_pilot.craft_rows
middle_or_gap = game1_pilot.target


def craft_rows(rows, height):
    """Top and bottom row of the craft: the first band from the top."""
    found = any_craft_rows(rows, height)
    if not found:
        return None
    return found[0], min(found[1], found[0] + CRAFT_HEIGHT)


def target(rows, cave):
    """Low in the passage, or the Game 1 pilot's way round an oncoming block."""
    if game1_pilot.block(rows, len(rows)):
        return middle_or_gap(rows, cave)
    return cave[1] - CENTRE_ABOVE_FLOOR


if __name__ == "__main__":
    game1_pilot.craft_rows = craft_rows
    game1_pilot.target = target
    game1_pilot.main()

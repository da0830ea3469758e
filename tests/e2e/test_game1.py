# SPDX-License-Identifier: GPL-3.0-or-later
"""Game 1 on the real binary under Xvfb: an untouched run ends on the cave
floor and its score is saved sealed; a held button makes the craft climb;
"You Died" answers its access letters and stands centred on the screen."""
import struct
import subprocess
import sys
import time

from e2e_lib import E2EError, new_player, read_ini, run_checks, stored_best

BINARY, SHOTS = sys.argv[1], sys.argv[2]
USER, PASSWORD = "Pilot", "abc"


def game_window(game, timeout=20):
    """The Game 1 window, as soon as it is mapped. xdotool's --name also
    matches the class "Skarrow" that every window of the game shares, so
    the title and the size are checked as well."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ids = game.xdo("search", "--onlyvisible", "--pid", str(game.proc.pid), "--name",
                       "^Skarrow$", check=False)
        for wid in ids.split():
            if (game.xdo("getwindowname", wid, check=False) == "Skarrow"
                    and game.geometry(wid)[2:] == (691, 349)):
                return wid
        time.sleep(0.05)
    raise E2EError(f"no Game 1 window; visible: {game.visible_windows()}")


def craft_top(wid, env):
    """The first row of the olive craft in the window's left columns."""
    data = subprocess.run(["xwd", "-id", wid, "-silent"], capture_output=True, env=env,
                          check=True).stdout
    h = struct.unpack(">25I", data[:100])
    header, height, bpp, line, ncolors = h[0], h[5], h[11], h[12], h[19]
    assert bpp == 32, bpp
    start = header + 12 * ncolors
    for y in range(height):
        row = data[start + y * line:start + (y + 1) * line]
        for x in range(22, 78, 4):
            b, g = row[4 * x], row[4 * x + 1]
            if g > b + 25 and g < 230:
                return y
    return None


def an_untouched_run_is_saved_and_a_held_button_climbs():
    with new_player(BINARY, SHOTS, USER, PASSWORD, "game1") as game:
        window = game_window(game)
        # Untouched, the craft hits the floor on its tenth vertical tick
        # (score 300), falls, explodes, and "You Died" asks.
        box = game.wait_window("Information")
        game.screenshot(box, "game1-you-died")
        game.point(box, 20, 20)
        game.xdo("key", "Tab")  # from Retry, the default, to Abort
        game.xdo("key", "space")
        game.wait_gone("Information")
        game.wait_window("Ready Room")
        assert game.visible_windows() == ["Ready Room"], game.visible_windows()
        assert stored_best(game, USER, "score1") == 300, read_ini(game.scores_ini)

        # Back in: the account exists, so no confirmation. The button goes
        # down as soon as the game window is mapped under the pointer (it
        # opens centred on the 1024 x 768 screen), before the untouched
        # craft would sink to the floor; a press made earlier would reach
        # the root window and never the game.
        room = game.wait_window("Ready Room")
        game.click(room, 60, 248)
        game.xdo("mousemove", str((1024 - 691) // 2 + 340), str((768 - 349) // 2 + 300))
        window = game_window(game)
        game.xdo("mousedown", "1")
        first = craft_top(window, game.env)
        climbed = first
        deadline = time.time() + 1.5
        while time.time() < deadline and climbed is not None and climbed >= first - 10:
            time.sleep(0.1)
            climbed = craft_top(window, game.env)
        game.screenshot(window, "game1-flight")
        game.release()
        assert first is not None and climbed is not None, (first, climbed)
        assert climbed < first - 10, f"the craft did not climb: {first} -> {climbed}"


def you_died_answers_alt_r_with_a_new_run_and_alt_a_with_the_ready_room():
    # The player drags the game window into a corner: the box still opens in
    # the middle of the screen. Alt+R flies again, Alt+A leaves and saves.
    with new_player(BINARY, SHOTS, "Ace", PASSWORD, "game1") as game:
        window = game_window(game)
        game.move(window, 0, 0)
        assert game.geometry(window)[:2] == (0, 0), game.geometry(window)
        box = game.wait_window("Information")
        game.assert_centred(box)
        game.screenshot(box, "game1-you-died-retry")
        game.key(box, "alt+r")
        game.wait_gone("Information")
        assert game.find_window("Ready Room") is None, game.visible_windows()
        # The new run ends on the floor as the first did.
        box = game.wait_window("Information", timeout=30)
        game.assert_centred(box)
        game.key(box, "alt+a")
        game.wait_gone("Information")
        game.wait_window("Ready Room")
        assert game.visible_windows() == ["Ready Room"], game.visible_windows()
        assert stored_best(game, "Ace", "score1") == 300, read_ini(game.scores_ini)


sys.exit(run_checks([an_untouched_run_is_saved_and_a_held_button_climbs,
                     you_died_answers_alt_r_with_a_new_run_and_alt_a_with_the_ready_room]))

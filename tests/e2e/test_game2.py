# SPDX-License-Identifier: GPL-3.0-or-later
"""Game 2 on the real binary under Xvfb: a one-letter player, the wire-cutter
offer answered from the keyboard, falls and the sealed "Score2" they leave
in scores.ini."""
import os
import subprocess
import sys
import time

from e2e_lib import new_player, read_ini, run_checks, stored_best

BINARY, SHOTS = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))


def cutter_label_signature(picture):
    """A hash of the pixels where "Wire Cutters: ..." stands, left of the score labels."""
    return subprocess.run(["convert", picture, "-crop", "130x16+451+329", "+repage",
                           "-format", "%#", "info:"],
                          capture_output=True, text=True, check=True).stdout.strip()


def answer_offer(game, *keys):
    """Answers the wire-cutter offer with the keys and waits for the game."""
    game.answer("Confirm", keys)
    return game.wait_window("Skarrow")


def abort_when_dead(game, shot=None):
    """Waits for "You Died", answers Abort and waits for the Ready Room."""
    box = game.wait_window("Information", timeout=30)
    if shot:
        game.screenshot(game.find_window("Skarrow"), shot)
    # Retry is the default and has the focus; Abort is the other button.
    game.key(box, "Tab")
    game.key(box, "Return")
    game.wait_gone("Information")
    game.wait_window("Ready Room")
    assert game.visible_windows() == ["Ready Room"], game.visible_windows()


def a_one_letter_player_saves_the_whole_score_and_the_reduced_one_only_when_better():
    # An untouched craft hits the floor on its tenth tick: distance 300,
    # score 150; with cutters fitted the same fall scores 150 div 4 x 3 = 111,
    # which does not beat 150 and so is not saved.
    with new_player(BINARY, SHOTS, "Q", "abc", "game2") as game:
        window = answer_offer(game, "n")
        x, y, w, h = game.geometry(window)
        assert (w, h) == (691, 349), (w, h)
        time.sleep(0.25)
        game.screenshot(window, "game2-ladder-and-soldier")
        abort_when_dead(game, "game2-wreck")
        assert stored_best(game, "Q", "score2") == 150, read_ini(game.scores_ini)

        room = game.wait_window("Ready Room")
        game.click(room, 164, 248)  # Game 2 again: the fields still hold Q / abc
        window = answer_offer(game, "alt+y")
        game.key_up(window, "space")
        abort_when_dead(game)
        assert stored_best(game, "Q", "score2") == 150, read_ini(game.scores_ini)


def a_new_player_with_cutters_saves_the_reduced_score():
    # A new account's best is 0, so the reduced 111 is saved.
    with new_player(BINARY, SHOTS, "R", "abc", "game2") as game:
        window = answer_offer(game, "Return")  # Yes is the default
        ready = game.screenshot(window, "game2-cutters-ready")
        game.key_up(window, "space")
        active = game.screenshot(window, "game2-cutters-active")
        if ready and active:
            # "Enabled" has become "Active".
            assert cutter_label_signature(ready) != cutter_label_signature(active)
        abort_when_dead(game)
        assert stored_best(game, "R", "score2") == 111, read_ini(game.scores_ini)


def escape_declines_the_cutters_and_the_whole_score_is_saved():
    # Escape answers No: the untouched fall keeps its 150 (111 with cutters).
    with new_player(BINARY, SHOTS, "E", "abc", "game2") as game:
        box = game.wait_window("Confirm")
        game.assert_centred(box)
        game.screenshot(box, "game2-cutter-offer")
        answer_offer(game, "Escape")
        abort_when_dead(game)
        assert stored_best(game, "E", "score2") == 150, read_ini(game.scores_ini)


def a_longer_flight_shows_the_ladder_out_and_soldiers_on_the_floor():
    # Pictures only: the Game 2 pilot of bench/ flies low, looking at the
    # window, for 45 seconds and answers "You Died" with Retry; a picture is
    # taken every 3 seconds. Reaching the base takes 15 soldiers without a
    # crash, which a blind pilot seldom manages in that time.
    with new_player(BINARY, SHOTS, "S", "abc", "game2") as game:
        window = answer_offer(game, "Tab", "Return")  # from Yes to No
        pilot = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "..", "..", "bench", "game2_pilot.py"),
             window, "45"], env=game.env, stderr=subprocess.PIPE, text=True)
        for shot in range(1, 15):
            time.sleep(3)
            if pilot.poll() is not None:
                break
            game.screenshot(window, "game2-flight-%02d" % shot)
        _, report = pilot.communicate(timeout=60)
        print(report.strip())
        assert pilot.returncode == 0, report


sys.exit(run_checks([a_one_letter_player_saves_the_whole_score_and_the_reduced_one_only_when_better,
                     a_new_player_with_cutters_saves_the_reduced_score,
                     escape_declines_the_cutters_and_the_whole_score_is_saved,
                     a_longer_flight_shows_the_ladder_out_and_soldiers_on_the_floor]))

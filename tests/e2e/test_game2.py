"""Game 2 on the real binary under Xvfb: a one-letter player, the wire-cutter
offer, two falls and the sealed "Score2" they leave in scores.ini."""
import os
import re
import subprocess
import sys
import time

from e2e_lib import Display, Skarrow, read_ini, run_checks

BINARY, SHOTS = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))


def score2_mask():
    with open(os.path.join(HERE, "..", "..", "store", "StoreConstants.h")) as f:
        return int(re.search(r"Score2Mask\s*=\s*(0x[0-9A-Fa-f]+|\d+)", f.read()).group(1), 0)


def user_key(name):
    return int("1" + "".join("%03d" % b for b in name.encode("latin-1")[:3]))


def add_check_digit(n):
    s = str(n)
    d1 = str(sum(int(c) for c in s))[0]
    d2 = str(int(s[0]) * int(s[-1]))[0]
    return int(s + d1 + d2)


def unseal(text, mask, user):
    v = int(text) ^ user_key(user) ^ mask
    if v >= 100 and add_check_digit(int(str(v)[:-2])) == v:
        return int(str(v)[:-2])
    return 0


def stored_best(game, user):
    return unseal(read_ini(game.scores_ini)[user.lower()]["score2"], score2_mask(), user)


def cutter_label_signature(picture):
    """A hash of the pixels where "Wire Cutters: ..." stands, left of the score labels."""
    return subprocess.run(["convert", picture, "-crop", "130x16+451+329", "+repage",
                           "-format", "%#", "info:"],
                          capture_output=True, text=True, check=True).stdout.strip()


def answer_offer(game, accept):
    box = game.wait_window("Confirm")
    if not accept:
        game.key(box, "Tab")  # from Yes, the default, to No
    game.key(box, "Return")
    game.wait_gone("Confirm")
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
    with Display() as display:
        game = Skarrow(BINARY, display, shots=SHOTS)
        try:
            game.start()
            game.sign_in("Q", "abc", "game2")
            game.confirm_password("abc")
            window = answer_offer(game, accept=False)
            x, y, w, h = game.geometry(window)
            assert (w, h) == (691, 349), (w, h)
            time.sleep(0.25)
            game.screenshot(window, "game2-ladder-and-soldier")
            abort_when_dead(game, "game2-wreck")
            assert stored_best(game, "Q") == 150, read_ini(game.scores_ini)

            room = game.wait_window("Ready Room")
            game.click(room, 164, 248)  # Game 2 again: the fields still hold Q / abc
            window = answer_offer(game, accept=True)
            game.key_up(window, "space")
            abort_when_dead(game)
            assert stored_best(game, "Q") == 150, read_ini(game.scores_ini)
        finally:
            game.stop()


def a_new_player_with_cutters_saves_the_reduced_score():
    # A new account's best is 0, so the reduced 111 is saved.
    with Display() as display:
        game = Skarrow(BINARY, display, shots=SHOTS)
        try:
            game.start()
            game.sign_in("R", "abc", "game2")
            game.confirm_password("abc")
            window = answer_offer(game, accept=True)
            ready = game.screenshot(window, "game2-cutters-ready")
            game.key_up(window, "space")
            active = game.screenshot(window, "game2-cutters-active")
            if ready and active:
                # "Enabled" has become "Active".
                assert cutter_label_signature(ready) != cutter_label_signature(active)
            abort_when_dead(game)
            assert stored_best(game, "R") == 111, read_ini(game.scores_ini)
        finally:
            game.stop()


def a_longer_flight_shows_the_ladder_out_and_soldiers_on_the_floor():
    # Pictures only: the Game 2 pilot of bench/ flies low, looking at the
    # window, for 45 seconds and answers "You Died" with Retry; a picture is
    # taken every 3 seconds. Reaching the base takes 15 soldiers without a
    # crash, which a blind pilot seldom manages in that time.
    with Display() as display:
        game = Skarrow(BINARY, display, shots=SHOTS)
        try:
            game.start()
            game.sign_in("S", "abc", "game2")
            game.confirm_password("abc")
            window = answer_offer(game, accept=False)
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
        finally:
            game.stop()


sys.exit(run_checks([a_one_letter_player_saves_the_whole_score_and_the_reduced_one_only_when_better,
                     a_new_player_with_cutters_saves_the_reduced_score,
                     a_longer_flight_shows_the_ladder_out_and_soldiers_on_the_floor]))

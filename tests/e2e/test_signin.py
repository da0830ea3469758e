# SPDX-License-Identifier: GPL-3.0-or-later
"""Account creation and a refused sign-in, on the real binary under Xvfb."""
import sys

from e2e_lib import Display, Skarrow, read_ini, run_checks

BINARY, SHOTS = sys.argv[1], sys.argv[2]


def a_new_account_is_written_and_a_wrong_password_is_refused():
    with Display() as display:
        game = Skarrow(BINARY, display, shots=SHOTS)
        try:
            game.start()
            game.sign_in("Pilot", "abc", "game1")
            game.confirm_password("abc")
            game.wait_window("Skarrow")
            account = read_ini(game.scores_ini)["pilot"]
            assert account["pass"].startswith("$argon2id$"), account
            assert account["score1"].isdigit() and account["score2"].isdigit(), account
        finally:
            game.stop()
        # A second run of the same copy finds the account.
        again = Skarrow(BINARY, display, workdir=game.dir, shots=SHOTS)
        try:
            again.start()
            again.sign_in("Pilot", "abd", "game1")
            box = again.wait_window("Error")
            again.screenshot(box, "login-failed")
            again.key(box, "Return")
            again.wait_gone("Error")
            assert again.visible_windows() == ["Ready Room"], again.visible_windows()
        finally:
            again.stop()


sys.exit(run_checks([a_new_account_is_written_and_a_wrong_password_is_refused]))

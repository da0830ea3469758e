# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed game in a read-only prefix, played under Xvfb by a user who
is not root: the new account and Game 1's best land in that player's
~/.local/share/skarrow/scores.ini, and --help says so."""
import os
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from e2e_lib import Display, E2EError, Skarrow, read_ini, run_checks  # noqa: E402
from install_lib import InstalledTree, Player, run  # noqa: E402

RELEASE, SHOTS = sys.argv[1], sys.argv[3]
USER, PASSWORD = "Rookie", "xyz"


class PlayersSkarrow(Skarrow):
    """The installed binary, started by the player in their own home."""

    def __init__(self, binary, display, player, shots):
        # The binary's own directory: nothing is copied, nothing written there.
        super().__init__(binary, display, workdir=os.path.dirname(binary), shots=shots)
        self.player = player
        self.env = player.env(self.env)
        self.logdir = tempfile.mkdtemp(prefix="skarrow-install-log-")

    @property
    def scores_ini(self):
        return os.path.join(self.player.home, ".local", "share", "skarrow", "scores.ini")

    def start(self):
        self.log = open(os.path.join(self.logdir, "skarrow.log"), "w")
        self.proc = subprocess.Popen(self.player.command(self.binary), env=self.env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        return self.wait_window("Ready Room")

    def output(self):
        self.log.flush()
        with open(os.path.join(self.logdir, "skarrow.log")) as f:
            return f.read()


def an_account_and_a_best_land_in_the_players_data_directory():
    with InstalledTree(RELEASE) as tree, Display() as display:
        player = Player()
        binary = tree.path("games/skarrow")
        game = PlayersSkarrow(binary, display, player, SHOTS)
        try:
            # --help names the player's file and makes nothing yet.
            help_text = run(*player.command(binary, "--help"), env=game.env).stdout
            if game.scores_ini not in help_text:
                raise E2EError(f"--help does not name {game.scores_ini}:\n{help_text}")
            if os.path.exists(os.path.join(player.home, ".local")):
                raise E2EError("--help made a directory")

            room = game.start()
            game.screenshot(room, "installed-ready-room")
            game.sign_in(USER, PASSWORD, "game1")
            game.confirm_password(PASSWORD)
            # Untouched, the craft reaches the floor and "You Died" asks;
            # by then the account is on disk.
            box = game.wait_window("Information")
            account = read_ini(game.scores_ini).get(USER.lower(), {})
            if "pass" not in account:
                raise E2EError(f"no account in {game.scores_ini}: {account}")
            game.point(box, 20, 20)
            game.xdo("key", "Tab")  # from Retry, the default, to Abort
            game.xdo("key", "space")
            game.wait_gone("Information")
            game.wait_window("Ready Room")
            best = read_ini(game.scores_ini)[USER.lower()].get("score1", "")
            if not best.lstrip("-").isdigit():
                raise E2EError(f"Game 1 saved no best: {read_ini(game.scores_ini)}")

            info = os.stat(game.scores_ini)
            folder = os.stat(os.path.dirname(game.scores_ini))
            if (info.st_uid, folder.st_uid) != (player.uid, player.uid):
                raise E2EError("scores.ini or its directory is not the player's")
            if stat.S_IMODE(folder.st_mode) != 0o700:
                raise E2EError(f"data directory mode {oct(stat.S_IMODE(folder.st_mode))}")
            beside = sorted(os.listdir(os.path.dirname(binary)))
            if beside != ["skarrow"]:
                raise E2EError(f"written beside the installed game: {beside}")
        except Exception:
            if game.proc:
                print(game.output())
            raise
        finally:
            game.stop()
            player.remove()


sys.exit(run_checks([an_account_and_a_best_land_in_the_players_data_directory]))

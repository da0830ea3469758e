# SPDX-License-Identifier: GPL-3.0-or-later
"""Replays on the real binary: a run flown under Xvfb and ended with Abort is
kept in replays/ beside scores.ini; --verify checks it without a display;
--watch plays it in the Game 1 window alone, shows "You Died" by itself and
exits 0; the desktop entry's `skarrow FILE` does the same, and Escape ends
it early. Watching writes nothing. A file that is no replay is named in an
error box."""
import os
import re
import subprocess
import sys
import tempfile
import time

from e2e_lib import Display, E2EError, Skarrow, new_player, run_checks

BINARY, SHOTS = sys.argv[1], sys.argv[2]
USER, PASSWORD = "Pilot", "abc"
NO_DISPLAY = {"PATH": "/usr/bin:/bin", "ASAN_OPTIONS": "detect_leaks=0"}


def game_window(game, timeout=20):
    """The Game 1 window (691 x 349) with the title "Skarrow"."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ids = game.xdo("search", "--onlyvisible", "--pid", str(game.proc.pid), "--name",
                       "^Skarrow$", check=False)
        for wid in ids.split():
            if game.geometry(wid)[2:] == (691, 349):
                return wid
        time.sleep(0.05)
    raise E2EError(f"no Game 1 window; visible: {game.visible_windows()}")


def snapshot(directory):
    """Every file below `directory` with its bytes."""
    files = {}
    for top, _dirs, names in os.walk(directory):
        for name in names:
            path = os.path.join(top, name)
            if name != "skarrow.log":
                with open(path, "rb") as f:
                    files[os.path.relpath(path, directory)] = f.read()
    return files


def fly_a_kept_run():
    """Signs Pilot in, climbs for a moment, lets the craft crash and answers
    Abort; the folder the game ran in, with its replays."""
    with new_player(BINARY, SHOTS, USER, PASSWORD, "game1") as game:
        window = game_window(game)
        game.press(window, 340, 300)
        time.sleep(0.6)
        game.release()
        box = game.wait_window("Information", timeout=30)
        game.key(box, "alt+a")
        game.wait_gone("Information")
        game.wait_window("Ready Room")
        game.proc.terminate()
        game.proc.wait(timeout=15)
        return game.dir


def watch(display, workdir, args, title, escape_after=None, shot=None):
    """Runs the game in `workdir` with `args` on the display until it exits;
    the window with `title` must show, and "You Died" after it unless
    Escape is pressed `escape_after` seconds in. The exit status."""
    game = Skarrow(BINARY, display, workdir=workdir, shots=SHOTS)
    game.log = open(os.path.join(workdir, "skarrow.log"), "w")
    game.proc = subprocess.Popen([game.binary] + args, env=game.env, stdout=game.log,
                                 stderr=subprocess.STDOUT)
    try:
        window = game.wait_window(title)
        if game.visible_windows() != [title]:
            raise E2EError(f"more than the watch: {game.visible_windows()}")
        if escape_after is not None:
            time.sleep(escape_after)
            game.key(window, "Escape")
        else:
            time.sleep(0.8)
            if shot:
                game.screenshot(window, shot)
            box = game.wait_window("Information", timeout=60)
            if shot:
                game.screenshot(box, shot + "-you-died")
        return game.proc.wait(timeout=15)
    finally:
        game.stop()


def a_kept_replay_is_verified_watched_and_opened_as_the_menu_entry_opens_it():
    workdir = fly_a_kept_run()
    replays = os.path.join(workdir, "replays")
    best = os.path.join(replays, "game1-best-pilot.skreplay")
    last = os.path.join(replays, "game1-last-pilot.skreplay")
    for path in (best, last):
        if not os.path.exists(path):
            raise E2EError(f"not kept: {path}; replays/: {os.listdir(workdir)}")

    result = subprocess.run([os.path.join(workdir, "skarrow"), "--verify", best],
                            env=NO_DISPLAY, capture_output=True, text=True, timeout=30)
    if result.returncode != 0 or not result.stdout.rstrip().endswith("verified"):
        raise E2EError(f"--verify: {result.returncode} {result.stdout}{result.stderr}")
    score = re.search(r'Game 1, player "Pilot", score (\d+):', result.stdout)
    if not score:
        raise E2EError(result.stdout)
    title = f"Skarrow: Pilot, Game 1, score {score.group(1)}"

    before = snapshot(workdir)
    with Display() as display:
        status = watch(display, workdir, ["--watch", best], title, shot="watch-game1")
        if status != 0:
            raise E2EError(f"--watch exited {status}")
        # As the menu entry runs it for a file manager: `skarrow %f`.
        status = watch(display, workdir, [best], title)
        if status != 0:
            raise E2EError(f"skarrow FILE exited {status}")
        status = watch(display, workdir, [last], title, escape_after=0.5)
        if status != 0:
            raise E2EError(f"Escape: exited {status}")
    if snapshot(workdir) != before:
        raise E2EError("watching wrote to the game's folder")


def a_file_that_is_no_replay_is_named_in_an_error_box_and_exits_1():
    with Display() as display:
        game = Skarrow(BINARY, display, shots=SHOTS)
        workdir = game.dir
        path = os.path.join(workdir, "holiday.skreplay")
        with open(path, "wb") as f:
            f.write(b"GIF89a holiday pictures")
        game.log = open(os.path.join(workdir, "skarrow.log"), "w")
        game.proc = subprocess.Popen([game.binary, path], env=game.env, stdout=game.log,
                                     stderr=subprocess.STDOUT)
        try:
            box = game.wait_window("Skarrow")
            game.screenshot(box, "watch-not-a-replay")
            game.key(box, "Return")
            status = game.proc.wait(timeout=15)
        finally:
            game.stop()
    if status != 1:
        raise E2EError(f"exited {status}")
    if sorted(os.listdir(workdir)) != ["holiday.skreplay", "skarrow", "skarrow.log"]:
        raise E2EError(f"written: {os.listdir(workdir)}")


def without_a_display_watching_says_so_in_one_line_and_exits_1():
    with tempfile.TemporaryDirectory() as home:
        path = os.path.join(home, "run.skreplay")
        with open(path, "wb") as f:
            f.write(b"SKRP")
        env = dict(NO_DISPLAY, HOME=home)
        for args in (["--watch", path], [path]):
            result = subprocess.run([BINARY] + args, env=env, capture_output=True, text=True,
                                    timeout=30)
            lines = result.stderr.strip().splitlines()
            if result.returncode != 1 or len(lines) != 1 or "display" not in lines[0]:
                raise E2EError(f"{args}: {result.returncode} {result.stderr!r}")
        if os.listdir(home) != ["run.skreplay"]:
            raise E2EError(f"written: {os.listdir(home)}")


sys.exit(run_checks([without_a_display_watching_says_so_in_one_line_and_exits_1,
                     a_file_that_is_no_replay_is_named_in_an_error_box_and_exits_1,
                     a_kept_replay_is_verified_watched_and_opened_as_the_menu_entry_opens_it]))

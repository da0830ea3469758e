# SPDX-License-Identifier: GPL-3.0-or-later
"""The game on a Wayland session under weston: natively through Qt's Wayland
plugin when it is there, with a frameless Ready Room; through XWayland when it
is not. weston's headless backend has no input devices, so the presses that
steer the craft go through its x11 backend on Xvfb. Screenshots are weston's
(wayland-*.png, xwayland-*.png); wayland-game1.png shows Qt's own title bar.

    python3 test_wayland.py RELEASE_BUILD VERSION SHOTS_DIR [--steer]"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from e2e_lib import Display, E2EError, run_checks  # noqa: E402
from wayland_lib import Weston, pixels, platform_plugin, windows_box  # noqa: E402

RELEASE, SHOTS = sys.argv[1], sys.argv[3]
BINARY = os.path.join(RELEASE, "app", "skarrow")
ROOM = os.path.join(HERE, "..", "..", "docs", "ready-room.png")
ROOM_W, ROOM_H = 225, 409
STATIC_TOP = 120  # the Ready Room's rows below its animated logo
GAME_W, GAME_H = 691, 349
TITLE_BAR = 32  # Qt's client-side title bar on Wayland, and a little more
PANEL = 32  # weston's panel across the top of the output
PLATFORMS = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms"


class Started:
    """The game copied into a fresh directory (it keeps its files beside
    itself there) and started with the given command prefix."""

    def __init__(self, env, prefix=()):
        self.dir = tempfile.mkdtemp(prefix="skarrow-wayland-")
        self.binary = os.path.join(self.dir, "skarrow")
        shutil.copy2(BINARY, self.binary)
        self.log_path = os.path.join(self.dir, "skarrow.log")
        self.proc = subprocess.Popen(list(prefix) + [self.binary], env=env,
                                     stdout=open(self.log_path, "w"), stderr=subprocess.STDOUT)

    def output(self):
        with open(self.log_path) as f:
            return f.read()

    def plugin(self, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise E2EError(f"skarrow exited ({self.proc.returncode}):\n{self.output()}")
            found = platform_plugin(self.proc.pid)
            if found:
                return found
            time.sleep(0.1)
        raise E2EError("no Qt platform plugin loaded")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def desktop(px):
    """weston's grey desktop pattern, not a window or its frame."""
    r, g, b = px
    return max(r, g, b) - min(r, g, b) < 24 and 60 < r < 200


def find_ready_room(shot):
    """The Ready Room's (left, top) on the output: its black lower part is
    the only black on weston's desktop below the panel. None while it is
    not drawn."""
    width, height, data = pixels(shot)
    xs, ys = [], []
    for y in range(PANEL, height):
        row = data[3 * width * y:3 * width * (y + 1)]
        for x in range(width):
            if max(row[3 * x:3 * x + 3]) < 8:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    # weston draws a one-pixel dark border around an undecorated X window.
    border = (max(xs) - min(xs) + 1 - ROOM_W) // 2
    if border not in (0, 1) or max(xs) - min(xs) + 1 != ROOM_W + 2 * border:
        return None
    return min(xs) + border, max(ys) - border - ROOM_H + 1


def check_frameless(shot, place):
    """The pixels around the window are weston's desktop: no title bar and
    no border. Rows under weston's panel are left out."""
    left, top = place
    width, height, data = pixels(shot)

    def at(x, y):
        i = 3 * (width * y + x)
        return tuple(data[i:i + 3])

    around = []
    for y in range(max(top - 24, PANEL), min(top + ROOM_H + 4, height)):
        for x in (left - 3, left - 1, left + ROOM_W, left + ROOM_W + 2):
            if 0 <= x < width and (y < top or y >= top + ROOM_H or x < left or x >= left + ROOM_W):
                around.append(at(x, y))
    for y in range(top + ROOM_H, min(top + ROOM_H + 4, height)):
        for x in range(left, left + ROOM_W, 5):
            around.append(at(x, y))
    framed = [px for px in around if not desktop(px)]
    if len(around) < 100 or len(framed) > len(around) // 20:
        raise E2EError(f"{len(framed)} of {len(around)} pixels around the Ready Room are not "
                       f"the desktop: a frame? {framed[:5]}")
    check_shows_ready_room(shot, place)


def check_shows_ready_room(shot, place):
    """The window at place shows the Ready Room as it is drawn on X11."""
    left, top = place
    width, _height, data = pixels(shot)
    rw, rh, room = pixels(ROOM)
    diff = 0
    # Below the logo, whose craft turns its rotor.
    rows = range(STATIC_TOP, ROOM_H, 3)
    for y in rows:
        for x in range(0, ROOM_W, 3):
            diff += abs(data[3 * (width * (top + y) + left + x) + 1] - room[3 * (rw * y + x) + 1])
    mean = diff / (len(rows) * len(range(0, ROOM_W, 3)))
    if mean > 24:
        raise E2EError(f"the window differs from the Ready Room by {mean:.1f} on average")


def the_game_runs_natively_with_a_frameless_ready_room():
    with Weston() as weston:
        game = Started(weston.env(os.environ))
        try:
            plugin = game.plugin()
            if plugin != "wayland":
                raise E2EError(f"platform plugin {plugin}, not wayland:\n{game.output()}")
            check_frameless(*wait_for_ready_room(weston, game, "wayland-ready-room.png"))
        finally:
            game.stop()


def wait_for_ready_room(weston, game, name):
    """The output's screenshot once the Ready Room is on it, and where."""
    shot = os.path.join(SHOTS, name)
    deadline = time.time() + 20
    while time.time() < deadline:
        if game.proc.poll() is not None:
            raise E2EError(f"skarrow exited ({game.proc.returncode}):\n{game.output()}")
        time.sleep(0.5)
        place = find_ready_room(weston.screenshot(shot))
        if place:
            return shot, place
    raise E2EError(f"no Ready Room on the output; see {shot}")


def without_the_wayland_plugin_it_comes_up_through_xwayland():
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True)
    if probe.returncode != 0:
        print("hiding the Wayland plugin needs a mount namespace, which this machine "
              "refuses; skipped")
        return
    with Weston(xwayland=True) as weston:
        # The platform plugins as a system without qt6-wayland has them.
        hidden = tempfile.mkdtemp(prefix="skarrow-platforms-")
        for name in os.listdir(PLATFORMS):
            if "wayland" not in name:
                shutil.copy2(os.path.join(PLATFORMS, name), hidden)
        env = weston.env(os.environ)
        env["DISPLAY"] = weston.x_display
        # unshare and sh exec the game, so the process id is the game's.
        game = Started(env, ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                             'mount --bind "$0" "$1" && exec "$2"', hidden, PLATFORMS])
        try:
            plugin = game.plugin()
            if plugin != "xcb":
                raise E2EError(f"platform plugin {plugin}, not xcb:\n{game.output()}")
            check_shows_ready_room(*wait_for_ready_room(weston, game, "xwayland-ready-room.png"))
            # Frameless is asked of the window manager through the Motif
            # hints: decorations (the third field) none.
            wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ready Room$"],
                                 env=env, capture_output=True, text=True).stdout.split()[0]
            hints = subprocess.run(["xprop", "-id", wid, "_MOTIF_WM_HINTS"], env=env,
                                   capture_output=True, text=True).stdout
            fields = [int(v, 0) for v in hints.split("=")[1].split(",")]
            if not (fields[0] & 2) or fields[2] != 0:
                raise E2EError(f"the Ready Room asks for decorations: {hints}")
        finally:
            game.stop()
            shutil.rmtree(hidden, ignore_errors=True)


class Pointer:
    """xdotool on the X display weston's x11 backend runs on; its window
    shows the output at the display's origin."""

    def __init__(self, x_display):
        self.env = dict(os.environ, DISPLAY=x_display)

    def xdo(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                       capture_output=True)
        # Through weston to the game: slower than X straight to the game.
        time.sleep(0.4)

    def click(self, x, y):
        # Two moves: weston sends the window an enter, then a motion.
        self.xdo("mousemove", x - 1, y)
        self.xdo("mousemove", x, y)
        self.xdo("click", 1)

    def type(self, text):
        self.xdo("type", "--delay", 30, text)

    def away(self):
        """To the corner that windows_box leaves out."""
        self.xdo("mousemove", 1000, 740)
        self.xdo("mousemove", 1001, 741)


def wait_for_box(weston, name, fits, timeout=20):
    deadline = time.time() + timeout
    shot = os.path.join(SHOTS, name)
    while time.time() < deadline:
        box = windows_box(weston.screenshot(shot))
        if box and fits(box):
            return shot, box
        time.sleep(0.2)
    raise E2EError(f"no window as expected; see {shot}")


def olive_top(shot, box):
    """The first row of the olive craft in the game window's left columns,
    below the title bar (whose icon is the craft too)."""
    width, _height, data = pixels(shot)
    left, top, _, height = box
    for y in range(top + TITLE_BAR, top + height):
        for x in range(left + 22, left + 82, 4):
            r, g, b = data[3 * (width * y + x):3 * (width * y + x) + 3]
            if g > b + 25 and g < 230 and r < 200:
                return y
    return None


def natively_a_press_steers_the_craft():
    # weston's headless backend has no input devices; its x11 backend takes
    # the pointer and keyboard of an Xvfb display.
    with Display() as display, Weston(x_display=display.name) as weston:
        game = Started(weston.env(os.environ))
        pointer = Pointer(display.name)
        try:
            if game.plugin() != "wayland":
                raise E2EError(f"not on Qt's Wayland plugin:\n{game.output()}")
            pointer.away()
            _, (left, top, width, height) = wait_for_box(
                weston, "wayland-x11-ready-room.png", lambda b: b[2:] == (ROOM_W, ROOM_H))
            pointer.click(left + 100, top + 154)
            pointer.type("Pilot")
            pointer.click(left + 100, top + 202)
            pointer.type("abc")
            room = (left, top, width, height)
            pointer.click(left + 60, top + 248)
            pointer.away()
            # The confirmation box opens beside the Ready Room with the keyboard.
            wait_for_box(weston, "wayland-confirm.png", lambda b: b != room)
            time.sleep(0.5)
            pointer.type("abc")
            pointer.xdo("key", "Return")
            pointer.away()
            # The game window alone, with Qt's title bar; "You Died" follows.
            shot, box = wait_for_box(
                weston, "wayland-game1.png",
                lambda b: GAME_W <= b[2] <= GAME_W + 40 and GAME_H <= b[3] <= GAME_H + 60)
            time.sleep(4)
            # Retry (the default) flies again with the button already down.
            pointer.xdo("mousemove", box[0] + 30, box[1] + box[3] - 30)
            pointer.xdo("key", "Return")
            pointer.xdo("mousedown", 1)
            first = olive_top(weston.screenshot(shot), box)
            climbed = first
            deadline = time.time() + 2
            while time.time() < deadline and climbed is not None and climbed >= first - 10:
                climbed = olive_top(weston.screenshot(shot), box)
            pointer.xdo("mouseup", 1)
            if first is None or climbed is None or climbed >= first - 10:
                raise E2EError(f"the craft did not climb: {first} -> {climbed}; see {shot}")
        finally:
            game.stop()


CHECKS = [
    the_game_runs_natively_with_a_frameless_ready_room,
    without_the_wayland_plugin_it_comes_up_through_xwayland,
]
# Not in ctest: pointer events from Xvfb through weston's x11 backend are
# at times lost (weston's cursor stays put and the clicks after the first
# never reach the game), so this check passes only some of the time.
if "--steer" in sys.argv:
    CHECKS.append(natively_a_press_steers_the_craft)
sys.exit(run_checks(CHECKS))

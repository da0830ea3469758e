# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real skarrow binary under Xvfb with xdotool.

Each run copies the binary into a fresh directory, so scores.ini and
settings.ini land beside it as they would for a player. Without a window
manager keyboard focus follows the pointer, so typing moves the pointer over
the target window first.
"""
import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = (1024, 768)


class E2EError(AssertionError):
    pass


# Directories made for runs; removed when every check passed, kept otherwise
# so the log and scores.ini of a failure can be read.
_workdirs = []


def _run(*args, check=True, env=None):
    result = subprocess.run(args, capture_output=True, text=True, env=env)
    if check and result.returncode != 0:
        raise E2EError(f"{' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


class Display:
    """An Xvfb server on a free display number."""

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-noreset", "-screen", "0",
             "%dx%dx24" % SCREEN,
             "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise E2EError("Xvfb did not start")
        self.name = ":" + number
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class Skarrow:
    """The real game in its own directory on a display."""

    def __init__(self, binary, display, workdir=None, shots=None):
        self.display = display
        if workdir is None:
            workdir = tempfile.mkdtemp(prefix="skarrow-e2e-")
            _workdirs.append(workdir)
        self.dir = workdir
        self.binary = os.path.join(self.dir, "skarrow")
        if not os.path.exists(self.binary):
            shutil.copy2(binary, self.binary)
        self.shots = shots
        self.env = dict(os.environ)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env["DISPLAY"] = display.name
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1")
        self.env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        self.proc = None

    @property
    def scores_ini(self):
        return os.path.join(self.dir, "scores.ini")

    def start(self):
        self.log = open(os.path.join(self.dir, "skarrow.log"), "w")
        self.proc = subprocess.Popen([self.binary], env=self.env, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        return self.wait_window("Ready Room")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def output(self):
        self.log.flush()
        with open(os.path.join(self.dir, "skarrow.log")) as f:
            return f.read()

    # --- windows -----------------------------------------------------------
    def xdo(self, *args, check=True):
        return _run("xdotool", *args, check=check, env=self.env)

    def visible_windows(self):
        """Titles of the mapped windows of the game."""
        ids = self.xdo("search", "--all", "--onlyvisible", "--pid", str(self.proc.pid), "--name", "",
                       check=False)
        titles = []
        for wid in ids.split():
            name = self.xdo("getwindowname", wid, check=False)
            if name:
                titles.append(name)
        return sorted(titles)

    def find_window(self, title):
        ids = self.xdo("search", "--all", "--onlyvisible", "--pid", str(self.proc.pid), "--name",
                       "^" + title + "$", check=False)
        return ids.split()[0] if ids else None

    def wait_window(self, title, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise E2EError(f"skarrow exited ({self.proc.returncode}) while waiting for "
                               f"{title!r}:\n{self.output()}")
            wid = self.find_window(title)
            if wid:
                time.sleep(0.3)  # let it paint
                return wid
            time.sleep(0.1)
        raise E2EError(f"no window {title!r}; visible: {self.visible_windows()}")

    def wait_gone(self, title, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not self.find_window(title):
                return
            time.sleep(0.1)
        raise E2EError(f"window {title!r} is still there")

    def geometry(self, wid):
        out = self.xdo("getwindowgeometry", "--shell", wid)
        values = dict(line.split("=") for line in out.splitlines())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def assert_centred(self, wid):
        """The window stands in the middle of the screen, to a pixel."""
        x, y, w, h = self.geometry(wid)
        if abs(x - (SCREEN[0] - w) // 2) > 1 or abs(y - (SCREEN[1] - h) // 2) > 1:
            raise E2EError(f"window {w}x{h} at {x},{y} is not centred on the screen")

    def move(self, wid, x, y):
        """Moves a window as a player dragging it would."""
        self.xdo("windowmove", wid, str(x), str(y))
        time.sleep(0.2)

    # --- input ---------------------------------------------------------------
    def point(self, wid, x, y):
        self.xdo("mousemove", "--window", wid, str(x), str(y))
        time.sleep(0.05)

    def click(self, wid, x, y):
        self.point(wid, x, y)
        self.xdo("click", "1")
        time.sleep(0.2)

    def press(self, wid, x, y):
        self.point(wid, x, y)
        self.xdo("mousedown", "1")

    def release(self):
        self.xdo("mouseup", "1")

    def type_into(self, wid, x, y, text):
        """Clicks a field at (x, y) of the window and types text into it."""
        self.click(wid, x, y)
        self.xdo("type", "--delay", "30", text)
        time.sleep(0.1)

    def key(self, wid, name):
        self.point(wid, 5, 5)
        self.xdo("key", name)
        time.sleep(0.2)

    def answer(self, title, keys, timeout=20):
        """Waits for the box with this title, presses the keys (xdotool names,
        "alt+y" for a chord) over it and waits until it has gone."""
        box = self.wait_window(title, timeout=timeout)
        for name in keys:
            self.key(box, name)
        self.wait_gone(title)

    def key_up(self, wid, name):
        self.point(wid, 5, 5)
        self.xdo("keydown", name)
        time.sleep(0.05)
        self.xdo("keyup", name)
        time.sleep(0.2)

    # --- pictures ------------------------------------------------------------
    def screenshot(self, wid, name):
        if not self.shots:
            return None
        os.makedirs(self.shots, exist_ok=True)
        path = os.path.join(self.shots, name + ".png")
        _run("import", "-window", wid, path, env=self.env)
        return path

    # --- the Ready Room ------------------------------------------------------
    def sign_in(self, user, password, button):
        """Types both fields of the Ready Room and presses a button:
        'game1', 'game2' or 'submit'."""
        room = self.wait_window("Ready Room")
        self.type_into(room, 100, 154, user)
        self.type_into(room, 100, 202, password)
        x, y = {"game1": (60, 248), "game2": (164, 248), "submit": (112, 320)}[button]
        self.click(room, x, y)

    def confirm_password(self, password):
        box = self.wait_window("Confirmation")
        self.point(box, 20, 20)
        self.xdo("type", "--delay", "30", password)
        self.xdo("key", "Return")
        time.sleep(0.3)


@contextlib.contextmanager
def new_player(binary, shots, user, password, button):
    """A fresh copy of the game on its own display, with a new account made
    by signing in through button ('game1', 'game2' or 'submit')."""
    with Display() as display:
        game = Skarrow(binary, display, shots=shots)
        try:
            game.start()
            game.sign_in(user, password, button)
            game.confirm_password(password)
            yield game
        finally:
            game.stop()


def store_constant(name):
    """An integer constant of store/StoreConstants.h, as the binary has it."""
    with open(os.path.join(HERE, "..", "..", "store", "StoreConstants.h")) as f:
        match = re.search(r"\b" + name + r"\s*=\s*(0x[0-9A-Fa-f]+|\d+)", f.read())
    if not match:
        raise E2EError(f"no constant {name} in StoreConstants.h")
    return int(match.group(1), 0)


def user_key(name):
    """"1" and the three-digit codes of the first three characters."""
    return int("1" + "".join(f"{b:03d}" for b in name.encode("latin-1")[:3]))


def add_check_digit(n):
    """n followed by the first digit of its digit sum and the first digit of
    the product of its first and last digits."""
    s = str(n)
    d1 = str(sum(int(c) for c in s))[0]
    d2 = str(int(s[0]) * int(s[-1]))[0]
    return int(s + d1 + d2)


def unseal(text, mask, user):
    """The best score a sealed "Score1"/"Score2" text holds; 0 when damaged."""
    v = int(text) ^ user_key(user) ^ mask
    if v < 100 or add_check_digit(int(str(v)[:-2])) != v:
        return 0
    return int(str(v)[:-2])


def stored_best(game, user, key):
    """The unsealed best of "score1" or "score2" in the player's section."""
    mask = store_constant({"score1": "Score1Mask", "score2": "Score2Mask"}[key])
    return unseal(read_ini(game.scores_ini)[user.lower()][key], mask, user)


def legacy_pass(password):
    """The old "Pass" text of a 3- or 4-character password (a plain integer)."""
    digits = "1" + "".join(f"{b:03d}" for b in password.encode("latin-1"))
    return str(int(digits) * store_constant("PasswordFactor"))


def read_ini(path):
    """Sections of scores.ini as {section_lower: {key_lower: value}} (Latin-1)."""
    sections = {}
    current = None
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").replace("\r\n", "\n").split("\n"):
            line = raw.strip()
            if line.startswith("["):
                current = sections.setdefault(line[1:line.index("]")].lower(), {})
            elif current is not None and "=" in line and not line.startswith(";"):
                key, value = line.split("=", 1)
                current.setdefault(key.strip().lower(), value.strip())
    return sections


def run_checks(checks):
    """Runs named check functions; prints a summary and returns the exit code."""
    failed = 0
    for check in checks:
        try:
            check()
            print(f"[ PASS ] {check.__name__}")
        except Exception as e:  # noqa: BLE001 - every failure is reported
            failed += 1
            print(f"[ FAIL ] {check.__name__}: {e}")
    print(f"{len(checks) - failed} passed, {failed} failed")
    if failed:
        print("kept for inspection: " + " ".join(_workdirs))
    else:
        for workdir in _workdirs:
            shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failed else 0

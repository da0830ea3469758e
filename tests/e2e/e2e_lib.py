"""Drives the real skarrow binary under Xvfb with xdotool.

Each run copies the binary into a fresh directory, so scores.ini and
settings.ini land beside it as they would for a player. Without a window
manager keyboard focus follows the pointer, so typing moves the pointer over
the target window first.
"""
import os
import shutil
import subprocess
import tempfile
import time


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
            ["Xvfb", "-displayfd", str(write_fd), "-noreset", "-screen", "0", "1024x768x24",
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

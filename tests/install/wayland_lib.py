# SPDX-License-Identifier: GPL-3.0-or-later
"""A headless weston for the game: a Wayland session on a virtual output,
with XWayland when asked, and screenshots through weston's screenshooter."""
import os
import re
import shutil
import subprocess
import tempfile
import time

from install_lib import InstallError

WIDTH, HEIGHT = 1024, 768


# A plain desktop without a panel for the x11 backend: every pixel that is
# not this colour belongs to a window.
BACKGROUND = (0x00, 0xC0, 0x00)


class Weston:
    """headless by default; on an X display (the x11 backend) weston has the
    display's pointer and keyboard, which the headless backend lacks."""

    def __init__(self, xwayland=False, x_display=None):
        self.xwayland = xwayland
        self.on_x = x_display

    def __enter__(self):
        self.runtime = tempfile.mkdtemp(prefix="skarrow-weston-")
        os.chmod(self.runtime, 0o700)
        self.socket = f"skarrow-{os.getpid()}"
        backend = "x11-backend.so" if self.on_x else "headless-backend.so"
        args = ["weston", f"--backend={backend}", f"--socket={self.socket}",
                f"--width={WIDTH}", f"--height={HEIGHT}", "--use-pixman", "--idle-time=0",
                # The screenshooter is a debug protocol in weston 10.
                "--debug"]
        env = self.env(os.environ)
        if self.on_x:
            config = os.path.join(self.runtime, "weston.ini")
            with open(config, "w") as f:
                # No on-screen keyboard over the windows: keys come from X.
                f.write("[shell]\nbackground-color=0xff%02x%02x%02x\npanel-position=none\n"
                        "[input-method]\npath=\n" % BACKGROUND)
            args.append(f"--config={config}")
            env["DISPLAY"] = self.on_x
        if self.xwayland:
            # XWayland's socket directory exists only once an X server ran.
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            args.append("--xwayland")
        self.log_path = os.path.join(self.runtime, "weston.log")
        self.proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL,
                                     stderr=open(self.log_path, "w"))
        deadline = time.time() + 20
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise InstallError("weston exited:\n" + self.log())
            ready = os.path.exists(os.path.join(self.runtime, self.socket))
            if self.xwayland:
                found = re.search(r"xserver listening on display (:\d+)", self.log())
                self.x_display = found.group(1) if found else None
                ready = ready and found is not None
            if ready:
                return self
            time.sleep(0.1)
        raise InstallError("weston did not come up:\n" + self.log())

    def env(self, base):
        """A Wayland session's environment, without an X display."""
        env = {k: v for k, v in base.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        env.update(WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.runtime,
                   XDG_SESSION_TYPE="wayland")
        return env

    def log(self):
        with open(self.log_path) as f:
            return f.read()

    def screenshot(self, path):
        """The whole output as a PNG at path."""
        shots = tempfile.mkdtemp(dir=self.runtime)
        subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env(os.environ), check=True,
                       capture_output=True, timeout=20)
        taken = os.listdir(shots)
        if len(taken) != 1:
            raise InstallError(f"weston-screenshooter wrote {taken}")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.move(os.path.join(shots, taken[0]), path)
        return path

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


def pixels(png):
    """(width, height, rgb bytes) of a PNG, decoded by ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True,
                          check=True).stdout.split()
    data = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True,
                          check=True).stdout
    return int(size[0]), int(size[1]), data


def windows_box(png):
    """(left, top, width, height) of what is not the x11 backend's plain
    background, or None. The pointer's arrow is left out: it is parked in
    the bottom-right corner, or still at the origin before the first move."""
    colour = "#%02x%02x%02x" % BACKGROUND
    corners = ["rectangle 0,0 32,32", f"rectangle {WIDTH - 48},{HEIGHT - 48} {WIDTH},{HEIGHT}"]
    # A border of the background makes it the colour trim cuts away.
    box = subprocess.run(["convert", png, "-fill", colour, "-draw", corners[0], "-draw",
                          corners[1], "-bordercolor", colour, "-border", "1", "-format", "%@",
                          "info:"], capture_output=True, text=True, check=True).stdout
    found = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", box.strip())
    if not found:
        return None
    w, h, x, y = (int(v) for v in found.groups())
    if w <= 1:
        return None
    return x - 1, y - 1, w, h


def platform_plugin(pid):
    """Which Qt platform plugin the process loaded: 'wayland', 'xcb' or None."""
    with open(f"/proc/{pid}/maps") as f:
        maps = f.read()
    if "libqwayland-" in maps:
        return "wayland"
    if "libqxcb.so" in maps:
        return "xcb"
    return None

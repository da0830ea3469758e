# SPDX-License-Identifier: GPL-3.0-or-later
"""Installs the Release build of tests/install into a temporary root, as a
package would lay it out, and runs its programs as a player who is not root."""
import os
import pwd
import shutil
import subprocess
import tempfile

# Root runs the programs as this account, which has no home of its own.
PLAYER = "nobody"


class InstallError(AssertionError):
    pass


def run(*args, env=None, check=True):
    result = subprocess.run(args, capture_output=True, text=True, env=env)
    if check and result.returncode != 0:
        raise InstallError(f"{' '.join(args)} exited {result.returncode}:\n"
                           f"{result.stdout}\n{result.stderr}")
    return result


class InstalledTree:
    """`cmake --install` of the build into a fresh DESTDIR; the prefix is
    /usr inside it. Read-only for everyone while `read_only` is set."""

    def __init__(self, build_dir, read_only=True):
        self.build_dir = build_dir
        self.read_only = read_only

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="skarrow-install-")
        env = dict(os.environ, DESTDIR=self.root)
        run("cmake", "--install", self.build_dir, env=env)
        self.prefix = os.path.join(self.root, "usr")
        # Readable for the player; not writable by anyone but root.
        run("chmod", "-R", "a+rX,a-w", self.root)
        if not self.read_only:
            run("chmod", "-R", "u+w", self.root)
        return self

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def files(self):
        """Every file and link installed, as absolute paths under the prefix's root."""
        found = []
        for top, _dirs, names in os.walk(self.root):
            for name in names:
                found.append("/" + os.path.relpath(os.path.join(top, name), self.root))
        return sorted(found)

    def __exit__(self, *exc):
        run("chmod", "-R", "u+w", self.root, check=False)
        shutil.rmtree(self.root, ignore_errors=True)


class Player:
    """A user who is not root, with a fresh, empty home of their own. A
    non-root test run plays as itself."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="skarrow-player-")
        os.chmod(self.home, 0o700)
        if os.geteuid() == 0:
            entry = pwd.getpwnam(PLAYER)
            self.uid, self.gid, self.name = entry.pw_uid, entry.pw_gid, entry.pw_name
            os.chown(self.home, self.uid, self.gid)
        else:
            self.uid, self.gid = os.getuid(), os.getgid()
            self.name = pwd.getpwuid(self.uid).pw_name

    def command(self, *args):
        """args run as the player; setpriv execs, so the process id stays."""
        if os.geteuid() != 0:
            return list(args)
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups",
                "--"] + list(args)

    def env(self, base):
        env = dict(base)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
        env.update(HOME=self.home, USER=self.name, LOGNAME=self.name)
        return env

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)

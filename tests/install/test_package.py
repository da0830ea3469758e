# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian packages: cpack makes skarrow and skarrow-scores from the
Release build, together they hold exactly the files an install lays out,
dpkg-shlibdeps found their dependencies, and lintian reports no error; once
skarrow is unpacked and the triggers have run, replay files have their media
type; the Debug build of the tests is refused."""
import glob
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from e2e_lib import run_checks  # noqa: E402
from install_lib import InstallError, InstalledTree, run  # noqa: E402

RELEASE, VERSION = sys.argv[1], sys.argv[2]
OUTER_BUILD = sys.argv[4]


def packages(out):
    run("cpack", "-G", "DEB", "--config", os.path.join(RELEASE, "CPackConfig.cmake"), "-B", out)
    debs = {os.path.basename(deb).split("_")[0]: deb
            for deb in glob.glob(os.path.join(out, "*.deb"))}
    if sorted(debs) != ["skarrow", "skarrow-scores"]:
        raise InstallError(f"packages: {debs}")
    return debs["skarrow"], debs["skarrow-scores"]


def listed(deb):
    """Regular files and links of a package, as absolute paths."""
    files = []
    for line in run("dpkg-deb", "-c", deb).stdout.splitlines():
        kind, path = line[0], line.split(None, 5)[5].split(" -> ")[0]
        if kind != "d":
            files.append(path[1:] if path.startswith(".") else path)
    return files


def the_packages_hold_every_installed_file_and_lintian_finds_no_error():
    out = tempfile.mkdtemp(prefix="skarrow-deb-")
    try:
        debs = packages(out)
        with InstalledTree(RELEASE) as tree:
            installed = tree.files()
        in_packages = sorted(listed(debs[0]) + listed(debs[1]))
        if in_packages != installed:
            missing = sorted(set(installed) - set(in_packages))
            extra = sorted(set(in_packages) - set(installed))
            raise InstallError(f"not packed: {missing}; packed but not installed: {extra}")
        for deb in debs:
            fields = run("dpkg-deb", "-f", deb, "Version", "Depends").stdout
            if f"Version: {VERSION}" not in fields or "libc6" not in fields:
                raise InstallError(f"{deb}: {fields}")
        game = run("dpkg-deb", "-f", debs[0], "Depends").stdout
        if "libqt6widgets6" not in game:
            raise InstallError(f"skarrow depends on: {game}")
        result = run("lintian", "--fail-on", "error", "--no-tag-display-limit", *debs,
                     check=False)
        print(result.stdout)
        if result.returncode != 0:
            raise InstallError("lintian:\n" + result.stdout + result.stderr)
    finally:
        shutil.rmtree(out, ignore_errors=True)


def trigger_interests(package):
    """The paths whose changes run a package's dpkg trigger."""
    with open(f"/var/lib/dpkg/info/{package}.triggers") as f:
        return [line.split()[1] for line in f if line.startswith("interest")]


def content_type(path, data_dirs):
    """The media type GIO gives a file from the shared-mime-info database."""
    env = dict(os.environ, XDG_DATA_DIRS=data_dirs, XDG_DATA_HOME="/nonexistent")
    out = run("gio", "info", "-a", "standard::content-type", path, env=env).stdout
    return out.split("standard::content-type:")[1].strip()


def the_installed_package_types_replay_files_by_name_and_by_magic():
    # No maintainer scripts: the package's files lie where the triggers of
    # shared-mime-info and desktop-file-utils look, and what those triggers
    # run over the unpacked package makes a .skreplay file, and a file that
    # holds only the header's magic, application/x-skarrow-replay, opened by
    # the menu entry.
    out = tempfile.mkdtemp(prefix="skarrow-deb-")
    try:
        game = packages(out)[0]
        control = run("dpkg-deb", "-I", game).stdout
        for script in ("preinst", "postinst", "prerm", "postrm", "triggers"):
            if f" {script}" in control:
                raise InstallError(f"the package has a {script}:\n{control}")
        files = listed(game)
        mime = [f for f in files if f.startswith("/usr/share/mime/")]
        entries = [f for f in files if f.startswith("/usr/share/applications/")]
        for found, package in ((mime, "shared-mime-info"), (entries, "desktop-file-utils")):
            interests = trigger_interests(package)
            if len(found) != 1 or not any(found[0].startswith(i + "/") for i in interests):
                raise InstallError(f"{found} is not where {package} looks: {interests}")

        root = os.path.join(out, "root")
        run("dpkg-deb", "-x", game, root)
        share = os.path.join(root, "usr", "share")
        run("update-mime-database", os.path.join(share, "mime"))
        run("update-desktop-database", os.path.join(share, "applications"))
        named = os.path.join(out, "game1-best-pilot.skreplay")
        with open(named, "wb") as f:
            f.write(bytes(range(1, 40)))
        magic = os.path.join(out, "a-replay-without-its-name")
        with open(magic, "wb") as f:
            f.write(b"SKRP")
        for path in (named, magic):
            if content_type(path, "/usr/share") == "application/x-skarrow-replay":
                raise InstallError(f"{path} is a replay without the package")
            got = content_type(path, share + ":/usr/share")
            if got != "application/x-skarrow-replay":
                raise InstallError(f"{path} is typed {got}")
        with open(os.path.join(share, "applications", "mimeinfo.cache")) as f:
            cache = f.read()
        entry = os.path.basename(entries[0])
        if f"application/x-skarrow-replay={entry};" not in cache:
            raise InstallError(f"the menu entry does not open replays:\n{cache}")
    finally:
        shutil.rmtree(out, ignore_errors=True)


def a_build_that_is_not_release_is_not_packed():
    # This test's own build: Debug, with sanitizers when the suite has them.
    config = os.path.join(OUTER_BUILD, "CPackConfig.cmake")
    out = tempfile.mkdtemp(prefix="skarrow-deb-")
    try:
        result = run("cpack", "-G", "DEB", "--config", config, "-B", out, check=False)
        if result.returncode == 0 or glob.glob(os.path.join(out, "*.deb")):
            raise InstallError("cpack packed a Debug build")
        if "configure a Release build" not in result.stdout + result.stderr:
            raise InstallError(result.stdout + result.stderr)
    finally:
        shutil.rmtree(out, ignore_errors=True)


sys.exit(run_checks([the_packages_hold_every_installed_file_and_lintian_finds_no_error,
                     the_installed_package_types_replay_files_by_name_and_by_magic,
                     a_build_that_is_not_release_is_not_packed]))

# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian packages: cpack makes skarrow and skarrow-scores from the
Release build, together they hold exactly the files an install lays out,
dpkg-shlibdeps found their dependencies, and lintian reports no error; the
Debug build of the tests is refused."""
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
                     a_build_that_is_not_release_is_not_packed]))

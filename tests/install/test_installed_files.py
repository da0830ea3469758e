# SPDX-License-Identifier: GPL-3.0-or-later
"""What an install puts in place passes the tools that read it: the menu
entry, the AppStream metainfo, the icons at every size, the manual pages and
the score page's service unit (verified, and sandboxed to an exposure of
"OK" or better)."""
import glob
import os
import re
import shutil
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from e2e_lib import run_checks  # noqa: E402
from install_lib import InstallError, InstalledTree, run  # noqa: E402

RELEASE, VERSION = sys.argv[1], sys.argv[2]
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def one(tree, pattern):
    found = glob.glob(tree.path(pattern))
    if len(found) != 1:
        raise InstallError(f"{pattern}: {found}")
    return found[0]


def the_menu_entry_and_metainfo_validate():
    with InstalledTree(RELEASE) as tree:
        desktop = one(tree, "share/applications/*.desktop")
        run("desktop-file-validate", desktop)
        metainfo = one(tree, "share/metainfo/*.metainfo.xml")
        run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
        app_id = os.path.basename(desktop)[:-len(".desktop")]
        with open(metainfo) as f:
            text = f.read()
        for needed in (f"<id>{app_id}</id>", f'<release version="{VERSION}"', "docs/ready-room.png",
                       "<content_rating", f'<launchable type="desktop-id">{app_id}.desktop',
                       "<metadata_license>CC0-1.0</metadata_license>",
                       "<project_license>GPL-3.0-or-later</project_license>",
                       "<mediatype>application/x-skarrow-replay</mediatype>"):
            if needed not in text:
                raise InstallError(f"metainfo lacks {needed}")
        with open(desktop) as f:
            entry = f.read()
        for needed in ("Categories=Game;ArcadeGame;", f"Icon={app_id}\n", "Exec=skarrow %f\n",
                       "MimeType=application/x-skarrow-replay;\n"):
            if needed not in entry:
                raise InstallError(f"the menu entry lacks {needed!r}:\n{entry}")
        # The replay type: shared-mime-info reads it without a complaint.
        mime = one(tree, "share/mime/packages/*.xml")
        with tempfile.TemporaryDirectory() as scratch:
            shutil.copytree(os.path.dirname(mime), os.path.join(scratch, "packages"))
            result = run("update-mime-database", "-V", scratch)
            said = result.stdout + result.stderr
            made = os.path.join(scratch, "application", "x-skarrow-replay.xml")
            if not os.path.exists(made) or "warning" in said.lower():
                raise InstallError(f"update-mime-database:\n{said}")


def both_packages_grant_the_gpl_in_a_machine_readable_copyright_file():
    with InstalledTree(RELEASE) as tree:
        for package in ("skarrow", "skarrow-scores"):
            with open(tree.path(f"share/doc/{package}/copyright")) as f:
                paragraphs = [dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*(?:\n[ \t].*)*)", p, re.M))
                              for p in f.read().split("\n\n")]
            header, files = paragraphs[0], [p for p in paragraphs if "Files" in p]
            if header.get("Format") != ("https://www.debian.org/doc/packaging-manuals/"
                                        "copyright-format/1.0/"):
                raise InstallError(f"{package}: no machine-readable header: {header}")
            if [(p["Files"], p["License"]) for p in files] != [("*", "GPL-3.0-or-later")]:
                raise InstallError(f"{package}: {files}")
            grant = [p for p in paragraphs if "Files" not in p and
                     p.get("License", "").startswith("GPL-3.0-or-later\n")]
            text = " ".join(grant[0]["License"].split()) if len(grant) == 1 else ""
            for needed in ("either version 3 of the License, or (at your option) any later "
                           "version", "/usr/share/common-licenses/GPL-3"):
                if needed not in text:
                    raise InstallError(f"{package}: the licence paragraph lacks {needed!r}")


def the_icon_comes_at_every_size():
    with InstalledTree(RELEASE) as tree:
        app_id = os.path.basename(one(tree, "share/applications/*.desktop"))[:-len(".desktop")]
        for size in ICON_SIZES:
            icon = tree.path(f"share/icons/hicolor/{size}x{size}/apps/{app_id}.png")
            with open(icon, "rb") as f:
                head = f.read(24)
            if head[:8] != b"\x89PNG\r\n\x1a\n":
                raise InstallError(f"{icon} is no PNG")
            if struct.unpack(">II", head[16:24]) != (size, size):
                raise InstallError(f"{icon} is {struct.unpack('>II', head[16:24])}")


def the_programs_tell_their_version_without_a_display():
    with InstalledTree(RELEASE) as tree:
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        out = run(tree.path("games/skarrow"), "--version", env=env).stdout
        if out != f"skarrow {VERSION}\n":
            raise InstallError(f"skarrow --version: {out!r}")


def the_manual_pages_format_without_warnings():
    with InstalledTree(RELEASE) as tree:
        for page in ("share/man/man6/skarrow.6.gz", "share/man/man8/skarrow-scores.8.gz"):
            result = run("sh", "-c", f"zcat '{tree.path(page)}' | groff -man -Tutf8 -ww -z")
            if result.stderr.strip():
                raise InstallError(f"{page}: {result.stderr}")


def the_service_unit_verifies_and_is_sandboxed():
    with InstalledTree(RELEASE) as tree:
        unit = tree.path("lib/systemd/system/skarrow-scores.service")
        with open(unit) as f:
            text = f.read()
        if "ExecStart=/usr/sbin/skarrow-scores " not in text:
            raise InstallError(f"ExecStart is not the packaged program:\n{text}")
        # A copy that starts the installed program, and the installed manual
        # for its Documentation=: verify checks that both are there.
        work = tempfile.mkdtemp(prefix="skarrow-unit-")
        try:
            copy = os.path.join(work, "skarrow-scores.service")
            with open(copy, "w") as f:
                f.write(text.replace("/usr/sbin/skarrow-scores", tree.path("sbin/skarrow-scores")))
            env = dict(os.environ, MANPATH=tree.path("share/man"))
            result = run("systemd-analyze", "verify", copy, env=env, check=False)
            noise = [line for line in (result.stdout + result.stderr).splitlines()
                     if line.strip()]
            if result.returncode != 0 or noise:
                raise InstallError("systemd-analyze verify:\n" + "\n".join(noise))
            result = run("systemd-analyze", "security", "--offline=true", "--no-pager", copy,
                         check=False)
            level = re.search(r"Overall exposure level for \S+: ([0-9.]+) (\w+)", result.stdout)
            if not level or level.group(2) not in ("SAFE", "OK"):
                raise InstallError("systemd-analyze security:\n" + result.stdout + result.stderr)
            print(f"exposure {level.group(1)} {level.group(2)}")
        finally:
            shutil.rmtree(work, ignore_errors=True)


sys.exit(run_checks([
    the_menu_entry_and_metainfo_validate,
    both_packages_grant_the_gpl_in_a_machine_readable_copyright_file,
    the_icon_comes_at_every_size,
    the_programs_tell_their_version_without_a_display,
    the_manual_pages_format_without_warnings,
    the_service_unit_verifies_and_is_sandboxed,
]))

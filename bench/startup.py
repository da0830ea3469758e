#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up time and peak memory of skarrow against a minimal Qt window.

For each program, several times: start it under Xvfb, take the moment its
first window is mapped (a MapNotify seen by `xev -root`), read its peak
resident memory (VmHWM) and kill it. The yardstick is run twice, bare and
with one line of text (the font database that any window with text loads);
the programs take turns. Prints medians and the ratios against both.
Usage: startup.py SKARROW MINIMAL_WINDOW [RUNS] [EARLIER_SKARROW]
With EARLIER_SKARROW (another build, say of the commit before a change) it
takes its turn in the same runs, and its ratios are printed too.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from e2e_lib import Display  # noqa: E402


def measure(binary, display, args=()):
    env = dict(os.environ, DISPLAY=display.name)
    env.pop("QT_QPA_PLATFORM", None)
    watcher = subprocess.Popen(["xev", "-root", "-event", "substructure"], env=env,
                               stdout=subprocess.PIPE, text=True, bufsize=1)
    time.sleep(0.3)
    workdir = tempfile.mkdtemp(prefix="skarrow-bench-")
    copy = os.path.join(workdir, os.path.basename(binary))
    shutil.copy2(binary, copy)
    start = time.monotonic()
    proc = subprocess.Popen([copy, *args], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    mapped = None
    for line in watcher.stdout:
        if line.startswith("MapNotify"):
            mapped = time.monotonic() - start
            break
    time.sleep(0.5)  # let it settle into its event loop before reading memory
    with open(f"/proc/{proc.pid}/status") as f:
        hwm = next(int(l.split()[1]) for l in f if l.startswith("VmHWM"))
    proc.kill()
    proc.wait()
    watcher.kill()
    watcher.wait()
    shutil.rmtree(workdir, ignore_errors=True)
    return mapped, hwm


def main():
    skarrow, minimal = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    earlier = sys.argv[4] if len(sys.argv) > 4 else None
    programs = (("minimal", minimal, ()), ("text", minimal, ("--text",)),
                ("skarrow", skarrow, ()))
    if earlier:
        programs += (("earlier", earlier, ()),)
    samples = {name: [] for name, _, _ in programs}
    with Display() as display:
        # Taking turns spreads any change in the machine's load over all three.
        for _ in range(runs):
            for name, binary, args in programs:
                samples[name].append(measure(binary, display, args))
    labels = {"minimal": "minimal window", "text": "  with one label",
              "skarrow": "skarrow", "earlier": "earlier skarrow"}
    results = {}
    for name, runs_of in samples.items():
        results[name] = (statistics.median(s[0] for s in runs_of),
                         statistics.median(s[1] for s in runs_of))
        print(f"{labels[name]:16s} shown after {results[name][0] * 1000:7.1f} ms, "
              f"peak RSS {results[name][1] / 1024:6.1f} MiB (median of {runs})")
    for name in ("skarrow", "earlier") if earlier else ("skarrow",):
        for base, goal in (("minimal", " (goal: at most 1.3x each)"),
                           ("text", " against the window with a label")):
            t = results[name][0] / results[base][0]
            m = results[name][1] / results[base][1]
            print(f"{labels[name]} ratio: start-up {t:.2f}x, peak memory {m:.2f}x{goal}")

if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Start-up time and peak memory of skarrow against a minimal Qt window.

For each program, several times: start it under Xvfb, take the moment its
first window is mapped (a MapNotify seen by `xev -root`), read its peak
resident memory (VmHWM) and kill it. Prints medians and the two ratios.
Usage: startup.py SKARROW MINIMAL_WINDOW [RUNS]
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


def measure(binary, display):
    env = dict(os.environ, DISPLAY=display.name)
    env.pop("QT_QPA_PLATFORM", None)
    watcher = subprocess.Popen(["xev", "-root", "-event", "substructure"], env=env,
                               stdout=subprocess.PIPE, text=True, bufsize=1)
    time.sleep(0.3)
    workdir = tempfile.mkdtemp(prefix="skarrow-bench-")
    copy = os.path.join(workdir, os.path.basename(binary))
    shutil.copy2(binary, copy)
    start = time.monotonic()
    proc = subprocess.Popen([copy], env=env, stdout=subprocess.DEVNULL,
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
    results = {}
    with Display() as display:
        for name, binary in (("minimal", minimal), ("skarrow", skarrow)):
            samples = [measure(binary, display) for _ in range(runs)]
            results[name] = (statistics.median(s[0] for s in samples),
                             statistics.median(s[1] for s in samples))
            print(f"{name:8s} shown after {results[name][0] * 1000:7.1f} ms, "
                  f"peak RSS {results[name][1] / 1024:6.1f} MiB (median of {runs})")
    t = results["skarrow"][0] / results["minimal"][0]
    m = results["skarrow"][1] / results["minimal"][1]
    print(f"ratio: start-up {t:.2f}x, peak memory {m:.2f}x (goal: at most 1.3x each)")


if __name__ == "__main__":
    main()

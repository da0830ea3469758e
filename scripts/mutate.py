#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Breaks one rule at a time in the game's code and lists what no test notices.

Each mutant changes one line of core/, where the rules of both games live
(a comparison flipped or moved by one, a condition negated, an operand of &&
or || removed, a statement or an early return skipped, an else branch
dropped, a number one more or one less, + and - or * and / swapped, a sign
dropped), rebuilds the core's tests, which need no Qt, and runs them until
the first failure. A mutant that every test survives is printed, with the
line as it was and as it became. A mutant that does not compile is skipped.
The file is always put back as it was.

    scripts/mutate.py                      # every .cpp under core/
    scripts/mutate.py core/game2/Base.cpp  # only these files
    scripts/mutate.py --list core/game2    # the mutants, without building
    scripts/mutate.py --part 1/2           # the first half of the mutants (2/2: the rest)
    scripts/mutate.py --every 4 --minutes 30   # every 4th mutant, for at most 30 minutes
    scripts/mutate.py --kinds constant,arith   # only these kinds of change (see KINDS)

It builds its own non-sanitized Debug tree (build/mutate, ccache when
present). It is a tool for finding faults: it sets no target and keeps no score.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The rules are in core/; its tests run without a screen, in about a second.
SOURCE_DIRS = ("core",)
TEST_DIRS = ("core",)
TARGET = "tests/core/core_tests"
FLIPS = {" < ": " >= ", " >= ": " < ", " > ": " <= ", " <= ": " > ", " == ": " != ",
         " != ": " == "}
# A bound that includes its limit or leaves it out: the off-by-one of a comparison.
BOUNDARIES = {" < ": " <= ", " <= ": " < ", " > ": " >= ", " >= ": " > "}
ARITHMETIC = {" + ": " - ", " - ": " + ", " * ": " / ", " / ": " * ", " += ": " -= ",
              " -= ": " += "}
KINDS = ("flip", "boundary", "negation", "connective", "term", "skip", "return", "else",
         "constant", "arith", "sign")


@dataclass
class Mutant:
    path: Path
    line: int  # 0-based
    kind: str
    before: str
    after: str  # an empty block for a skipped statement

    def describe(self):
        where = f"{self.path.relative_to(ROOT)}:{self.line + 1}"
        after = "(line skipped)" if self.after.strip() == "{}" else self.after.strip()
        return f"{where} [{self.kind}]\n    - {self.before.strip()}\n    + {after}"


def code_part(line):
    """The line without a trailing // comment (strings here hold no //)."""
    at = line.find("//")
    return line if at < 0 else line[:at]


def without_strings(code):
    """The code with the insides of string and character literals blanked, same length."""
    return re.sub(r'"(?:[^"\\]|\\.)*"|(?<!\w)\'(?:[^\'\\]|\\.)*\'',
                  lambda m: m.group(0)[0] + " " * (len(m.group(0)) - 2) + m.group(0)[-1], code)


# A whole decimal number: not part of a name, a real number or a shift of digits.
NUMBER = re.compile(r"(?<![\w.'])\d[\d']*(?![\w.'])")


def is_rule_line(text):
    stripped = text.strip()
    if stripped.startswith("} else"):
        return True
    if not stripped or stripped.startswith(("#", "//", "namespace", "using", "static_assert",
                                            "case ", "default:", "}", "{")):
        return False
    return True


def operand_spans(text, op):
    """(start, end) of ' op operand' for each operand after the first in a chain."""
    spans = []
    for m in re.finditer(re.escape(f" {op} "), text):
        depth = 0
        end = m.end()
        while end < len(text):
            c = text[end]
            if c in "([":
                depth += 1
            elif c in ")]":
                if depth == 0:
                    break
                depth -= 1
            elif depth == 0 and (text.startswith(" || ", end) or text.startswith(" && ", end)
                                 or text[end:].strip() in ("||", "&&") or c in ";?,"):
                break
            end += 1
        spans.append((m.start(), end))
    return spans


# Looking controls up is no rule: a change there fails at once. Building them
# is: the core's tests pin their pictures, colours, fonts and places.
BUILDING = re.compile(r"^(frameSlot|holderName|useLabels|shape|picture|label|find)$")
# A function's head, also the first line of one that goes on over more lines.
FUNCTION = re.compile(r"^[\w:<>*&, ]*?(?:(\w+)::)?(~?\w+)\((?:.*\)[^;]*\{?|[^;]*,)$")


def skipped(line):
    """The statement on `line` replaced by an empty block, which still serves
    as the body of an if or else above it."""
    return line[:len(line) - len(line.lstrip())] + "{}\n"


def previous_code(lines, i):
    """The code of the line before line i, without its comment."""
    return code_part(lines[i - 1]).rstrip() if i else ""


def continues_statement(lines, i):
    """Line i goes on with a statement that an earlier line began."""
    previous = previous_code(lines, i)
    return (previous.endswith(("||", "&&", ",", "(", "+", "-", "*", "/", "=", "?", ":"))
            and not re.search(r"(\bcase\b.*|\bdefault|\bpublic|\bprivate|\bprotected):$",
                              previous))


def mutants_of(path):
    lines = path.read_text(encoding="utf-8").splitlines(keepends=True)
    in_block_comment = False
    skipping = False
    for i, line in enumerate(lines):
        code = code_part(line)
        head = FUNCTION.match(code) if line[:1].isalpha() else None
        if head:
            cls, name = head.groups()
            skipping = bool(BUILDING.match(name)) or (cls is not None and cls == name)
        if skipping:
            # A function ends with its closing brace in the first column.
            skipping = not line.startswith("}")
            continue
        if "/*" in code:
            in_block_comment = True
        if in_block_comment:
            if "*/" in code:
                in_block_comment = False
            continue
        if not is_rule_line(code):
            continue
        plain = without_strings(code)
        # Flipped comparisons, one at a time.
        for op, flipped in FLIPS.items():
            for m in re.finditer(re.escape(op), plain):
                yield Mutant(path, i, "flip", line,
                             line[:m.start()] + flipped + line[m.end():])
        for op, moved in BOUNDARIES.items():
            for m in re.finditer(re.escape(op), plain):
                yield Mutant(path, i, "boundary", line,
                             line[:m.start()] + moved + line[m.end():])
        # A negation dropped.
        for m in re.finditer(r"!(?=[A-Za-z_(])", plain):
            yield Mutant(path, i, "negation", line, line[:m.start()] + line[m.end():])
        # && and || swapped, and one operand of a chain removed.
        for op, other in (("&&", "||"), ("||", "&&")):
            for m in re.finditer(re.escape(f" {op} "), plain):
                yield Mutant(path, i, "connective", line,
                             line[:m.start()] + f" {other} " + line[m.end():])
            for start, end in operand_spans(plain, op):
                yield Mutant(path, i, "term", line, line[:start] + line[end:])
            # The first operand of a line that continues a chain.
            if previous_code(lines, i).endswith(f" {op}"):
                first = len(plain) - len(plain.lstrip())
                for start, end in operand_spans(" " * first + f"{op} " + plain[first:], op):
                    end -= len(op) + 1
                    rest = line[end:]
                    if rest.startswith(f" {op} "):
                        yield Mutant(path, i, "term", line,
                                     line[:first] + rest[len(op) + 2:])
                    break
        # Arithmetic swapped, a sign dropped, a number moved by one.
        # (Texts joined with + are not numbers: that change would not compile.)
        for op, other in ARITHMETIC.items() if "fromLatin1(" not in plain else ():
            for m in re.finditer(re.escape(op), plain):
                yield Mutant(path, i, "arith", line, line[:m.start()] + other + line[m.end():])
        for m in re.finditer(r"(?<=[(=,?:] )-(?=[A-Za-z_(\d])|(?<=\()-(?=[A-Za-z_(\d])", plain):
            yield Mutant(path, i, "sign", line, line[:m.start()] + line[m.end():])
        if "QColor" not in plain:
            for m in NUMBER.finditer(plain):
                value = int(m.group(0).replace("'", ""))
                for moved in (value + 1, value - 1):
                    yield Mutant(path, i, "constant", line,
                                 line[:m.start()] + str(moved) + line[m.end():])
        # The else branch dropped: it runs never; an else-if runs whatever came before.
        for m in re.finditer(r"\belse\b(?! if\b)", plain):
            yield Mutant(path, i, "else", line, line[:m.end()] + " if (false)" + line[m.end():])
        for m in re.finditer(r"\belse if\b", plain):
            yield Mutant(path, i, "else", line, line[:m.start()] + line[m.start() + len("else "):])
        # A statement skipped: a whole-line call or assignment, not the end of a longer one.
        stripped = code.strip()
        if continues_statement(lines, i):
            continue
        if (stripped.endswith(";") and not stripped.startswith(("return", "const ", "auto ", "constexpr", "static"))
                and re.match(r"^[\w:.\->*\[\]()]+\s*(\(|=|\+=|-=|\+\+|--)", stripped)
                and not re.match(r"^[\w:<>]+\s+[\w*&]+\s*=", stripped)):
            yield Mutant(path, i, "skip", line, skipped(line))
        elif re.match(r"^(\+\+|--)\w", stripped):
            yield Mutant(path, i, "skip", line, skipped(line))
        elif stripped == "return;":
            yield Mutant(path, i, "return", line, skipped(line))


def run(cmd, cwd, timeout, env=None):
    try:
        return subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=timeout,
                               env=env).returncode
    except subprocess.TimeoutExpired:
        return -1


def configure(build):
    args = ["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Debug", "-DSKARROW_SANITIZE=OFF", "-DSKARROW_BENCH=OFF",
            "-DSKARROW_TEST_ONLY=" + ";".join(TEST_DIRS)]
    if shutil.which("ccache"):
        args += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def build(build_dir, jobs, timeout=900):
    return run(["ninja", "-C", str(build_dir), f"-j{jobs}", Path(TARGET).name], ROOT,
               timeout) == 0


def tests_pass(build_dir, timeout):
    exe = build_dir / TARGET
    return run([str(exe), "--gtest_fail_fast", "--gtest_brief=1"], build_dir, timeout) == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("paths", nargs="*", default=list(SOURCE_DIRS),
                        help="files or folders under core/")
    parser.add_argument("--build", default=str(ROOT / "build" / "mutate"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=120, help="seconds for the test program")
    parser.add_argument("--part", default="1/1", help="k/n: the k-th of n equal slices")
    parser.add_argument("--every", type=int, default=1, help="only every n-th mutant")
    parser.add_argument("--minutes", type=float, default=0, help="stop after this long (0: never)")
    parser.add_argument("--kinds", default=",".join(KINDS),
                        help="comma-separated kinds of change: " + ", ".join(KINDS))
    parser.add_argument("--list", action="store_true", help="list the mutants and stop")
    args = parser.parse_args()

    files = []
    for p in args.paths:
        p = (ROOT / p).resolve()
        files += sorted(p.rglob("*.cpp")) if p.is_dir() else [p]
    kinds = set(args.kinds.split(","))
    if kinds - set(KINDS):
        parser.error("unknown kinds: " + ", ".join(sorted(kinds - set(KINDS))))
    mutants, seen = [], set()
    for m in (m for f in files for m in mutants_of(f) if m.kind in kinds):
        if (m.path, m.line, m.after) not in seen:
            seen.add((m.path, m.line, m.after))
            mutants.append(m)
    k, n = (int(x) for x in args.part.split("/"))
    mutants = mutants[(k - 1) * len(mutants) // n:k * len(mutants) // n][::args.every]
    if args.list:
        for m in mutants:
            print(m.describe())
        print(f"{len(mutants)} mutants")
        return 0

    build_dir = Path(args.build)
    configure(build_dir)
    # The first build of the tree may take long on a busy machine.
    if not build(build_dir, args.jobs, None) or not tests_pass(build_dir, args.timeout):
        print("the unchanged code does not build or its tests fail", file=sys.stderr)
        return 2

    survivors, skipped = [], 0
    deadline = time.monotonic() + args.minutes * 60 if args.minutes else None
    for number, m in enumerate(mutants, 1):
        if deadline and time.monotonic() > deadline:
            print(f"time is up after {number - 1} of {len(mutants)} mutants")
            break
        original = m.path.read_text(encoding="utf-8")
        lines = original.splitlines(keepends=True)
        lines[m.line] = m.after
        started = time.monotonic()
        try:
            m.path.write_text("".join(lines), encoding="utf-8")
            if not build(build_dir, args.jobs):
                skipped += 1
                verdict = "does not compile"
            elif tests_pass(build_dir, args.timeout):
                survivors.append(m)
                verdict = "SURVIVES"
            else:
                verdict = "caught"
        finally:
            m.path.write_text(original, encoding="utf-8")
        print(f"[{number}/{len(mutants)}] {verdict} ({time.monotonic() - started:.0f} s) "
              f"{m.path.relative_to(ROOT)}:{m.line + 1} {m.kind}", flush=True)

    # Put the build back on the unchanged code.
    build(build_dir, args.jobs)
    print(f"\n{len(survivors)} changes no test notices ({skipped} did not compile):")
    for m in survivors:
        print(m.describe())
    return 0


if __name__ == "__main__":
    sys.exit(main())

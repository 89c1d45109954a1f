#!/usr/bin/env python3
"""Sorts the differences that token-diff.py finds into the kinds expected.

    python3 scripts/token-diff-kinds.py BASE          # runs token-diff.py BASE
    python3 scripts/token-diff-kinds.py --kept DIR    # reads its --keep DIR

Compares the `--tokens` outputs of BASE and of the working tree, input by
input and line by line, and puts every difference into one of three kinds:

- raw identifier: `ident NAME` became `ident r#NAME`, same span;
- added `deprecated`: `, deprecated` inserted right after
  `unused_qualifications` in the wrapper's lint allowance;
- resolution: an identifier that starts an argument (after a `,` at the
  same place) kept its location and gained a resolution, and names a
  binding of the output: `@L:C call` for `_N`, when the output binds `_N`
  at the call site, or `@L:C as L2:C2` when the output holds that name at
  L2:C2 (the field's own token in the pattern).

A line that is both a raw identifier and a resolution counts once for
each. Prints the counts for the corpus sample and for all inputs, and every
difference of no kind; exits 1 when there is one, 0 otherwise, 2 when
token-diff.py could not run.
"""
import argparse
import difflib
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = ("raw identifier", "added deprecated", "resolution")
TOKEN = re.compile(r"^(?P<head>.*) @(?P<at>call|mixed|\d+:\d+|in#\d+)(?P<res>| call| as \S+)$")


def blocks(path):
    """{input name: [lines]} of one kept output."""
    out, name = {}, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("== "):
                name = line[3:]
                out[name] = []
            elif name is not None:
                out[name].append(line)
    return out


def strip_raw(name):
    return name[2:] if name.startswith("r#") else name


def bound_names(lines):
    """The identifiers of an output by place: {place: {names}}."""
    at = {}
    for line in lines:
        m = TOKEN.match(line)
        if m and m["head"].startswith("ident ") and not m["res"]:
            at.setdefault(m["at"], set()).add(strip_raw(m["head"][6:]))
    return at


def classify_pair(old, new, prev_new, bound):
    """The kinds of difference between two token lines, or None."""
    a, b = TOKEN.match(old), TOKEN.match(new)
    if not a or not b or a["at"] != b["at"]:
        return None
    kinds = []
    if a["head"] != b["head"]:
        if not (a["head"].startswith("ident ") and b["head"] == "ident r#" + a["head"][6:]):
            return None
        kinds.append("raw identifier")
    if a["res"] != b["res"]:
        if a["res"] or not b["head"].startswith("ident "):
            return None
        # An argument's name: right after its comma, at the text's place.
        if prev_new != "punct , alone @" + b["at"]:
            return None
        name = strip_raw(b["head"][6:])
        if b["res"] == " call":
            if not re.fullmatch(r"_\d+", name) or name not in bound.get("call", ()):
                return None
        elif name not in bound.get(b["res"][4:], ()):
            return None
        kinds.append("resolution")
    return kinds


def classify(old, new):
    """(counts by kind, [unexplained hunks]) of one input."""
    counts = dict.fromkeys(KINDS, 0)
    odd = []
    bound = bound_names(new)
    sm = difflib.SequenceMatcher(None, old, new, autojunk=False)
    for op, i1, i2, j1, j2 in sm.get_opcodes():
        if op == "equal":
            continue
        if op == "insert" and new[j1:j2] == ["punct , alone @call", "ident deprecated @call"] \
                and j1 > 0 and new[j1 - 1] == "ident unused_qualifications @call":
            counts["added deprecated"] += 1
            continue
        if op == "replace" and i2 - i1 == j2 - j1:
            kinds = [classify_pair(old[i1 + k], new[j1 + k], new[j1 + k - 1] if j1 + k else "", bound)
                     for k in range(i2 - i1)]
            if all(k for k in kinds):
                for ks in kinds:
                    for k in ks:
                        counts[k] += 1
                continue
        odd.append("\n".join(["-" + l for l in old[i1:i2]] + ["+" + l for l in new[j1:j2]]))
    return counts, odd


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("base", nargs="?")
    ap.add_argument("--kept", help="a folder that token-diff.py --keep wrote")
    args = ap.parse_args()
    if not args.kept and not args.base:
        ap.error("give BASE or --kept DIR")
    with tempfile.TemporaryDirectory(prefix="token-diff-kinds-") as tmp:
        kept = args.kept or tmp
        if not args.kept:
            p = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "token-diff.py"), args.base,
                                "--keep", kept], stdout=subprocess.PIPE)
            if p.returncode not in (0, 1):
                sys.stdout.buffer.write(p.stdout)
                return 2
        old, new = blocks(os.path.join(kept, "base.out")), blocks(os.path.join(kept, "tree.out"))
    if old.keys() != new.keys():
        print("the two outputs hold different inputs")
        return 1
    totals = {"corpus": dict.fromkeys(KINDS, 0), "all": dict.fromkeys(KINDS, 0)}
    differ = {"corpus": 0, "all": 0}
    unexplained = []
    for name in old:
        if old[name] == new[name]:
            continue
        counts, odd = classify(old[name], new[name])
        scopes = ["all"] + (["corpus"] if name.startswith("corpus/") else [])
        for scope in scopes:
            differ[scope] += 1
            for k in KINDS:
                totals[scope][k] += counts[k]
        unexplained += [f"{name}:\n{hunk}" for hunk in odd]
    for scope, label in (("corpus", "corpus sample"), ("all", "all inputs")):
        n = sum(1 for name in old if scope == "all" or name.startswith("corpus/"))
        parts = ", ".join(f"{k}: {totals[scope][k]}" for k in KINDS)
        print(f"{label}: {differ[scope]} of {n} inputs differ; {parts}")
    if unexplained:
        print(f"{len(unexplained)} differences of no kind:")
        for u in unexplained[:20]:
            print(u)
        return 1
    print("every difference is of one of the three kinds")
    return 0


if __name__ == "__main__":
    sys.exit(main())

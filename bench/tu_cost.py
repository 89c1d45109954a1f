#!/usr/bin/env python3
"""What the C++ core costs to compile, piece by piece.

    bench/tu_cost.py [--cxx g++] [--levels=-O0,-O1,-O2] [--reps 3] [--each] [--flags=...] [--instructions]

Compiles, with the flags build.rs uses, (1) every standard header the core
includes, alone and all together, (2) the core as one unity translation unit
at each level, and with --each (3) every .cpp as its own translation unit.
Prints the best CPU time (user + sys) of --reps runs (the run least disturbed
by other work on the machine) and, for GCC, the memory its collector handed
out, which hardly varies from run to run.
"""
import argparse
import os
import re
import resource
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FLAGS = ["-std=c++20", "-fPIC", "-fvisibility=hidden", "-fno-plt", "-I" + os.path.join(ROOT, "src")]


def core_dirs():
    # The core: every folder directly under src/, as build.rs takes it.
    src = os.path.join(ROOT, "src")
    return [os.path.join(src, d) for d in sorted(os.listdir(src)) if os.path.isdir(os.path.join(src, d))]


def sources():
    out = []
    for p in core_dirs():
        out += sorted(os.path.join(p, f) for f in os.listdir(p) if f.endswith(".cpp"))
    return out


def cpu_of(cmd, reps):
    best = None
    for _ in range(reps):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best = t if best is None else min(best, t)
    return best


def compile_cost(cxx, path, level, reps, tmp, extra=()):
    cmd = [cxx, *FLAGS, level, *extra, "-c", path, "-o", os.path.join(tmp, "x.o")]
    t = cpu_of(cmd, reps)
    # GCC's count of the memory its collector handed out: nearly the same on
    # every run, so a change of a few percent shows through a loaded machine.
    p = subprocess.run(cmd + ["-ftime-report"], capture_output=True, text=True)
    m = re.search(r"^ TOTAL .*?(\d+)([kMG])\s*$", p.stderr, re.M)
    if not m:
        return f"{t:.2f}"
    mb = int(m.group(1)) * {"k": 1 / 1024, "M": 1, "G": 1024}[m.group(2)]
    return f"{t:.2f} s  {mb:.0f} MB collected"


def instructions(cxx, path, level, extra, tmp):
    """Instructions the compiler proper executes, counted by callgrind: the
    same on every run, whatever else the machine is doing (and ~50x slower)."""
    obj = os.path.join(tmp, f"i{level}{'_'.join(extra)}.o")
    cmd = [cxx, *FLAGS, level, *extra, "-c", path, "-o", obj]
    p = subprocess.run(cmd + ["-###"], capture_output=True, text=True)
    steps = [shlex.split(l) for l in p.stderr.splitlines() if l.startswith(" ") and path in l]
    if not steps:
        return "(no compiler step found)"
    vg = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                         "--cache-sim=no", *steps[0]], capture_output=True, text=True)
    m = re.search(r"Collected : (\d+)", vg.stderr)
    return f"{int(m.group(1)) / 1e9:.2f} G instructions" if m else "(callgrind failed)"


def std_headers(srcs):
    found = set()
    for p in core_dirs():
        for f in os.listdir(p):
            if f.endswith((".h", ".cpp")):
                found |= set(re.findall(r'^#include <([^>]+)>', open(os.path.join(p, f)).read(), re.M))
    return sorted(found)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cxx", default=os.environ.get("CXX", "c++"))
    ap.add_argument("--levels", default="-O0,-O1,-O2")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--each", action="store_true", help="also every .cpp alone")
    ap.add_argument("--instructions", action="store_true",
                    help="count the unity TU's instructions under callgrind instead of timing it")
    ap.add_argument("--flags", default="", help="extra flags to try on the unity TU, e.g. '-fno-rtti'")
    a = ap.parse_args()
    levels = a.levels.split(",")
    srcs = sources()
    lines = sum(sum(1 for _ in open(s)) for s in srcs)
    with tempfile.TemporaryDirectory() as tmp:
        print(f"{a.cxx}: {len(srcs)} .cpp files, {lines} lines; best CPU s of {a.reps}")
        hdrs = std_headers(srcs)
        for h in hdrs:
            p = os.path.join(tmp, "h.cpp")
            open(p, "w").write(f"#include <{h}>\n")
            print(f"  header <{h}>: {compile_cost(a.cxx, p, '-O0', a.reps, tmp)}")
        p = os.path.join(tmp, "all.cpp")
        open(p, "w").write("".join(f"#include <{h}>\n" for h in hdrs))
        print(f"  all standard headers together: {compile_cost(a.cxx, p, '-O0', a.reps, tmp)}")
        unity = os.path.join(tmp, "unity.cpp")
        open(unity, "w").write("".join(f'#include "{s}"\n' for s in srcs))
        if a.instructions:
            from concurrent.futures import ThreadPoolExecutor
            runs = [(lv, []) for lv in levels] + ([(lv, a.flags.split()) for lv in levels] if a.flags else [])
            with ThreadPoolExecutor(len(runs)) as ex:
                got = list(ex.map(lambda r: instructions(a.cxx, unity, r[0], r[1], tmp), runs))
            for (lv, extra), g in zip(runs, got):
                print(f"  unity TU {lv} {' '.join(extra)}: {g}")
            return 0
        for lv in levels:
            print(f"  unity TU {lv}: {compile_cost(a.cxx, unity, lv, a.reps, tmp)}")
            if a.flags:
                print(f"  unity TU {lv} {a.flags}: "
                      f"{compile_cost(a.cxx, unity, lv, a.reps, tmp, a.flags.split())}")
        if a.each:
            for lv in levels:
                for s in srcs:
                    print(f"    {lv} {compile_cost(a.cxx, s, lv, a.reps, tmp)}  {os.path.relpath(s, ROOT)}")


if __name__ == "__main__":
    sys.exit(main())

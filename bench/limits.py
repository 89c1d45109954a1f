#!/usr/bin/env python3
"""Growth of the core's time and memory with the size of extreme items.

    bench/limits.py [--reps 3] [--cases a,b,...] [--scale 1.0] [--json FILE]

Builds bench/limits.cpp (build-bench/, the core at the optimization level
build.rs gives the plug-in's, read from its OPT_FLAGS) and expands each
extreme item of tests/support/extreme.h at three sizes, x, 2x and 4x, in a process of
its own per run. Prints for each size the median time of the call, the peak
RSS of the process and what the call added to it (peak minus the peak once
the input was built), and for the largest size the growth factors against the
smallest: 4 for both means linear; 16 would be quadratic. A case whose time
grows by more than 8 (twice linear) is marked SUPERLINEAR and makes the
script exit with status 1.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")

# case: (base size, what the size counts)
CASES = {
    "nest_attribute": (25000, "groups deep in an attribute"),
    "nest_doc_literal": (25000, "invisible groups around a doc literal"),
    "nest_discriminant": (25000, "groups deep in a discriminant"),
    "nest_generics": (25000, "`Vec<` deep in a field type"),
    "nest_parens": (25000, "parentheses deep in a field type"),
    "doc_bytes": (2500000, "bytes of one doc comment"),
    "placeholders": (2500000, "bytes of a doc comment, a placeholder every 10"),
    "doc_lines": (25000, "doc comment lines"),
    "variants": (25000, "enum variants"),
    "fields": (5000, "fields and type parameters"),
    "escapes": (25000, "repetitions of every escape in one literal"),
}


def plugin_opt_flags():
    """The optimization flags build.rs compiles the plug-in's core with."""
    with open(os.path.join(ROOT, "build.rs")) as f:
        m = re.search(r"const OPT_FLAGS: &\[&str\] = &\[([^\]]*)\]", f.read())
    if not m:
        sys.exit("build.rs declares no OPT_FLAGS: cannot tell the plug-in's optimization level")
    return re.findall(r'"([^"]*)"', m.group(1))


def build():
    gen = ["-G", "Ninja"] if subprocess.call(["sh", "-c", "command -v ninja"], stdout=subprocess.DEVNULL) == 0 else []
    opt = " ".join(plugin_opt_flags())
    subprocess.check_call(["cmake", "-S", ROOT, "-B", BUILD, *gen, "-DCMAKE_BUILD_TYPE=Release",
                           f"-DCMAKE_CXX_FLAGS_RELEASE={opt} -DNDEBUG", "-DQUILLMARK_TESTS=OFF"],
                          stdout=subprocess.DEVNULL)
    subprocess.check_call(["cmake", "--build", BUILD, "--target", "limits_bench"], stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "limits_bench")


def run(exe, case, size):
    p = subprocess.Popen([exe, case, str(size)], stdout=subprocess.PIPE)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit(f"{case} {size}: the driver failed (wait status {status})")
    d = json.loads(out)
    d["rss_kb"] = usage.ru_maxrss
    return d


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--cases", default=",".join(CASES))
    ap.add_argument("--scale", type=float, default=1.0, help="multiplies every base size")
    ap.add_argument("--json", help="also write the measurements to FILE")
    args = ap.parse_args()
    exe = build()
    rows, bad = [], []
    print(f"{'case':18} {'size':>10} {'in tokens':>10} {'status':>6} {'seconds':>9} {'peak MB':>8} {'added MB':>9}")
    for case in args.cases.split(","):
        base, what = CASES[case]
        base = max(1, int(base * args.scale))
        per = []
        for size in (base, 2 * base, 4 * base):
            runs = [run(exe, case, size) for _ in range(args.reps)]
            secs = statistics.median(r["seconds"] for r in runs)
            rss = max(r["rss_kb"] for r in runs)
            added = max(r["rss_kb"] - r["rss_before_kb"] for r in runs)
            r0 = runs[0]
            per.append((size, secs, rss, added))
            rows.append({**r0, "seconds": secs, "rss_kb": rss, "added_kb": added})
            print(f"{case:18} {size:>10} {r0['in_tokens']:>10} {r0['status']:>6} {secs:>9.4f} "
                  f"{rss / 1024:>8.1f} {added / 1024:>9.1f}")
        t = per[2][1] / per[0][1] if per[0][1] > 0 else float("nan")
        m = per[2][2] / per[0][2] if per[0][2] > 0 else float("nan")
        verdict = "SUPERLINEAR" if t > 8 else "linear"
        if t > 8:
            bad.append(case)
        print(f"{'':18} x4 size: time x{t:.2f}, peak RSS x{m:.2f}: {verdict} ({what})")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)
    if bad:
        print("superlinear:", ", ".join(bad))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

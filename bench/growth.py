#!/usr/bin/env python3
"""Growth of the derive's cost with the size of the input.

    bench/growth.py [--sizes 125x10,500x10,2000x10,1x10,1x1000,1x10000,1x100000] [--reps 3]

For each size NxM (N enums of M variants and N/4 structs, written by the
shared harness's gen.py), the crate is expanded by rustc with dependencies
prebuilt and `--emit=dep-info` (the compiler stops after expansion and name
resolution, so its own superlinear match checking of huge enums stays out),
once deriving `quillmark::Display` and `Debug` and once `Debug` only. The
macro's share is the difference of the two `expand_crate` times of
`-Z time-passes`; the table gives it per text (doc comment), best of --reps.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(ROOT, "..", "shared", "bench", "gen.py")


def probe(flavour, work):
    """Builds a small crate of `flavour` and returns rustc's command for it."""
    d = os.path.join(work, flavour)
    shutil.rmtree(d, ignore_errors=True)
    subprocess.run([sys.executable, GEN, flavour, "1", "10", d, "--macro-path", ROOT], check=True,
                   stdout=subprocess.DEVNULL)
    env = dict(os.environ, CARGO_INCREMENTAL="0", CARGO_TERM_COLOR="never")
    subprocess.run(["cargo", "check", "-q"], cwd=d, env=env, check=True)
    os.utime(os.path.join(d, "src", "items.rs"))
    out = subprocess.run(["cargo", "check", "-v"], cwd=d, env=env, check=True, capture_output=True,
                         text=True).stderr
    line = next(l for l in out.splitlines() if "Running" in l and f"bench_{flavour}" in l)
    cmd = line.split("`", 1)[1].rsplit("`", 1)[0]
    cmd = cmd.replace("--emit=dep-info,metadata", "--emit=dep-info")
    cmd = re.sub(r"--error-format=json \S+", "", cmd)
    return d, cmd


def expand_seconds(d, cmd):
    env = dict(os.environ, RUSTC_BOOTSTRAP="1")
    p = subprocess.run(cmd + " -Z time-passes", shell=True, cwd=d, env=env, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit(f"rustc failed in {d}:\n{p.stderr[-2000:]}")
    m = re.search(r"time:\s+([\d.]+);[^\n]*\texpand_crate$", p.stderr, re.M)
    return float(m.group(1))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sizes", default="125x10,500x10,2000x10,1x10,1x1000,1x10000,1x100000")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--work", default="/tmp/quillmark-growth")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    crates = {f: probe(f, args.work) for f in ("ours", "none")}
    print(f"{'size':>10} {'texts':>7} {'ours s':>8} {'Debug s':>8} {'share s':>8} {'us/text':>8}")
    for size in args.sizes.split(","):
        n, m = (int(x) for x in size.split("x"))
        texts = n * m + n // 4
        best = {}
        for f, (d, cmd) in crates.items():
            tmp = os.path.join(args.work, f"gen-{f}")
            shutil.rmtree(tmp, ignore_errors=True)
            subprocess.run([sys.executable, GEN, f, str(n), str(m), tmp, "--macro-path", ROOT], check=True,
                           stdout=subprocess.DEVNULL)
            shutil.copy(os.path.join(tmp, "src", "items.rs"), os.path.join(d, "src", "items.rs"))
            shutil.copy(os.path.join(tmp, "src", "main.rs"), os.path.join(d, "src", "main.rs"))
            best[f] = min(expand_seconds(d, cmd) for _ in range(args.reps))
        share = best["ours"] - best["none"]
        print(f"{size:>10} {texts:>7} {best['ours']:8.3f} {best['none']:8.3f} {share:8.3f} {share / texts * 1e6:8.1f}",
              flush=True)


if __name__ == "__main__":
    main()

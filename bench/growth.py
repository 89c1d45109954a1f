#!/usr/bin/env python3
"""Growth of the derive's cost with the size of the input.

    bench/growth.py [--sizes 125x10,500x10,2000x10,1x10,1x1000,1x10000,1x100000] [--reps 3]
    bench/growth.py --instructions [--sizes 100x10] [--peer]

For each size NxM (N enums of M variants and N/4 structs, written by
bench/gen.py), the crate is expanded by rustc with dependencies
prebuilt and `--emit=dep-info` (the compiler stops after expansion and name
resolution, so its own superlinear match checking of huge enums stays out),
once deriving `quillmark::Display` and `Debug` and once `Debug` only. The
macro's share is the difference of the two `expand_crate` times of
`-Z time-passes`; the table gives it per text (doc comment), best of --reps.

With --instructions, the same crates are run under callgrind and the table
gives the instructions of `expand_crate` (inclusive) instead: nearly exact
and immune to the machine's load, unlike the times. --peer adds the crate
deriving thiserror's `Error` (from Debian's registry, --registry).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(ROOT, "bench", "gen.py")
DEFAULT_SIZES = "125x10,500x10,2000x10,1x10,1x1000,1x10000,1x100000"


def generate(flavour, n, m, d, registry):
    args = ["--registry", registry] if flavour == "peer" else ["--macro-path", ROOT]
    subprocess.run([sys.executable, GEN, flavour, str(n), str(m), d] + args, check=True, stdout=subprocess.DEVNULL)


def probe(flavour, work, registry):
    """Builds a small crate of `flavour` and returns rustc's command for it."""
    d = os.path.join(work, flavour)
    shutil.rmtree(d, ignore_errors=True)
    generate(flavour, 1, 10, d, registry)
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


def expand_instructions(d, cmd):
    out = os.path.join(d, "callgrind.out")
    vg = ["valgrind", "--tool=callgrind", "--trace-children=yes", f"--callgrind-out-file={out}"]
    p = subprocess.run(vg + ["bash", "-c", cmd], cwd=d, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit(f"rustc under callgrind failed in {d}:\n{p.stderr[-2000:]}")
    ann = subprocess.run(["callgrind_annotate", "--inclusive=yes", out], capture_output=True, text=True).stdout
    m = re.search(r"^\s*([\d,]+) .*MacroExpander>::expand_crate ", ann, re.M)
    return int(m.group(1).replace(",", ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sizes", default=DEFAULT_SIZES)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--work", default="/tmp/quillmark-growth")
    ap.add_argument("--instructions", action="store_true", help="count expand_crate's instructions (callgrind)")
    ap.add_argument("--peer", action="store_true", help="with --instructions: also thiserror")
    ap.add_argument("--registry", default="/usr/share/cargo/registry", help="directory source holding thiserror")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if args.instructions:
        count_instructions(args)
        return
    crates = {f: probe(f, args.work, args.registry) for f in ("ours", "none")}
    print(f"{'size':>10} {'texts':>7} {'ours s':>8} {'Debug s':>8} {'share s':>8} {'us/text':>8}")
    for size in args.sizes.split(","):
        n, m = (int(x) for x in size.split("x"))
        texts = n * m + n // 4
        best = {}
        for f, (d, cmd) in crates.items():
            resize(f, n, m, d, args)
            best[f] = min(expand_seconds(d, cmd) for _ in range(args.reps))
        share = best["ours"] - best["none"]
        print(f"{size:>10} {texts:>7} {best['ours']:8.3f} {best['none']:8.3f} {share:8.3f} {share / texts * 1e6:8.1f}",
              flush=True)


def resize(flavour, n, m, d, args):
    """Puts the items of size NxM into the probed crate `d`."""
    tmp = os.path.join(args.work, f"gen-{flavour}")
    shutil.rmtree(tmp, ignore_errors=True)
    generate(flavour, n, m, tmp, args.registry)
    for f in ("items.rs", "main.rs"):
        shutil.copy(os.path.join(tmp, "src", f), os.path.join(d, "src", f))


def count_instructions(args):
    sizes = args.sizes if args.sizes != DEFAULT_SIZES else "100x10"
    flavours = ["ours", "none"] + (["peer"] if args.peer else [])
    crates = {f: probe(f, args.work, args.registry) for f in flavours}
    print(f"{'size':>10} " + " ".join(f"{f + ' M':>9}" for f in flavours) + f" {'ours-none':>10}" +
          (f" {'peer-none':>10} {'ratio':>6}" if args.peer else ""))
    for size in sizes.split(","):
        n, m = (int(x) for x in size.split("x"))
        ir = {}
        for f, (d, cmd) in crates.items():
            resize(f, n, m, d, args)
            ir[f] = expand_instructions(d, cmd) / 1e6
        row = f"{size:>10} " + " ".join(f"{ir[f]:9.1f}" for f in flavours) + f" {ir['ours'] - ir['none']:10.1f}"
        if args.peer:
            row += f" {ir['peer'] - ir['none']:10.1f} {(ir['ours'] - ir['none']) / (ir['peer'] - ir['none']):6.2f}"
        print(row, flush=True)


if __name__ == "__main__":
    main()

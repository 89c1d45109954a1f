#!/usr/bin/env python3
"""Where a cold build of the derive goes: cargo's own timings, unit by unit.

    bench/cold_breakdown.py [--reps 5] [--modes full,1core] [--peer]

Builds a tiny crate that derives one type, in a fresh target directory each
time (CARGO_INCREMENTAL=0, as a user's first build), and prints the medians
of cargo's per-unit durations (`--timings`): the build script's compilation,
its run (the C++ core), the plug-in's Rust side and the tiny crate, with the
wall and CPU time of the whole build. With --peer, the same for thiserror,
interleaved (built from Debian's registry directory, offline). With
--floor, the same for the least a derive of this shape can cost: a proc
macro with a build script that does nothing, returning an empty stream.
The ratios that count come from compare.py; this shows what to work on.
"""
import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODES = {"full": ["cargo", "build"], "1core": ["taskset", "-c", "0", "cargo", "build", "-j1"]}

OURS_MAIN = """/// read failed: {0}
#[derive(quillmark::Display)]
pub struct ReadError(pub u32);
fn main() { let _ = ReadError(1); }
"""
PEER_MAIN = """#[derive(Debug, thiserror::Error)]
#[error("read failed: {0}")]
pub struct ReadError(pub u32);
fn main() { let _ = ReadError(1); }
"""
FLOOR_MAIN = OURS_MAIN.replace("quillmark::", "floor::")
FLOOR_LIB = """extern crate proc_macro;
#[proc_macro_derive(Display)]
pub fn derive(_: proc_macro::TokenStream) -> proc_macro::TokenStream {
    proc_macro::TokenStream::new()
}
"""


def make_floor(d):
    """The floor's proc macro, beside the tiny crate that uses it."""
    os.makedirs(os.path.join(d, "src"))
    open(os.path.join(d, "Cargo.toml"), "w").write(
        '[package]\nname = "floor"\nversion = "0.1.0"\nedition = "2018"\n\n[lib]\nproc-macro = true\n')
    open(os.path.join(d, "build.rs"), "w").write('fn main() {\n    println!("cargo:rerun-if-changed=build.rs");\n}\n')
    open(os.path.join(d, "src", "lib.rs"), "w").write(FLOOR_LIB)


def make_crate(d, flavour, registry):
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(os.path.join(d, "src"))
    if flavour == "floor":
        make_floor(os.path.join(d, "floor"))
    dep = {"ours": f'quillmark = {{ path = "{ROOT}" }}', "peer": 'thiserror = "1"',
           "floor": 'floor = { path = "floor" }'}[flavour]
    open(os.path.join(d, "Cargo.toml"), "w").write(
        f'[package]\nname = "tiny-{flavour}"\nversion = "0.1.0"\nedition = "2021"\n\n'
        f'[dependencies]\n{dep}\n\n[workspace]\n')
    main_rs = {"ours": OURS_MAIN, "peer": PEER_MAIN, "floor": FLOOR_MAIN}[flavour]
    open(os.path.join(d, "src", "main.rs"), "w").write(main_rs)
    if flavour == "peer":
        os.makedirs(os.path.join(d, ".cargo"))
        open(os.path.join(d, ".cargo", "config.toml"), "w").write(
            '[source.crates-io]\nreplace-with = "debian"\n'
            f'[source.debian]\ndirectory = "{registry}"\n[net]\noffline = true\n')


def units(d):
    """Per-unit durations from the newest cargo timing report."""
    html = open(os.path.join(d, "target", "cargo-timings", "cargo-timing.html")).read()
    i = html.index("const UNIT_DATA = ") + len("const UNIT_DATA = ")
    data = json.loads(html[i:html.index("];", i) + 1])
    out = {}
    for u in data:
        if u["name"] in ("quillmark", "floor") and "build-script" in u["target"]:
            key = "build script run (C++ core)" if "(run)" in u["target"] else "build script compile"
        elif u["name"] in ("quillmark", "floor"):
            key = "plug-in Rust side"
        elif u["name"].startswith("tiny"):
            key = "tiny crate"
        else:
            key = u["name"] + (" (build script)" if "build-script" in u["target"] else "")
        out[key] = out.get(key, 0) + u["duration"]
    return out


def build(d, mode):
    shutil.rmtree(os.path.join(d, "target"), ignore_errors=True)
    env = dict(os.environ, CARGO_INCREMENTAL="0", CARGO_TARGET_DIR=os.path.join(d, "target"))
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    p = subprocess.run(MODES[mode] + ["--timings"], cwd=d, env=env, capture_output=True, text=True)
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode:
        sys.exit(f"build failed in {d}:\n{p.stderr}")
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return dict(units(d), wall=wall, cpu=cpu)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--modes", default="full,1core")
    ap.add_argument("--peer", action="store_true")
    ap.add_argument("--floor", action="store_true", help="add a proc macro that does nothing, with a build script")
    ap.add_argument("--registry", default="/usr/share/cargo/registry")
    ap.add_argument("--work", default="/tmp/quillmark-cold-breakdown")
    a = ap.parse_args()
    flavours = ["ours"] + (["peer"] if a.peer else []) + (["floor"] if a.floor else [])
    dirs = {fl: os.path.join(a.work, fl) for fl in flavours}
    for fl in flavours:
        make_crate(dirs[fl], fl, a.registry)
        build(dirs[fl], "full")  # warms the page cache
    for mode in a.modes.split(","):
        samples = {fl: [] for fl in flavours}
        for _ in range(a.reps):
            for fl in flavours:
                samples[fl].append(build(dirs[fl], mode))
        print(f"{mode}: medians of {a.reps} cold builds, seconds")
        for fl in flavours:
            keys = sorted({k for s in samples[fl] for k in s if k not in ("wall", "cpu")})
            for k in keys + ["wall", "cpu"]:
                print(f"  {fl:<5} {k:<30} {statistics.median(s.get(k, 0) for s in samples[fl]):6.2f}")
        if a.peer:
            for other in (fl for fl in flavours if fl != "peer"):
                for k in ("wall", "cpu"):
                    r = [o[k] / p[k] for o, p in zip(samples[other], samples["peer"])]
                    print(f"  {other}/peer {k}: median {statistics.median(r):.2f} ({' '.join(f'{x:.2f}' for x in r)})")


if __name__ == "__main__":
    sys.exit(main())

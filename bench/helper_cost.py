#!/usr/bin/env python3
"""What the helper-trait block costs the user's `cargo check`.

    bench/helper_cost.py [--size 1000x10] [--reps 5]

Every expansion carries its own copy of the helper-trait block. This builds
a copy of the plug-in whose expansions leave the block out and a crate that
defines the same traits once at the top of its items module (where every
generated method call still finds them), next to the same crate using the
plug-in as it is, and times `cargo check` of both, interleaved: wall time
and peak memory, medians. The difference is what the per-item copies cost.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(ROOT, "bench", "gen.py")
ONCE = """
trait DisplayToQuillmark { fn __quillmark_display(&self) -> Self; }
impl<T: ::core::fmt::Display> DisplayToQuillmark for &T { fn __quillmark_display(&self) -> Self { self } }
trait PathToQuillmark { fn __quillmark_display(&self) -> std::path::Display<'_>; }
impl PathToQuillmark for std::path::Path { fn __quillmark_display(&self) -> std::path::Display<'_> { self.display() } }
impl PathToQuillmark for std::path::PathBuf { fn __quillmark_display(&self) -> std::path::Display<'_> { self.display() } }
"""


def plugin_copy(dst, without_block):
    shutil.rmtree(dst, ignore_errors=True)
    os.makedirs(dst)
    archive = subprocess.run(["git", "-C", ROOT, "archive", "HEAD"], check=True, capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", dst], input=archive, check=True)
    if without_block:
        p = os.path.join(dst, "src", "expand", "derive.cpp")
        s = open(p).read()
        old = "TokenStream helpers = specialization(target);"
        if old not in s:
            sys.exit("derive.cpp no longer calls specialization(target) as expected")
        open(p, "w").write(s.replace(old, "TokenStream helpers;"))


def check(d):
    os.utime(os.path.join(d, "src", "items.rs"))
    env = dict(os.environ, CARGO_INCREMENTAL="0", CARGO_TERM_COLOR="never")
    t0 = time.perf_counter()
    p = subprocess.Popen(["cargo", "check", "-q"], cwd=d, env=env)
    _, status, ru = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit(f"cargo check failed in {d}")
    return time.perf_counter() - t0, ru.ru_maxrss / 1024


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--size", default="1000x10")
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--work", default="/tmp/quillmark-helpers")
    args = ap.parse_args()
    n, m = args.size.split("x")
    crates = {}
    for name, without in (("each", False), ("once", True)):
        plugin = os.path.join(args.work, f"plugin-{name}")
        plugin_copy(plugin, without)
        d = os.path.join(args.work, f"crate-{name}")
        shutil.rmtree(d, ignore_errors=True)
        subprocess.run([sys.executable, GEN, "ours", n, m, d, "--macro-path", plugin], check=True,
                       stdout=subprocess.DEVNULL)
        if without:
            p = os.path.join(d, "src", "items.rs")
            s = open(p).read()
            open(p, "w").write(s.replace("\n", "\n" + ONCE, 1))
        subprocess.run(["cargo", "run", "-q"], cwd=d, check=True)  # main checks the texts
        crates[name] = d
    samples = {k: [] for k in crates}
    for _ in range(args.reps):
        for k, d in crates.items():
            samples[k].append(check(d))
    for k, s in samples.items():
        print(f"{k}: check {statistics.median(w for w, _ in s):.2f} s, peak {statistics.median(r for _, r in s):.0f} MB "
              f"(walls {' '.join(f'{w:.2f}' for w, _ in s)})")


if __name__ == "__main__":
    main()

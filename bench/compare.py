#!/usr/bin/env python3
"""Ours against thiserror, side by side: the cold build and the check.

    python3 bench/compare.py [--modes full,j1,1core] [--cold-reps 11]
                             [--sizes 1000x10] [--reps 7] [--baseline]
                             [--skip-cold] [--skip-check]
                             [--ours-features F,G] [--no-default-features]
                             [--ours PKG] [--registry DIR] [--work DIR] [--json FILE]

(a) The cold build, as a user's first build: a tiny crate (one enum of three
    variants) built in a fresh target directory with CARGO_INCREMENTAL=0, so
    the macro, its dependencies (the peer's thiserror-impl, syn, quote and
    proc-macro2; our build script and C++ core) and the crate. Modes: `full`
    (`cargo build`, all cores), `j1` (`cargo build -j1`), `1core` (`taskset
    -c 0 cargo build -j1`, one job pinned to one core). Wall and CPU time.
(b) The check of a crate of N enums of M variants and N/4 structs
    (bench/gen.py), its dependencies built: `cargo check` from scratch
    (CARGO_INCREMENTAL=0, the items' file touched) with its wall and CPU
    time and peak memory (the largest process of cargo's tree: rustc);
    the `expand_crate` and `total` of `-Z time-passes` (RUSTC_BOOTSTRAP=1);
    and, once, the lines of the expanded crate (`-Z unpretty=expanded`).
    --baseline adds the same crate deriving only `Debug`, so that
    "ours - none" is what the derive adds.

Ours and the peer run in interleaved pairs, the one that goes first taking
turns. Every figure is the median over the pairs, and the ratio ours/peer
the median of the per-pair ratios: both halves of a pair meet the machine's
load of the same minute, which medians of separate runs do not.

The peer is thiserror 1 (which generates `Display` the same way, from
`#[error("...")]`) with syn 1, from Debian's package librust-thiserror-dev,
read offline as a cargo directory source (/usr/share/cargo/registry). The
harness installs the package when it is missing and it can (as root, with
apt-get), and otherwise says what to install. Every generated crate is built
and run once first: its main asserts a sample of the texts.
"""
import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(ROOT, "bench", "gen.py")
DEBIAN_REGISTRY = "/usr/share/cargo/registry"
PEER_PACKAGE = "librust-thiserror-dev"
MODES = {"full": ["cargo", "build"],
         "j1": ["cargo", "build", "-j1"],
         "1core": ["taskset", "-c", "0", "cargo", "build", "-j1"]}
MODE_TITLES = {"full": "all cores", "j1": "-j1", "1core": "one core"}
# Cargo turns incremental compilation on for path packages (ours) but never
# for registry ones (the peer): off for both, as in a user's first build.
NO_INCREMENTAL = {"CARGO_INCREMENTAL": "0"}
PASSES = ("expand_crate", "total")


def run(cmd, cwd, extra_env=None):
    """Runs cmd in cwd, exits on failure; returns wall s, CPU s (user + system
    of the whole process tree), peak RSS MB (its largest process) and the
    output."""
    env = dict(os.environ, CARGO_TERM_COLOR="never",
               CARGO_TARGET_DIR=os.path.join(cwd, "target"), **(extra_env or {}))
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    out = p.stdout.read()
    p.stdout.close()
    # wait4 rather than wait: its rusage covers every process of the tree.
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"failed ({code}): {' '.join(cmd)} in {cwd}\n{out[-4000:]}")
    return wall, ru.ru_utime + ru.ru_stime, ru.ru_maxrss / 1024, out


def ensure_peer(registry):
    """Installs Debian's package with the peer's sources when it is missing."""
    def present():
        return bool(glob.glob(os.path.join(registry, "thiserror-1.*")))
    if present():
        return
    can_install = (registry == DEBIAN_REGISTRY and shutil.which("apt-get")
                   and os.geteuid() == 0)
    if can_install:
        print(f"installing {PEER_PACKAGE} (thiserror, syn 1, quote, proc-macro2 as sources)",
              flush=True)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        install = ["apt-get", "install", "-y", "-q", PEER_PACKAGE]
        # A fresh machine's package lists may be empty or stale: update
        # only when the install fails, since an update costs a minute.
        if subprocess.run(install, env=env).returncode != 0:
            subprocess.run(["apt-get", "update", "-q"], env=env, check=True)
            subprocess.run(install, env=env, check=True)
    if not present():
        sys.exit(f"thiserror 1 is missing from {registry}: install Debian's or Ubuntu's "
                 f"{PEER_PACKAGE} (as root: apt-get install {PEER_PACKAGE}), or pass "
                 "--registry DIR, a cargo directory source holding thiserror 1 and its "
                 "dependencies")


class Flavours:
    """The crates under test and how bench/gen.py writes each one."""

    def __init__(self, a):
        self.names = ["peer", "ours"] + (["none"] if a.baseline else [])
        self.ours = os.path.abspath(a.ours)
        self.ours_options = []
        if a.ours_features:
            self.ours_options += ["--features", a.ours_features]
        if a.no_default_features:
            self.ours_options.append("--no-default-features")

    def gen(self, flavour, n, m, out, registry):
        shutil.rmtree(out, ignore_errors=True)
        cmd = [sys.executable, GEN, flavour, str(n), str(m), out, "--registry", registry]
        if flavour == "ours":
            cmd += ["--macro-path", self.ours] + self.ours_options
        subprocess.run(cmd, check=True)


def private_registry(flavours, work, source):
    """Copies the registry crates that the flavours lock into work/registry.

    Cargo reads every crate of a directory source on each run (Debian's
    whole registry cost about 80 ms a `cargo check` here); a registry of
    the crates in use keeps that cost small and independent of whatever
    else is installed."""
    reg = os.path.join(work, "registry")
    shutil.rmtree(reg, ignore_errors=True)
    os.makedirs(reg)
    for fl in flavours.names:
        d = os.path.join(work, f"lock-{fl}")
        flavours.gen(fl, 1, 1, d, source)
        run(["cargo", "generate-lockfile"], d)
        for block in open(os.path.join(d, "Cargo.lock")).read().split("[[package]]")[1:]:
            kv = dict(line.split(" = ", 1) for line in block.splitlines() if " = " in line)
            if kv.get("source", "").startswith('"registry+'):
                crate = f"{kv['name'].strip(chr(34))}-{kv['version'].strip(chr(34))}"
                if not os.path.exists(os.path.join(reg, crate)):
                    shutil.copytree(os.path.join(source, crate), os.path.join(reg, crate))
    print(f"private registry: {', '.join(sorted(os.listdir(reg))) or '(empty)'}", flush=True)
    return reg


def verify(d, flavour):
    """Builds and runs the crate's main, which asserts the generated texts."""
    run(["cargo", "build"], d)
    out = run([os.path.join(d, "target", "debug", "bench-" + flavour)], d)[3]
    print(f"  verified {os.path.basename(d)}: {out.strip()}", flush=True)


def turns(names, pair):
    """The order of one pair: who goes first takes turns, so that neither
    flavour always meets the caches (or the load) its partner left."""
    k = pair % len(names)
    return names[k:] + names[:k]


def time_passes(text):
    got = {}
    for line in text.splitlines():
        # time:   0.973; rss:   43MB ->  206MB ( +163MB)	expand_crate
        if line.startswith("time:") and "\t" in line:
            name = line.rsplit("\t", 1)[1].strip()
            if name in PASSES and name not in got:
                got[name] = float(line.split(";")[0].split()[1])
    missing = [p for p in PASSES if p not in got]
    if missing:
        sys.exit(f"-Z time-passes printed no {missing}:\n{text[-2000:]}")
    return got


def ratios(samples):
    return [o / p for o, p in zip(samples["ours"], samples["peer"])]


def show(value, unit):
    digits = 2 if unit == "s" else 0
    return f"{value:,.{digits}f} {unit}".strip()


def progress(title, samples, unit):
    ratio = ratios(samples)
    print(f"  {title}: " + ", ".join(
        f"{fl} {show(statistics.median(v), unit)}" for fl, v in samples.items())
        + f"   ours/peer {statistics.median(ratio):.2f} ("
        + " ".join(f"{r:.2f}" for r in ratio) + ")", flush=True)


def load():
    return "load average " + " ".join(f"{x:.1f}" for x in os.getloadavg())


def cold(flavours, reg, work, reps, modes, figures):
    names = [fl for fl in flavours.names if fl != "none"]
    print(f"(a) cold build of a tiny crate, fresh target directory, {reps} pairs a mode; "
          f"{load()}", flush=True)
    dirs = {}
    for fl in names:
        dirs[fl] = os.path.join(work, f"cold-{fl}")
        flavours.gen(fl, 1, 3, dirs[fl], reg)
        verify(dirs[fl], fl)                    # also warms the page cache
    for mode in modes:
        wall, cpu = ({fl: [] for fl in names} for _ in range(2))
        for pair in range(reps):
            for fl in turns(names, pair):
                shutil.rmtree(os.path.join(dirs[fl], "target"))
                w, c, _, _ = run(MODES[mode], dirs[fl], NO_INCREMENTAL)
                wall[fl].append(w)
                cpu[fl].append(c)
        for what, samples in (("wall", wall), ("CPU", cpu)):
            title = f"cold build, {MODE_TITLES[mode]}, {what}"
            figures[title] = (samples, "s")
            progress(title, samples, "s")


def check(flavours, reg, work, n, m, reps, figures):
    names = flavours.names
    print(f"(b) check of {n} enums x {m} variants + {n // 4} structs "
          f"({n * m + n // 4} texts), {reps} rounds; {load()}", flush=True)
    dirs, src = {}, {}
    for fl in names:
        dirs[fl] = os.path.join(work, f"check-{fl}-{n}x{m}")
        flavours.gen(fl, n, m, dirs[fl], reg)
        verify(dirs[fl], fl)
        src[fl] = os.path.join(dirs[fl], "src", "items.rs")
    passes_cmd = ["cargo", "rustc", "--profile", "check", "--", "-Z", "time-passes"]
    passes_env = dict(NO_INCREMENTAL, RUSTC_BOOTSTRAP="1")
    for fl in names:                            # dependencies, then one untimed round
        run(["cargo", "check"], dirs[fl])
        os.utime(src[fl])
        run(["cargo", "check"], dirs[fl], NO_INCREMENTAL)
    keys = ("wall", "CPU", "peak memory") + PASSES
    s = {k: {fl: [] for fl in names} for k in keys}
    for pair in range(reps):
        for fl in turns(names, pair):
            os.utime(src[fl])
            w, c, rss, _ = run(["cargo", "check"], dirs[fl], NO_INCREMENTAL)
            s["wall"][fl].append(w)
            s["CPU"][fl].append(c)
            s["peak memory"][fl].append(rss)
        for fl in turns(names, pair):
            os.utime(src[fl])
            for p, v in time_passes(run(passes_cmd, dirs[fl], passes_env)[3]).items():
                s[p][fl].append(v)
    size = f"{n}x{m}"
    for k in keys:
        unit = "MB" if k == "peak memory" else "s"
        title = f"check {size}, " + (f"{k} (-Z time-passes)" if k in PASSES else k)
        figures[title] = (s[k], unit)
        progress(title, s[k], unit)
    lines = {}
    for fl in names:                            # the same every time: once
        os.utime(src[fl])
        out = run(["cargo", "rustc", "-q", "--profile", "check", "--", "-Z", "unpretty=expanded"],
                  dirs[fl], {"RUSTC_BOOTSTRAP": "1"})[3]
        lines[fl] = [float(len(out.splitlines()))]
    figures[f"check {size}, expanded lines"] = (lines, "")
    progress(f"check {size}, expanded lines", lines, "")


def summary(figures):
    """The medians and ratios as a Markdown table, ready for RESULTS.md."""
    names = [fl for fl in ("peer", "ours", "none")
             if any(fl in samples for samples, _ in figures.values())]
    base = "none" in names
    head = ["figure"] + names + ["ours / peer", "pairs"]
    if base:
        head.append("(ours - none) / (peer - none)")
    print("\n| " + " | ".join(head) + " |\n|" + "---|" * len(head))
    for title, (samples, unit) in figures.items():
        med = {fl: statistics.median(v) for fl, v in samples.items()}
        row = [title] + [show(med[fl], unit) if fl in med else "" for fl in names]
        row += [f"{statistics.median(ratios(samples)):.2f}", str(len(samples["peer"]))]
        if base:
            added = ("none" in med and med["peer"] != med["none"])
            row.append(f"{(med['ours'] - med['none']) / (med['peer'] - med['none']):.2f}"
                       if added else "")
        print("| " + " | ".join(row) + " |")


def describe_ours(path):
    git = subprocess.run(["git", "-C", path, "describe", "--always", "--dirty"],
                         capture_output=True, text=True)
    return git.stdout.strip() if git.returncode == 0 else "not a git checkout"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog=__doc__.split("\n", 2)[2])
    ap.add_argument("--modes", default="full,j1,1core",
                    help="cold-build modes, from full, j1, 1core (default: %(default)s)")
    ap.add_argument("--cold-reps", type=int, default=11, help="pairs per cold-build mode (default: %(default)s)")
    ap.add_argument("--sizes", default="1000x10", metavar="NxM,...",
                    help="crates to check: N enums of M variants (default: %(default)s)")
    ap.add_argument("--reps", type=int, default=7, help="pairs per check figure (default: %(default)s)")
    ap.add_argument("--baseline", action="store_true",
                    help="also check the crate deriving only Debug")
    ap.add_argument("--skip-cold", action="store_true", help="no cold builds")
    ap.add_argument("--skip-check", action="store_true", help="no checks")
    ap.add_argument("--ours", default=ROOT, metavar="PKG",
                    help="the quillmark package to measure (default: %(default)s)")
    ap.add_argument("--ours-features", default="", metavar="F,G",
                    help="features of ours, as cargo's --features")
    ap.add_argument("--no-default-features", action="store_true",
                    help="ours without its default features")
    ap.add_argument("--registry", default=DEBIAN_REGISTRY, metavar="DIR",
                    help="cargo directory source holding thiserror 1 and its dependencies (default: %(default)s)")
    ap.add_argument("--work", default="/tmp/quillmark-compare", metavar="DIR",
                    help="scratch directory (rewritten) (default: %(default)s)")
    ap.add_argument("--json", metavar="FILE", help="write every sample to FILE")
    a = ap.parse_args()
    modes = [x for x in a.modes.split(",") if x]
    unknown = [x for x in modes if x not in MODES]
    if unknown:
        ap.error(f"unknown mode {', '.join(unknown)} (known: {', '.join(MODES)})")
    sizes = []
    for size in a.sizes.split(","):
        try:
            n, m = (int(x) for x in size.split("x"))
        except ValueError:
            ap.error(f"size {size!r} is not NxM")
        sizes.append((n, m))
    if not a.skip_cold and "1core" in modes and not shutil.which("taskset"):
        ap.error("mode 1core needs taskset (util-linux); leave it out with --modes full,j1")
    if a.cold_reps < 1 or a.reps < 1:
        ap.error("--cold-reps and --reps must be at least 1")
    if a.skip_cold and a.skip_check:
        ap.error("nothing to measure")
    ensure_peer(a.registry)
    flavours = Flavours(a)
    os.makedirs(a.work, exist_ok=True)
    rustc = subprocess.run(["rustc", "--version"], capture_output=True, text=True).stdout.strip()
    features = " ".join(flavours.ours_options) or "default features"
    print(f"{rustc}; {os.cpu_count()} cpus; ours {a.ours} at {describe_ours(a.ours)} "
          f"({features}); {load()}", flush=True)
    reg = private_registry(flavours, a.work, a.registry)
    figures = {}
    if not a.skip_cold:
        cold(flavours, reg, a.work, a.cold_reps, modes, figures)
    if not a.skip_check:
        for n, m in sizes:
            check(flavours, reg, a.work, n, m, a.reps, figures)
    print(f"done; {load()}", flush=True)
    summary(figures)
    if a.json:
        with open(a.json, "w") as f:
            json.dump({k: v[0] for k, v in figures.items()}, f, indent=1)


if __name__ == "__main__":
    main()

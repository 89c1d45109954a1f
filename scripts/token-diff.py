#!/usr/bin/env python3
"""Compares the tokens the derive generates, built from two revisions.

    python3 scripts/token-diff.py [BASE] [--keep DIR]

Builds `quillmark-expand` from BASE (a git revision, default `origin/main`
when it exists, else `HEAD`) in a temporary worktree and from the working
tree, runs both with `--tokens` over the same inputs and compares what they
print (standard output, standard error and exit status), byte for byte:

- every item of the corpus (`tests/data/corpus/sample.jsonl`), each in a
  file of its own behind `#[derive(Display)]`, so that every item is handed
  to the derive with all of its own attributes, and once more with
  `#[ignore_extra_doc_attributes]` added;
- every Rust file of the tests and examples, and the fuzz findings kept in
  `fuzz/regressions/items`, of the working tree and of BASE alike (a fixture
  renamed or merged since BASE is still run as BASE had it);
- the Rust code blocks of the crate documentation.

With `--expanders A B`, builds nothing: compares the two expander commands
given (shell words with absolute paths, such as `wine64 /abs/expand.exe`)
on the same inputs, BASE's fixtures included.

Exits 0 when every output is the same, 1 when any differs (the first
differences are shown; `--keep DIR` keeps both outputs for a closer look),
2 when something could not be built or run.
"""
import argparse
import concurrent.futures
import difflib
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join("tests", "data", "corpus", "sample.jsonl")
FIXTURE_GLOBS = ("tests/", "examples/", "fuzz/regressions/items/")
DOC_FILES = ("src/docs.md", "README.md")


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def git(*args, cwd=ROOT):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True).stdout


def build_expander(src_dir, build_dir):
    gen = ["-G", "Ninja"] if shutil.which("ninja") else []
    run(["cmake", "-S", src_dir, "-B", build_dir, *gen, "-DQUILLMARK_TESTS=OFF", "-DCMAKE_BUILD_TYPE=Release"],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build_dir, "--target", "quillmark-expand", "-j", str(os.cpu_count() or 2)],
        stdout=subprocess.DEVNULL)
    exe = os.path.join(build_dir, "quillmark-expand")
    if not os.path.exists(exe):
        raise RuntimeError(f"no quillmark-expand in {build_dir}")
    return exe


def doc_blocks(text):
    """The ```rust / ``` blocks of a Markdown text or of `//!` lines."""
    lines = [re.sub(r"^\s*//! ?", "", l) for l in text.splitlines()] if "//!" in text else text.splitlines()
    blocks, cur, lang = [], None, None
    for l in lines:
        m = re.match(r"^\s*```(.*)$", l)
        if m and cur is None:
            lang = m.group(1).strip()
            cur = []
        elif m:
            if lang in ("", "rust") or lang.startswith(("rust,", "compile_fail", "no_run", "should_panic")):
                blocks.append("\n".join(cur) + "\n")
            cur = None
        elif cur is not None:
            cur.append(re.sub(r"^# ", "", l))
    return blocks


def inputs(base):
    """(name, bytes) pairs, the same for both builds, in a fixed order."""
    out = {}
    with open(os.path.join(ROOT, CORPUS), encoding="utf-8") as f:
        for n, line in enumerate(f):
            if line.strip():
                item = json.loads(line)
                src = item["src"] + "\n"
                out[f"corpus/{n:04d}-{item['id']}.rs"] = ("#[derive(Display)]\n" + src).encode()
                # The same item with the flag that lets a doc comment have
                # paragraphs, so that most items expand instead of panicking.
                out[f"corpus/{n:04d}-{item['id']}-ignore.rs"] = (
                    "#[derive(Display)]\n#[ignore_extra_doc_attributes]\n" + src).encode()
    seen = set()

    def add(rev_name, data):
        digest = hashlib.sha1(data).hexdigest()
        if digest not in seen:
            seen.add(digest)
            out[rev_name] = data

    for path in git("ls-files", "-z", *FIXTURE_GLOBS).decode().split("\0"):
        if path.endswith(".rs") or path.startswith("fuzz/regressions/items/"):
            full = os.path.join(ROOT, path)
            if os.path.isfile(full):
                with open(full, "rb") as f:
                    add("tree/" + path, f.read())
    for path in git("ls-tree", "-r", "-z", "--name-only", base, "--", *FIXTURE_GLOBS).decode().split("\0"):
        if path.endswith(".rs") or path.startswith("fuzz/regressions/items/"):
            add("base/" + path, git("show", f"{base}:{path}"))
    for doc in DOC_FILES:
        full = os.path.join(ROOT, doc)
        if os.path.isfile(full):
            with open(full, encoding="utf-8") as f:
                for i, block in enumerate(doc_blocks(f.read())):
                    add(f"doc/{doc}/{i:03d}.rs", block.encode())
    return sorted(out.items())


def expand_all(cmd, files, work):
    """Runs the expander command `cmd` (a list of words) over `files`."""
    def one(item):
        name, data = item
        path = os.path.join(work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        p = subprocess.run([*cmd, "--tokens", name], cwd=work, capture_output=True, timeout=120)
        return b"== %s\n%s-- stderr\n%s-- exit %d\n" % (name.encode(), p.stdout, p.stderr, p.returncode)

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return list(pool.map(one, files))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("base", nargs="?")
    ap.add_argument("--keep", help="write both outputs into this folder")
    ap.add_argument("--expanders", nargs=2, metavar="CMD", help="compare these two expander commands")
    args = ap.parse_args()
    base = args.base
    if base is None:
        base = "origin/main" if subprocess.run(["git", "rev-parse", "-q", "--verify", "origin/main"], cwd=ROOT,
                                               capture_output=True).returncode == 0 else "HEAD"
    base_rev = git("rev-parse", base).decode().strip()
    tmp = tempfile.mkdtemp(prefix="token-diff-")
    try:
        if args.expanders:
            old, new = (shlex.split(c) for c in args.expanders)
            compared = f"`{args.expanders[0]}` against `{args.expanders[1]}`"
        else:
            tree = os.path.join(tmp, "base-src")
            git("worktree", "add", "--detach", tree, base_rev)
            try:
                old = [build_expander(tree, os.path.join(tmp, "build-base"))]
                new = [build_expander(ROOT, os.path.join(tmp, "build-tree"))]
            finally:
                git("worktree", "remove", "--force", tree)
            compared = f"base {base} ({base_rev[:10]}) against the working tree"
        files = inputs(base_rev)
        a = expand_all(old, files, os.path.join(tmp, "in-base"))
        b = expand_all(new, files, os.path.join(tmp, "in-tree"))
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            for name, blocks in (("base.out", a), ("tree.out", b)):
                with open(os.path.join(args.keep, name), "wb") as f:
                    f.writelines(blocks)
        tokens = sum(x.count(b"\n") for x in a)
        differ = [(files[i][0], x, y) for i, (x, y) in enumerate(zip(a, b)) if x != y]
        print(f"{compared}: {len(files)} inputs, {tokens} lines of output")
        if not differ:
            print("identical: every input gives the same bytes")
            return 0
        print(f"{len(differ)} inputs differ; the first:")
        for name, x, y in differ[:5]:
            sys.stdout.writelines(difflib.unified_diff(x.decode(errors="replace").splitlines(True),
                                                       y.decode(errors="replace").splitlines(True),
                                                       f"base/{name}", f"tree/{name}", n=2))
        return 1
    except (subprocess.CalledProcessError, RuntimeError, OSError) as e:
        print(f"token-diff: {e}", file=sys.stderr)
        return 2
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the seed corpus of the items and lexer fuzz targets: the source of
every item of the corpus (tests/data/corpus), one file each, named by a hash of its text.

    seeds.py [CORPUS_JSONL] OUT_DIR
"""
import hashlib
import json
import os
import sys


def main():
    args = sys.argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    corpus = args[0] if len(args) == 2 else os.path.join(here, "..", "tests", "data", "corpus", "sample.jsonl")
    out = args[-1]
    os.makedirs(out, exist_ok=True)
    n = 0
    with open(corpus, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            src = json.loads(line)["src"].encode("utf-8")
            name = hashlib.sha1(src).hexdigest()[:16] + ".rs"
            with open(os.path.join(out, name), "wb") as g:
                g.write(src)
            n += 1
    print(f"{n} seeds in {out}")


if __name__ == "__main__":
    main()

#!/usr/bin/env bash
# Runs every test: the C++ core's tests (CTest) and the Rust tests (cargo).
set -euo pipefail
cd "$(dirname "$0")/.."

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
jobs=$(nproc 2>/dev/null || echo 2)

echo "== C++ tests"
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Rust tests"
cargo test

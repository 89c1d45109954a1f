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

# The same tests with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report fails the run (-fno-sanitize-recover=all, halt_on_error).
echo "== C++ tests under ASan and UBSan"
# The default compiler, as for the build above (its sanitizer runtimes come
# with it on Debian: libasan, libubsan).
san_cxx=${QM_SANITIZE_CXX:-c++}
cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$san_cxx" \
  -DQUILLMARK_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== Rust tests"
cargo test

#!/usr/bin/env bash
# Runs every test: the C++ core's tests (CTest) and the Rust tests (cargo).
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything is also written to a log, from which the totals at the end are
# counted.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
exec > >(tee "$log") 2>&1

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

# One closing line over all runners: ctest's "N tests failed out of M" and
# cargo's "test result: ... N passed; M failed".
sleep 0.2
passed=0 failed=0
while read -r p f; do passed=$((passed + p)); failed=$((failed + f)); done < <(
  grep -E '^test result:' "$log" | sed -E 's/.* ([0-9]+) passed; ([0-9]+) failed.*/\1 \2/'
  grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" |
    sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2 \1/' | awk '{print $1 - $2, $2}'
)
echo "all: $passed passed, $failed failed"

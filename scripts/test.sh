#!/usr/bin/env bash
# Runs every test: the C++ core's tests (CTest) and the Rust tests (cargo).
#
# The C++ tests need CMake (with CTest), a C++20 compiler with its sanitizer
# runtimes and GoogleTest, and use Ninja when it is there. On Debian and
# Ubuntu, as root, the script installs what is missing; anywhere else it
# names the packages and stops before building anything. `cargo test` alone
# needs none of them.
set -euo pipefail
cd "$(dirname "$0")/.."

# The compiler of the sanitizer build; the plain build takes CMake's default,
# which on the systems named below is the same `c++`.
san_cxx=${QM_SANITIZE_CXX:-c++}

have_gtest() {
  local dir dirs
  IFS=: read -r -a dirs <<<"${GTEST_ROOT:+$GTEST_ROOT:}${CMAKE_PREFIX_PATH:+$CMAKE_PREFIX_PATH:}/usr:/usr/local:/opt/homebrew"
  for dir in "${dirs[@]}"; do
    [ -f "$dir/include/gtest/gtest.h" ] && return 0
  done
  return 1
}

# What is missing, one word a line: cmake, c++, gtest, cargo. Ninja is not
# required: CMake's default generator stands in for it.
lacking() {
  { command -v cmake && command -v ctest; } >/dev/null 2>&1 || echo cmake
  command -v "$san_cxx" >/dev/null 2>&1 || echo c++
  have_gtest || echo gtest
  command -v cargo >/dev/null 2>&1 || echo cargo
}

debian_like() {
  [ -r /etc/os-release ] || return 1
  local ids
  # shellcheck source=/dev/null
  ids=$(. /etc/os-release && echo " ${ID:-} ${ID_LIKE:-} ")
  [[ $ids == *" debian "* || $ids == *" ubuntu "* ]]
}

# Plain words and no mapfile: the message below must reach a Mac, whose own
# bash is 3.2.
missing=$(lacking | tr '\n' ' ')
if [ "$(id -u)" = 0 ] && debian_like && command -v apt-get >/dev/null 2>&1; then
  install=""
  for what in $missing; do
    case $what in
      cmake) install+=" cmake" ;;
      c++) install+=" g++" ;;
      gtest) install+=" libgtest-dev" ;;
    esac
  done
  command -v ninja >/dev/null 2>&1 || install+=" ninja-build"
  if [ -n "$install" ]; then
    echo "== installing$install"
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine often has no package lists yet: update them only when
    # the install fails, since an update takes a while.
    # shellcheck disable=SC2086 # a list of package names
    apt-get install -y -q $install || { apt-get update -q && apt-get install -y -q $install; }
    missing=$(lacking | tr '\n' ' ')
  fi
fi
if [ -n "$missing" ]; then
  list=""
  for what in $missing; do
    case $what in
      cmake) list+=", CMake" ;;
      c++) list+=", a C++ compiler ($san_cxx)" ;;
      gtest) list+=", GoogleTest" ;;
      cargo) list+=", cargo" ;;
    esac
  done
  cat >&2 <<EOF
test.sh: ${list#, } not found; nothing was built. Install what the tests need with
  apt-get install cmake ninja-build g++ libgtest-dev                 (Debian, Ubuntu)
  dnf install cmake ninja-build gcc-c++ libasan libubsan gtest-devel  (Fedora)
  brew install cmake ninja googletest                                (macOS, Homebrew)
and cargo from https://rustup.rs, then run it again. \`cargo test\` alone needs
only cargo and a C++ compiler.
EOF
  exit 1
fi

# Everything is also written to a log, from which the totals at the end are
# counted.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
exec > >(tee "$log") 2>&1

# Ninja when there, else CMake's default generator (the expansion below
# stands for nothing when the array is empty, also under bash 3.2's set -u).
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
jobs=$(nproc 2>/dev/null || echo 2)

echo "== C++ tests"
cmake -S . -B build ${generator[@]+"${generator[@]}"} -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The same tests with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report fails the run (-fno-sanitize-recover=all, halt_on_error).
echo "== C++ tests under ASan and UBSan"
# The default compiler, as for the build above (its sanitizer runtimes come
# with it on Debian: libasan, libubsan): san_cxx, set at the top.
cmake -S . -B build-asan ${generator[@]+"${generator[@]}"} -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$san_cxx" \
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

#!/usr/bin/env bash
# Builds and runs quillmark for platforms other than this machine's, from
# Debian's packages, and says for each step what it compared:
#
#   mingw      the core, the C++ tests and quillmark-expand built with MinGW-w64
#              g++ and run under wine: the tests, the expander's output against
#              the native build's, binary standard streams, and the plug-in DLL's
#              imports (build.rs on a windows-gnu host, linked by rustc)
#   qemu       the same tests and outputs for i686, armv7 and s390x (big-endian)
#              under qemu-user (QM_QEMU_TARGETS: the ones to run, default
#              "i686 armv7 s390x")
#   msvc       build.rs, compiled as a program, run with the environment cargo
#              gives a build script on an x86_64-pc-windows-msvc host: clang-cl
#              and llvm-lib, the core linked by lld-link into a program run
#              under wine, then cl.exe found in a fake Visual Studio layout
#   libcxx     a user crate built with CXX=clang++ CXXFLAGS=-stdlib=libc++
#   compilers  the core through build.rs with every g++-N and clang-N Debian
#              offers, with -Wall -Wextra -Werror
#   macos      the core through build.rs on the two macOS hosts, with clang's
#              --target for arm64-apple-macos11 and x86_64-apple-macos10.12
#   hostcxx    a user crate built with CXX and CXXFLAGS set for s390x, as cross
#              setups set them: build.rs builds the core with the host's
#              compiler instead, with one warning that names CXX
#
#   bash scripts/cross-check.sh [STEP...]     (default: every step)
#
# Each step ends with a line `STEP: PASS`, `STEP: FAIL` or `STEP: SKIP` (a tool
# it needs is missing and could not be installed); the script exits 1 when any
# step failed. As root it installs the missing packages with apt-get first.
# Builds and logs go to build-cross/ (QM_CROSS_DIR), kept for the next run.
set -uo pipefail
# Under pipefail a `grep -q` at the end of a pipe can fail the pipe: it
# stops at its first match and the writer dies of SIGPIPE. Pipes into grep
# send its output to /dev/null instead.
cd "$(dirname "$0")/.."
root=$PWD
work=${QM_CROSS_DIR:-$root/build-cross}
jobs=$(nproc 2>/dev/null || echo 2)
all_steps=(mingw qemu msvc libcxx compilers macos hostcxx)
qemu_targets=${QM_QEMU_TARGETS:-i686 armv7 s390x}
for t in $qemu_targets; do
  case $t in i686 | armv7 | s390x) ;; *) echo "unknown qemu target \`$t\` (i686, armv7, s390x)" >&2; exit 2 ;; esac
done
mkdir -p "$work/logs"

# ---- packages ---------------------------------------------------------------

# The Debian compilers of every version: `g++-N` and `clang-N`.
compiler_packages() {
  apt-cache search --names-only '^(g\+\+|clang)-[0-9]+$' 2>/dev/null | cut -d' ' -f1 | sort -V
}

step_packages() {
  case $1 in
    mingw) echo g++-mingw-w64-x86-64-posix wine64 googletest rustc libstd-rust-dev-windows ;;
    qemu)
      echo qemu-user googletest
      local t
      for t in $qemu_targets; do qemu_target "$t" | cut -d: -f2 | sed 's/^/g++-/'; done ;;
    msvc) echo clang-tools lld llvm rustc wine64 ;;
    libcxx) echo clang libc++-dev libc++abi-dev ;;
    compilers) compiler_packages ;;
    macos) echo clang llvm ;;
    hostcxx) echo g++-s390x-linux-gnu ;;
  esac
}

install_packages() {
  local pkgs=(cmake ninja-build g++ python3) missing=() p s start
  if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "(not root, or no apt-get: using what is installed)"
    return
  fi
  export DEBIAN_FRONTEND=noninteractive
  # The list of compiler versions needs current package lists.
  local updated=0
  if printf '%s\n' "$@" | grep -x compilers >/dev/null || [ -z "$(apt-cache search --names-only '^g\+\+-[0-9]+$')" ]; then
    apt-get update -q >/dev/null
    updated=1
  fi
  for s in "$@"; do
    read -r -a more <<<"$(step_packages "$s" | tr '\n' ' ')"
    pkgs+=("${more[@]}")
  done
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep 'ok installed' >/dev/null || missing+=("$p")
  done
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u | sed '/^$/d')
  if [ ${#missing[@]} -eq 0 ]; then
    echo "packages: all installed"
    return
  fi
  echo "installing ${#missing[@]} packages: ${missing[*]}"
  start=$SECONDS
  [ $updated = 1 ] || apt-get update -q >/dev/null
  if ! apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" \
      >"$work/logs/apt.log" 2>&1; then
    echo "apt-get install failed (log: $work/logs/apt.log); the steps use what is there"
    tail -n 5 "$work/logs/apt.log"
  fi
  echo "installed in $((SECONDS - start)) s ($(grep -E '^Need to get' "$work/logs/apt.log" | head -n 1))"
}

# ---- reporting ----------------------------------------------------------------

failed=0   # of the current step
skipped=0
nlog=0

# check WHAT COMMAND...: runs the command with its output in a log; prints
# `ok: WHAT` or `FAILED: WHAT` with the end of the log.
check() {
  local what=$1 log
  shift
  nlog=$((nlog + 1))
  log="$work/logs/$step-$nlog.log"
  if "$@" >"$log" 2>&1; then
    echo "  ok: $what"
  else
    echo "  FAILED: $what (log: $log)"
    tail -n 25 "$log" | sed 's/^/    | /'
    failed=1
    return 1
  fi
}
ok() { echo "  ok: $*"; }
bad() {
  echo "  FAILED: $*"
  failed=1
}
skip() {
  echo "  skipped: $*"
  skipped=1
}
# need TOOL...: every tool is on PATH, else the step is skipped.
need() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || { skip "no \`$t\` (package: see step_packages)"; return 1; }
  done
}

# ---- shared pieces --------------------------------------------------------------

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

# The native quillmark-expand, which every emulated build is compared with.
native_expander() {
  local dir=$work/native
  if cmake -S "$root" -B "$dir" "${generator[@]}" -DQUILLMARK_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
      >"$work/logs/native.log" 2>&1 &&
    cmake --build "$dir" --target quillmark-expand -j "$jobs" >>"$work/logs/native.log" 2>&1; then
    echo "$dir/quillmark-expand"
  else
    tail -n 20 "$work/logs/native.log" >&2
    return 1
  fi
}

# cross_build NAME SYSTEM PROCESSOR CC CXX SYSROOT LDFLAGS EMULATOR...: a
# CMake toolchain file for the target, GoogleTest built from Debian's sources
# with it, then the core, the C++ tests and quillmark-expand in
# build-cross/NAME/build; ctest runs the tests through EMULATOR.
cross_build() {
  local name=$1 system=$2 proc=$3 cc=$4 cxx=$5 sysroot=$6 ldflags=$7
  shift 7
  local dir=$work/$name emulator
  emulator=$(printf '%s;' "$@")
  mkdir -p "$dir"
  cat >"$dir/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME $system)
set(CMAKE_SYSTEM_PROCESSOR $proc)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_FIND_ROOT_PATH $sysroot $dir/gtest)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "$ldflags")
set(CMAKE_CROSSCOMPILING_EMULATOR "${emulator%;}")
EOF
  if ! find "$dir/gtest" -name GTestConfig.cmake 2>/dev/null | grep . >/dev/null; then
    check "GoogleTest (Debian's /usr/src/googletest) built with $cxx" build_gtest "$dir" || return 1
  fi
  check "core, C++ tests and quillmark-expand built with $cxx ($("$cxx" -dumpversion))" build_cmake "$dir"
}

build_gtest() {
  cmake -S /usr/src/googletest -B "$1/gtest-build" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$1/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$1/gtest" &&
    cmake --build "$1/gtest-build" -j "$jobs" && cmake --install "$1/gtest-build"
}

build_cmake() {
  cmake -S "$root" -B "$1/build" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$1/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Debug && cmake --build "$1/build" -j "$jobs"
}

# run_ctest NAME WHERE: the C++ tests of build-cross/NAME, run on the host by
# ctest through the toolchain's emulator.
run_ctest() {
  local log=$work/logs/$step-ctest-$1.log
  if ctest --test-dir "$work/$1/build" -j "$jobs" --no-tests=error --timeout 900 --output-on-failure >"$log" 2>&1; then
    ok "C++ tests under $2: $(grep -E 'tests passed' "$log")"
  else
    bad "C++ tests under $2 (log: $log)"
    grep -E 'tests passed|\(Failed\)|\(Timeout\)|\(SEGFAULT\)|Exception' "$log" | head -n 20 | sed 's/^/    | /'
  fi
}

# same_output WHERE RUNNER...: the expander's `--tokens` output on the corpus,
# every test fixture, the examples and the doc blocks (scripts/token-diff.py
# collects them), byte for byte against the native build's.
same_output() {
  local where=$1 log
  shift
  log=$work/logs/$step-output-$where.log
  if python3 "$root/scripts/token-diff.py" HEAD --expanders "$(printf '%q' "$native")" "$(printf '%q ' "$@")" \
      >"$log" 2>&1; then
    ok "quillmark-expand under $where against the native build: $(sed -n '1s/.*: \([0-9]* inputs.*\)/\1/p' "$log"), identical"
  else
    bad "quillmark-expand under $where against the native build (log: $log)"
    head -n 30 "$log" | sed 's/^/    | /'
  fi
}

# compile_build_script NAME [RUSTC_ARG...]: build.rs compiled as a program
# (build-cross/build-script/NAME), as cargo compiles it.
compile_build_script() {
  local exe=$work/build-script/$1
  shift
  if [ ! -x "$exe" ] || [ "$root/build.rs" -nt "$exe" ]; then
    mkdir -p "$work/build-script"
    rustc --edition 2021 --crate-name build_script_build "$@" "$root/build.rs" -o "$exe" \
      >"$exe.log" 2>&1 || { cat "$exe.log" >&2; return 1; }
  fi
  echo "$exe"
}

# build_script HOST OUT_DIR [VAR=VALUE...]: runs build.rs (the program
# $build_script_exe) with the environment cargo gives a build script on
# HOST (TARGET is HOST, as for a proc macro; the CARGO_CFG_ variables come
# from `rustc --print cfg`), plus the variables given, and none of this
# shell's but PATH, HOME, and the INCLUDE and LIB of a Visual Studio
# developer prompt. Its standard output (the `cargo:` lines) goes to
# OUT_DIR.stdout, its errors to OUT_DIR.stderr.
build_script_exe=
build_script() {
  local host=$1 out=$2 line key val
  shift 2
  # What only a Windows host needs is compiled into build.rs for Windows or
  # with `--cfg test` (as its tests are): the latter here, where it runs on
  # Linux as on other hosts.
  [ -n "$build_script_exe" ] || build_script_exe=$(compile_build_script build-script-build --cfg test) || return 1
  local -A cfg=()
  while IFS= read -r line; do
    key=CARGO_CFG_$(echo "${line%%=*}" | tr '[:lower:]' '[:upper:]')
    val=
    [[ $line == *=* ]] && val=$(echo "${line#*=}" | tr -d '"')
    cfg[$key]=${cfg[$key]:+${cfg[$key]},}$val
  done < <(rustc --print cfg --target "$host")
  local vars=()
  for key in "${!cfg[@]}"; do vars+=("$key=${cfg[$key]}"); done
  rm -rf "$out"
  mkdir -p "$out"
  [ -z "${INCLUDE:-}" ] || vars+=("INCLUDE=$INCLUDE")
  [ -z "${LIB:-}" ] || vars+=("LIB=$LIB")
  env -i PATH="$PATH" HOME="${HOME:-/root}" \
    CARGO="$(command -v cargo || echo cargo)" RUSTC=rustc RUSTDOC=rustdoc \
    CARGO_MANIFEST_DIR="$root" CARGO_MANIFEST_PATH="$root/Cargo.toml" CARGO_PKG_NAME=quillmark \
    CARGO_PKG_VERSION="$(sed -n 's/^version *= *"\([^"]*\)".*/\1/p' "$root/Cargo.toml" | head -n 1)" \
    OUT_DIR="$out" HOST="$host" TARGET="$host" NUM_JOBS="$jobs" OPT_LEVEL=0 DEBUG=true PROFILE=debug \
    CARGO_ENCODED_RUSTFLAGS= "${vars[@]}" "$@" \
    "$build_script_exe" >"$out.stdout" 2>"$out.stderr"
}

# logging_wrapper PATH REAL: an executable PATH that appends its arguments to
# PATH.log and runs REAL with them.
logging_wrapper() {
  mkdir -p "$(dirname "$1")"
  printf '#!/bin/sh\necho "$*" >>"%s.log"\nexec %s "$@"\n' "$1" "$2" >"$1"
  chmod +x "$1"
  rm -f "$1.log"
}

# ---- the steps -------------------------------------------------------------------

# wine64 in a prefix of our own: sets run_wine to the command that runs a
# Windows program, or fails when there is no wine.
run_wine=()
wineserver=
setup_wine() {
  [ ${#run_wine[@]} -eq 0 ] || return 0
  local wine
  wine=$(command -v wine64 || ls /usr/lib/wine/wine64 2>/dev/null)
  [ -n "$wine" ] || return 1
  wineserver=$(command -v wineserver || ls /usr/lib/wine/wineserver64 2>/dev/null)
  # The prefix, without the Mono and Gecko installers, lies outside the
  # repository: its drive Z: is a link to /, which `cargo package` would walk.
  export WINEPREFIX=${QM_WINEPREFIX:-${TMPDIR:-/tmp}/quillmark-cross-wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot -i >"$work/logs/wineboot.log" 2>&1
  fi
  # With address space randomization, one wine start in some thousands fails
  # ("failed to map the shared user data"): wine runs without it.
  run_wine=("$wine")
  if setarch -R true 2>/dev/null; then run_wine=(setarch -R "$wine"); fi
}

step_mingw() {
  need x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump || return
  setup_wine || { skip "no wine64 (package wine64)"; return; }
  echo "  MinGW-w64 g++ $(x86_64-w64-mingw32-g++-posix -dumpversion) (posix threads, linked -static)," \
    "$("${run_wine[@]}" --version)"
  if cross_build mingw Windows x86_64 x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix \
      /usr/x86_64-w64-mingw32 -static "${run_wine[@]}"; then
    run_ctest mingw wine64
    local exe=$work/mingw/build/quillmark-expand.exe
    same_output wine64 "${run_wine[@]}" "$exe"
    binary_streams "$exe" "${run_wine[@]}"
  fi
  plugin_dll
}

# Input that text-mode streams change on Windows: CRLF line ends and a
# Ctrl-Z byte (where text-mode reading stops); a bare CR (a lexing error) and
# an unknown field (a compile error) for standard error. Each is fed to
# standard input in each mode; standard output, standard error and the exit
# status must be the native build's, byte for byte.
binary_stream_inputs=(
  '#[derive(Display)]\r\n/// one\x1atwo\r\nstruct S;\r\n\r\n/// {0} \x1a\r\n#[derive(Display)]\r\nstruct T(u8);\r\n'
  '/// a\rb\n#[derive(Display)]\nstruct S;\n'
  '#[derive(Display)]\n/// {x}\nstruct S { y: u8 }\n'
)
binary_streams() {
  local exe=$1 input mode n=0 differ=() dir=$work/mingw/streams
  shift
  mkdir -p "$dir"
  for input in "${binary_stream_inputs[@]}"; do
    n=$((n + 1))
    printf '%b' "$input" >"$dir/in$n.rs"
    for mode in "" --tokens --lex; do
      "$native" $mode - <"$dir/in$n.rs" >"$dir/native.out" 2>"$dir/native.err"
      echo "exit $?" >>"$dir/native.err"
      "$@" "$exe" $mode - <"$dir/in$n.rs" >"$dir/wine.out" 2>"$dir/wine.err"
      echo "exit $?" >>"$dir/wine.err"
      cmp -s "$dir/native.out" "$dir/wine.out" && cmp -s "$dir/native.err" "$dir/wine.err" ||
        differ+=("input $n ${mode:-(readable)}")
    done
  done
  if [ ${#differ[@]} -eq 0 ]; then
    ok "binary standard streams: $n inputs (CRLF, Ctrl-Z, errors) on stdin, 3 modes each: the native bytes"
  else
    bad "standard streams under wine differ from the native build's: ${differ[*]} (inputs in $dir)"
  fi
}

# The plug-in as a windows-gnu host builds it: build.rs with MinGW g++, then
# Debian's rustc linking src/lib.rs into the proc-macro DLL. It must import
# no DLL of the GNU runtime, which a Windows user does not have.
plugin_dll() {
  if ! command -v /usr/bin/rustc >/dev/null || [ ! -d /usr/lib/rustlib/x86_64-pc-windows-gnu ]; then
    skip "plug-in DLL: needs Debian's rustc and libstd-rust-dev-windows"
    return
  fi
  local out=$work/mingw/plugin/out dll=$work/mingw/plugin/quillmark.dll args=() line imports
  check "build.rs on an x86_64-pc-windows-gnu host with CXX=x86_64-w64-mingw32-g++-posix" \
    build_script x86_64-pc-windows-gnu "$out" CXX=x86_64-w64-mingw32-g++-posix AR=x86_64-w64-mingw32-ar ||
    { sed 's/^/    | /' "$out.stderr" | tail -n 20; return; }
  while IFS= read -r line; do
    case $line in
      cargo:rustc-link-search=*) args+=(-L "${line#cargo:rustc-link-search=}") ;;
      cargo:rustc-link-lib=*) args+=(-l "${line#cargo:rustc-link-lib=}") ;;
      cargo:rustc-link-arg=*) args+=(-C "link-arg=${line#cargo:rustc-link-arg=}") ;;
    esac
  done <"$out.stdout"
  check "the proc-macro DLL linked by rustc $(/usr/bin/rustc --version | cut -d' ' -f2) --target x86_64-pc-windows-gnu" \
    /usr/bin/rustc --edition 2021 --crate-type proc-macro --crate-name quillmark --target x86_64-pc-windows-gnu \
    -C opt-level=0 "$root/src/lib.rs" -o "$dll" "${args[@]}"
  [ -f "$dll" ] || return
  imports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | sort -u | tr '\n' ' ')
  if grep -qiE 'libstdc\+\+|libgcc|libwinpthread' <<<"$imports"; then
    bad "the plug-in DLL imports a GNU runtime DLL (objdump -p): $imports"
  else
    ok "the plug-in DLL imports only $imports(objdump -p): no libstdc++, libgcc or winpthread DLL"
  fi
}

# A qemu target: its name, the cross compilers' triple, the emulator.
qemu_target() {
  case $1 in
    i686) echo i686:i686-linux-gnu:qemu-i386 ;;
    armv7) echo armv7:arm-linux-gnueabihf:qemu-arm ;;
    s390x) echo s390x:s390x-linux-gnu:qemu-s390x ;;
  esac
}

step_qemu() {
  local t arch triple qemu
  for t in $qemu_targets; do
    IFS=: read -r arch triple qemu <<<"$(qemu_target "$t")"
    echo "  -- $arch: $triple-g++, run by $qemu -L /usr/$triple"
    need "$triple-g++" "$qemu" || continue
    cross_build "$arch" Linux "${triple%%-*}" "$triple-gcc" "$triple-g++" "/usr/$triple" "" "$qemu" -L "/usr/$triple" ||
      continue
    run_ctest "$arch" "$qemu"
    same_output "$qemu" "$qemu" -L "/usr/$triple" "$work/$arch/build/quillmark-expand"
  done
}

# The newest clang-cl installed.
clang_cl() {
  command -v clang-cl || ls /usr/bin/clang-cl-* 2>/dev/null | sort -V | tail -n 1
}

step_msvc() {
  need rustc llvm-lib llvm-nm llvm-readobj || return
  local real dir=$work/msvc host=x86_64-pc-windows-msvc
  real=$(clang_cl)
  [ -n "$real" ] || { skip "no clang-cl (package clang-tools)"; return; }
  echo "  build.rs as a program with cargo's environment for a build script on $host; $("$real" --version | head -n 1)"
  logging_wrapper "$dir/bin/clang-cl" "$real"
  msvc_build "CXX=clang-cl, AR=llvm-lib" "$dir/out" "$dir/bin/clang-cl" msvcrt libcmt \
    CXX="$dir/bin/clang-cl" AR=llvm-lib
  # With the static C runtime (`-C target-feature=+crt-static`).
  local features
  features=$(rustc --print cfg --target $host | sed -n 's/^target_feature="\(.*\)"/\1/p' | paste -sd, -)
  msvc_build "CXX=clang-cl, AR=llvm-lib, crt-static" "$dir/out-crt-static" "$dir/bin/clang-cl" libcmt msvcrt \
    CXX="$dir/bin/clang-cl" AR=llvm-lib CARGO_CFG_TARGET_FEATURE="$features,crt-static"
  msvc_program "$real" "$dir/out/quillmark_core.lib"
  msvc_discovery "$real"
}

# The core as build.rs built it with clang-cl, linked by lld-link into
# scripts/cross/abi_run.cpp, a program that hands items to the C ABI and
# prints the records, with scripts/cross/msvc_runtime.cpp for the static
# part of the MSVC runtime and import libraries of wine's vcruntime140.dll,
# ucrtbase.dll and kernel32.dll; run under wine, it must print what the same
# program prints built natively.
msvc_program() {
  local cl=$1 lib=$2 dir=$work/msvc/program
  [ -f "$lib" ] || { echo "  (abi_run.exe not linked: no quillmark_core.lib)"; return; }
  need lld-link llvm-dlltool c++ || return
  setup_wine || { skip "abi_run.exe: no wine64 (package wine64)"; return; }
  rm -rf "$dir"
  mkdir -p "$dir"
  printf 'LIBRARY vcruntime140.dll\nEXPORTS\n%s\n' _CxxThrowException __CxxFrameHandler3 __std_terminate \
    __C_specific_handler memchr memcmp memcpy memmove memset >"$dir/vcruntime140.def"
  printf 'LIBRARY ucrtbase.dll\nEXPORTS\n%s\n' malloc free strlen >"$dir/ucrtbase.def"
  printf 'LIBRARY kernel32.dll\nEXPORTS\n%s\n' GetStdHandle WriteFile ExitProcess >"$dir/kernel32.def"
  local f
  for f in vcruntime140 ucrtbase kernel32; do
    check "import library of $f.dll" llvm-dlltool -m i386:x86-64 -d "$dir/$f.def" -l "$dir/$f.lib" || return
  done
  for f in abi_run msvc_runtime; do
    # /Tp names the source: clang-cl would read a path such as /work/... as
    # its options (/w...).
    check "$f.cpp compiled by clang-cl" "$cl" /nologo /std:c++20 /EHsc /MD /O1 "/I$root/src" /c \
      "/Tp$root/scripts/cross/$f.cpp" "/Fo$dir/$f.obj" || return
  done
  check "abi_run.exe linked by lld-link" lld-link /nologo /subsystem:console /entry:qm_start /nodefaultlib \
    "/out:$dir/abi_run.exe" "$dir/abi_run.obj" "$dir/msvc_runtime.obj" "$lib" \
    "$dir/vcruntime140.lib" "$dir/ucrtbase.lib" "$dir/kernel32.lib" || return
  check "the native twin: the core by build.rs with c++, abi_run.cpp" msvc_native_twin "$dir" || return
  "${run_wine[@]}" "$dir/abi_run.exe" >"$dir/wine.out" 2>"$dir/wine.err"
  local status=$?
  if [ $status = 0 ] && cmp -s "$dir/native.out" "$dir/wine.out"; then
    ok "abi_run.exe under wine: $(grep -c '^== ' "$dir/wine.out") items through quillmark_expand," \
      "$(grep -vc '^== \|^status' "$dir/wine.out") lines of records and messages, a panic among them: the native bytes"
  else
    bad "abi_run.exe under wine (exit $status) printed other bytes than the native build (in $dir)"
    diff "$dir/native.out" "$dir/wine.out" | head -n 10 | sed 's/^/    | /'
  fi
}

msvc_native_twin() {
  local dir=$1
  build_script x86_64-unknown-linux-gnu "$dir/native-core" CXX=c++ || { cat "$dir/native-core.stderr"; return 1; }
  c++ -std=c++20 "-I$root/src" "$root/scripts/cross/abi_run.cpp" "$dir/native-core/libquillmark_core.a" \
    -o "$dir/abi_run" && "$dir/abi_run" >"$dir/native.out"
}

# msvc_build WHAT OUT_DIR COMPILER CRT OTHER_CRT VAR=VALUE...: build.rs on the
# MSVC host writes quillmark_core.lib holding the C ABI entry, compiled with
# cl-style flags and the C runtime CRT (the `/DEFAULTLIB` the objects ask
# for: never OTHER_CRT), and tells cargo to link it and no C++ runtime of
# its own (the MSVC one comes with the C runtime).
msvc_build() {
  local what=$1 out=$2 cxx=$3 crt=$4 other=$5 lib
  shift 5
  rm -f "$cxx.log"
  if ! build_script x86_64-pc-windows-msvc "$out" "$@"; then
    bad "build.rs ($what) failed:"
    tail -n 15 "$out.stderr" | sed 's/^/    | /'
    return
  fi
  lib=$out/quillmark_core.lib
  local problems=()
  [ -f "$lib" ] || problems+=("no quillmark_core.lib in OUT_DIR")
  [ -f "$lib" ] && ! llvm-nm "$lib" 2>/dev/null | grep -E ' T quillmark_expand$' >/dev/null &&
    problems+=("quillmark_core.lib defines no quillmark_expand")
  grep -qxF "cargo:rustc-link-search=native=$out" "$out.stdout" || problems+=("no cargo:rustc-link-search=native=OUT_DIR")
  grep -qxE 'cargo:rustc-link-lib=static(:[^=]*)?=quillmark_core' "$out.stdout" ||
    problems+=("no cargo:rustc-link-lib=static=quillmark_core")
  grep -E '^cargo:rustc-link-lib=(dylib=)?(stdc\+\+|c\+\+)$' "$out.stdout" >/dev/null &&
    problems+=("links a GNU or LLVM C++ runtime: $(grep -E 'stdc\+\+|c\+\+$' "$out.stdout" | tr '\n' ' ')")
  if [ ! -s "$cxx.log" ]; then
    problems+=("the compiler was never run")
  else
    grep -E '(^| )[/-]c( |$)' "$cxx.log" | grep -vE '(^| )[/-]std:c\+\+(20|latest)( |$)' >/dev/null &&
      problems+=("a compile without /std:c++20")
    grep -E '(^| )-f(PIC|visibility|no-plt)' "$cxx.log" >/dev/null && problems+=("GCC-style flags given to clang-cl")
  fi
  local directives
  [ -f "$lib" ] && directives=$(llvm-readobj --coff-directives "$lib" 2>/dev/null | sed -n 's/.*Directive(s): *//p' |
    tr ' ' '\n' | sed -n 's/^[/-]DEFAULTLIB:\(.*\)/\1/ip' | sort -u | tr '\n' ' ')
  grep -qi "\b$other\b" <<<"${directives:-}" && problems+=("the objects ask for $other (/DEFAULTLIB), not $crt")
  if [ ${#problems[@]} -eq 0 ]; then
    ok "build.rs ($what): quillmark_core.lib with quillmark_expand, $(wc -l <"$cxx.log") cl-style compiles" \
      "($(head -n 1 "$cxx.log" | cut -c1-150)), C runtime ${directives:-not named}, cargo: $(grep -c '^cargo:rustc-link' "$out.stdout") link lines"
  else
    bad "build.rs ($what): $(printf '%s; ' "${problems[@]}")"
    sed 's/^/    | stdout: /' "$out.stdout" | grep -v rerun-if | head -n 8
    tail -n 8 "$out.stderr" | sed 's/^/    | stderr: /'
  fi
}

# A fake Visual Studio under a fake `Program Files (x86)`: vswhere.exe (a
# script) answers with the installation, which holds cl.exe and lib.exe
# (clang-cl and llvm-lib behind scripts that log their calls). build.rs runs
# with no CXX and no AR: once finding the tools through vswhere, once through
# VCToolsInstallDir (as in a developer prompt), once with neither, where it
# must fail and say what it tried.
msvc_discovery() {
  local real=$1 fake=$work/msvc/fake ver=14.40.33807
  local vs=$fake/ProgramFilesX86/Microsoft\ Visual\ Studio/2022/BuildTools
  local tools=$vs/VC/Tools/MSVC/$ver bin
  bin=$tools/bin/Hostx64/x64
  rm -rf "$fake"
  mkdir -p "$fake/ProgramFilesX86/Microsoft Visual Studio/Installer" "$vs/VC/Auxiliary/Build" "$fake/empty"
  echo "$ver" >"$vs/VC/Auxiliary/Build/Microsoft.VCToolsVersion.default.txt"
  logging_wrapper "$bin/cl.exe" "$real"
  logging_wrapper "$bin/lib.exe" "$(command -v llvm-lib)"
  local vswhere="$fake/ProgramFilesX86/Microsoft Visual Studio/Installer/vswhere.exe"
  cat >"$vswhere" <<EOF
#!/bin/sh
# vswhere's answers for one installation of the C++ build tools.
echo "\$*" >>"\$0.log"
case " \$* " in
  *" -find "*) echo "$bin/cl.exe" ;;
  *" -format json "*) printf '[{"installationPath": "%s", "installationVersion": "17.10.34928.147"}]\n' "$vs" ;;
  *) echo "$vs" ;;
esac
EOF
  chmod +x "$vswhere"
  # Neither the wrappers' folder nor any cl.exe is on PATH.
  local out=$work/msvc/discovery
  PATH=/usr/local/bin:/usr/bin:/bin discovery_case "vswhere.exe under ProgramFiles(x86)" "$out-vswhere" "$bin" \
    "ProgramFiles(x86)=$fake/ProgramFilesX86" "ProgramFiles=$fake/empty"
  PATH=/usr/local/bin:/usr/bin:/bin discovery_case "VCToolsInstallDir" "$out-vctools" "$bin" \
    "VCToolsInstallDir=$tools/" "ProgramFiles(x86)=$fake/empty" "ProgramFiles=$fake/empty"
  if PATH=/usr/local/bin:/usr/bin:/bin build_script x86_64-pc-windows-msvc "$out-none" \
      "ProgramFiles(x86)=$fake/empty" "ProgramFiles=$fake/empty"; then
    bad "with no Visual Studio, build.rs succeeded"
  elif grep -q 'VCToolsInstallDir' "$out-none.stderr" && grep -qi 'vswhere' "$out-none.stderr"; then
    ok "with no Visual Studio, build.rs fails saying what it tried:" \
      "$(sed -n 's/^ *- //p' "$out-none.stderr" | paste -sd ';' | sed 's/;/; /g')"
  else
    bad "with no Visual Studio, build.rs's error does not name both VCToolsInstallDir and vswhere:"
    sed 's/^/    | /' "$out-none.stderr" | head -n 10
  fi
}

discovery_case() {
  local what=$1 out=$2 bin=$3
  shift 3
  rm -f "$bin/cl.exe.log" "$bin/lib.exe.log"
  if ! build_script x86_64-pc-windows-msvc "$out" "$@"; then
    bad "cl.exe through $what: build.rs failed"
    tail -n 10 "$out.stderr" | sed 's/^/    | /'
  elif [ ! -s "$bin/cl.exe.log" ]; then
    bad "cl.exe through $what: build.rs succeeded without running the fake cl.exe"
  elif [ ! -f "$out/quillmark_core.lib" ]; then
    bad "cl.exe through $what: no quillmark_core.lib"
  else
    ok "cl.exe through $what: $(wc -l <"$bin/cl.exe.log") compiles by $bin/cl.exe," \
      "archived by $([ -s "$bin/lib.exe.log" ] && echo 'its lib.exe' || echo 'another archiver')"
  fi
}

step_libcxx() {
  need clang++ cargo || return
  local dir=$work/libcxx log=$work/logs/libcxx-package-check.log
  [ -f /usr/include/c++/v1/new ] || ls /usr/lib/llvm-*/include/c++/v1/new >/dev/null 2>&1 ||
    { skip "no libc++ headers (package libc++-dev)"; return; }
  logging_wrapper "$dir/bin/clang++" "$(command -v clang++)"
  echo "  scripts/package-check.sh (a user crate against the packaged crate) with CXX=clang++" \
    "($(clang++ -dumpversion)) CXXFLAGS=-stdlib=libc++, CXXSTDLIB unset"
  if env -u CXXSTDLIB -u CXXSTDLIB_x86_64-unknown-linux-gnu -u CXXSTDLIB_x86_64_unknown_linux_gnu \
      -u HOST_CXXSTDLIB CXX="$dir/bin/clang++" CXXFLAGS=-stdlib=libc++ CARGO_TARGET_DIR="$dir/target" \
      bash "$root/scripts/package-check.sh" >"$log" 2>&1; then
    if grep -qE '(^| )-c( |$)' "$dir/bin/clang++.log" 2>/dev/null &&
      ! grep -E '(^| )-c( |$)' "$dir/bin/clang++.log" | grep -v -- '-stdlib=libc++' >/dev/null; then
      ok "built with libc++ ($(wc -l <"$dir/bin/clang++.log") compiles with -stdlib=libc++); $(tail -n 1 "$log")"
    else
      bad "the user crate built, but the core was not compiled with -stdlib=libc++ (calls: $dir/bin/clang++.log)"
    fi
  else
    bad "the user crate with libc++ (log: $log)"
    grep -E 'error|undefined' "$log" | head -n 15 | sed 's/^/    | /'
  fi
}

step_compilers() {
  need rustc || return
  local cxx version n=0
  for cxx in $(compgen -c | grep -E '^(g\+\+|clang\+\+)-[0-9]+$' | sort -u | sort -V); do
    n=$((n + 1))
    version=$("$cxx" --version | head -n 1)
    if build_script x86_64-unknown-linux-gnu "$work/compilers/$cxx" CXX="$cxx" CXXFLAGS="-Wall -Wextra -Werror"; then
      ok "$cxx: $version: the core through build.rs with -Wall -Wextra -Werror, no warning"
    else
      bad "$cxx: $version:"
      grep -E 'error|warning' "$work/compilers/$cxx.stderr" | head -n 10 | sed 's/^/    | /'
    fi
  done
  [ $n -gt 0 ] || skip "no g++-N or clang++-N installed"
}

step_macos() {
  need clang++ llvm-ar llvm-readobj rustc || return
  # -nostdlibinc: no SDK, and nothing stands in for one (neither Linux's
  # headers nor libc++'s); clang's own freestanding headers only.
  echo "  build.rs on the macOS host with CXX=clang++ ($(clang++ -dumpversion)), CXXFLAGS=--target=... -nostdlibinc," \
    "AR=llvm-ar: no SDK headers, nor anything in their place"
  local spec host target out arch
  for spec in aarch64-apple-darwin:arm64-apple-macos11:arm64 x86_64-apple-darwin:x86_64-apple-macos10.12:x86-64; do
    IFS=: read -r host target arch <<<"$spec"
    out=$work/macos/$host
    if ! build_script "$host" "$out" CXX=clang++ CXXFLAGS="--target=$target -nostdlibinc -Wall -Wextra -Werror" \
      AR=llvm-ar; then
      bad "$target: build.rs failed:"
      grep -E 'error' "$out.stderr" | head -n 8 | sed 's/^/    | /'
      continue
    fi
    local formats
    formats=$(llvm-readobj --file-headers "$out"/*.o 2>/dev/null | sed -n 's/^Format: //p' | sort | uniq -c |
      sed 's/^ *//' | paste -sd ',' -)
    if [ -z "$formats" ] || tr ',' '\n' <<<"$formats" | grep -v "Mach-O.*$arch" >/dev/null; then
      bad "$target: objects are not Mach-O $arch: $formats"
    elif grep -q '^cargo:rustc-link-lib=.*stdc++' "$out.stdout"; then
      bad "$target: build.rs links libstdc++, which macOS does not have: $(grep rustc-link-lib "$out.stdout" | tr '\n' ' ')"
    else
      ok "$target: objects: $formats; links: $(sed -n 's/^cargo:rustc-link-lib=//p' "$out.stdout" | tr '\n' ' ')"
    fi
  done
}

# scripts/package-check.sh (a user crate against the packaged crate) with
# the unsuffixed CXX and CXXFLAGS of a cross setup for s390x: the crate must
# build and run, and cargo must show one warning from quillmark that names
# CXX.
step_hostcxx() {
  need s390x-linux-gnu-g++ c++ cargo || return
  local log=$work/logs/hostcxx-package-check.log host warnings
  host=$(rustc -vV | sed -n 's/^host: //p')
  echo "  scripts/package-check.sh on $host with CXX=s390x-linux-gnu-g++" \
    "($(s390x-linux-gnu-g++ -dumpversion)) CXXFLAGS=-march=z13"
  if ! env -u HOST_CXX -u HOST_CXXFLAGS -u "CXX_$host" -u "CXXFLAGS_$host" -u "CXX_${host//-/_}" \
      -u "CXXFLAGS_${host//-/_}" CXX=s390x-linux-gnu-g++ CXXFLAGS=-march=z13 \
      bash "$root/scripts/package-check.sh" >"$log" 2>&1; then
    bad "the user crate (log: $log)"
    grep -E 'warning|error' "$log" | head -n 10 | sed 's/^/    | /'
    return
  fi
  warnings=$(grep -c '^warning: quillmark' "$log")
  if [ "$warnings" != 1 ] || ! grep -E '^warning: quillmark.*\(CXX=s390x-linux-gnu-g\+\+' "$log" >/dev/null; then
    bad "not one warning from quillmark naming CXX (log: $log):"
    grep '^warning' "$log" | head -n 5 | sed 's/^/    | /'
  else
    ok "$(tail -n 1 "$log"); the warning: $(sed -n 's/^warning: quillmark[^:]*: //p' "$log")"
  fi
}

# ---- main ---------------------------------------------------------------------------

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=("${all_steps[@]}")
for step in "${steps[@]}"; do
  printf '%s\n' "${all_steps[@]}" | grep -x "$step" >/dev/null || { echo "unknown step \`$step\` (steps: ${all_steps[*]})" >&2; exit 2; }
done
begin=$SECONDS
install_packages "${steps[@]}"
native=
for step in "${steps[@]}"; do
  case $step in mingw | qemu)
    if ! native=$(native_expander); then
      echo "cannot build the native quillmark-expand (log: $work/logs/native.log)" >&2
      exit 1
    fi
    break ;;
  esac
done

summary=()
any_failed=0
for step in "${steps[@]}"; do
  echo "== $step"
  failed=0 skipped=0 nlog=0 started=$SECONDS
  "step_$step"
  if [ $failed = 1 ]; then
    result=FAIL
    any_failed=1
  elif [ $skipped = 1 ]; then
    result=SKIP
  else
    result=PASS
  fi
  echo "$step: $result ($((SECONDS - started)) s)"
  summary+=("$step $result")
done
[ -z "$wineserver" ] || "$wineserver" -k 2>/dev/null
echo "cross-check: $(printf '%s, ' "${summary[@]}" | sed 's/, $//') in $((SECONDS - begin)) s"
exit $any_failed

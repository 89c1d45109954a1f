#!/usr/bin/env bash
# Builds the crate and runs its tests on current stable, on nightly and on the
# oldest Rust that Cargo.toml declares in `rust-version`.
#
#   bash scripts/toolchains.sh [stable] [nightly] [oldest]   (default: all three)
#
# stable and nightly are rustup's toolchains and run every test. The oldest is
# a cargo/rustc pair: QM_OLDEST_CARGO and QM_OLDEST_RUSTC, by default
# Debian's /usr/bin/cargo and /usr/bin/rustc (`apt-get install rustc cargo`),
# else a rustup toolchain named after the version; it builds the crate and
# its examples and runs the runtime tests and doctests. It skips the
# compile-fail fixtures, whose expected diagnostics are written by the
# current compiler, the clippy run, which needs clippy of that version, and
# the expander's tests, which test a C++ tool against nightly's expansion,
# and the files with cases that Rust 1.63 itself rejects: captures of
# bindings by a format string (display_captures), discriminants on variants
# with fields and associated type bounds (newer_syntax), and the extreme
# inputs (limits), whose deep nesting overflows the stack of rustc 1.63's own
# parser before any derive runs.
# A toolchain that is not installed is skipped with a message; any other
# failure fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tests/*.rs files that the oldest toolchain does not build (see above).
oldest_skips="compile_fail lints expander display_captures newer_syntax limits"

declared=$(sed -n 's/^rust-version *= *"\([^"]*\)".*/\1/p' Cargo.toml)
if [ -z "$declared" ]; then
  echo "Cargo.toml declares no rust-version" >&2
  exit 1
fi
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(stable nightly oldest)

ran=()
skipped=()

# The runtime tests: every tests/*.rs but those the oldest toolchain skips.
runtime_tests() {
  local f name
  for f in tests/*.rs; do
    name=$(basename "$f" .rs)
    case " $oldest_skips " in *" $name "*) ;; *) printf -- '--test\n%s\n' "$name" ;; esac
  done
}

rustup_has() {
  command -v rustup >/dev/null 2>&1 && rustup run "$1" rustc --version >/dev/null 2>&1
}

# run_toolchain NAME SCOPE: SCOPE is `all` or `runtime`; the commands are in
# the arrays cargo_cmd and rustc_cmd, extra environment in envs.
run_toolchain() {
  local name=$1 scope=$2
  local -a run=(env CARGO_TARGET_DIR="$PWD/target/toolchain-$name" "${envs[@]}")
  echo "== $name: $("${run[@]}" "${cargo_cmd[@]}" --version), $("${run[@]}" "${rustc_cmd[@]}" --version)"
  "${run[@]}" "${cargo_cmd[@]}" run --quiet --example errors >/dev/null
  if [ "$scope" = all ]; then
    "${run[@]}" "${cargo_cmd[@]}" build --all-targets
    "${run[@]}" "${cargo_cmd[@]}" test
  else
    local -a tests
    mapfile -t tests < <(runtime_tests)
    "${run[@]}" "${cargo_cmd[@]}" test --lib "${tests[@]}"
    "${run[@]}" "${cargo_cmd[@]}" test --doc
  fi
  ran+=("$name")
}

for want in "${wanted[@]}"; do
  case "$want" in
  stable | nightly)
    envs=()
    if rustup_has "$want"; then
      cargo_cmd=(rustup run "$want" cargo) rustc_cmd=(rustup run "$want" rustc)
      run_toolchain "$want" all
    elif [ "$want" = stable ] && ! command -v rustup >/dev/null 2>&1 && command -v cargo >/dev/null 2>&1; then
      cargo_cmd=(cargo) rustc_cmd=(rustc)
      run_toolchain stable all
    else
      echo "== $want: not installed (rustup toolchain install $want), skipped"
      skipped+=("$want")
    fi
    ;;
  oldest)
    cargo_bin=${QM_OLDEST_CARGO:-/usr/bin/cargo}
    rustc_bin=${QM_OLDEST_RUSTC:-/usr/bin/rustc}
    if [ -x "$cargo_bin" ] && [ -x "$rustc_bin" ]; then
      version=$("$rustc_bin" --version | awk '{print $2}')
      case "$version" in
      "$declared" | "$declared".*)
        cargo_cmd=("$cargo_bin") rustc_cmd=("$rustc_bin")
        envs=(RUSTC="$rustc_bin" RUSTDOC="$(dirname "$rustc_bin")/rustdoc")
        run_toolchain "oldest-$declared" runtime
        ;;
      *)
        echo "== oldest: $rustc_bin is $version, not the declared $declared, skipped"
        skipped+=(oldest)
        ;;
      esac
    elif rustup_has "$declared"; then
      cargo_cmd=(rustup run "$declared" cargo) rustc_cmd=(rustup run "$declared" rustc) envs=()
      run_toolchain "oldest-$declared" runtime
    else
      echo "== oldest: no Rust $declared (apt-get install rustc cargo, or rustup toolchain install $declared), skipped"
      skipped+=(oldest)
    fi
    ;;
  *)
    echo "unknown toolchain \`$want\` (expected stable, nightly or oldest)" >&2
    exit 2
    ;;
  esac
done

echo "toolchains passed: ${ran[*]:-none}${skipped:+; skipped: ${skipped[*]}}"

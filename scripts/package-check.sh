#!/usr/bin/env bash
# Packages the crate as `cargo package` would for publishing, unpacks the
# .crate in a temporary folder and builds, runs and tests a small user crate
# that depends on the unpacked copy by path: the package must build on its
# own, with nothing from the repository beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

cargo=${CARGO:-cargo}
target="$PWD/target/package-check"
version=$(sed -n 's/^version *= *"\([^"]*\)".*/\1/p' Cargo.toml | head -n 1)

# Every file under src/ is part of the build (build.rs compiles the .cpp
# files and the compiler reads the headers), and so is every file under
# build_script/ (build.rs's modules, which only some hosts compile, so that
# a build here would not miss them): the include list must keep them.
listed=$(CARGO_TARGET_DIR="$target" "$cargo" package --offline --allow-dirty --list 2>/dev/null)
missing=()
while IFS= read -r f; do
  grep -qxF "$f" <<<"$listed" || missing+=("$f")
done < <(if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then git ls-files src build_script; else find src build_script -type f | sort; fi)
if [ ${#missing[@]} -gt 0 ]; then
  echo "the package leaves out files under src/ or build_script/ (see \`include\` in Cargo.toml):" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

CARGO_TARGET_DIR="$target" "$cargo" package --offline --no-verify --allow-dirty --quiet
crate="$target/package/quillmark-$version.crate"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
tar -xzf "$crate" -C "$tmp"

mkdir -p "$tmp/user/src" "$tmp/user/tests"
cat >"$tmp/user/Cargo.toml" <<EOF
[package]
name = "quillmark-user"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
quillmark = { path = "../quillmark-$version" }

[workspace]
EOF

cat >"$tmp/user/src/lib.rs" <<'EOF'
use std::path::PathBuf;

/// could not open {path}: {source}
#[derive(Debug, quillmark::Display)]
pub struct OpenError {
    pub path: PathBuf,
    pub source: std::io::Error,
}

#[derive(Debug, quillmark::Display)]
pub enum Error<E> {
    /// line {line}: expected {expected:?}
    Syntax { line: u32, expected: char },
    /// {0}
    Open(OpenError),
    /// inner: {0}
    Inner(E),
}
EOF

cat >"$tmp/user/src/main.rs" <<'EOF'
fn main() {
    let e: quillmark_user::Error<u8> = quillmark_user::Error::Syntax { line: 4, expected: ';' };
    println!("{}", e);
}
EOF

cat >"$tmp/user/tests/display.rs" <<'EOF'
use quillmark_user::{Error, OpenError};

#[test]
fn messages() {
    let open = OpenError { path: "/etc/app.toml".into(), source: std::io::ErrorKind::NotFound.into() };
    assert_eq!(Error::<u8>::Open(open).to_string(), "could not open /etc/app.toml: entity not found");
    assert_eq!(Error::<u8>::Inner(7).to_string(), "inner: 7");
}
EOF

echo "== building a user crate against $(basename "$crate") in $tmp"
(
  cd "$tmp/user"
  unset CARGO_TARGET_DIR
  # Built without --quiet first, which would hide the warnings of the
  # package's build script.
  "$cargo" build --offline
  out=$("$cargo" run --offline --quiet)
  if [ "$out" != "line 4: expected ';'" ]; then
    echo "the user crate printed \`$out\`, expected \`line 4: expected ';'\`" >&2
    exit 1
  fi
  "$cargo" test --offline --quiet
)
echo "package check passed: $(basename "$crate") builds and serves a user crate on its own"

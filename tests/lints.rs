//! Runs clippy on `tests/lints`, a user crate that derives on every shape
//! under `#![deny(warnings, clippy::all, clippy::pedantic)]`: the generated
//! code must compile there without a single diagnostic; and with
//! `-D warnings` on the `#![no_std]` crate `tests/no_std`, against a sysroot
//! without the standard library.

mod common;

use std::path::Path;
use std::process::{Command, Output};

fn cargo() -> String {
    std::env::var("CARGO").unwrap_or_else(|_| "cargo".to_string())
}

fn has_clippy() -> bool {
    let has = Command::new(cargo()).args(["clippy", "--version"]).output().map_or(false, |o| o.status.success());
    if !has {
        eprintln!("skipped: `{} clippy` is not available (rustup component add clippy)", cargo());
    }
    has
}

fn assert_clean(what: &str, output: Output) {
    let stderr = String::from_utf8_lossy(&output.stderr);
    assert!(output.status.success() && !stderr.contains("warning"), "clippy on {} reported:\n{}", what, stderr);
}

#[test]
fn generated_code_is_clippy_pedantic_clean() {
    if !has_clippy() {
        return;
    }
    let manifest = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/lints/Cargo.toml");
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("lints");
    let output = Command::new(cargo())
        .args(["clippy", "--offline", "--quiet", "--all-targets", "--manifest-path"])
        .arg(&manifest)
        .env("CARGO_TARGET_DIR", &target)
        .output()
        .expect("cargo clippy runs");
    assert_clean("tests/lints", output);
}

#[test]
fn generated_code_without_std_is_clippy_clean() {
    if !has_clippy() {
        return;
    }
    let output = common::no_std::cargo("clippy", "no-std-clippy")
        .args(["--", "-D", "warnings"])
        .output()
        .expect("cargo clippy runs");
    assert_clean("tests/no_std", output);
}

//! Runs clippy on `tests/lints`, a user crate that derives on every shape
//! under `#![deny(warnings, clippy::all, clippy::pedantic)]`: the generated
//! code must compile there without a single diagnostic.

use std::path::Path;
use std::process::Command;

#[test]
fn generated_code_is_clippy_pedantic_clean() {
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".to_string());
    let has_clippy = Command::new(&cargo).args(["clippy", "--version"]).output().map_or(false, |o| o.status.success());
    if !has_clippy {
        eprintln!("skipped: `{} clippy` is not available (rustup component add clippy)", cargo);
        return;
    }
    let manifest = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/lints/Cargo.toml");
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("lints");
    let output = Command::new(&cargo)
        .args(["clippy", "--offline", "--quiet", "--all-targets", "--manifest-path"])
        .arg(&manifest)
        .env("CARGO_TARGET_DIR", &target)
        .output()
        .expect("cargo clippy runs");
    let stderr = String::from_utf8_lossy(&output.stderr);
    assert!(
        output.status.success() && !stderr.contains("warning"),
        "clippy on tests/lints reported:\n{}",
        stderr
    );
}

//! What the Rust tests share: the comparison of a value's text, and for the
//! tests that run rustc themselves, the compiler and the editions it knows,
//! the plug-in, the ui fixtures and the diagnostics of a compilation, and
//! the build of the `#![no_std]` user crate.
#![allow(dead_code)] // each test uses its own part

use std::path::{Path, PathBuf};

mod diagnostics;
pub mod no_std;
#[allow(unused_imports)] // not every test reads diagnostics
pub use diagnostics::diagnostics;

/// Compares the text that `value`'s `Display` writes with `expected`.
///
/// The expected text comes first, in the call and in the failure's
/// `left`/`right`: it is the short part of a call, so it stays in sight
/// beside the value, which is often a long constructor expression.
#[track_caller]
pub fn assert_display<T: core::fmt::Display>(expected: &str, value: T) {
    assert_eq!(expected, value.to_string(), "left: the expected text, right: the value's");
}

/// The compile-fail fixtures `tests/ui/*.rs`, in name order.
pub fn ui_fixtures() -> Vec<PathBuf> {
    let ui = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/ui");
    let mut fixtures: Vec<PathBuf> = std::fs::read_dir(&ui)
        .expect("tests/ui exists")
        .filter_map(|e| e.ok().map(|e| e.path()))
        .filter(|p| p.extension().map_or(false, |e| e == "rs"))
        .collect();
    fixtures.sort();
    fixtures
}

/// The compiler the tests run: cargo's `RUSTC`, else `rustc` on PATH.
pub fn rustc() -> String {
    std::env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string())
}

/// The editions from 2015 on that the compiler knows, oldest first: an older
/// one refuses a newer edition (Rust 1.63 knows up to 2021), which is skipped
/// with a note.
pub fn known_editions() -> Vec<&'static str> {
    let rustc = rustc();
    let mut known = Vec::new();
    for edition in EDITIONS {
        let probe = std::process::Command::new(&rustc)
            .args(["--edition", edition, "--print", "crate-name", "-"])
            .stdin(std::process::Stdio::null())
            .output()
            .expect("rustc runs");
        if probe.status.success() {
            known.push(edition);
        } else {
            let why = String::from_utf8_lossy(&probe.stderr);
            eprintln!("edition {} skipped: {}", edition, why.lines().next().unwrap_or(""));
        }
    }
    known
}

/// The plug-in cargo built for this test run: the newest `libquillmark-*`
/// dynamic library beside the test binary.
pub fn find_plugin() -> PathBuf {
    let exe = std::env::current_exe().unwrap();
    let deps = exe.parent().unwrap();
    let mut best: Option<(std::time::SystemTime, PathBuf)> = None;
    for entry in std::fs::read_dir(deps).unwrap().flatten() {
        let path = entry.path();
        let name = path.file_name().unwrap().to_string_lossy().into_owned();
        let dylib = name.ends_with(".so") || name.ends_with(".dylib") || name.ends_with(".dll");
        if dylib && (name.starts_with("libquillmark-") || name.starts_with("quillmark-")) {
            let time = entry.metadata().and_then(|m| m.modified()).unwrap_or(std::time::UNIX_EPOCH);
            if best.as_ref().map_or(true, |(t, _)| time > *t) {
                best = Some((time, path));
            }
        }
    }
    best.expect("the quillmark plug-in beside the test binary").1
}

/// The editions there are, oldest first.
pub const EDITIONS: [&str; 4] = ["2015", "2018", "2021", "2024"];

/// Builds `source` as a binary crate of `edition` (one the compiler knows:
/// `known_editions`) with the plug-in, runs it and returns what it printed.
/// A failed build or run panics with the compiler's messages.
pub fn build_and_run(edition: &str, source: &str) -> String {
    use std::process::Command;
    use std::sync::atomic::{AtomicUsize, Ordering};
    static BUILDS: AtomicUsize = AtomicUsize::new(0);

    let plugin = find_plugin();
    let build = BUILDS.fetch_add(1, Ordering::Relaxed);
    let dir = std::env::temp_dir().join(format!("quillmark-build-{}-{}", std::process::id(), build));
    std::fs::create_dir_all(&dir).unwrap();
    let file = dir.join("main.rs");
    std::fs::write(&file, source).unwrap();
    let exe = dir.join("main");
    let out = Command::new(rustc())
        .args(["--edition", edition, "--crate-type", "bin", "--crate-name", "program"])
        .arg("--extern")
        .arg(format!("quillmark={}", plugin.display()))
        .arg("-L")
        .arg(format!("dependency={}", plugin.parent().unwrap().display()))
        .arg("-o")
        .arg(&exe)
        .arg(&file)
        .output()
        .expect("rustc runs");
    assert!(out.status.success(), "edition {}: {}", edition, String::from_utf8_lossy(&out.stderr));
    let run = Command::new(&exe).output().expect("the program runs");
    assert!(run.status.success(), "edition {}: the program failed", edition);
    let _ = std::fs::remove_dir_all(&dir);
    String::from_utf8_lossy(&run.stdout).into_owned()
}

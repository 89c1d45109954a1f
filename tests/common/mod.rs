//! What the Rust tests share: the comparison of a value's text, and for the
//! tests that run rustc themselves, the plug-in and the ui fixtures.
#![allow(dead_code)] // each test uses its own part

use std::path::{Path, PathBuf};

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

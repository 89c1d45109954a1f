//! What the tests that run rustc themselves share.
#![allow(dead_code)] // each test uses its own part

use std::path::{Path, PathBuf};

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

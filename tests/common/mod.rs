//! What the tests that run rustc themselves share.

use std::path::PathBuf;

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

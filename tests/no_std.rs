//! A `#![no_std]` crate that takes the plug-in with `default-features =
//! false` builds against a sysroot without the standard library (see
//! `common::no_std`), and its derived texts are right; with the `std`
//! feature forwarded on, the same crate fails at every derive for want of
//! `std`, which shows that the sysroot is the one that target would have.

mod common;

use common::no_std;
use std::process::Command;

#[test]
fn derives_without_std_and_the_texts_are_right() {
    let out = no_std::cargo("build", "no-std-build").output().expect("cargo runs");
    assert!(out.status.success(), "the no_std crate failed to build:\n{}", String::from_utf8_lossy(&out.stderr));

    // Its `core` is the toolchain's own, so the rlib links into a program
    // with the standard library, which prints what the derived code writes.
    let target = no_std::target_dir("no-std-build");
    let build = target.join(no_std::host()).join("debug");
    let dir = std::path::Path::new(env!("CARGO_TARGET_TMPDIR")).join("no-std-build");
    let main = dir.join("main.rs");
    std::fs::write(&main, "fn main() {\n    for text in quillmark_no_std::texts() {\n        println!(\"{}\", text);\n    }\n}\n").unwrap();
    let exe = dir.join("print-texts");
    let out = Command::new(common::rustc())
        .args(["--edition", "2021", "--crate-type", "bin", "--extern"])
        .arg(format!("quillmark_no_std={}", build.join("libquillmark_no_std.rlib").display()))
        .arg("-L")
        .arg(format!("dependency={}", build.join("deps").display()))
        .arg("-L")
        .arg(format!("dependency={}", target.join("debug/deps").display()))
        .arg("-o")
        .arg(&exe)
        .arg(&main)
        .output()
        .expect("rustc runs");
    assert!(out.status.success(), "linking the rlib into a program failed:\n{}", String::from_utf8_lossy(&out.stderr));
    let run = Command::new(&exe).output().expect("the program runs");
    assert!(run.status.success());
    assert_eq!(
        String::from_utf8_lossy(&run.stdout).lines().collect::<Vec<_>>(),
        [
            "sensor 3 read -40 at \"hull\"",
            "register 0x2a holds true",
            "the bus is idle",
            "bus fault: no answer after 250 ms",
            "bus fault: line 4 stuck low",
            "bus fault: arbitration lost",
            "wrapped: bus fault: arbitration lost",
            "wrapped: 7",
            "owned log of 512 bytes",
        ]
    );
}

#[test]
fn with_the_std_feature_every_derive_needs_std() {
    let out = no_std::cargo("build", "no-std-feature").args(["--features", "std"]).output().expect("cargo runs");
    let stderr = String::from_utf8_lossy(&out.stderr);
    assert!(!out.status.success(), "built with the std feature on a sysroot without std:\n{}", stderr);
    // Each error's position: the line and column after `lib.rs:`.
    let mut reported = Vec::new();
    let mut lines = stderr.lines();
    while let Some(line) = lines.next() {
        if line.starts_with("error[") {
            assert_eq!(line, "error[E0463]: can't find crate for `std`", "{}", stderr);
            let at = lines.next().and_then(|l| l.split("lib.rs:").nth(1)).expect("a position in lib.rs");
            reported.push(at.to_string());
        }
    }
    // Where the compiler reports the generated code: `Display` in each
    // derive list.
    let source = std::fs::read_to_string(concat!(env!("CARGO_MANIFEST_DIR"), "/tests/no_std/src/lib.rs")).unwrap();
    let derives: Vec<String> = source
        .lines()
        .enumerate()
        .filter_map(|(i, l)| l.find("#[derive(Display)]").map(|c| format!("{}:{}", i + 1, c + "#[derive(".len() + 1)))
        .collect();
    assert_eq!(derives.len(), 6);
    assert_eq!(reported, derives, "{}", stderr);
}

//! The same items compiled under every edition: part of the expansion
//! reaches the compiler as source text that it lexes under the user's
//! edition (reserved prefixes since 2021, `##` in 2024), so each edition must
//! build these items and print the same texts.

mod common;
use common::find_plugin;

use std::process::Command;

const PROGRAM: &str = r#"
use std::fmt::Debug;
use std::path::{Path, PathBuf};

/// copy {from} to {to} ({to:?})
#[derive(quillmark::Display)]
struct Copy<'a> { from: &'a Path, to: PathBuf }

/// while {doing}: {source}
#[derive(quillmark::Display)]
struct Context<E> where E: Clone + Debug + std::fmt::Display { doing: &'static str, source: E }

#[derive(Clone, Debug)]
/// bare
#[derive(quillmark::Display)]
struct Bare;

#[derive(quillmark::Display)]
enum Error<'a, T, const N: usize> {
    /// read {0} of {1:?}
    Read(u32, &'a str),
    /// parse {line}: {found}
    Parse { line: usize, found: T },
    /// [{0:>4}] {{raw}}
    Raw(u16),
}

fn main() {
    let copy = Copy { from: Path::new("a.txt"), to: PathBuf::from("b.txt") };
    println!("{}", copy);
    println!("{}", Context { doing: "x", source: 7 });
    println!("{}", Bare);
    let e: Error<'_, char, 3> = Error::Read(3, "file");
    println!("{}", e);
    let p: Error<'_, char, 3> = Error::Parse { line: 9, found: '}' };
    println!("{}", p);
    let r: Error<'_, char, 3> = Error::Raw(7);
    println!("{}", r);
}
"#;

const EXPECTED: &str = "copy a.txt to b.txt (\"b.txt\")\nwhile x: 7\nbare\nread 3 of \"file\"\nparse 9: }\n[   7] {raw}\n";

#[test]
fn every_edition_builds_and_prints_the_same() {
    let plugin = find_plugin();
    let dir = std::env::temp_dir().join(format!("quillmark-editions-{}", std::process::id()));
    std::fs::create_dir_all(&dir).unwrap();
    let file = dir.join("main.rs");
    std::fs::write(&file, PROGRAM).unwrap();
    let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    for edition in ["2015", "2018", "2021", "2024"] {
        let exe = dir.join(format!("main{}", edition));
        let out = Command::new(&rustc)
            .args(["--edition", edition, "--crate-type", "bin", "--crate-name", "editions"])
            .arg("--extern")
            .arg(format!("quillmark={}", plugin.display()))
            .arg("-L")
            .arg(format!("dependency={}", plugin.parent().unwrap().display()))
            .arg("-o")
            .arg(&exe)
            .arg(&file)
            .output()
            .expect("rustc runs");
        let stderr = String::from_utf8_lossy(&out.stderr);
        if !out.status.success() && stderr.contains("edition") && !stderr.contains("-->") {
            // An older compiler that does not know this edition yet.
            eprintln!("edition {} skipped: {}", edition, stderr.lines().next().unwrap_or(""));
            continue;
        }
        assert!(out.status.success(), "edition {}: {}", edition, stderr);
        let run = Command::new(&exe).output().expect("the program runs");
        assert_eq!(String::from_utf8_lossy(&run.stdout), EXPECTED, "edition {}", edition);
    }
    let _ = std::fs::remove_dir_all(&dir);
}

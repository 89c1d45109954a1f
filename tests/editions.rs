//! The same items compiled under every edition the compiler knows: part of
//! the expansion reaches the compiler as source text that it lexes under the
//! user's edition (reserved prefixes since 2021, `##` in 2024), and the rest
//! carries spans whose names resolve under the user's edition too (a path
//! that starts with `::` is looked up in the crate root in 2015). So each
//! edition must build these items and print the same texts, and report the
//! derive's errors with the same messages at the same places.

mod common;
use common::find_plugin;

use std::path::PathBuf;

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

/// {kind} failed: {source}
#[derive(quillmark::Display)]
struct Boxed { kind: &'static str, r#type: u8, source: Box<dyn std::error::Error> }

/// the disk
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
enum Disk {
    /// full at {0}
    Full(u8),
    #[quillmark("gone")]
    Gone,
}

macro_rules! error_type {
    ($name:ident, $field:ty) => {
        /// made by a macro: {0}
        #[derive(quillmark::Display)]
        struct $name($field);
    };
}
error_type!(Made, u16);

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
    println!("{}", Boxed { kind: "open", r#type: 1, source: "no such file".into() });
    println!("{}", Disk::Full(9));
    println!("{}", Disk::Gone);
    println!("{}", Made(3));
}
"#;

const EXPECTED: &str = "copy a.txt to b.txt (\"b.txt\")\nwhile x: 7\nbare\nread 3 of \"file\"\nparse 9: }\n[   7] {raw}\n\
                        open failed: no such file\nthe disk: full at 9\nthe disk: gone\nmade by a macro: 3\n";

/// A directory of the test's own holding `text` as the file `name`: both paths.
fn scratch(name: &str, text: &str) -> (PathBuf, PathBuf) {
    let dir = std::env::temp_dir().join(format!("quillmark-editions-{}-{}", name, std::process::id()));
    std::fs::create_dir_all(&dir).unwrap();
    let file = dir.join(name);
    std::fs::write(&file, text).unwrap();
    (dir, file)
}

#[test]
fn every_edition_builds_and_prints_the_same() {
    for edition in common::known_editions() {
        assert_eq!(common::build_and_run(edition, PROGRAM), EXPECTED, "edition {}", edition);
    }
}

/// One item for each of the derive's errors, a parser error last (a type
/// nested deeper than the parser goes, which the compiler itself takes).
fn refused() -> String {
    let deep = format!("{}u8{}", "(".repeat(300), ")".repeat(300));
    format!(
        "#![allow(unused_parens)]
#[derive(quillmark::Display)]
union U {{ a: u32 }}

/// the enum's own text
#[derive(quillmark::Display)]
enum NoText {{ A, B }}

#[derive(quillmark::Display)]
enum OneMissing {{
    /// a
    A,
    B(u8),
}}

#[derive(quillmark::Display)]
struct Deep({});
",
        deep
    )
}

const REFUSED: &str = "\
error: Unions are not supported
  --> 3:1-3:19
error: Missing doc comments
  --> 5:1-7:21
error: missing doc comment
  --> 13:5-13:10
error: type nested too deeply
  --> 17:269-17:359
";

/// The path of a compile error resolves in every edition (in 2015 a
/// `::core` spanned as the input's would be looked up in the crate root),
/// and the message keeps its start and end: the same diagnostics in all.
/// Unlike the ui fixtures, this runs on the oldest toolchain too.
#[test]
fn every_edition_reports_the_same_errors_at_the_same_places() {
    let plugin = find_plugin();
    let (dir, file) = scratch("refused.rs", &refused());
    for edition in common::known_editions() {
        assert_eq!(common::diagnostics(&plugin, &file, edition, &dir), REFUSED, "edition {}", edition);
    }
    let _ = std::fs::remove_dir_all(&dir);
}

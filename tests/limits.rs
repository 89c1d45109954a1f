//! Extreme items through the real compiler: each fixture is generated here,
//! compiled by rustc with the built plug-in, and must end with the expected
//! program output or the expected compile error; never with a compiler that
//! crashed, aborted or panicked.
//!
//! Nesting: rustc's own parser overflows its stack somewhere past 10,000
//! nested groups, before any derive runs, so the deepest case here is the
//! deepest the compiler itself survives (found by compiling the same nesting
//! without the derive); 100,000 deep is tested through the C ABI.

mod common;
use common::find_plugin;

use std::path::PathBuf;
use std::process::{Command, Output};

struct Fixtures {
    plugin: PathBuf,
    dir: PathBuf,
}

impl Fixtures {
    fn new(name: &str) -> Fixtures {
        let dir = std::env::temp_dir().join(format!("quillmark-limits-{}-{}", name, std::process::id()));
        std::fs::create_dir_all(&dir).unwrap();
        Fixtures { plugin: find_plugin(), dir }
    }

    /// Compiles `src` as a program (or, with `check_only`, only checks it).
    fn rustc(&self, name: &str, src: &str, check_only: bool) -> Output {
        let file = self.dir.join(format!("{}.rs", name));
        std::fs::write(&file, src).unwrap();
        let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
        let mut cmd = Command::new(rustc);
        cmd.args(["--edition", "2021", "--crate-type", "bin", "-A", "warnings"])
            .arg("--crate-name")
            .arg(name)
            .arg("--extern")
            .arg(format!("quillmark={}", self.plugin.display()))
            .arg("-L")
            .arg(format!("dependency={}", self.plugin.parent().unwrap().display()))
            .arg("-o")
            .arg(self.dir.join(name))
            .arg(&file);
        if check_only {
            cmd.arg("--emit=metadata");
        }
        cmd.output().expect("rustc runs")
    }

    /// Compiles and runs a program; its standard output.
    fn run(&self, name: &str, src: &str) -> String {
        let out = self.rustc(name, src, false);
        assert!(out.status.success(), "{} does not compile: {}", name, describe(&out));
        let run = Command::new(self.dir.join(name)).output().expect("the fixture runs");
        assert!(run.status.success(), "{} failed: {}", name, describe(&run));
        String::from_utf8(run.stdout).unwrap()
    }

    /// Compiles a program that must fail with `message`, as an ordinary
    /// compile error (exit status 1: not a crash, an abort or an ICE).
    fn fails_with(&self, name: &str, src: &str, message: &str) {
        let out = self.rustc(name, src, true);
        let stderr = String::from_utf8_lossy(&out.stderr);
        assert_eq!(out.status.code(), Some(1), "{}: {}", name, describe(&out));
        assert!(stderr.contains(message), "{}: expected `{}` in:\n{}", name, message, stderr);
    }
}

impl Drop for Fixtures {
    fn drop(&mut self) {
        let _ = std::fs::remove_dir_all(&self.dir);
    }
}

fn describe(out: &Output) -> String {
    let stderr = String::from_utf8_lossy(&out.stderr);
    let tail: Vec<&str> = stderr.lines().rev().take(20).collect();
    let tail: Vec<&str> = tail.into_iter().rev().collect();
    format!("status {:?}\n{}", out.status, tail.join("\n"))
}


fn nest(open: &str, inner: &str, close: &str, depth: usize) -> String {
    let mut s = String::with_capacity((open.len() + close.len()) * depth + inner.len());
    for _ in 0..depth {
        s.push_str(open);
    }
    s.push_str(inner);
    for _ in 0..depth {
        s.push_str(close);
    }
    s
}

/// The deepest nesting, from 10,000 down by halves, at which rustc checks
/// `control(depth)` (the same nesting without the derive) on its own.
fn deepest(f: &Fixtures, control: impl Fn(usize) -> String) -> usize {
    let mut depth = 10_000;
    while !f.rustc("control", &control(depth), true).status.success() {
        assert!(depth > 300, "rustc fails on nesting {} deep without the derive", depth);
        depth /= 2;
    }
    depth
}

#[test]
fn nesting_as_deep_as_the_compiler_survives() {
    let f = Fixtures::new("deep");
    let depth = deepest(&f, |d| {
        format!("macro_rules! ignore {{ ($($t:tt)*) => {{}} }}\nignore! {{ {} }}\nfn main() {{}}\n", nest("(", "", ")", d))
    });
    // Groups that deep in a helper attribute of a field: the derive reads past
    // them and writes the text.
    let attr = format!(
        "/// deep {{0}}\n#[derive(quillmark::Display)]\nstruct Deep(#[quillmark{}] u8);\n\
         fn main() {{ println!(\"{{}}\", Deep(7)); }}\n",
        nest("(", "", ")", depth)
    );
    assert_eq!(f.run("deep_attribute", &attr), "deep 7\n");

    // Types that deep: a compile error of the derive, not a crash.
    let depth = deepest(&f, |d| format!("struct DeepType({});\nfn main() {{}}\n", nest("(", "u8", ")", d)));
    let ty = format!(
        "/// deep {{0}}\n#[derive(quillmark::Display)]\nstruct DeepType({});\nfn main() {{}}\n",
        nest("(", "u8", ")", depth)
    );
    f.fails_with("deep_type", &ty, "nested too deeply");
    let depth = deepest(&f, |d| format!("struct DeepGeneric({});\nfn main() {{}}\n", nest("Option<", "u8", ">", d)));
    let generic = format!(
        "/// deep {{0}}\n#[derive(quillmark::Display)]\nstruct DeepGeneric({});\nfn main() {{}}\n",
        nest("Option<", "u8", ">", depth)
    );
    f.fails_with("deep_generic", &generic, "nested too deeply");
}

#[test]
fn ten_megabyte_doc_comment() {
    let f = Fixtures::new("doc");
    let unit = "word, more words {{and}} braces ";
    let reps = 10 * 1024 * 1024 / unit.len() + 1;
    let src = format!(
        "/// {}\n#[derive(quillmark::Display)]\nstruct Big;\n\
         fn main() {{\n    let expected = \"word, more words {{and}} braces \".repeat({});\n\
             assert_eq!(Big.to_string(), expected.trim_end());\n    println!(\"ok\");\n}}\n",
        unit.repeat(reps),
        reps
    );
    assert!(src.len() > 10 * 1024 * 1024);
    assert_eq!(f.run("big_doc", &src), "ok\n");
}

#[test]
fn enum_of_ten_thousand_variants() {
    let f = Fixtures::new("variants");
    let n = 10_000;
    let mut src = String::from("#[derive(quillmark::Display)]\npub enum E {\n");
    for i in 0..n {
        match i % 3 {
            0 => src.push_str(&format!("    /// unit {}\n    V{},\n", i, i)),
            1 => src.push_str(&format!("    /// tuple {{0}} {}\n    V{}(u32),\n", i, i)),
            _ => src.push_str(&format!("    /// named {{x:?}} {}\n    V{} {{ x: &'static str }},\n", i, i)),
        }
    }
    src.push_str(
        "}\nfn main() {\n    println!(\"{}|{}|{}\", E::V0, E::V9997(5), E::V9998 { x: \"q\" });\n}\n",
    );
    assert_eq!(f.run("variants", &src), "unit 0|tuple 5 9997|named \"q\" 9998\n");

    // The last variant undocumented: the derive's error, at that variant.
    let missing = src.replace("    /// named {x:?} 9998\n", "");
    f.fails_with("variants_missing", &missing, "missing doc comment");
}

#[test]
fn string_literal_full_of_every_escape() {
    let f = Fixtures::new("escapes");
    let escapes = "\\n\\r\\t\\\\\\0\\'\\\"\\x41\\x7f\\u{0}\\u{e9}\\u{00_E9}\\u{1F600}\\u{10FFFF}{{}}\\\n     ";
    let text = escapes.repeat(10_000);
    // The expected value is the same literal read by rustc, with the escaped
    // braces as `write!` prints them.
    let expected = text.replace("{{}}", "{}");
    let raw = "\"# \\n \\x41 ## {{0}} ".repeat(1000);
    let src = format!(
        "#[derive(quillmark::Display)]\n#[quillmark(\"{}\")]\nstruct Escapes;\n\
         #[derive(quillmark::Display)]\n#[doc = r###\"{}\"###]\nstruct Raw;\n\
         fn main() {{\n    assert_eq!(Escapes.to_string(), \"{}\");\n\
             assert_eq!(Raw.to_string(), r###\"{}\"###.trim_end().replace(\"{{{{\", \"{{\").replace(\"}}}}\", \"}}\"));\n\
             println!(\"ok\");\n}}\n",
        text, raw, expected, raw
    );
    assert_eq!(f.run("escapes", &src), "ok\n");
}

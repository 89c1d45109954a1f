//! The command-line expander, `quillmark-expand`, run as a user runs it:
//!
//! - its output for the items of `tests/expander/src/lib.rs` must be, token
//!   for token, what the plug-in generates there, as the nightly compiler's
//!   `-Zunpretty=expanded` shows it (skipped without a nightly toolchain);
//! - its errors for the `tests/ui` fixtures must be the compiler's own
//!   (message and start position, as the fixtures' expectations record them);
//! - its options, exit status and messages.
//!
//! The binary is built with CMake (in `build/` when that is configured,
//! else in a directory of cargo's target dir); without CMake the tests that
//! run it are skipped with a note saying so.

mod common;

use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::OnceLock;

fn root() -> &'static Path {
    Path::new(env!("CARGO_MANIFEST_DIR"))
}

/// The expander's binary, built on first use; `None`, said once on the
/// terminal, when CMake, which builds it, is not installed.
fn expander() -> Option<&'static Path> {
    static BIN: OnceLock<Option<PathBuf>> = OnceLock::new();
    BIN.get_or_init(|| {
        let cmake = Command::new("cmake").arg("--version").stdout(Stdio::null()).stderr(Stdio::null()).status();
        if cmake.is_err() {
            // Straight to the terminal: the test harness keeps what a passing test prints.
            use std::io::Write;
            let _ = writeln!(
                std::io::stderr(),
                "note: the expander's tests are skipped: quillmark-expand is built with CMake, and there is no \
                 `cmake` on PATH (apt-get install cmake)"
            );
            return None;
        }
        let configured = root().join("build");
        let dir = if configured.join("CMakeCache.txt").exists() {
            configured
        } else {
            let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("expander-cmake");
            if !dir.join("CMakeCache.txt").exists() {
                let ok = Command::new("cmake")
                    .arg("-S")
                    .arg(root())
                    .arg("-B")
                    .arg(&dir)
                    .arg("-DQUILLMARK_TESTS=OFF")
                    .status()
                    .expect("cmake runs")
                    .success();
                assert!(ok, "configuring the expander's CMake build failed");
            }
            dir
        };
        let ok = Command::new("cmake")
            .arg("--build")
            .arg(&dir)
            .arg("--target")
            .arg("quillmark-expand")
            .status()
            .expect("cmake runs")
            .success();
        assert!(ok, "building quillmark-expand failed");
        Some(dir.join("quillmark-expand"))
    })
    .as_deref()
}

/// Whether the expander is there to test (see `expander`).
fn expander_built() -> bool {
    expander().is_some()
}

fn run(args: &[&str], stdin: Option<&str>) -> Output {
    let mut cmd = Command::new(expander().expect("tests that run the expander check `expander_built` first"));
    cmd.args(args).stdout(Stdio::piped()).stderr(Stdio::piped());
    cmd.stdin(if stdin.is_some() { Stdio::piped() } else { Stdio::null() });
    let mut child = cmd.spawn().expect("the expander runs");
    if let Some(text) = stdin {
        use std::io::Write;
        child.stdin.take().unwrap().write_all(text.as_bytes()).unwrap();
    }
    child.wait_with_output().unwrap()
}

fn text(bytes: &[u8]) -> String {
    String::from_utf8_lossy(bytes).into_owned()
}

// ---- token lists ---------------------------------------------------------------

/// One token of a `--tokens`/`--lex` dump with spacing and span dropped:
/// `ident x`, `punct :`, `lit "a"`, `open(paren)`, `close(paren)`.
#[derive(Clone, Debug, PartialEq)]
struct Tok(String);

impl Tok {
    fn is(&self, s: &str) -> bool {
        self.0 == s
    }
}

fn tok(s: &str) -> Tok {
    Tok(s.to_string())
}

fn parse_dump_line(line: &str) -> Option<Tok> {
    let body = line.rsplit_once(" @").map_or(line, |(b, _)| b);
    if body.is_empty() || body == "open(none)" || body == "close(none)" {
        return None;
    }
    let body = if body.starts_with("punct ") { body.trim_end_matches(" joint").trim_end_matches(" alone") } else { body };
    Some(tok(body))
}

/// The lines of a dump, a literal that spans several source lines joined
/// back into one entry.
fn dump_lines(dump: &str) -> Vec<String> {
    let mut lines: Vec<String> = Vec::new();
    for line in dump.lines() {
        let starts = ["ident ", "punct ", "lit ", "open(", "close(", "// "].iter().any(|p| line.starts_with(p));
        match lines.last_mut() {
            Some(last) if !starts && last.starts_with("lit ") => {
                last.push('\n');
                last.push_str(line);
            }
            _ => lines.push(line.to_string()),
        }
    }
    lines
}

/// The `--tokens` output: one token list per item, in the file's order.
fn item_blocks(dump: &str) -> Vec<(String, Vec<Tok>)> {
    let mut blocks: Vec<(String, Vec<Tok>)> = Vec::new();
    for line in dump_lines(dump) {
        if let Some(name) = line.strip_prefix("// ") {
            blocks.push((name.to_string(), Vec::new()));
        } else if let (Some(t), Some(block)) = (parse_dump_line(&line), blocks.last_mut()) {
            block.1.push(t);
        }
    }
    blocks
}

/// The derive's `#[allow(...)] const _: () = { ... };` items among a file's tokens.
fn const_items(toks: &[Tok]) -> Vec<Vec<Tok>> {
    let head: Vec<Tok> = [
        "punct #",
        "open(bracket)",
        "ident allow",
        "open(paren)",
        "ident non_upper_case_globals",
        "punct ,",
        "ident unused_attributes",
        "punct ,",
        "ident unused_qualifications",
        "close(paren)",
        "close(bracket)",
        "ident const",
        "ident _",
    ]
    .iter()
    .map(|w| tok(w))
    .collect();
    let mut items = Vec::new();
    let mut i = 0;
    while i + head.len() <= toks.len() {
        if toks[i..i + head.len()] != head[..] {
            i += 1;
            continue;
        }
        // Up to the `;` after the initializer's braces.
        let mut depth = 0usize;
        let mut end = toks.len();
        for (j, t) in toks.iter().enumerate().skip(i + head.len()) {
            if t.0.starts_with("open(") {
                depth += 1;
            } else if t.0.starts_with("close(") {
                depth = depth.saturating_sub(1);
                if depth == 0 && t.is("close(brace)") {
                    end = (j + 2).min(toks.len());
                    break;
                }
            }
        }
        items.push(toks[i..end].to_vec());
        i = end;
    }
    items
}

// ---- what the compiler's printer changes ---------------------------------------

/// The value of a plain string literal in source form, `None` for anything else.
fn string_value(lit: &str) -> Option<String> {
    let body = lit.strip_prefix('"')?;
    let close = body.rfind('"')?;
    let body = &body[..close];
    let mut out = String::new();
    let mut chars = body.chars().peekable();
    while let Some(c) = chars.next() {
        if c != '\\' {
            out.push(c);
            continue;
        }
        match chars.next()? {
            'n' => out.push('\n'),
            'r' => out.push('\r'),
            't' => out.push('\t'),
            '0' => out.push('\0'),
            '\\' => out.push('\\'),
            '\'' => out.push('\''),
            '"' => out.push('"'),
            'x' => {
                let h: String = chars.by_ref().take(2).collect();
                out.push(u8::from_str_radix(&h, 16).ok()? as char);
            }
            'u' => {
                chars.next();
                let h: String = chars.by_ref().take_while(|&c| c != '}').collect();
                out.push(char::from_u32(u32::from_str_radix(&h.replace('_', ""), 16).ok()?)?);
            }
            '\n' => {
                while chars.peek().map_or(false, |c| c.is_whitespace()) {
                    chars.next();
                }
            }
            _ => return None,
        }
    }
    Some(out)
}

/// Numbers the implicit placeholders of a format string as the compiler's
/// printer writes them: `a {} {:?} {0}` -> `a {0} {1:?} {0}`.
fn number_placeholders(fmt: &str) -> String {
    let mut out = String::new();
    let mut next = 0;
    let mut rest = fmt;
    while let Some(at) = rest.find(|c| c == '{' || c == '}') {
        out.push_str(&rest[..at]);
        let c = rest.as_bytes()[at];
        rest = &rest[at + 1..];
        if rest.as_bytes().first() == Some(&c) {
            out.push(c as char);
            out.push(c as char);
            rest = &rest[1..];
            continue;
        }
        if c == b'}' {
            out.push('}');
            continue;
        }
        let end = rest.find('}').unwrap_or(rest.len());
        let inner = &rest[..end];
        let (arg, spec) = match inner.find(':') {
            Some(colon) => (&inner[..colon], &inner[colon..]),
            None => (inner, ""),
        };
        out.push('{');
        if arg.is_empty() {
            out.push_str(&next.to_string());
            next += 1;
        } else {
            out.push_str(arg);
        }
        out.push_str(spec);
        out.push('}');
        rest = &rest[(end + 1).min(rest.len())..];
    }
    out.push_str(rest);
    out
}

/// Brings a token list to the form both sides share: `write!(dst, "..", args)`
/// becomes `dst.write_fmt(format_args!("..", args))` with numbered
/// placeholders, as macro expansion and the compiler's printer make it;
/// string literals are compared by value; commas before a closing
/// delimiter or a `{`, and after a `}`, are dropped (the printer adds and
/// removes those freely).
fn canonical(toks: &[Tok]) -> Vec<Tok> {
    let mut out: Vec<Tok> = Vec::new();
    let mut i = 0;
    while i < toks.len() {
        // `unreachable!("..")` as the compiler expands it.
        if toks[i].is("ident unreachable") && i + 4 < toks.len() && toks[i + 1].is("punct !") && toks[i + 2].is("open(paren)")
            && toks[i + 4].is("close(paren)")
        {
            if let Some(value) = toks[i + 3].0.strip_prefix("lit ").and_then(string_value) {
                let head = [
                    "open(brace)", "punct :", "punct :", "ident core", "punct :", "punct :", "ident panicking", "punct :",
                    "punct :", "ident panic_fmt", "open(paren)", "ident format_args", "punct !", "open(paren)",
                ];
                out.extend(head.iter().map(|s| tok(s)));
                out.push(Tok(format!("lit {:?}", "internal error: entered unreachable code: {0}")));
                out.extend(["punct ,", "ident format_args", "punct !", "open(paren)"].iter().map(|s| tok(s)));
                out.push(Tok(format!("lit {:?}", value)));
                let tail = ["close(paren)", "close(paren)", "close(paren)", "punct ;", "close(brace)"];
                out.extend(tail.iter().map(|s| tok(s)));
                i += 5;
                continue;
            }
        }
        if toks[i].is("ident write") && i + 2 < toks.len() && toks[i + 1].is("punct !") && toks[i + 2].is("open(paren)") {
            // The group's extent, and its first top-level comma.
            let mut depth = 0usize;
            let mut comma = None;
            let mut j = i + 2;
            while j < toks.len() {
                let t = &toks[j].0;
                if t.starts_with("open(") {
                    depth += 1;
                } else if t.starts_with("close(") {
                    depth -= 1;
                    if depth == 0 {
                        break;
                    }
                } else if depth == 1 && t == "punct ," && comma.is_none() {
                    comma = Some(j);
                }
                j += 1;
            }
            if let Some(comma) = comma {
                let dst = &toks[i + 3..comma];
                let mut args: Vec<Tok> = toks[comma + 1..j].to_vec();
                if let Some(value) = args.first().and_then(|t| t.0.strip_prefix("lit ")).and_then(string_value) {
                    args[0] = Tok(format!("lit {:?}", number_placeholders(&value)));
                }
                out.extend(canonical(dst));
                out.push(tok("punct ."));
                out.push(tok("ident write_fmt"));
                out.push(tok("open(paren)"));
                out.extend(["ident format_args", "punct !", "open(paren)"].iter().map(|s| tok(s)));
                out.extend(canonical(&args));
                out.push(tok("close(paren)"));
                out.push(tok("close(paren)"));
                i = j + 1;
                continue;
            }
        }
        let t = &toks[i];
        if let Some(value) = t.0.strip_prefix("lit ").and_then(string_value) {
            out.push(Tok(format!("lit {:?}", value)));
        } else {
            out.push(t.clone());
        }
        i += 1;
    }
    let mut kept: Vec<Tok> = Vec::new();
    for (k, t) in out.iter().enumerate() {
        if t.is("punct ,") {
            let next = out.get(k + 1).map(|n| n.0.as_str()).unwrap_or("");
            let prev = kept.last().map(|p| p.0.as_str()).unwrap_or("");
            if next.starts_with("close(") || next == "open(brace)" || prev == "close(brace)" {
                continue;
            }
        }
        kept.push(t.clone());
    }
    kept
}

fn nightly_available() -> bool {
    Command::new("rustup")
        .args(["run", "nightly", "rustc", "--version"])
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status()
        .map_or(false, |s| s.success())
}

fn first_difference(a: &[Tok], b: &[Tok]) -> String {
    let at = a.iter().zip(b).position(|(x, y)| x != y).unwrap_or(a.len().min(b.len()));
    let show = |t: &[Tok]| t.iter().map(|t| t.0.as_str()).collect::<Vec<_>>().join(" | ");
    let from = at.saturating_sub(6);
    format!(
        "first difference at token {}:\n  expander: {}\n  compiler: {}",
        at,
        show(&a[from..(at + 6).min(a.len())]),
        show(&b[from..(at + 6).min(b.len())])
    )
}

// ---- the checks ----------------------------------------------------------------

#[test]
fn output_equals_the_plugin_expansion() {
    if !expander_built() {
        return;
    }
    if !nightly_available() {
        eprintln!("skipped: comparing with the compiler's expansion needs a nightly toolchain (rustup toolchain install nightly)");
        return;
    }
    // With the standard library, and without it (the plug-in's feature off,
    // the expander's `--no-std`).
    for (cargo_args, expander_args) in [(&[][..], &[][..]), (&["--no-default-features"][..], &["--no-std"][..])] {
        compare_with_the_plugin(cargo_args, expander_args);
    }
}

fn compare_with_the_plugin(cargo_args: &[&str], expander_args: &[&str]) {
    let form = if expander_args.is_empty() { "with std" } else { "without std" };
    let fixture = root().join("tests/expander");
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("expander-nightly");
    let expanded = Command::new("rustup")
        .args(["run", "nightly", "cargo", "rustc", "--quiet"])
        .args(cargo_args)
        .arg("--manifest-path")
        .arg(fixture.join("Cargo.toml"))
        .arg("--target-dir")
        .arg(&target)
        .args(["--", "-Zunpretty=expanded"])
        .env_remove("RUSTC")
        .env_remove("RUSTC_WRAPPER")
        .env_remove("RUSTFLAGS")
        .env_remove("CARGO_ENCODED_RUSTFLAGS")
        .env_remove("CARGO_TARGET_DIR")
        .env_remove("CARGO_BUILD_TARGET")
        .output()
        .expect("cargo runs");
    assert!(expanded.status.success(), "the nightly expansion {} failed:\n{}", form, text(&expanded.stderr));
    let expanded_file = target.join("expanded.rs");
    std::fs::write(&expanded_file, &expanded.stdout).unwrap();

    let lib = fixture.join("src/lib.rs");
    let ours = run(&[expander_args, &["--tokens", lib.to_str().unwrap()]].concat(), None);
    assert_eq!(ours.status.code(), Some(0), "the expander failed:\n{}", text(&ours.stderr));
    let ours = item_blocks(&text(&ours.stdout));

    let theirs = run(&["--lex", expanded_file.to_str().unwrap()], None);
    assert_eq!(theirs.status.code(), Some(0), "lexing the expansion failed:\n{}", text(&theirs.stderr));
    let theirs_toks: Vec<Tok> = dump_lines(&text(&theirs.stdout)).iter().filter_map(|l| parse_dump_line(l)).collect();
    let theirs = const_items(&theirs_toks);

    let names: Vec<&str> = ours.iter().map(|(n, _)| n.as_str()).collect();
    assert_eq!(
        names,
        [
            "ReadFailed",
            "Named",
            "Unit",
            "Kind",
            "Prefixed",
            "Generic",
            "inner::AtPath",
            "inner::Never",
            "inner::deeper::Override",
            "in_body::Local",
            "method::InMethod",
            "Last"
        ]
    );
    assert_eq!(ours.len(), theirs.len(), "the compiler's expansion {} holds {} derive outputs", form, theirs.len());
    for ((name, ours), theirs) in ours.iter().zip(&theirs) {
        let (a, b) = (canonical(ours), canonical(theirs));
        assert!(a == b, "`{}` differs from the plug-in's expansion {}; {}", name, form, first_difference(&a, &b));
    }
}

#[test]
fn errors_match_the_compiler() {
    if !expander_built() {
        return;
    }
    // Every error the expander reports for a ui fixture is one the compiler
    // reports there: same message, same start.
    let fixtures = common::ui_fixtures();
    let mut checked = 0;
    for fixture in &fixtures {
        let expected = std::fs::read_to_string(fixture.with_extension("expected")).unwrap_or_default();
        // `error: MESSAGE` then `  --> L:C-L:C`
        let mut compiler = Vec::new();
        let lines: Vec<&str> = expected.lines().collect();
        for (k, line) in lines.iter().enumerate() {
            if let (Some(msg), Some(at)) = (line.strip_prefix("error: "), lines.get(k + 1).and_then(|l| l.trim().strip_prefix("--> "))) {
                let start = at.split('-').next().unwrap_or("");
                compiler.push(format!("{}: {}", start, msg));
            }
        }
        let out = run(&[fixture.to_str().unwrap()], None);
        let prefix = format!("{}:", fixture.display());
        for line in text(&out.stderr).lines() {
            let Some(rest) = line.strip_prefix(&prefix) else { continue };
            let Some((at, msg)) = rest.split_once(": error: ") else { continue };
            // The compiler shows a panic's message in a note of its own.
            let msg = if msg.starts_with("proc-macro derive panicked") { "proc-macro derive panicked" } else { msg };
            let got = format!("{}: {}", at, msg);
            assert!(compiler.contains(&got), "{}: the expander reports `{}`, the compiler {:?}", fixture.display(), got, compiler);
            checked += 1;
        }
    }
    assert!(checked > 0 || fixtures.is_empty(), "no fixture gave the expander an error to compare");
}

/// A source file in the test's temporary directory.
fn source_file(name: &str, body: &str) -> PathBuf {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("expander-cli");
    std::fs::create_dir_all(&dir).unwrap();
    let path = dir.join(name);
    std::fs::write(&path, body).unwrap();
    path
}

#[test]
fn derive_attributes_are_removed_up_to_the_one_naming_display() {
    if !expander_built() {
        return;
    }
    // The union error starts at the first attribute the derive is handed:
    // the doc comment between the derives stays, both derive lists go.
    let file = source_file(
        "attrs.rs",
        "#[derive(Debug)]\n/// doc\n#[derive(Clone, quillmark::Display)]\n#[derive(Copy)]\nunion U { a: u32 }\n\n\
         mod m {\n    #[derive(Display)]\n    pub union V { a: u8 }\n}\n",
    );
    let out = run(&[file.to_str().unwrap()], None);
    assert_eq!(out.status.code(), Some(1));
    let f = file.display();
    assert_eq!(
        text(&out.stderr),
        format!("{f}:2:1: error: Unions are not supported\n{f}:9:5: error: Unions are not supported\n")
    );
    assert!(out.stdout.is_empty());

    // With --tokens the compile error is shown as the tokens the compiler
    // gets: placed at the item's first token and at its field list, their
    // names resolved at the call site.
    let out = run(&["--tokens", "--item", "U", file.to_str().unwrap()], None);
    assert_eq!(out.status.code(), Some(1));
    let path = ["punct : joint", "punct : alone", "ident core", "punct : joint", "punct : alone", "ident compile_error", "punct ! alone"];
    let mut want: Vec<String> = vec!["// U".into()];
    want.extend(path.iter().map(|t| format!("{} @2:1 call", t)));
    want.extend(["open(brace)", "lit \"Unions are not supported\"", "close(brace)"].iter().map(|t| format!("{} @5:9 call", t)));
    assert_eq!(text(&out.stdout), want.join("\n") + "\n");
}

#[test]
fn panics_are_reported_with_the_item() {
    if !expander_built() {
        return;
    }
    // A panicking item does not stop the others; the status says it happened.
    let file = source_file("panic.rs", "#[derive(Display)]\n#[quillmark(1)]\nstruct S;\n\n/// fine\n#[derive(Display)]\nstruct T;\n");
    let out = run(&[file.to_str().unwrap()], None);
    assert_eq!(out.status.code(), Some(1));
    let f = file.display();
    let stderr = text(&out.stderr);
    assert!(
        stderr.starts_with(&format!("{f}:1:10: error: proc-macro derive panicked: #[quillmark(\"foo\")] must contain string arguments")),
        "{}",
        stderr
    );
    assert!(stderr.ends_with(&format!("\n{f}:1:10: note: in the derive of `Display` for `S`\n")), "{}", stderr);
    assert!(text(&out.stdout).starts_with("// T\n"));
}

#[test]
fn items_are_found_past_their_neighbours() {
    if !expander_built() {
        return;
    }
    // Comparisons, const defaults and `use` braces must not hide the next
    // item; derives written inside macros or `cfg_attr` are not seen.
    let file = source_file(
        "neighbours.rs",
        "const B: bool = 1 < 2;\nstruct G<const N: usize = { 1 }> { a: [u8; N] }\n/// a\n#[derive(Display)]\nstruct A;\n\
         use x::{y, z};\nfn f() -> bool { if 1 < 2 {}\n    /// b\n    #[derive(Display)]\n    struct B;\n    3 > 4\n}\n\
         macro_rules! m { () => { #[derive(Display)] struct NotSeen; } }\n\
         #[cfg_attr(all(), derive(Display))]\nstruct AlsoNotSeen;\n",
    );
    let out = run(&[file.to_str().unwrap()], None);
    assert_eq!(out.status.code(), Some(0), "{}", text(&out.stderr));
    let headers: Vec<String> = text(&out.stdout).lines().filter(|l| l.starts_with("// ")).map(str::to_string).collect();
    assert_eq!(headers, ["// A", "// f::B"]);
}

#[test]
fn options_and_exit_status() {
    if !expander_built() {
        return;
    }
    let good = source_file("good.rs", "/// a\n#[derive(quillmark::Display)]\nstruct A;\nmod m {\n    /// b\n    #[derive(Display)]\n    struct B;\n}\n");
    let good = good.to_str().unwrap();

    // Readable Rust, one block per item, each named.
    let out = run(&[good], None);
    assert_eq!(out.status.code(), Some(0), "{}", text(&out.stderr));
    let stdout = text(&out.stdout);
    assert!(stdout.starts_with("// A\n#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]\nconst _: () = {\n"), "{}", stdout);
    assert!(stdout.contains("\n};\n\n// m::B\n#[allow("), "{}", stdout);

    // `--no-std`: the same blocks without the items that name `std`.
    let without = text(&run(&["--no-std", good], None).stdout);
    let std_items = stdout.find("    extern crate std;").zip(stdout.find("    impl ::core::fmt::Display for A"));
    let (from, to) = std_items.expect("the std items of A's block");
    assert!(!without.contains("std"), "{}", without);
    assert!(without.starts_with(&format!("{}{}", &stdout[..from], &stdout[to..stdout.find("// m::B").unwrap()])), "{}", without);

    // `--item` by name or path; `--tokens` one token a line with spans.
    let out = run(&["--tokens", "--item", "m::B", good], None);
    assert_eq!(out.status.code(), Some(0));
    let stdout = text(&out.stdout);
    assert!(stdout.starts_with("// m::B\npunct # alone @call\nopen(bracket) @call\nident allow @call\n"), "{}", stdout);
    assert!(!stdout.contains("// A"));
    assert_eq!(text(&run(&["--item=B", good], None).stdout), text(&run(&["--item", "m::B", good], None).stdout));

    // Standard input, by `-` or by no FILE.
    let source = std::fs::read_to_string(good).unwrap();
    assert_eq!(text(&run(&["-"], Some(&source)).stdout), text(&run(&[good], None).stdout));
    assert_eq!(run(&[], Some(&source)).status.code(), Some(0));

    // `--lex` shows the lexer's view, doc comments as attributes at the comment.
    let out = run(&["--lex", good], None);
    assert!(text(&out.stdout).starts_with("punct # alone @1:1\nopen(bracket) @1:1\nident doc @1:1\npunct = alone @1:1\nlit \" a\" @1:1\n"));

    let help = run(&["--help"], None);
    assert_eq!(help.status.code(), Some(0));
    for word in ["--tokens", "--item", "--no-std", "cfg_attr", "Exit status"] {
        assert!(text(&help.stdout).contains(word), "--help lacks {}", word);
    }

    // Usage, input and lexing errors: status 2.
    let cases: &[(&[&str], Option<&str>, &str)] = &[
        (&["--bogus"], None, "quillmark-expand: unknown option `--bogus`"),
        (&["a.rs", "b.rs"], None, "quillmark-expand: expected one FILE, found a second: `b.rs`"),
        (&["--item"], None, "quillmark-expand: `--item` needs a NAME"),
        (&["/nonexistent/x.rs"], None, "quillmark-expand: cannot open `/nonexistent/x.rs`"),
        (&["--item", "Nope", good], None, "quillmark-expand: no item `Nope` derives `Display`"),
        (&["-"], Some("struct S {\n  a: \"x\n}"), "<stdin>:2:6: error: unterminated double quote string"),
    ];
    for (args, stdin, want) in cases {
        let out = run(args, *stdin);
        assert_eq!(out.status.code(), Some(2), "{:?}", args);
        assert!(text(&out.stderr).starts_with(want), "{:?}: {}", args, text(&out.stderr));
    }
}

#[test]
fn canonical_form_of_write_calls() {
    // The normalisation the comparison relies on, on the shapes the
    // generators print.
    let toks = |s: &str| s.split(" | ").map(tok).collect::<Vec<_>>();
    assert_eq!(
        canonical(&toks("ident write | punct ! | open(paren) | ident formatter | punct , | lit \"a {} {:?} {0} {{}}\" | punct , | ident x | close(paren)")),
        toks("ident formatter | punct . | ident write_fmt | open(paren) | ident format_args | punct ! | open(paren) | lit \"a {0} {1:?} {0} {{}}\" | punct , | ident x | close(paren) | close(paren)")
    );
    assert_eq!(number_placeholders("{:>8} }} {x} {}"), "{0:>8} }} {x} {1}");
    assert_eq!(string_value(r#""q\" \\ \u{301} \x41""#).as_deref(), Some("q\" \\ \u{301} A"));
}

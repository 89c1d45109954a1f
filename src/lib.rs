//! Derive [`core::fmt::Display`] from doc comments.
//!
//! `#[derive(quillmark::Display)]` on a struct or an enum writes an
//! implementation of `Display` whose text is the type's doc comment, or for
//! an enum each variant's doc comment. Placeholders in the text name the
//! fields, and type parameters without a trait bound get a `Display` bound on
//! the implementation, so generic error types need none at their definition.
//!
//! ```
//! use std::path::PathBuf;
//!
//! #[derive(Debug, quillmark::Display)]
//! pub enum Error {
//!     /// could not read {path}: {source}
//!     Read { path: PathBuf, source: std::io::Error },
//!     /// line {line}, column {column}: unexpected {found:?}
//!     Parse { line: u32, column: u32, found: char },
//!     /// the configuration is empty
//!     Empty,
//! }
//!
//! let read = Error::Read { path: "/etc/app.toml".into(), source: std::io::ErrorKind::NotFound.into() };
//! assert_eq!(read.to_string(), "could not read /etc/app.toml: entity not found");
//! let parse = Error::Parse { line: 3, column: 7, found: '}' };
//! assert_eq!(parse.to_string(), "line 3, column 7: unexpected '}'");
//! assert_eq!(Error::Empty.to_string(), "the configuration is empty");
//! ```
//!
//! The plug-in has no Rust dependencies: its core is C++20, compiled by the
//! crate's build script (see [Building](#building)).
//!
//! # Where the text comes from
//!
//! A struct's text is its doc comment; an enum's variants each have their
//! own, and the enum's doc comment is not used unless the enum asks for it
//! with [`#[prefix_enum_doc_attributes]`](#prefix_enum_doc_attributes).
//!
//! - Consecutive `///` lines are joined into one line, with one space
//!   between them. White space at both ends of every line goes, and so do
//!   the `*` characters that start a line.
//! - A block comment `/** ... */` keeps its inner line breaks, blank lines
//!   included, and loses the leading `*` of each line.
//! - A blank `///` line (or one of spaces or `*` only) is a paragraph break.
//!   By default it is refused, so that a long rustdoc text is not printed by
//!   accident; [`#[ignore_extra_doc_attributes]`](#ignore_extra_doc_attributes)
//!   ends the text at the first paragraph break instead.
//! - [`#[quillmark("...")]`](#quillmarktext) replaces the doc comment as the
//!   text and leaves the doc comment to rustdoc. A type or variant that
//!   carries another doc attribute, such as `#[doc(hidden)]`, needs it: the
//!   doc comment reader accepts only doc text.
//!
//! ```
//! /// the cache
//! /// at {0}
//! /// is full
//! #[derive(quillmark::Display)]
//! struct Full(&'static str);
//!
//! /** first line
//!  * second line
//!  */
//! #[derive(quillmark::Display)]
//! struct Block;
//!
//! assert_eq!(Full("/var/cache").to_string(), "the cache at /var/cache is full");
//! assert_eq!(Block.to_string(), "first line\nsecond line");
//! ```
//!
//! A struct with no doc comment and no `#[quillmark]` attribute gets no
//! implementation at all: formatting it then fails to compile where it is
//! formatted. Every variant of an enum needs a text (see
//! [Errors](#errors-and-what-to-do)).
//!
//! # Placeholders
//!
//! The text is the format string of a [`write!`] call. A placeholder names a
//! field: `{name}` for a named field, `{0}`, `{1}`, ... for the fields of a
//! tuple struct or variant. The name may be followed by a format spec, as in
//! `{name:?}`, `{0:>8}` or `{value:.3}`.
//!
//! | Placeholder | Prints |
//! |---|---|
//! | `{name}`, `{0}` | the field through `Display` (a [`Path`](std::path::Path) or [`PathBuf`](std::path::PathBuf) through its `display()` adapter) |
//! | `{name:?}`, `{0:?}` | the field through `Debug` |
//! | `{name:>8}`, `{0:.3}`, ... | the field itself, formatted with that spec (`Display` for a spec without a trait letter) |
//! | `{{`, `}}` | a literal brace |
//!
//! ```
//! #[derive(quillmark::Display)]
//! enum Reading {
//!     /// {sensor:?} reads {value:.1} ({value})
//!     Value { sensor: &'static str, value: f64 },
//!     /// [{0:>4}] {{raw}} {1}
//!     Raw(u16, String),
//! }
//!
//! let value = Reading::Value { sensor: "t1", value: 21.75 };
//! assert_eq!(value.to_string(), r#""t1" reads 21.8 (21.75)"#);
//! assert_eq!(Reading::Raw(7, "ok".into()).to_string(), "[   7] {raw} ok");
//! ```
//!
//! A spec may take its width or precision from another field by name:
//! `{name:>width$}` (this needs a newer Rust than 1.63, which refuses names
//! captured by a format string that a macro wrote).
//!
//! Fields that the text does not name are fine, and a field may be named
//! any number of times. A placeholder must name its field: a text that holds
//! `{}` or `{:?}` is passed to `write!` untouched, with no arguments, and the
//! compiler reports the missing argument at the doc comment. A placeholder
//! whose name is not a field gives "cannot find value" there. Names are
//! ASCII letters, digits and `_`: a field with a raw name such as `r#type`
//! cannot be named in the text.
//!
//! ```compile_fail
//! /// no field named here: {}
//! #[derive(quillmark::Display)]
//! struct Anonymous(u8);
//! ```
//!
//! ```compile_fail,E0425
//! /// {nmae}
//! #[derive(quillmark::Display)]
//! struct Typo { name: String }
//! ```
//!
//! ## `Path` and `PathBuf`
//!
//! [`Path`](std::path::Path) and [`PathBuf`](std::path::PathBuf) do not
//! implement `Display`; a `{path}` placeholder prints them through
//! [`Path::display`](std::path::Path::display), and so a field of either
//! type, or of a reference or smart pointer to one (`&Path`, `Box<Path>`),
//! can be named directly. With a format spec the field is passed as it is:
//! `{path:?}` prints the quoted `Debug` form, and a spec that needs
//! `Display`, such as `{path:>20}`, does not compile.
//!
//! ```
//! use std::path::{Path, PathBuf};
//!
//! /// copying {from} to {to} ({to:?})
//! #[derive(quillmark::Display)]
//! struct Copy<'a> { from: &'a Path, to: PathBuf }
//!
//! let copy = Copy { from: Path::new("a.txt"), to: PathBuf::from("b.txt") };
//! assert_eq!(copy.to_string(), r#"copying a.txt to b.txt ("b.txt")"#);
//! ```
//!
//! # Generic parameters
//!
//! Every type parameter that has no trait bound, neither where it is
//! declared nor in the type's `where` clause, gets `T: Display` on the
//! generated implementation. A parameter with any trait bound (`T: Debug`,
//! `T: ?Sized`, `where T: Clone`) is left exactly as written, so that a
//! field printed only with `{0:?}` does not need `Display`; if such a
//! parameter is printed with `{0}`, write the `Display` bound yourself.
//! Lifetime and const parameters are left alone, and a bound on a lifetime
//! only (`T: 'a`) is no trait bound.
//!
//! ```
//! use std::fmt::Debug;
//!
//! /// while {doing}: {source}
//! #[derive(Debug, quillmark::Display)]
//! struct Context<E> { doing: &'static str, source: E }
//!
//! /// unexpected {0:?}
//! #[derive(quillmark::Display)]
//! struct Unexpected<T: Debug>(T);
//!
//! let e = Context { doing: "reading the header", source: Unexpected(vec![1, 2]) };
//! assert_eq!(e.to_string(), "while reading the header: unexpected [1, 2]");
//! ```
//!
//! Here `Context<E>` displays whenever `E` does, and `Unexpected<T>`
//! whenever `T` is `Debug`, with no `Display` asked of `T`.
//!
//! # Attributes
//!
//! The derive reads three attributes of its own. The two flags count only on
//! the derived type itself, not on a variant or a field.
//!
//! ## `#[quillmark("text")]`
//!
//! The text to print, in place of the doc comment, on a struct or a variant.
//! The string is used exactly as written, spaces at its ends included, and
//! its placeholders work as in a doc comment. The doc attributes are then not
//! read at all: the doc comment is free for rustdoc, and `#[doc(hidden)]`
//! may stand beside it. Brackets or braces serve as well as parentheses.
//!
//! ```
//! /// Rustdoc's text, not the message.
//! #[derive(quillmark::Display)]
//! #[quillmark("status {0}: {1:?}")]
//! struct Status(u16, &'static str);
//!
//! #[derive(quillmark::Display)]
//! enum Signal {
//!     /// Sent by the terminal.
//!     #[quillmark("interrupted")]
//!     Interrupt,
//!     /// stopped by {0}
//!     Stop(String),
//!     #[doc(hidden)]
//!     #[quillmark("internal")]
//!     Internal,
//! }
//!
//! assert_eq!(Status(404, "not found").to_string(), r#"status 404: "not found""#);
//! assert_eq!(Signal::Interrupt.to_string(), "interrupted");
//! assert_eq!(Signal::Internal.to_string(), "internal");
//! ```
//!
//! ## `#[ignore_extra_doc_attributes]`
//!
//! Ends the text at the first blank doc line, so that the doc comment can go
//! on with paragraphs for rustdoc. Without it, a blank doc line is an error.
//!
//! ```
//! /// connection refused by {0}
//! ///
//! /// The server is down or does not listen on that port. This paragraph
//! /// is for rustdoc only.
//! #[derive(quillmark::Display)]
//! #[ignore_extra_doc_attributes]
//! struct Refused(&'static str);
//!
//! assert_eq!(Refused("db:5432").to_string(), "connection refused by db:5432");
//! ```
//!
//! ## `#[prefix_enum_doc_attributes]`
//!
//! On an enum: each variant's text is preceded by the enum's own text and
//! `": "`. The enum's text may name no field (it is printed in every arm,
//! where the variant's fields are the only bindings).
//!
//! ```
//! /// cannot start the server
//! #[derive(quillmark::Display)]
//! #[prefix_enum_doc_attributes]
//! enum StartError {
//!     /// port {0} is in use
//!     PortInUse(u16),
//!     /// no configuration
//!     NoConfig,
//! }
//!
//! assert_eq!(StartError::PortInUse(80).to_string(), "cannot start the server: port 80 is in use");
//! assert_eq!(StartError::NoConfig.to_string(), "cannot start the server: no configuration");
//! ```
//!
//! # Shapes
//!
//! Structs of every shape (named fields, tuple, unit) and enums of every
//! shape derive alike; variants with discriminants too. An enum without
//! variants gets an implementation that can never run. Unions are refused.
//!
//! ```
//! /// unit
//! #[derive(quillmark::Display)]
//! struct Unit;
//!
//! #[derive(quillmark::Display)]
//! enum Never {}
//!
//! #[derive(quillmark::Display)]
//! #[repr(u8)]
//! enum Level {
//!     /// low
//!     Low = 1,
//!     /// high
//!     High = 9,
//! }
//!
//! assert_eq!(Unit.to_string(), "unit");
//! assert_eq!(Level::High.to_string(), "high");
//! ```
//!
//! # Errors and what to do
//!
//! Mistakes in the derived type are reported by the compiler as errors of
//! the derive. The first three point at the item or variant at fault; the
//! others make the derive fail as a whole, with the message shown as the
//! derive's help.
//!
//! | Message | Cause | What to do |
//! |---|---|---|
//! | `Unions are not supported` | the derive is on a `union` | implement `Display` by hand |
//! | `Missing doc comments` | no variant of the enum has a text | document every variant, or give it `#[quillmark("...")]` |
//! | `missing doc comment` | this variant has no text, while others have | document this variant |
//! | `Paragraph breaks in multi-line doc comments are disabled by default by quillmark. Please consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] attribute to your type next to the derive` | a blank line inside the `///` text | remove the blank line, use a block comment, or add `#[ignore_extra_doc_attributes]` |
//! | `#[quillmark("foo")] must contain string arguments: ...` | the attribute is not one string literal in delimiters | write `#[quillmark("text")]` |
//! | `not implemented` | a doc attribute that is not a string, such as `#[doc(hidden)]`, `#[doc(alias = "...")]` or `#[doc = include_str!(...)]` | give the type (or variant) its text with `#[quillmark("...")]`: the doc attributes are then not read |
//! | `Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the attribute or add a doc comment to the enum itself.` | the prefix flag without an enum doc comment | document the enum or drop the flag |
//!
//! Errors about the text itself come from the compiler checking the
//! generated `write!` call and point at the doc comment or the
//! `#[quillmark]` string:
//!
//! - "the method `__quillmark_display` exists for reference `&T`, but its
//!   trait bounds were not satisfied": the field named by `{name}` has a type
//!   `T` that implements neither `Display` nor is a path. Print it with
//!   `{name:?}`, or implement `Display` for `T`.
//! - "cannot find value `x` in this scope": `{x}` names no field.
//! - "N positional arguments in format string, but no arguments were given":
//!   a `{}` without a name, see [Placeholders](#placeholders).
//! - "invalid format string": a lone `{` or `}`; write `{{` or `}}`.
//!
//! ```compile_fail
//! #[derive(quillmark::Display)]
//! union Bits { int: u32, float: f32 }
//! ```
//!
//! ```compile_fail
//! #[derive(quillmark::Display)]
//! enum NoText { A, B }
//! ```
//!
//! ```compile_fail
//! #[derive(quillmark::Display)]
//! enum OneMissing {
//!     /// a
//!     A,
//!     B,
//! }
//! ```
//!
//! ```compile_fail
//! /// first paragraph
//! ///
//! /// second paragraph
//! #[derive(quillmark::Display)]
//! struct TwoParagraphs;
//! ```
//!
//! ```compile_fail
//! #[derive(quillmark::Display)]
//! #[quillmark = "text"]
//! struct NotAList;
//! ```
//!
//! ```compile_fail
//! #[doc(hidden)]
//! /// text
//! #[derive(quillmark::Display)]
//! struct HiddenFirst;
//! ```
//!
//! ```compile_fail
//! #[derive(quillmark::Display)]
//! #[prefix_enum_doc_attributes]
//! enum NoEnumText {
//!     /// a
//!     A,
//! }
//! ```
//!
//! ```compile_fail,E0599
//! struct Opaque;
//!
//! /// value: {0}
//! #[derive(quillmark::Display)]
//! struct Shows(Opaque);
//! ```
//!
//! A message that starts with `quillmark: internal error` is a bug of this
//! crate: please report it with the item that caused it.
//!
//! # What the generated code needs
//!
//! The implementation and two private helper traits are placed in an
//! anonymous `const _: () = { ... };` item beside the type, so they add no
//! name to your module. It refers to the standard library through
//! `extern crate std`, so it links `std` even into a `#![no_std]` crate.
//!
//! # Building
//!
//! Building the crate needs a C++20 compiler (g++ 10 or later, clang++ 12 or
//! later) besides Rust 1.63 or later. The build script uses the compiler of
//! the host, the machine that runs the build:
//!
//! - the compiler is the first of `CXX_<host triple>` (with `-` or `_`),
//!   `HOST_CXX` and `CXX` (the last one only when not cross-compiling),
//!   else `c++`;
//! - extra flags come from `CXXFLAGS_<host triple>`, `HOST_CXXFLAGS` or
//!   `CXXFLAGS`, after the crate's own;
//! - `AR` chooses the archiver the same way (default `ar`), and `CXXSTDLIB`
//!   the C++ runtime to link (default `stdc++`, `c++` on macOS and the BSDs).
//!
//! For example `CXX=clang++ cargo build` builds the core with clang, and
//! `CXX=clang++ CXXFLAGS=-stdlib=libc++ CXXSTDLIB=c++ cargo build` with clang
//! and libc++. A build that fails with "cannot run the C++ compiler"
//! or "the C++ compiler failed" names the command it ran: install a C++20
//! compiler or point `CXX` at one.
#![doc(test(attr(deny(warnings), allow(dead_code))))]
#![forbid(unsafe_op_in_unsafe_fn)]

extern crate proc_macro;

use core::fmt::Write;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// Derives `core::fmt::Display` from the doc comments of a struct or of each
/// variant of an enum (or from `#[quillmark("...")]`); see the crate
/// documentation for the placeholders, the flag attributes and the errors.
#[proc_macro_derive(
    Display,
    attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, quillmark)
)]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let input = Input::read(input);
    let mut out = abi::Output {
        status: 0,
        toks: core::ptr::null(),
        ntoks: 0,
        text: core::ptr::null(),
        text_len: 0,
        owner: core::ptr::null_mut(),
    };
    let raw = abi::Input {
        toks: input.toks.as_ptr(),
        ntoks: input.toks.len(),
        text: input.text.as_ptr(),
        text_len: input.text.len(),
    };
    // SAFETY: `raw` points into `input`, alive for the call; the core fills
    // `out`, which stays valid until `quillmark_release`.
    unsafe { abi::quillmark_expand(&raw, &mut out) };
    let result = {
        // SAFETY: the core hands back `ntoks` records and `text_len` bytes,
        // owned by `out.owner` until released below.
        let toks = unsafe { slice(out.toks, out.ntoks) };
        let text = unsafe { slice(out.text, out.text_len) };
        match out.status {
            abi::OK => input.rebuild(toks, text),
            abi::PANIC => Err(Failure::Panic(String::from_utf8_lossy(text).into_owned())),
            _ => Err(Failure::Internal(String::from_utf8_lossy(text).into_owned())),
        }
    };
    // SAFETY: `out` came from `quillmark_expand` and is released once.
    unsafe { abi::quillmark_release(&mut out) };
    match result {
        Ok(ts) => ts,
        Err(Failure::Panic(msg)) => std::panic::panic_any(msg),
        Err(Failure::Internal(msg)) => std::panic::panic_any(format!("quillmark: internal error: {}", msg)),
    }
}

unsafe fn slice<'a, T>(ptr: *const T, len: usize) -> &'a [T] {
    if len == 0 || ptr.is_null() {
        &[]
    } else {
        // SAFETY: the caller vouches for `len` elements at `ptr`.
        unsafe { core::slice::from_raw_parts(ptr, len) }
    }
}

enum Failure {
    Panic(String),
    Internal(String),
}

/// The item flattened for the core, with every original tree and span kept
/// so that copied tokens come back as the very same tokens.
///
/// A proc-macro crate is compiled without optimization in a default build,
/// and these loops run once per token of every item, so they are written for
/// unoptimized code: slices with built-in indexing instead of vector methods,
/// few calls per token.
struct Input {
    toks: Vec<abi::InTok>,
    text: String,
    /// By span handle: the call site, the mixed site, then input token i at
    /// i + 2 with its tree (none for a closing entry).
    handles: Vec<(Span, Option<TokenTree>)>,
}

impl Input {
    fn read(stream: TokenStream) -> Input {
        let mut input = Input {
            toks: Vec::with_capacity(256),
            text: String::with_capacity(4096),
            handles: Vec::with_capacity(258),
        };
        input.handles.push((Span::call_site(), None));
        input.handles.push((Span::mixed_site(), None));
        // An explicit stack instead of recursion: nesting depth is the user's.
        // Each entry: the group's trees, its delimiter code and closing span.
        let mut stack: Vec<(proc_macro::token_stream::IntoIter, u8, Span)> = Vec::new();
        let mut iter = stream.into_iter();
        loop {
            let off = input.text.len();
            let (kind, flags, span, tree) = match iter.next() {
                Some(TokenTree::Group(g)) => {
                    let code = delim_code(g.delimiter());
                    let (span, close) = (g.span(), g.span_close());
                    let inner = g.stream().into_iter();
                    stack.push((core::mem::replace(&mut iter, inner), code, close));
                    (abi::IN_OPEN, code, span, Some(TokenTree::Group(g)))
                }
                Some(TokenTree::Ident(i)) => {
                    let _ = write!(input.text, "{}", i);
                    let span = i.span();
                    (abi::IN_IDENT, 0, span, Some(TokenTree::Ident(i)))
                }
                Some(TokenTree::Punct(p)) => {
                    input.text.push(p.as_char());
                    let joint = (p.spacing() == Spacing::Joint) as u8;
                    let span = p.span();
                    (abi::IN_PUNCT, joint, span, Some(TokenTree::Punct(p)))
                }
                Some(TokenTree::Literal(l)) => {
                    let _ = write!(input.text, "{}", l);
                    let span = l.span();
                    (abi::IN_LITERAL, 0, span, Some(TokenTree::Literal(l)))
                }
                None => match stack.pop() {
                    Some((outer, code, close)) => {
                        iter = outer;
                        (abi::IN_CLOSE, code, close, None)
                    }
                    None => break,
                },
            };
            let end = input.text.len();
            if end > u32::MAX as usize || input.toks.len() >= (u32::MAX - 2) as usize {
                std::panic::panic_any(String::from("quillmark: the item is too large"));
            }
            input.toks.push(abi::InTok { kind, flags, reserved: 0, text_off: off as u32, text_len: (end - off) as u32 });
            input.handles.push((span, tree));
        }
        input
    }

    /// Turns the core's records into tokens, checking every index first.
    fn rebuild(&self, toks: &[abi::OutTok], text: &[u8]) -> Result<TokenStream, Failure> {
        let text = match core::str::from_utf8(text) {
            Ok(t) => t,
            Err(_) => return Err(corrupt("text encoding")),
        };
        let handles: &[(Span, Option<TokenTree>)] = &self.handles;
        // Identifiers are made once per distinct text (the core numbers the
        // texts) and copied with another span after that; punctuation once
        // per character and spacing.
        let mut idents: Vec<(u32, u32, Ident)> = Vec::new();
        const NO_PUNCT: Option<Punct> = None;
        let mut puncts = [NO_PUNCT; 256];
        // Each group being built: its trees so far, and the streams before
        // them when the core sent some of its contents as source text.
        let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>, Vec<TokenStream>)> = Vec::new();
        let mut trees: Vec<TokenTree> = Vec::new();
        let mut parts: Vec<TokenStream> = Vec::new();
        let mut i = 0;
        while i < toks.len() {
            let t = &toks[i];
            i += 1;
            if t.span as usize >= handles.len() {
                return Err(corrupt("span handle"));
            }
            let span = handles[t.span as usize].0;
            let tree = match t.kind {
                abi::OUT_PUNCT => {
                    // Punctuation is ASCII: two slots for each of its characters.
                    if t.a >= 128 {
                        return Err(corrupt("punctuation"));
                    }
                    let slot = t.a as usize * 2 + (t.flags == 1) as usize;
                    let mut p = match &puncts[slot] {
                        Some(p) => p.clone(),
                        None => {
                            // Punct::new refuses any character that is no punctuation.
                            let spacing = if t.flags == 1 { Spacing::Joint } else { Spacing::Alone };
                            let p = Punct::new(t.a as u8 as char, spacing);
                            puncts[slot] = Some(p.clone());
                            p
                        }
                    };
                    p.set_span(span);
                    TokenTree::Punct(p)
                }
                abi::OUT_IDENT => {
                    let sym = t.sym as usize;
                    let mut ident = if t.sym != abi::NO_SYM && sym < idents.len() {
                        let (off, len, ref ident) = idents[sym];
                        if off != t.a || len != t.b {
                            return Err(corrupt("identifier number"));
                        }
                        ident.clone()
                    } else {
                        let s = str_at(text, t.a, t.b)?;
                        let ident = match s.strip_prefix("r#") {
                            Some(raw) => Ident::new_raw(raw, span),
                            None => Ident::new(s, span),
                        };
                        if t.sym == abi::NO_SYM {
                            // numbers ran out: made afresh each time
                        } else if sym == idents.len() {
                            idents.push((t.a, t.b, ident.clone()));
                        } else {
                            return Err(corrupt("identifier number"));
                        }
                        ident
                    };
                    ident.set_span(span);
                    TokenTree::Ident(ident)
                }
                abi::OUT_COPY => {
                    let h = t.a as usize + 2;
                    if h >= handles.len() {
                        return Err(corrupt("copied token"));
                    }
                    match &handles[h].1 {
                        Some(tree) => tree.clone(),
                        None => return Err(corrupt("copied token")),
                    }
                }
                abi::OUT_OPEN => {
                    let delim = match delimiter(t.flags) {
                        Some(d) => d,
                        None => return Err(corrupt("delimiter")),
                    };
                    let size = if (t.b as usize) < toks.len() { t.b as usize } else { toks.len() };
                    let outer = core::mem::replace(&mut trees, Vec::with_capacity(size));
                    stack.push((delim, span, outer, core::mem::take(&mut parts)));
                    continue;
                }
                abi::OUT_CLOSE => {
                    let (delim, open_span, outer, outer_parts) = match stack.pop() {
                        Some(entry) => entry,
                        None => return Err(corrupt("unbalanced group")),
                    };
                    let inner = core::mem::replace(&mut trees, outer);
                    let inner_parts = core::mem::replace(&mut parts, outer_parts);
                    let mut g = Group::new(delim, join(inner_parts, inner));
                    g.set_span(open_span);
                    TokenTree::Group(g)
                }
                abi::OUT_STR => {
                    let mut l = Literal::string(str_at(text, t.a, t.b)?);
                    l.set_span(span);
                    TokenTree::Literal(l)
                }
                abi::OUT_SOURCE => {
                    // Trees the core made with the call-site span, as source
                    // text: the compiler's lexer makes them in one call.
                    let stream = match str_at(text, t.a, t.b)?.parse::<TokenStream>() {
                        Ok(s) => s,
                        Err(_) => return Err(corrupt("source text")),
                    };
                    if !trees.is_empty() {
                        parts.push(core::mem::take(&mut trees).into_iter().collect());
                    }
                    parts.push(stream);
                    continue;
                }
                _ => return Err(corrupt("token kind")),
            };
            trees.push(tree);
        }
        if !stack.is_empty() {
            return Err(corrupt("unbalanced group"));
        }
        Ok(join(parts, trees))
    }
}

/// A group's contents: the streams made so far, then the trees after them.
fn join(mut parts: Vec<TokenStream>, trees: Vec<TokenTree>) -> TokenStream {
    if parts.is_empty() {
        return trees.into_iter().collect();
    }
    if !trees.is_empty() {
        parts.push(trees.into_iter().collect());
    }
    parts.into_iter().collect()
}

fn corrupt(what: &str) -> Failure {
    Failure::Internal(format!("malformed output from the core ({})", what))
}

fn str_at(text: &str, off: u32, len: u32) -> Result<&str, Failure> {
    let off = off as usize;
    match text.get(off..off + len as usize) {
        Some(s) => Ok(s),
        None => Err(corrupt("text range")),
    }
}

fn delim_code(d: Delimiter) -> u8 {
    match d {
        Delimiter::Parenthesis => 0,
        Delimiter::Bracket => 1,
        Delimiter::Brace => 2,
        Delimiter::None => 3,
    }
}

fn delimiter(code: u8) -> Option<Delimiter> {
    match code {
        0 => Some(Delimiter::Parenthesis),
        1 => Some(Delimiter::Bracket),
        2 => Some(Delimiter::Brace),
        3 => Some(Delimiter::None),
        _ => None,
    }
}

/// The records of `src/lib/abi.h`.
mod abi {
    pub const IN_IDENT: u8 = 0;
    pub const IN_PUNCT: u8 = 1;
    pub const IN_LITERAL: u8 = 2;
    pub const IN_OPEN: u8 = 3;
    pub const IN_CLOSE: u8 = 4;

    pub const OUT_IDENT: u8 = 0;
    pub const OUT_PUNCT: u8 = 1;
    pub const OUT_STR: u8 = 2;
    pub const OUT_OPEN: u8 = 3;
    pub const OUT_CLOSE: u8 = 4;
    pub const OUT_COPY: u8 = 5;
    pub const OUT_SOURCE: u8 = 6;
    pub const NO_SYM: u16 = 0xffff;

    pub const OK: i32 = 0;
    pub const PANIC: i32 = 1;

    #[repr(C)]
    pub struct InTok {
        pub kind: u8,
        pub flags: u8,
        pub reserved: u16,
        pub text_off: u32,
        pub text_len: u32,
    }

    #[repr(C)]
    pub struct Input {
        pub toks: *const InTok,
        pub ntoks: usize,
        pub text: *const u8,
        pub text_len: usize,
    }

    #[repr(C)]
    pub struct OutTok {
        pub kind: u8,
        pub flags: u8,
        pub sym: u16,
        pub a: u32,
        pub b: u32,
        pub span: u32,
    }

    #[repr(C)]
    pub struct Output {
        pub status: i32,
        pub toks: *const OutTok,
        pub ntoks: usize,
        pub text: *const u8,
        pub text_len: usize,
        pub owner: *mut core::ffi::c_void,
    }

    extern "C" {
        pub fn quillmark_expand(input: *const Input, out: *mut Output) -> i32;
        pub fn quillmark_release(out: *mut Output);
    }
}

// The derive's registration and the door between the compiler and the C++
// core. The crate documentation is in docs.md.
#![doc = include_str!("docs.md")]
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

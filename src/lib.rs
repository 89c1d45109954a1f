//! Derive `core::fmt::Display` from doc comments.
#![forbid(unsafe_op_in_unsafe_fn)]

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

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
struct Input {
    toks: Vec<abi::InTok>,
    text: Vec<u8>,
    trees: Vec<Option<TokenTree>>,
    spans: Vec<Span>,
}

impl Input {
    fn read(stream: TokenStream) -> Input {
        let mut input = Input { toks: Vec::new(), text: Vec::new(), trees: Vec::new(), spans: Vec::new() };
        // An explicit stack instead of recursion: nesting depth is the user's.
        let mut stack: Vec<(proc_macro::token_stream::IntoIter, Option<Group>)> = vec![(stream.into_iter(), None)];
        while let Some((iter, _)) = stack.last_mut() {
            match iter.next() {
                Some(TokenTree::Group(g)) => {
                    input.push(abi::IN_OPEN, delim_code(g.delimiter()), "", g.span(), Some(TokenTree::Group(g.clone())));
                    stack.push((g.stream().into_iter(), Some(g)));
                }
                Some(TokenTree::Ident(i)) => {
                    let text = i.to_string();
                    input.push(abi::IN_IDENT, 0, &text, i.span(), Some(TokenTree::Ident(i)));
                }
                Some(TokenTree::Punct(p)) => {
                    let mut buf = [0u8; 4];
                    let text = p.as_char().encode_utf8(&mut buf);
                    let joint = (p.spacing() == Spacing::Joint) as u8;
                    let span = p.span();
                    input.push(abi::IN_PUNCT, joint, text, span, Some(TokenTree::Punct(p)));
                }
                Some(TokenTree::Literal(l)) => {
                    let text = l.to_string();
                    input.push(abi::IN_LITERAL, 0, &text, l.span(), Some(TokenTree::Literal(l)));
                }
                None => {
                    if let Some((_, Some(g))) = stack.pop() {
                        input.push(abi::IN_CLOSE, delim_code(g.delimiter()), "", g.span_close(), None);
                    }
                }
            }
        }
        input
    }

    fn push(&mut self, kind: u8, flags: u8, text: &str, span: Span, tree: Option<TokenTree>) {
        let off = self.text.len();
        self.text.extend_from_slice(text.as_bytes());
        if self.text.len() > u32::MAX as usize || self.toks.len() >= (u32::MAX - 2) as usize {
            std::panic::panic_any(String::from("quillmark: the item is too large"));
        }
        self.toks.push(abi::InTok { kind, flags, reserved: 0, text_off: off as u32, text_len: text.len() as u32 });
        self.trees.push(tree);
        self.spans.push(span);
    }

    fn span(&self, handle: u32) -> Result<Span, Failure> {
        match handle {
            0 => Ok(Span::call_site()),
            1 => Ok(Span::mixed_site()),
            h => self.spans.get(h as usize - 2).copied().ok_or_else(|| corrupt("span handle")),
        }
    }

    /// Turns the core's records into tokens, checking every index first.
    fn rebuild(&self, toks: &[abi::OutTok], text: &[u8]) -> Result<TokenStream, Failure> {
        let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> = vec![(Delimiter::None, Span::call_site(), Vec::new())];
        for t in toks {
            let tree = match t.kind {
                abi::OUT_OPEN => {
                    let delim = delimiter(t.flags).ok_or_else(|| corrupt("delimiter"))?;
                    stack.push((delim, self.span(t.span)?, Vec::new()));
                    continue;
                }
                abi::OUT_CLOSE => {
                    if stack.len() < 2 {
                        return Err(corrupt("unbalanced group"));
                    }
                    let (delim, span, trees) = stack.pop().unwrap_or((Delimiter::None, Span::call_site(), Vec::new()));
                    let mut g = Group::new(delim, trees.into_iter().collect());
                    g.set_span(span);
                    TokenTree::Group(g)
                }
                abi::OUT_IDENT => {
                    let s = str_at(text, t.a, t.b)?;
                    let span = self.span(t.span)?;
                    TokenTree::Ident(match s.strip_prefix("r#") {
                        Some(raw) => Ident::new_raw(raw, span),
                        None => Ident::new(s, span),
                    })
                }
                abi::OUT_PUNCT => {
                    let c = char::from_u32(t.a).filter(|c| "=<>!~+-*/%^&|@.,;:#$?'".contains(*c));
                    let c = c.ok_or_else(|| corrupt("punctuation"))?;
                    let spacing = if t.flags == 1 { Spacing::Joint } else { Spacing::Alone };
                    let mut p = Punct::new(c, spacing);
                    p.set_span(self.span(t.span)?);
                    TokenTree::Punct(p)
                }
                abi::OUT_STR => {
                    let mut l = Literal::string(str_at(text, t.a, t.b)?);
                    l.set_span(self.span(t.span)?);
                    TokenTree::Literal(l)
                }
                abi::OUT_COPY => match self.trees.get(t.a as usize) {
                    Some(Some(tree)) => tree.clone(),
                    _ => return Err(corrupt("copied token")),
                },
                _ => return Err(corrupt("token kind")),
            };
            if let Some(top) = stack.last_mut() {
                top.2.push(tree);
            }
        }
        match stack.pop() {
            Some((_, _, trees)) if stack.is_empty() => Ok(trees.into_iter().collect()),
            _ => Err(corrupt("unbalanced group")),
        }
    }
}

fn corrupt(what: &str) -> Failure {
    Failure::Internal(format!("malformed output from the core ({})", what))
}

fn str_at(text: &[u8], off: u32, len: u32) -> Result<&str, Failure> {
    let (off, len) = (off as usize, len as usize);
    let bytes = text.get(off..off.checked_add(len).ok_or_else(|| corrupt("text range"))?);
    core::str::from_utf8(bytes.ok_or_else(|| corrupt("text range"))?).map_err(|_| corrupt("text encoding"))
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
        pub reserved: u16,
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

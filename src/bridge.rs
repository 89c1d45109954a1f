//! The door between the compiler and the C++ core: the item flattened into
//! the input records, the call, and the output records turned back into the
//! compiler's tokens. The records and their rules: `src/abi/wire.h`.
//!
//! A proc-macro crate is compiled without optimization in a default build,
//! and these loops run once per token of every item, so they are written for
//! unoptimized code: slices with built-in indexing instead of vector methods,
//! few calls per token.

mod abi;
mod rebuild;

use core::fmt::Write;
use proc_macro::{Delimiter, Spacing, Span, TokenStream, TokenTree};

/// Expands one item: the whole derive, from the compiler's tokens to the
/// compiler's tokens, or the core's panic as a panic with its message.
pub fn expand(input: TokenStream) -> TokenStream {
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
        // The user's crate goes without the standard library when it turns
        // the feature off; the core then leaves `std` out of the output.
        options: if cfg!(feature = "std") { 0 } else { abi::OPTION_NO_STD },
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
            abi::OK => rebuild::rebuild(&input.handles, toks, text),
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

/// By span handle: its span, with the input token's tree (none for the two
/// sites and for closing entries).
type Handles = [(Span, Option<TokenTree>)];

/// The item flattened for the core, with every original tree and span kept
/// so that copied tokens come back as the very same tokens.
struct Input {
    toks: Vec<abi::InTok>,
    text: String,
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
            if end > u32::MAX as usize || input.toks.len() >= abi::MAX_TOKENS {
                std::panic::panic_any(String::from("quillmark: the item is too large"));
            }
            input.toks.push(abi::InTok { kind, flags, reserved: 0, text_off: off as u32, text_len: (end - off) as u32 });
            input.handles.push((span, tree));
        }
        input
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

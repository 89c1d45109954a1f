//! The item flattened into the core's input records: a walk over the
//! compiler's trees that keeps every original tree and span by handle.

use super::abi;
use core::fmt::Write;
use proc_macro::{Span, TokenStream, TokenTree};

/// By span handle: its span, with the input token's tree (none for the two
/// sites and for closing entries).
pub(super) type Handles = [(Span, Option<TokenTree>)];

/// The item flattened for the core, with every original tree and span kept
/// so that copied tokens come back as the very same tokens.
pub(super) struct Input {
    pub(super) toks: Vec<abi::InTok>,
    pub(super) text: String,
    pub(super) handles: Vec<(Span, Option<TokenTree>)>,
}

impl Input {
    pub(super) fn read(stream: TokenStream) -> Input {
        let mut input = Input {
            toks: Vec::with_capacity(256),
            text: String::with_capacity(4096),
            handles: Vec::with_capacity(256 + abi::SPAN_FIRST_INPUT as usize),
        };
        // The two sites, at their handles (abi.rs asserts the order).
        for (handle, span) in [(abi::SPAN_CALL_SITE, Span::call_site()), (abi::SPAN_MIXED_SITE, Span::mixed_site())] {
            debug_assert_eq!(handle as usize, input.handles.len());
            input.handles.push((span, None));
        }
        // An explicit stack instead of recursion: nesting depth is the user's.
        // Each entry: the group's trees, its delimiter code and closing span.
        let mut stack: Vec<(proc_macro::token_stream::IntoIter, u8, Span)> = Vec::new();
        let mut iter = stream.into_iter();
        loop {
            let off = input.text.len();
            let (kind, flags, span, tree) = match iter.next() {
                Some(TokenTree::Group(g)) => {
                    let code = abi::delimiter_code(g.delimiter());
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
                    let spacing = match p.spacing() {
                        proc_macro::Spacing::Joint => abi::SPACING_JOINT,
                        _ => abi::SPACING_ALONE,
                    };
                    let span = p.span();
                    (abi::IN_PUNCT, spacing, span, Some(TokenTree::Punct(p)))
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
            if end > u32::MAX as usize || input.toks.len() >= abi::MAX_INPUT_TOKENS as usize {
                std::panic::panic_any(String::from("quillmark: the item is too large"));
            }
            input.toks.push(abi::InTok { kind, flags, reserved: 0, text_off: off as u32, text_len: (end - off) as u32 });
            input.handles.push((span, tree));
        }
        input
    }
}

//! The item flattened into the core's input records: a walk over the
//! compiler's trees that keeps every original tree by handle.

use super::abi;
use core::fmt::Write;
use proc_macro::{Punct, Spacing, Span, TokenStream, TokenTree};

/// The item flattened for the core, with every original tree kept so that
/// copied tokens come back as the very same tokens.
pub(super) struct Input {
    pub(super) toks: Vec<abi::InTok>,
    pub(super) text: String,
    /// By span handle: the input token's tree, whose span is the handle's;
    /// for the two sites and the closing entries, a stand-in that carries
    /// the span (`span_tree`). The output's SPAN records append theirs.
    pub(super) handles: Vec<TokenTree>,
    /// The trees left of the group being read, and the groups around it.
    iter: proc_macro::token_stream::IntoIter,
    stack: Stack,
}

/// The groups around the tree being read: each one's trees left, its
/// delimiter code and closing span. An explicit stack instead of
/// recursion: nesting depth is the user's.
type Stack = Vec<(proc_macro::token_stream::IntoIter, u8, Span)>;

const NO_STACK: Stack = Vec::new();

impl Input {
    pub(super) fn read(stream: TokenStream) -> Input {
        // The one call while the reader is made comes first; the empty
        // vectors are constants, made without a call. `fill` borrows what
        // this owns, so that its calls take no unwinding path (see
        // `rebuild::Builder`).
        let mut input = Input {
            iter: stream.into_iter(),
            toks: Vec::with_capacity(256),
            text: String::with_capacity(4096),
            handles: Vec::with_capacity(256 + abi::SPAN_FIRST_INPUT as usize),
            stack: NO_STACK,
        };
        input.fill();
        input
    }

    fn fill(&mut self) {
        // The two sites, at their handles (abi.rs asserts the order).
        self.handles.push(span_tree(Span::call_site()));
        self.handles.push(span_tree(Span::mixed_site()));
        while self.next() {}
    }

    /// Reads the next tree of `iter`, or the end of a group; `false` at the
    /// end of the item. It borrows what `read` owns, so that its calls take
    /// no unwinding path (see `rebuild::Builder`).
    fn next(&mut self) -> bool {
        let off = self.text.len();
        let (kind, flags) = match self.iter.next() {
            Some(tree) => {
                self.handles.push(tree);
                let handles = self.handles.as_slice();
                match &handles[handles.len() - 1] {
                    TokenTree::Group(g) => {
                        let code = abi::delimiter_code(g.delimiter());
                        let close = g.span_close();
                        let inner = g.stream().into_iter();
                        self.stack.push((core::mem::replace(&mut self.iter, inner), code, close));
                        (abi::IN_OPEN, code)
                    }
                    TokenTree::Punct(p) => {
                        self.text.push(p.as_char());
                        let spacing = match p.spacing() {
                            Spacing::Joint => abi::SPACING_JOINT,
                            Spacing::Alone => abi::SPACING_ALONE,
                        };
                        (abi::IN_PUNCT, spacing)
                    }
                    tree => {
                        let _ = write!(self.text, "{}", tree);
                        let kind = if let TokenTree::Ident(_) = tree { abi::IN_IDENT } else { abi::IN_LITERAL };
                        (kind, 0)
                    }
                }
            }
            None => match self.stack.pop() {
                Some((outer, code, close)) => {
                    let _ = core::mem::replace(&mut self.iter, outer);
                    self.handles.push(span_tree(close));
                    (abi::IN_CLOSE, code)
                }
                None => return false,
            },
        };
        let end = self.text.len();
        if end > u32::MAX as usize || self.toks.len() >= abi::MAX_INPUT_TOKENS as usize {
            panic!("quillmark: the item is too large");
        }
        self.toks.push(abi::InTok { kind, flags, reserved: 0, text_off: off as u32, text_len: (end - off) as u32 });
        true
    }
}

/// The stand-in tree of a handle that has no tree of its own: only its span
/// is read. Keeping one element type for every handle keeps the door to one
/// vector of trees, which the compiler builds once.
pub(super) fn span_tree(span: Span) -> TokenTree {
    // Any mark would do: '=' is the first that `Punct::new` checks for.
    let mut p = Punct::new('=', Spacing::Alone);
    p.set_span(span);
    TokenTree::Punct(p)
}

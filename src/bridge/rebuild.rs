//! The core's output records turned into the compiler's tokens, every index
//! checked first (the records and their rules: `src/abi/wire.h`).

use super::{abi, input};
use core::str::FromStr;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// What is wrong with a record.
pub(super) type Fault = &'static str;

/// The tokens of one output. `handles` holds the input's (the sites and
/// the input tokens, `inputs` the records they were read into); the spans
/// of the SPAN records are appended to it.
pub(super) fn rebuild(
    handles: &mut Vec<TokenTree>,
    inputs: &[abi::InTok],
    toks: &[abi::OutTok],
    text: &str,
) -> Result<TokenStream, Fault> {
    let input_handles = handles.len();
    // The only call while the builder is made comes first; the empty
    // vectors are constants, made without a call.
    let mut b = Builder {
        parts: TokenStream::new(),
        handles,
        input_handles,
        inputs,
        records: toks.len(),
        text,
        trees: NO_TREES,
        levels: NO_LEVELS,
        idents: NO_IDENTS,
    };
    b.build(toks)
}

const NO_TREES: Vec<TokenTree> = Vec::new();
const NO_LEVELS: Vec<Level> = Vec::new();
const NO_IDENTS: Vec<(u32, u32, Ident)> = Vec::new();

/// A group being built: its delimiter and span, its trees so far, and the
/// streams before them when some of its contents came as SOURCE text.
struct Level {
    delim: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
    parts: TokenStream,
}

/// The tokens being made from the records, the group being built at the
/// top (at first the output's own level).
///
/// What the builder owns, `rebuild` owns for the whole loop, and the
/// methods only borrow: a call made while a value that needs dropping is
/// alive takes an unwinding path, which the compiler's fast instruction
/// selector cannot build and hands to the slow one, call by call. So the
/// records' methods hold no value of their own across a call where they
/// can help it: what they take out of the builder goes straight into a
/// call or back into the builder (`mem::replace`; `mem::swap` would be
/// one more generic, and a large one).
struct Builder<'a> {
    /// The spans by handle; `input_handles` of them are the input's.
    handles: &'a mut Vec<TokenTree>,
    input_handles: usize,
    inputs: &'a [abi::InTok],
    records: usize,
    text: &'a str,
    trees: Vec<TokenTree>,
    parts: TokenStream,
    /// The groups around the one being built.
    levels: Vec<Level>,
    /// By identifier number: its text range and the identifier made for
    /// it, copied with another span after that.
    idents: Vec<(u32, u32, Ident)>,
}

impl<'a> Builder<'a> {
    /// The records' trees, in one stream.
    fn build(&mut self, toks: &[abi::OutTok]) -> Result<TokenStream, Fault> {
        let mut i = 0;
        while i < toks.len() {
            if let Err(what) = self.record(&toks[i]) {
                return Err(what);
            }
            i += 1;
        }
        if self.levels.len() != 0 {
            return Err("unbalanced group");
        }
        self.join_trees();
        Ok(core::mem::replace(&mut self.parts, TokenStream::new()))
    }

    /// The trees so far joined to the streams before them.
    fn join_trees(&mut self) {
        self.parts.extend(core::mem::replace(&mut self.trees, NO_TREES));
    }

    /// Adds the trees of one record.
    fn record(&mut self, t: &abi::OutTok) -> Result<(), Fault> {
        // Slices index without the vector's `Index`, which is one more
        // instantiation per element type.
        let handles = self.handles.as_slice();
        let span = if (t.span as usize) < handles.len() {
            handles[t.span as usize].span()
        } else {
            match located_at_call_site(handles, self.input_handles, t.span) {
                Some(span) => span,
                None => return Err("span handle"),
            }
        };
        match t.kind {
            abi::OUT_PUNCT => {
                if t.a >= 128 {
                    return Err("punctuation");
                }
                // Anything but joint is alone: the other fields are what is
                // checked. Punct::new refuses any character that is no
                // punctuation.
                let spacing = if t.flags == abi::SPACING_JOINT { Spacing::Joint } else { Spacing::Alone };
                let mut p = Punct::new(t.a as u8 as char, spacing);
                p.set_span(span);
                self.trees.push(TokenTree::Punct(p));
            }
            abi::OUT_IDENT => {
                let sym = t.sym as usize;
                let mut ident = if t.sym != abi::NO_SYM && sym < self.idents.len() {
                    let (off, len, ref ident) = self.idents.as_slice()[sym];
                    if off != t.a || len != t.b {
                        return Err("identifier number");
                    }
                    ident.clone()
                } else {
                    let s = match str_at(self.text, t.a, t.b) {
                        Some(s) => s,
                        None => return Err("text range"),
                    };
                    // A `r#` prefix makes it raw: the rest, after those
                    // two ASCII bytes, is its name.
                    let b = s.as_bytes();
                    let ident = if b.len() > 2 && b[0] == b'r' && b[1] == b'#' {
                        match str_at(s, 2, t.b - 2) {
                            Some(raw) => Ident::new_raw(raw, span),
                            None => return Err("text range"),
                        }
                    } else {
                        Ident::new(s, span)
                    };
                    if t.sym == abi::NO_SYM {
                        // numbers ran out: made afresh each time
                    } else if sym == self.idents.len() {
                        self.idents.push((t.a, t.b, ident.clone()));
                    } else {
                        return Err("identifier number");
                    }
                    ident
                };
                ident.set_span(span);
                self.trees.push(TokenTree::Ident(ident));
            }
            abi::OUT_COPY => {
                // Input token `a`, never a closing entry: its handle's tree.
                let a = t.a as usize;
                if a >= self.inputs.len() || self.inputs[a].kind == abi::IN_CLOSE {
                    return Err("copied token");
                }
                let tree = handles[a + abi::SPAN_FIRST_INPUT as usize].clone();
                self.trees.push(tree);
            }
            abi::OUT_OPEN => {
                let delim = match abi::delimiter(t.flags) {
                    Some(d) => d,
                    None => return Err("delimiter"),
                };
                // The outer streams and trees go to the group's level, which
                // the builder's fresh ones replace; its size bounds the
                // capacity, which the records bound in turn.
                let size = if (t.b as usize) < self.records { t.b as usize } else { self.records };
                let parts = core::mem::replace(&mut self.parts, TokenStream::new());
                self.levels.push(Level { parts, trees: NO_TREES, delim, span });
                let n = self.levels.len();
                let level = &mut self.levels.as_mut_slice()[n - 1];
                let _ = core::mem::replace(&mut level.trees, core::mem::replace(&mut self.trees, Vec::with_capacity(size)));
            }
            abi::OUT_CLOSE => {
                let n = self.levels.len();
                if n == 0 {
                    return Err("unbalanced group");
                }
                // The group's trees join its streams, and the outer ones
                // come back from its level.
                let level = &mut self.levels.as_mut_slice()[n - 1];
                self.parts.extend(core::mem::replace(&mut self.trees, core::mem::replace(&mut level.trees, NO_TREES)));
                let contents = core::mem::replace(&mut self.parts, core::mem::replace(&mut level.parts, TokenStream::new()));
                let mut g = Group::new(level.delim, contents);
                g.set_span(level.span);
                self.trees.push(TokenTree::Group(g));
                let _ = self.levels.pop();
            }
            abi::OUT_STR => {
                let mut l = match str_at(self.text, t.a, t.b) {
                    Some(s) => Literal::string(s),
                    None => return Err("text range"),
                };
                l.set_span(span);
                self.trees.push(TokenTree::Literal(l));
            }
            abi::OUT_SOURCE => {
                // The compiler's lexer makes its trees in one call; the
                // group's trees before them join its streams first.
                let s = match str_at(self.text, t.a, t.b) {
                    Some(s) => s,
                    None => return Err("text range"),
                };
                self.join_trees();
                match TokenStream::from_str(s) {
                    Ok(stream) => self.parts.extend(Some(stream)),
                    Err(_) => return Err("source text"),
                }
            }
            abi::OUT_SPAN => {
                // Located at a, resolved as b: both a site or an input
                // token. The next handle is its; none reaches the bit.
                let (a, b) = (t.a as usize, t.b as usize);
                let n = self.input_handles;
                if a >= n || b >= n || handles.len() >= abi::SPAN_CALL_SITE_RESOLUTION as usize {
                    return Err("span definition");
                }
                let defined = handles[a].span().resolved_at(handles[b].span());
                self.handles.push(input::span_tree(defined));
            }
            _ => return Err("token kind"),
        }
        Ok(())
    }

}

/// The span of a handle with the call-site resolution bit: where its input
/// token is (below `input_handles`), resolved at the call site; `None` when
/// it names no input token.
fn located_at_call_site(handles: &[TokenTree], input_handles: usize, handle: u32) -> Option<Span> {
    let located = (handle & !abi::SPAN_CALL_SITE_RESOLUTION) as usize;
    let input_token = located >= abi::SPAN_FIRST_INPUT as usize && located < input_handles;
    if handle & abi::SPAN_CALL_SITE_RESOLUTION == 0 || !input_token {
        return None;
    }
    Some(Span::call_site().located_at(handles[located].span()))
}

fn str_at(text: &str, off: u32, len: u32) -> Option<&str> {
    // Added with a check: on a 32-bit host two u32 can pass usize::MAX.
    let off = off as usize;
    match off.checked_add(len as usize) {
        Some(end) => text.get(off..end),
        None => None,
    }
}

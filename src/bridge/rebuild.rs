//! The core's output records turned into the compiler's tokens, every index
//! checked first (the records and their rules: `src/abi/wire.h`).

use super::{abi, Failure, Handles};
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// The tokens of one output.
pub(super) fn rebuild(handles: &Handles, toks: &[abi::OutTok], text: &[u8]) -> Result<TokenStream, Failure> {
    let text = match core::str::from_utf8(text) {
        Ok(t) => t,
        Err(_) => return Err(corrupt("text encoding")),
    };
    let mut b = Builder::new(handles, text);
    // The spans of the SPAN records so far, by handle after the input's.
    let mut defined: Vec<Span> = Vec::new();
    let mut i = 0;
    while i < toks.len() {
        let t = &toks[i];
        i += 1;
        let span = if (t.span as usize) < handles.len() {
            handles[t.span as usize].0
        } else if t.span & abi::SPAN_CALL_SITE_RESOLUTION != 0 {
            match located_at_call_site(handles, t.span) {
                Some(span) => span,
                None => return Err(corrupt("span handle")),
            }
        } else {
            match defined.get(t.span as usize - handles.len()) {
                Some(span) => *span,
                None => return Err(corrupt("span handle")),
            }
        };
        if t.kind == abi::OUT_SPAN {
            // Located at a, resolved as b: both a site or an input token.
            let (a, b) = (t.a as usize, t.b as usize);
            if a >= handles.len() || b >= handles.len() {
                return Err(corrupt("span definition"));
            }
            defined.push(handles[a].0.resolved_at(handles[b].0));
            continue;
        }
        let done = match t.kind {
            abi::OUT_PUNCT => b.punct(t, span),
            abi::OUT_IDENT => b.ident(t, span),
            abi::OUT_COPY => b.copy(t),
            abi::OUT_OPEN => b.open(t, span, toks.len()),
            abi::OUT_CLOSE => b.close(),
            abi::OUT_STR => b.string(t, span),
            abi::OUT_SOURCE => b.source(t),
            _ => Err("token kind"),
        };
        if let Err(what) = done {
            return Err(corrupt(what));
        }
    }
    if !b.stack.is_empty() {
        return Err(corrupt("unbalanced group"));
    }
    Ok(join(b.parts, b.trees))
}

/// The span of a handle with the call-site resolution bit: where its input
/// token is, resolved at the call site; `None` when it names no input token.
fn located_at_call_site(handles: &Handles, handle: u32) -> Option<Span> {
    let located = (handle & !abi::SPAN_CALL_SITE_RESOLUTION) as usize;
    let input_token = located >= abi::SPAN_FIRST_INPUT as usize && located < handles.len();
    if handle & abi::SPAN_CALL_SITE_RESOLUTION == 0 || !input_token {
        return None;
    }
    Some(Span::call_site().located_at(handles[located].0))
}

/// What is wrong with a record.
type Fault = &'static str;

/// A group being built: its delimiter and span, and the trees and parts of
/// the group around it.
struct Level {
    delim: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
    parts: Vec<TokenStream>,
}

/// The tokens being made from the records: one method per record kind,
/// each adding its trees to the group being built. The methods are inlined
/// even without optimization, where a call per record would show.
struct Builder<'a> {
    handles: &'a Handles,
    text: &'a str,
    /// By identifier number: its text range and the identifier made for it,
    /// copied with another span after that.
    idents: Vec<(u32, u32, Ident)>,
    /// Made once per character and spacing: punctuation is ASCII.
    alone: [Option<Punct>; 128],
    joint: [Option<Punct>; 128],
    /// The groups around the one being built.
    stack: Vec<Level>,
    /// The trees of the group being built so far, and the streams before
    /// them when some of its contents came as SOURCE text.
    trees: Vec<TokenTree>,
    parts: Vec<TokenStream>,
}

impl<'a> Builder<'a> {
    fn new(handles: &'a Handles, text: &'a str) -> Builder<'a> {
        const NO_PUNCT: Option<Punct> = None;
        Builder {
            handles,
            text,
            idents: Vec::new(),
            alone: [NO_PUNCT; 128],
            joint: [NO_PUNCT; 128],
            stack: Vec::new(),
            trees: Vec::new(),
            parts: Vec::new(),
        }
    }

    #[inline(always)]
    fn punct(&mut self, t: &abi::OutTok, span: Span) -> Result<(), Fault> {
        if t.a >= 128 {
            return Err("punctuation");
        }
        let spacing = t.spacing();
        let slot = match spacing {
            Spacing::Joint => &mut self.joint[t.a as usize],
            _ => &mut self.alone[t.a as usize],
        };
        let mut p = match slot {
            Some(p) => p.clone(),
            None => {
                // Punct::new refuses any character that is no punctuation.
                let p = Punct::new(t.a as u8 as char, spacing);
                *slot = Some(p.clone());
                p
            }
        };
        p.set_span(span);
        self.trees.push(TokenTree::Punct(p));
        Ok(())
    }

    #[inline(always)]
    fn ident(&mut self, t: &abi::OutTok, span: Span) -> Result<(), Fault> {
        let sym = t.sym as usize;
        let mut ident = if t.sym != abi::NO_SYM && sym < self.idents.len() {
            let (off, len, ref ident) = self.idents[sym];
            if off != t.a || len != t.b {
                return Err("identifier number");
            }
            ident.clone()
        } else {
            let s = match str_at(self.text, t.a, t.b) {
                Some(s) => s,
                None => return Err("text range"),
            };
            let ident = match s.strip_prefix("r#") {
                Some(raw) => Ident::new_raw(raw, span),
                None => Ident::new(s, span),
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
        Ok(())
    }

    #[inline(always)]
    fn copy(&mut self, t: &abi::OutTok) -> Result<(), Fault> {
        // The handle of input token `a`, whose tree the table keeps.
        let tree = match (t.a as usize).checked_add(abi::SPAN_FIRST_INPUT as usize) {
            Some(h) if h < self.handles.len() => &self.handles[h].1,
            _ => return Err("copied token"),
        };
        match tree {
            Some(tree) => self.trees.push(tree.clone()),
            None => return Err("copied token"),
        }
        Ok(())
    }

    /// Starts a group; `records` bounds the capacity that its size asks for.
    #[inline(always)]
    fn open(&mut self, t: &abi::OutTok, span: Span, records: usize) -> Result<(), Fault> {
        let delim = match t.delimiter() {
            Some(d) => d,
            None => return Err("delimiter"),
        };
        let size = if (t.b as usize) < records { t.b as usize } else { records };
        let trees = core::mem::replace(&mut self.trees, Vec::with_capacity(size));
        let parts = core::mem::take(&mut self.parts);
        self.stack.push(Level { delim, span, trees, parts });
        Ok(())
    }

    #[inline(always)]
    fn close(&mut self) -> Result<(), Fault> {
        let outer = match self.stack.pop() {
            Some(level) => level,
            None => return Err("unbalanced group"),
        };
        let trees = core::mem::replace(&mut self.trees, outer.trees);
        let parts = core::mem::replace(&mut self.parts, outer.parts);
        let mut g = Group::new(outer.delim, join(parts, trees));
        g.set_span(outer.span);
        self.trees.push(TokenTree::Group(g));
        Ok(())
    }

    #[inline(always)]
    fn string(&mut self, t: &abi::OutTok, span: Span) -> Result<(), Fault> {
        let mut l = match str_at(self.text, t.a, t.b) {
            Some(s) => Literal::string(s),
            None => return Err("text range"),
        };
        l.set_span(span);
        self.trees.push(TokenTree::Literal(l));
        Ok(())
    }

    /// A SOURCE record: the compiler's lexer makes its trees in one call.
    #[inline(always)]
    fn source(&mut self, t: &abi::OutTok) -> Result<(), Fault> {
        let s = match str_at(self.text, t.a, t.b) {
            Some(s) => s,
            None => return Err("text range"),
        };
        let stream = match s.parse::<TokenStream>() {
            Ok(stream) => stream,
            Err(_) => return Err("source text"),
        };
        if !self.trees.is_empty() {
            self.parts.push(core::mem::take(&mut self.trees).into_iter().collect());
        }
        self.parts.push(stream);
        Ok(())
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

pub(super) fn corrupt(what: &str) -> Failure {
    Failure::Internal(format!("malformed output from the core ({})", what))
}

fn str_at(text: &str, off: u32, len: u32) -> Option<&str> {
    // Added with a check: on a 32-bit host two u32 can pass usize::MAX.
    let off = off as usize;
    text.get(off..off.checked_add(len as usize)?)
}

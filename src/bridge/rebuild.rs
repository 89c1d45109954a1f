//! The core's output records turned into the compiler's tokens, every index
//! checked first (the records and their rules: `src/abi/wire.h`).

use super::{abi, input};
use core::str::FromStr;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Span, TokenStream, TokenTree};

/// What is wrong with a record.
pub(super) type Fault = &'static str;

/// A group being built: its delimiter and span, its trees so far, and the
/// streams before them when some of its contents came as SOURCE text.
struct Level {
    delim: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
    parts: TokenStream,
}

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
    // The group being built (at first the output's own level), and the
    // groups around it.
    let mut trees: Vec<TokenTree> = Vec::new();
    let mut parts = TokenStream::new();
    let mut levels: Vec<Level> = Vec::new();
    // By identifier number: its text range and the identifier made for it,
    // copied with another span after that.
    let mut idents: Vec<(u32, u32, Ident)> = Vec::new();
    let mut i = 0;
    while i < toks.len() {
        let t = &toks[i];
        i += 1;
        let span = if (t.span as usize) < handles.len() {
            handles[t.span as usize].span()
        } else {
            match located_at_call_site(&handles[..input_handles], t.span) {
                Some(span) => span,
                None => return Err("span handle"),
            }
        };
        match t.kind {
            abi::OUT_PUNCT => {
                if t.a >= 128 {
                    return Err("punctuation");
                }
                // Punct::new refuses any character that is no punctuation.
                let mut p = Punct::new(t.a as u8 as char, t.spacing());
                p.set_span(span);
                trees.push(TokenTree::Punct(p));
            }
            abi::OUT_IDENT => {
                let sym = t.sym as usize;
                let mut ident = if t.sym != abi::NO_SYM && sym < idents.len() {
                    let (off, len, ref ident) = idents[sym];
                    if off != t.a || len != t.b {
                        return Err("identifier number");
                    }
                    ident.clone()
                } else {
                    let s = match str_at(text, t.a, t.b) {
                        Some(s) => s,
                        None => return Err("text range"),
                    };
                    let ident = match s.strip_prefix("r#") {
                        Some(raw) => Ident::new_raw(raw, span),
                        None => Ident::new(s, span),
                    };
                    if t.sym == abi::NO_SYM {
                        // numbers ran out: made afresh each time
                    } else if sym == idents.len() {
                        idents.push((t.a, t.b, ident.clone()));
                    } else {
                        return Err("identifier number");
                    }
                    ident
                };
                ident.set_span(span);
                trees.push(TokenTree::Ident(ident));
            }
            abi::OUT_COPY => {
                // Input token `a`, never a closing entry: its handle's tree.
                let a = t.a as usize;
                if a >= inputs.len() || inputs[a].kind == abi::IN_CLOSE {
                    return Err("copied token");
                }
                trees.push(handles[a + abi::SPAN_FIRST_INPUT as usize].clone());
            }
            abi::OUT_OPEN => {
                let delim = match t.delimiter() {
                    Some(d) => d,
                    None => return Err("delimiter"),
                };
                // Its size bounds the capacity, which the records bound in turn.
                let size = if (t.b as usize) < toks.len() { t.b as usize } else { toks.len() };
                let trees = core::mem::replace(&mut trees, Vec::with_capacity(size));
                let parts = core::mem::replace(&mut parts, TokenStream::new());
                levels.push(Level { delim, span, trees, parts });
            }
            abi::OUT_CLOSE => {
                let outer = match levels.pop() {
                    Some(level) => level,
                    None => return Err("unbalanced group"),
                };
                let inner = core::mem::replace(&mut trees, outer.trees);
                let mut contents = core::mem::replace(&mut parts, outer.parts);
                contents.extend(inner);
                let mut g = Group::new(outer.delim, contents);
                g.set_span(outer.span);
                trees.push(TokenTree::Group(g));
            }
            abi::OUT_STR => {
                let mut l = match str_at(text, t.a, t.b) {
                    Some(s) => Literal::string(s),
                    None => return Err("text range"),
                };
                l.set_span(span);
                trees.push(TokenTree::Literal(l));
            }
            abi::OUT_SOURCE => {
                // The compiler's lexer makes its trees in one call; the
                // group's trees before them join its streams first.
                let stream = match str_at(text, t.a, t.b) {
                    Some(s) => TokenStream::from_str(s),
                    None => return Err("text range"),
                };
                match stream {
                    Ok(stream) => {
                        parts.extend(core::mem::take(&mut trees));
                        parts.extend(Some(stream));
                    }
                    Err(_) => return Err("source text"),
                }
            }
            abi::OUT_SPAN => {
                // Located at a, resolved as b: both a site or an input
                // token. The next handle is its; none reaches the bit.
                let (a, b) = (t.a as usize, t.b as usize);
                if a >= input_handles || b >= input_handles || handles.len() >= abi::SPAN_CALL_SITE_RESOLUTION as usize {
                    return Err("span definition");
                }
                let defined = handles[a].span().resolved_at(handles[b].span());
                handles.push(input::span_tree(defined));
            }
            _ => return Err("token kind"),
        }
    }
    if !levels.is_empty() {
        return Err("unbalanced group");
    }
    parts.extend(trees);
    Ok(parts)
}

/// The span of a handle with the call-site resolution bit: where its input
/// token is, resolved at the call site; `None` when it names no input token.
fn located_at_call_site(handles: &[TokenTree], handle: u32) -> Option<Span> {
    let located = (handle & !abi::SPAN_CALL_SITE_RESOLUTION) as usize;
    let input_token = located >= abi::SPAN_FIRST_INPUT as usize && located < handles.len();
    if handle & abi::SPAN_CALL_SITE_RESOLUTION == 0 || !input_token {
        return None;
    }
    Some(Span::call_site().located_at(handles[located].span()))
}

fn str_at(text: &str, off: u32, len: u32) -> Option<&str> {
    // Added with a check: on a 32-bit host two u32 can pass usize::MAX.
    let off = off as usize;
    text.get(off..off.checked_add(len as usize)?)
}

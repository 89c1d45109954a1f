// The wire protocol between the core and the Rust door, its decoder of the
// input and its encoder of the output. The records and every number of the
// wire are declared in `abi/abi.h`; this is what they mean.
//
// ---- Texts --------------------------------------------------------------------
//
// Every text of a call lives in one pool per direction (`qm_input::text`,
// `qm_output::text`); a record names its text by byte offset and length, and
// the range lies inside the pool. Texts are UTF-8.
//
// ---- Span handles --------------------------------------------------------------
//
// A span is a number: QM_SPAN_CALL_SITE, QM_SPAN_MIXED_SITE, QM_SPAN_FIRST_INPUT
// + i for input token i (for a closing entry, the group's closing span), and
// QM_SPAN_CALL_SITE_RESOLUTION | (QM_SPAN_FIRST_INPUT + i) that token's
// location with the call site's resolution: the compiler reports it where
// token i is, and names in it resolve as if written at the call site (the
// door's `Span::call_site().located_at(...)`). So an input holds at most
// QM_MAX_INPUT_TOKENS tokens. The door keeps the spans by handle; the core
// hands back no other numbers but one kind more:
//
// A span located where one span is and resolved as another (the door's
// `a.resolved_at(b)`: a placeholder's argument reported at the doc comment
// that names a binding made elsewhere) has no number of its own: a SPAN
// record defines it. For an input of n tokens the handles
// QM_SPAN_FIRST_INPUT + n, + n + 1, ... are the spans of the output's SPAN
// records, in their order; a record names only a span defined before it.
// The core refuses (as out of memory) an output whose handles would reach
// QM_SPAN_CALL_SITE_RESOLUTION.
//
// ---- Input: one `qm_in_tok` per token -------------------------------------------
//
//   QM_IN_IDENT    text: the identifier as printed (`r#` kept for a raw one)
//   QM_IN_PUNCT    text: one punctuation character; flags: QM_SPACING_JOINT
//                  when joint to the next, else QM_SPACING_ALONE
//   QM_IN_LITERAL  text: the literal's source form
//   QM_IN_OPEN     a group's opening entry; flags: QM_DELIM_PAREN, _BRACKET,
//                  _BRACE or _NONE (invisible); text empty
//   QM_IN_CLOSE    its closing entry; flags: the same delimiter; text empty
//
// A group is its opening entry, its contents, its closing entry. The fence
// refuses, before expanding anything, a buffer with an unknown kind or
// delimiter, an empty identifier or literal, a punctuation text that is no
// single mark, a text range outside the pool, groups that do not balance, or
// more than QM_MAX_INPUT_TOKENS tokens (the door panics before it makes more);
// `reserved` (0) and the texts of OPEN and CLOSE are not read.
//
// ---- Options -------------------------------------------------------------------
//
// `qm_input::options` is read once per call, beside the records; 0 asks for
// the default output. QM_OPTION_NO_STD (1): the user's crate has no standard
// library, so the helper-trait block holds the `Display` trait's two items
// only, with no `extern crate std;` and no path trait; every other token is
// the same. The fence refuses any other bit.
//
// ---- Output: one `qm_out_tok` per record -----------------------------------------
//
//   QM_OUT_IDENT   a, b: the text; a `r#` prefix makes it raw; sym: below
//   QM_OUT_PUNCT   a: the character; flags: the spacing, as on input
//   QM_OUT_STR     a, b: the value of a string literal (the door escapes it)
//   QM_OUT_OPEN    flags: the delimiter, as on input; span: the group's;
//                  b: how many trees and SOURCE records it holds directly
//                  (a nested group counts once, SPAN records not at all):
//                  the door's capacity hint
//   QM_OUT_CLOSE   ends the innermost open group
//   QM_OUT_COPY    a: an input token index, never a closing entry: the door
//                  hands that very tree back (a whole group when it names an
//                  opening entry), spans and all
//   QM_OUT_SOURCE  a, b: source text of trees the core made (see below);
//                  span and flags 0
//   QM_OUT_SPAN    defines the next span handle: located where the span of
//                  handle a is, resolved as the span of handle b; a and b
//                  each a site or an input token's own span (below
//                  QM_SPAN_FIRST_INPUT + n);
//                  span and flags 0; no tree
//
// Every record's span is a valid handle; the door gives it to the tokens of
// IDENT, PUNCT, STR and OPEN and ignores the others'. Fields a kind does not
// name are 0 (CLOSE and COPY keep their token's span). Groups balance.
//
// ---- Identifier numbers ------------------------------------------------------------
//
// An IDENT record's `sym` numbers its text among the distinct texts of the
// output's IDENT records, from 0 in order of first appearance, and every
// record with one number has the same (a, b): the door makes an identifier
// once per number and copies it with another span after that. Past 0xfffe
// the numbers run out: such a record has QM_NO_SYM and its own text. Other
// kinds have sym 0.
//
// ---- SOURCE runs ---------------------------------------------------------------------
//
// A SOURCE record stands for a run of sibling trees that the door has the
// compiler's lexer make in one call. A run holds only trees the core made
// with the call-site span (what the lexer gives every token of a parsed
// text; a span located at an input token is not it), built of
//   - plain identifiers: ASCII, not raw, not starting with a digit;
//   - punctuation marks whose spacing is the lexer's: a lone mark, or a mark
//     joint to the next mark of the run when the two start no comment (`//`,
//     `/*`) and no reserved sequence (`##`, of the 2024 edition), or a quote
//     joint to the plain identifier that names its lifetime; never a lone
//     quote, never a mark joint to a quote;
//   - groups with a visible delimiter whose contents all qualify;
// so no literal, no copied token, no invisible group. A run does not end with
// a joint mark (its partner is not in the run), and runs shorter than 8
// tokens stay records: each run costs the door a call.
//
// The text is the tokens written out with a space exactly where the lexer
// needs one to read them back as they are: between two identifiers, between
// an identifier and a following `#` (else a prefix such as `r#`), after a
// lone mark before another mark (else the two join), and before a quote
// (else it could close a character literal), but never after an opening
// delimiter. A text that starts with `#` starts with a space (`#!` first
// could be taken for a script's first line). The lexer then gives back the
// same trees, texts, spacing and delimiters, with the call-site span.
#pragma once

#include "abi/abi.h"
#include "tokens/output.h"

namespace qm {

// The records and the text pool of one output, in the call's arena; the
// fence hands their pointers out and frees them on release.
struct WireOutput {
  Vec<qm_out_tok> toks;
  String text;
};

// Builds the core's view of the input, or says why the buffer is corrupt.
const char* read_input(const qm_input* in, TokenBuf& buf);

// Encodes `ts`, the output for an input of `ninput` tokens, into `out`
// (empty before). Throws OutOfMemory when the text outgrows the records'
// 32-bit offsets or the span handles their 31 bits.
void write_output(const TokenStream& ts, usize ninput, WireOutput& out);

}  // namespace qm

// The quote templates: generated code written as the Rust it emits, read
// into tokens once per template and kept in a per-thread cache.
#pragma once

#include "tokens/output.h"

namespace qm {

// Appends the tokens of a small template of Rust code, written as it reads:
//
//   quote(out, "impl $ ::core::fmt::Display for $ $", {&params, &name, &args});
//
// Identifiers, keywords and lifetimes (`'_`) as written; `(`, `[`, `{` open a
// group that the matching closer ends; a punctuation character is joined to
// the next one only when they touch (`::`, `->`, `=>`), so write `? ;` for two
// lone marks; `"text"` is a string literal (no escapes); `$` inserts the next
// stream of `holes` (a braced list, whose length the array parameter takes:
// no <initializer_list>). Every token made here gets `span`. The template
// must be a string literal: identifiers point into it.
void quote_impl(TokenStream& out, Str tmpl, const TokenStream* const* holes, usize nholes, SpanId span);
template <usize N, usize K>
inline void quote(TokenStream& out, const char (&tmpl)[N], const TokenStream* const (&holes)[K],
                  SpanId span = kCallSite) {
  quote_impl(out, Str(tmpl, N - 1), holes, K, span);
}
template <usize N>
inline void quote(TokenStream& out, const char (&tmpl)[N], SpanId span = kCallSite) {
  quote_impl(out, Str(tmpl, N - 1), nullptr, 0, span);
}

}  // namespace qm

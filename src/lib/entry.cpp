/*
 * The parser and the expander both return failures as a Result, and derive_error turns an error
 * into tokens, so its caller gets a stream either way.
 */
#include "lib/entry.h"

#include "expand/expand.h"

namespace qm {

TokenStream render_compile_error(const Error& error) {
  TokenStream out;
  for (const Message& m : error.messages) {
    out.path_sep(m.start, m.start).ident("core", m.start).path_sep(m.start, m.start);
    out.ident("compile_error", m.start).punct('!', Spacing::Alone, m.start);
    // A macro call in braces needs no semicolon as an item, so several messages can follow one
    // another.
    out.open(Delim::Brace, m.end).str_lit(m.text, m.end).close(m.end);
  }
  return out;
}

Result<TokenStream> derive_or_error(const TokenBuf& input) {
  Result<DeriveInput> item = parse_derive_input(input);
  if (!item) return qm::move(item.error());
  return expand::derive(*item);
}

TokenStream derive_error(const TokenBuf& input) {
  Result<TokenStream> out = derive_or_error(input);
  if (!out) return render_compile_error(out.error());
  return qm::move(*out);
}

}  // namespace qm

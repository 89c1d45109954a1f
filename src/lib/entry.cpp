#include "lib/entry.h"

#include "expand/expand.h"

namespace qm {

TokenStream render_compile_error(const Error& error) {
  TokenStream out;
  for (const Message& m : error.messages) {
    out.path_sep(m.start, m.start).ident("core", m.start).path_sep(m.start, m.start);
    out.ident("compile_error", m.start).punct('!', Spacing::Alone, m.start);
    out.open(Delim::Brace, m.end).str_lit(m.text, m.end).close(m.end);
  }
  return out;
}

TokenStream derive_error(const TokenBuf& input) {
  Result<DeriveInput> item = parse_derive_input(input);
  if (!item) return render_compile_error(item.error());
  Result<TokenStream> out = expand::derive(*item);
  if (!out) return render_compile_error(out.error());
  return std::move(*out);
}

}  // namespace qm

#include "entry/entry.h"

#include "expand/expand.h"

namespace qm {

TokenStream render_compile_error(const Error& error) {
  TokenStream out;
  for (const Message& m : error.messages) {
    // Located at the message's start and end, resolved at the call site.
    // With the input tokens' own resolution a crate of the 2015 edition looks
    // for `::core` in its own root, and the message is lost. The group and
    // its literal have the path's resolution too: the compiler reports the
    // invocation from the path to the group only when the two spans share
    // it, and else at the path's first token alone.
    SpanId start = m.start.resolved_at_call_site(), end = m.end.resolved_at_call_site();
    out.path_sep(start, start).ident("core", start).path_sep(start, start);
    out.ident("compile_error", start).punct('!', Spacing::Alone, start);
    out.open(Delim::Brace, end).str_lit(m.text, end).close(end);
  }
  return out;
}

Result<TokenStream> derive_or_error(const TokenBuf& input, Target target) {
  Result<DeriveInput> item = parse_derive_input(input);
  if (!item) return qm::move(item.error());
  return expand::derive(*item, target);
}

TokenStream derive_error(const TokenBuf& input, Target target) {
  Result<TokenStream> out = derive_or_error(input, target);
  if (!out) return render_compile_error(out.error());
  return qm::move(*out);
}

}  // namespace qm

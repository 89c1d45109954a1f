#include "platform/syntax.h"

namespace qm {

// Placeholder until the full parser lands: finds the item kind and its span.
Result<DeriveInput> parse_derive_input(const TokenBuf& buf) {
  DeriveInput d;
  d.buf = &buf;
  if (buf.size() == 0) return Error::at(kCallSite, kCallSite, "unexpected end of input, expected an item");
  d.first = 0;
  d.last = buf[buf.size() - 1].kind == InKind::Close ? buf[buf.size() - 1].match : buf.size() - 1;
  for (TokenId i = 0; i < buf.size(); i = buf.next(i)) {
    if (buf.is_ident(i, "struct")) { d.kind = DataKind::Struct; break; }
    if (buf.is_ident(i, "enum")) { d.kind = DataKind::Enum; break; }
    if (buf.is_ident(i, "union")) { d.kind = DataKind::Union; break; }
  }
  return d;
}

}  // namespace qm

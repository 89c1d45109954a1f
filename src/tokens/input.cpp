// The input buffer's looks at one token and the linking of its groups
// (tokens/input.h).
#include "tokens/input.h"

namespace qm {

// An index at or past end() answers false, so callers may look ahead without a bounds check of
// their own.
bool TokenBuf::is_ident(TokenId i, Str text) const noexcept {
  return i < end() && toks[i.index()].kind == InKind::Ident && toks[i.index()].text == text;
}

bool TokenBuf::is_punct(TokenId i, char c) const noexcept {
  return i < end() && toks[i.index()].kind == InKind::Punct && toks[i.index()].text[0] == c;
}

bool TokenBuf::is_open(TokenId i, Delim d) const noexcept {
  // The kind is tested before delim(), because the same flags byte holds a Spacing in a Punct
  // token.
  return i < end() && toks[i.index()].kind == InKind::Open && toks[i.index()].delim() == d;
}

bool link_groups(TokenBuf& buf) {
  Vec<TokenId> open;
  buf.has_invisible = false;
  for (TokenId i{0}; i < buf.end(); ++i) {
    InTok& t = buf[i];
    if (t.kind == InKind::Open && t.delim() == Delim::None) buf.has_invisible = true;
    if (t.kind == InKind::Open) {
      open.push_back(i);
    } else if (t.kind == InKind::Close) {
      if (open.empty() || buf[open.back()].delim() != t.delim()) return false;
      // Each end gets the other's index: `([])` links 1 with 2, then 0 with 3.
      t.match = open.back();
      buf[open.back()].match = i;
      open.pop_back();
    } else {
      t.match = kNoToken;
    }
  }
  return open.empty();
}

}  // namespace qm

// The linking of the input buffer's groups (tokens/input.h).
#include "tokens/input.h"

namespace qm {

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

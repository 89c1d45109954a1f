// The input buffer: the tokens the compiler handed us, flat, where an opening
// delimiter knows the index of its closer, so a whole group is skipped in one
// step; and the linking of those groups. Every input token has its own span
// handle (SpanId::of).
#pragma once

#include "tokens/ids.h"

namespace qm {

enum class Delim : u8 { Paren = 0, Bracket = 1, Brace = 2, None = 3 };
enum class Spacing : u8 { Alone = 0, Joint = 1 };

enum class InKind : u8 { Ident = 0, Punct = 1, Literal = 2, Open = 3, Close = 4 };

struct InTok {
  InKind kind;
  u8 flags;         // Punct: Spacing; Open/Close: Delim
  TokenId match = kNoToken;   // Open: index of its Close; Close: index of its Open
  Str text;                   // ident as printed (raw ones with `r#`), the punct char, literal source
};

class TokenBuf {
 public:
  Vec<InTok> toks;
  // Whether any group has invisible delimiters (macro_rules fragments), so
  // that the parser can skip looking for them; link_groups finds out.
  bool has_invisible = true;

  usize size() const { return toks.size(); }
  // The index after the last token: where a reading of the whole buffer ends.
  TokenId end() const { return TokenId(static_cast<u32>(toks.size())); }
  const InTok& operator[](TokenId i) const { return toks[i.index()]; }
  InTok& operator[](TokenId i) { return toks[i.index()]; }

  bool is_ident(TokenId i, Str text) const {
    return i < end() && toks[i.index()].kind == InKind::Ident && toks[i.index()].text == text;
  }
  bool is_punct(TokenId i, char c) const {
    return i < end() && toks[i.index()].kind == InKind::Punct && toks[i.index()].text[0] == c;
  }
  bool is_open(TokenId i, Delim d) const {
    return i < end() && toks[i.index()].kind == InKind::Open && toks[i.index()].flags == static_cast<u8>(d);
  }
  bool joint(TokenId i) const { return toks[i.index()].flags == static_cast<u8>(Spacing::Joint); }
  // The index after token i: after the whole group when i opens one.
  TokenId next(TokenId i) const { return toks[i.index()].kind == InKind::Open ? toks[i.index()].match + 1 : i + 1; }
};

// Builds the matching indices of a buffer whose Open/Close entries were
// appended in order. Returns false if the delimiters do not balance.
bool link_groups(TokenBuf& buf);

}  // namespace qm

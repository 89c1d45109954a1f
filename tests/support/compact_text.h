// The compact text of tokens that the corpus uses: tokens concatenated, with
// one space between two tokens whose touching characters are both identifier
// characters. `Vec < & 'a mut T >` is `Vec<&'a mut T>`.
#pragma once

#include <string>
#include <string_view>

#include "tokens/output.h"

namespace qm {

inline bool compact_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

struct CompactText {
  std::string out;

  void add(std::string_view t) {
    if (t.empty()) return;
    if (!out.empty() && compact_ident_char(out.back()) && compact_ident_char(t.front())) out += ' ';
    out += t;
  }
  void delim(Delim d, bool open) {
    if (d == Delim::None) return;  // invisible
    char c = open ? opener(d) : closer(d);
    add(std::string_view(&c, 1));
  }
  // Input tokens [begin, end), groups as their delimiters.
  void raw(const TokenBuf& b, TokenId begin, TokenId end) {
    for (TokenId i = begin; i < end && i < b.end(); ++i) {
      const InTok& t = b[i];
      if (t.kind == InKind::Open || t.kind == InKind::Close) delim(t.delim(), t.kind == InKind::Open);
      else add(t.text);
    }
  }
  // A stream, copied groups expanded from `b`.
  void stream(const TokenStream& ts, const TokenBuf& b) {
    for (const Token& t : ts.toks) {
      if (t.kind == Kind::Copy && t.copied_kind() == InKind::Open) raw(b, t.src, b[t.src].match + 1);
      else if (t.kind == Kind::Open) delim(t.delim(), true);
      else if (t.kind == Kind::Close) add(")");
      else add(t.text);
    }
  }
};

inline std::string compact(const TokenStream& ts, const TokenBuf& b) {
  CompactText c;
  c.stream(ts, b);
  return c.out;
}
inline std::string compact(const TokenBuf& b, TokenId begin, TokenId end) {
  CompactText c;
  c.raw(b, begin, end);
  return c.out;
}

}  // namespace qm

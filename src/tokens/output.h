// Output tokens and streams: a `TokenStream` is a flat vector of `Token`s in
// which groups are bracketed by `Open`/`Close` entries. A token is either
// made by the core (identifier, punctuation, string literal made from its
// value, group) or a `Copy` of an input token, which the door hands back to
// the compiler as the very same token (a copied group comes back whole,
// delimiter spans included).
//
// Text is never owned by a token: it points into the input buffer, into
// static storage, or into the per-call `Arena`.
#pragma once

#include "tokens/input.h"

namespace qm {

enum class Kind : u8 {
  Ident,    // text as printed (`r#` prefix for raw identifiers)
  Punct,    // text: one character; flags: Spacing
  Literal,  // a string literal made from its value; text: the value
  Open,     // flags: Delim
  Close,
  Copy,     // input token `src` (with its whole group when it opens one); flags: its InKind
};

struct Token {
  Kind kind = Kind::Ident;
  u8 flags = 0;  // read by the accessors below
  // Ident: an ASCII identifier, not raw; Punct: a Rust punctuation mark. The
  // writer may then pass the token to the door as source text.
  bool plain = false;
  SpanId span = kCallSite;  // for Copy: the input token's own span
  TokenId src = kNoToken;   // for Copy: the input index
  Str text;    // for Copy: the input token's text (empty for a group)

  // `flags` read by kind: Punct, Open, Copy.
  Spacing spacing() const { return static_cast<Spacing>(flags); }
  Delim delim() const { return static_cast<Delim>(flags); }
  InKind copied_kind() const { return static_cast<InKind>(flags); }
  bool is_ident() const { return kind == Kind::Ident || (kind == Kind::Copy && copied_kind() == InKind::Ident); }
  bool is_ident(Str t) const { return is_ident() && text == t; }
  bool is_punct(char c) const {
    return (kind == Kind::Punct || (kind == Kind::Copy && copied_kind() == InKind::Punct)) && text.size() == 1 &&
           text[0] == c;
  }
};

// Token makers. Texts given as string literals are kept as they are; any
// other text is copied into the arena.
Token make_ident_view(Str stable_text, SpanId span = kCallSite) noexcept;
Token make_ident(Str text, SpanId span = kCallSite);
Token make_punct(char c, Spacing spacing = Spacing::Alone, SpanId span = kCallSite);
// The static one-character text of `c` when it is a Rust punctuation mark
// (one of `=<>!~+-*/%^&|@.,;:#$?'`, the `'` of a lifetime included), else
// null. The one table of the marks: the input check, the token makers, the
// templates and the tools' lexer all ask here.
const char* punct_mark(char c) noexcept;
Token make_str_lit(Str value, SpanId span = kCallSite);
Token copy_of(const TokenBuf& buf, TokenId i) noexcept;

class TokenStream {
 public:
  Vec<Token> toks;

  bool empty() const { return toks.empty(); }
  usize size() const { return toks.size(); }

  TokenStream& push(const Token& t) {
    toks.push_back(t);
    return *this;
  }
  TokenStream& append(const TokenStream& other) {
    toks.append(other.toks.begin(), other.toks.end());
    return *this;
  }
  // A string literal's text, kept as it is (one function for every
  // literal: a template over the array's length made one per length).
  TokenStream& ident(const char* literal, SpanId span = kCallSite);
  // These and the rest, out of line (output.cpp): every stage calls them,
  // and each unit of the cargo build would otherwise compile them again.
  TokenStream& ident(Str text, SpanId span = kCallSite);
  TokenStream& punct(char c, Spacing spacing = Spacing::Alone, SpanId span = kCallSite);
  // `::` as two colons, the first joined to the second.
  TokenStream& path_sep(SpanId first = kCallSite, SpanId second = kCallSite);
  TokenStream& str_lit(Str value, SpanId span = kCallSite);
  TokenStream& open(Delim d, SpanId span = kCallSite);
  TokenStream& close(SpanId span = kCallSite);
  // Copies input tokens [begin, end) (a group as one Copy of the whole tree).
  TokenStream& copy(const TokenBuf& buf, TokenId begin, TokenId end);
};

// Kept in arena storage, freed without being destroyed (see Vec).
static_assert(QM_TRIVIALLY_DESTRUCTIBLE(TokenStream));

}  // namespace qm

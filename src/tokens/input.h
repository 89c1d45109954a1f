// The input buffer: the tokens the compiler handed us, flat, where an opening
// delimiter knows the index of its closer, so a whole group is skipped in one
// step; and the linking of those groups. Every input token has its own span
// handle (SpanId::of). The token model starts here, so its delimiters and
// spacing, which output tokens carry too, are declared here.
#pragma once

#include "tokens/ids.h"

namespace qm {

// The numbers of the wire (abi/abi.h), so that a token's `flags` and kind
// cross it as they are.
enum class Delim : u8 {
  Paren = QM_DELIM_PAREN,
  Bracket = QM_DELIM_BRACKET,
  Brace = QM_DELIM_BRACE,
  None = QM_DELIM_NONE,
};
enum class Spacing : u8 { Alone = QM_SPACING_ALONE, Joint = QM_SPACING_JOINT };

// The characters of a visible delimiter; '\0' for an invisible one.
constexpr char opener(Delim d) {
  return d == Delim::Paren ? '(' : d == Delim::Bracket ? '[' : d == Delim::Brace ? '{' : '\0';
}
constexpr char closer(Delim d) {
  return d == Delim::Paren ? ')' : d == Delim::Bracket ? ']' : d == Delim::Brace ? '}' : '\0';
}

enum class InKind : u8 {
  Ident = QM_IN_IDENT,
  Punct = QM_IN_PUNCT,
  Literal = QM_IN_LITERAL,
  Open = QM_IN_OPEN,
  Close = QM_IN_CLOSE,
};

struct InTok {
  InKind kind;
  u8 flags;         // Punct: Spacing; Open/Close: Delim; read by the accessors
  TokenId match = kNoToken;   // Open: index of its Close; Close: index of its Open
  Str text;                   // ident as printed (raw ones with `r#`), the punct char, literal source

  Spacing spacing() const { return static_cast<Spacing>(flags); }
  Delim delim() const { return static_cast<Delim>(flags); }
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

  // The looks at one token, out of line (input.cpp): the parser's files,
  // the attribute reader and the writer ask, and each unit of the cargo
  // build would otherwise compile them again.
  bool is_ident(TokenId i, Str text) const noexcept;
  bool is_punct(TokenId i, char c) const noexcept;
  bool is_open(TokenId i, Delim d) const noexcept;
  bool joint(TokenId i) const { return toks[i.index()].spacing() == Spacing::Joint; }
  // The index after token i: after the whole group when i opens one.
  TokenId next(TokenId i) const { return toks[i.index()].kind == InKind::Open ? toks[i.index()].match + 1 : i + 1; }
};

// Builds the matching indices of a buffer whose Open/Close entries were
// appended in order. Returns false if the delimiters do not balance.
bool link_groups(TokenBuf& buf);

}  // namespace qm

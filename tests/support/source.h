// Rust source made into what a test looks at: lexed, parsed, or expanded
// through the C ABI, with everything the results point into kept alive beside
// them (the source text, the tokens, the tree, which holds the token buffer's
// address, and the input records). For that reason none of these is ever
// copied or moved: declare one where it is used.
//
// `$( ... )` in the source stands for an invisible group, the way macro_rules
// hands over a substituted fragment.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parse/syntax.h"
#include "tests/support/abi_io.h"
#include "tests/support/compact_text.h"
#include "tools/lex/lexer.h"

namespace qm {

// Lexes `src`, turning every `$( ... )` into an invisible group.
inline Lexed lex_with_invisible(std::string_view src) {
  Lexed l = lex(src);
  if (!l.ok()) return l;
  Vec<InTok> toks;
  std::vector<LineCol> pos, end;
  std::vector<bool> hidden(l.buf.size(), false);
  for (TokenId i{0}; i < l.buf.end(); ++i) {
    if (l.buf.is_punct(i, '$') && l.buf.is_open(i + 1, Delim::Paren)) {
      hidden[(i + 1).index()] = hidden[l.buf[i + 1].match.index()] = true;
      continue;
    }
    InTok t = l.buf[i];
    if (hidden[i.index()]) t.flags = static_cast<std::uint8_t>(Delim::None);
    toks.push_back(t);
    pos.push_back(l.pos[i.index()]);
    end.push_back(l.end[i.index()]);
  }
  l.buf.toks = std::move(toks);
  l.pos = std::move(pos);
  l.end = std::move(end);
  link_groups(l.buf);
  return l;
}

// Source text and its tokens; a test failure when the text does not lex.
struct LexedSource {
  std::string source;
  Lexed lexed;

  explicit LexedSource(std::string_view src) : source(src), lexed(lex_with_invisible(source)) {
    EXPECT_TRUE(lexed.ok()) << source << "\n  lex error: " << lexed.error;
  }
  LexedSource(const LexedSource&) = delete;
  LexedSource& operator=(const LexedSource&) = delete;

  // "LINE:COL" of a span handle; "call" for the call-site and mixed-site ones.
  std::string at(SpanId span) const {
    LineCol p;
    if (!lexed.where(span, p)) return "call";
    return std::to_string(p.line) + ":" + std::to_string(p.col);
  }
  std::string at_token(TokenId i) const { return at(SpanId::of(i)); }
  std::string text(const TokenStream& ts) const { return compact(ts, lexed.buf); }
};

// An item lexed and parsed.
struct ParsedItem : LexedSource {
  Result<DeriveInput> input;

  explicit ParsedItem(std::string_view src) : LexedSource(src), input(parse_derive_input(lexed.buf)) {}

  // "LINE:COL message" of the first error, or "ok".
  std::string error() {
    if (input) return "ok";
    const Message& m = input.error().messages.front();
    return at(m.start) + " " + std::string(m.text);
  }
  // Whether the item parsed; a test failure when it did not.
  bool expect_parsed() {
    if (input) return true;
    ADD_FAILURE() << "does not parse: " << source << "\n  " << error();
    return false;
  }
  // The tree, once expect_parsed() (an empty tree when the item did not parse).
  const DeriveInput& tree() {
    expect_parsed();
    return *input;
  }
};

// An item lexed, flattened into the input records and expanded through the
// C ABI; the Expansion is the call's output.
struct AbiSource : LexedSource {
  support::AbiInput in;
  qm_input view;
  explicit AbiSource(std::string_view src) : LexedSource(src), in(support::to_abi(lexed.buf)), view(in.view()) {}
};
struct SourceExpansion : AbiSource, support::Expansion {
  explicit SourceExpansion(std::string_view src) : AbiSource(src), support::Expansion(&view) {}
  using support::Expansion::text;  // the output's text
};

}  // namespace qm

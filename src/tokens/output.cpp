// Output tokens and streams (tokens/output.h): the token makers and the
// stream's group and copy pushers.
#include "tokens/output.h"

#include "base/arena.h"
#include "base/ascii.h"

namespace qm {

namespace {
bool is_plain_ident(Str s) noexcept {
  if (s.empty() || is_ascii_digit(s[0])) return false;
  for (char c : s)
    if (!is_ascii_ident_char(c)) return false;
  return true;
}
}  // namespace

Token make_ident_view(Str stable_text, SpanId span) noexcept {
  Token t;
  t.kind = Kind::Ident;
  t.span = span;
  t.text = stable_text;
  t.plain = is_plain_ident(stable_text);
  return t;
}

Token make_ident(Str text, SpanId span) { return make_ident_view(arena().save(text), span); }

const char* punct_mark(char c) noexcept {
  // One static character per punctuation mark, so a punct token's text never
  // points into a temporary.
  static constexpr char kPunctChars[] = "=<>!~+-*/%^&|@.,;:#$?'";
  return find_byte(kPunctChars, c, sizeof kPunctChars - 1);
}

Token make_punct(char c, Spacing spacing, SpanId span) {
  Token t;
  t.kind = Kind::Punct;
  t.flags = static_cast<u8>(spacing);
  t.span = span;
  const char* p = punct_mark(c);
  t.plain = p != nullptr;
  t.text = p ? Str(p, 1) : arena().save(Str(&c, 1));
  return t;
}

Token make_str_lit(Str value, SpanId span) {
  Token t;
  t.kind = Kind::Literal;
  t.span = span;
  t.text = arena().save(value);
  return t;
}

Token copy_of(const TokenBuf& buf, TokenId i) noexcept {
  Token t;
  t.kind = Kind::Copy;
  t.flags = static_cast<u8>(buf[i].kind);
  t.span = SpanId::of(i);
  t.src = i;
  if (buf[i].kind != InKind::Open) t.text = buf[i].text;
  return t;
}

TokenStream& TokenStream::ident(const char* literal, SpanId span) { return push(make_ident_view(Str(literal), span)); }
TokenStream& TokenStream::ident(Str text, SpanId span) { return push(make_ident(text, span)); }
TokenStream& TokenStream::punct(char c, Spacing spacing, SpanId span) { return push(make_punct(c, spacing, span)); }
TokenStream& TokenStream::path_sep(SpanId first, SpanId second) {
  punct(':', Spacing::Joint, first);
  return punct(':', Spacing::Alone, second);
}
TokenStream& TokenStream::str_lit(Str value, SpanId span) { return push(make_str_lit(value, span)); }

TokenStream& TokenStream::open(Delim d, SpanId span) {
  Token t;
  t.kind = Kind::Open;
  t.flags = static_cast<u8>(d);
  t.span = span;
  return push(t);
}

TokenStream& TokenStream::close(SpanId span) {
  Token t;
  t.kind = Kind::Close;
  t.span = span;
  return push(t);
}

TokenStream& TokenStream::copy(const TokenBuf& buf, TokenId begin, TokenId end) {
  // A closing entry is never copied on its own: a range that leaves its group
  // keeps the tokens and drops the stray closer.
  for (TokenId i = begin; i < end && i < buf.end(); i = buf.next(i))
    if (buf[i].kind != InKind::Close) push(copy_of(buf, i));
  return *this;
}

}  // namespace qm

// The derive-input parser: one struct, enum or union definition read from the
// flat token buffer by recursive descent, into the tree of syntax.h. This
// file reads the item itself; the rules of each family of syntax are in the
// other parse_*.cpp files (see parser.h).

#include "parse/parser.h"
#include "base/utf8.h"

namespace qm {
namespace parse {

bool is_reserved_word(Str s) noexcept {
  // The words of each length, written one after the other: a name is
  // compared only with the words as long as it is. `async`, `await`, `dyn`
  // and `try` are not among them: they are names in a 2015 crate, and a
  // later edition never hands them over as such (the compiler refuses the
  // item first, or writes them `r#dyn`).
  static constexpr Str kWordsOfLength[] = {
      "",
      "_",
      "asdofnifin",
      "boxforletmodmutpubrefuse",
      "elseenumimplloopmoveprivSelfselftruetype",
      "breakconstcratefalsefinalmacromatchsupertraitwherewhileyield",
      "becomeexternreturnstaticstructtypeofunsafe",
      "unsizedvirtual",
      "abstractcontinueoverride"};
  if (s.empty() || s.size() >= sizeof kWordsOfLength / sizeof kWordsOfLength[0]) return false;
  Str words = kWordsOfLength[s.size()];
  for (usize at = 0; at < words.size(); at += s.size())
    if (words[at] == s[0] && words.substr(at, s.size()) == s) return true;
  return false;
}

String describe_input_token(const TokenBuf& b, TokenId i) {
  const InTok& t = b[i];
  switch (t.kind) {
    case InKind::Ident:
      return "`" + t.text + "`";
    case InKind::Literal: {
      usize n = t.text.size() <= 40 ? t.text.size() : 40;
      while (n < t.text.size() && n > 0 && is_utf8_continuation(static_cast<unsigned char>(t.text[n]))) --n;
      return "literal `" + t.text.substr(0, n) + (n < t.text.size() ? "...`" : "`");
    }
    case InKind::Punct: {
      if (t.text[0] == '\'' && b.joint(i) && i + 1 < b.end() && b[i + 1].kind == InKind::Ident)
        return "`'" + b[i + 1].text + "`";
      // The longest operator that the joined marks from here spell.
      static constexpr Str kOps[] = {"<<=", ">>=", "...", "..=", "::", "->", "=>", "==", "!=", "<=",
                                                   ">=",  "&&",  "||",  "+=",  "-=", "*=", "/=", "%=", "^=", "&=",
                                                   "|=",  "<<",  ">>",  ".."};
      String run(1, t.text[0]);
      for (TokenId j = i; run.size() < 3 && b.joint(j) && j + 1 < b.end() && b[j + 1].kind == InKind::Punct; ++j)
        run += b[j + 1].text[0];
      for (Str op : kOps)
        if (Str(run).substr(0, op.size()) == op) return "`" + op + "`";
      return "`" + run.substr(0, 1) + "`";
    }
    case InKind::Open:
    case InKind::Close:
      break;
  }
  bool open = t.kind == InKind::Open;
  switch (t.delim()) {
    case Delim::Paren: return open ? "`(`" : "`)`";
    case Delim::Bracket: return open ? "`[`" : "`]`";
    case Delim::Brace: return open ? "`{`" : "`}`";
    case Delim::None: break;
  }
  return "an invisible group";
}

// The helpers of parser.h that every grammar file calls and that are more
// than a look at one token: defined here once rather than in each of the
// units the build glues the grammar files into.

// The looks at the next tokens and the steps over them that every rule
// takes (parser.h). Not inline: the compiler calls them rather than
// building them into their callers at the plug-in's level, and each unit of
// the cargo build that holds a grammar file would compile them again.

TokenId InputParser::peek(const ParseCursor& c, int n) const noexcept {
  TokenId i = skip_invisible(b_, c.pos, c.end);
  for (; n > 0 && i < c.end; --n) i = skip_invisible(b_, b_.next(i), c.end);
  return i;
}

bool InputParser::punct(const ParseCursor& c, char ch, int n) const noexcept { return is_punct_at(c, peek(c, n), ch); }

bool InputParser::punct2(const ParseCursor& c, char a, char b2, int n) const noexcept {
  TokenId i = peek(c, n);
  return is_punct_at(c, i, a) && b_.joint(i) && is_punct_at(c, i + 1, b2);
}

bool InputParser::eat_path_sep(ParseCursor& c) noexcept {
  if (!punct2(c, ':', ':')) return false;
  bump2(c);
  return true;
}

bool InputParser::single_colon(const ParseCursor& c) const noexcept { return punct(c, ':') && !punct2(c, ':', ':'); }

bool InputParser::single_eq(const ParseCursor& c) const noexcept { return punct(c, '=') && !punct2(c, '=', '=') && !punct2(c, '=', '>'); }

bool InputParser::ident(const ParseCursor& c, Str text, int n) const noexcept {
  TokenId i = peek(c, n);
  return i < c.end && b_.is_ident(i, text);
}

bool InputParser::any_ident(const ParseCursor& c, int n) const noexcept {
  TokenId i = peek(c, n);
  return i < c.end && b_[i].kind == InKind::Ident;
}

bool InputParser::name_ident(const ParseCursor& c, int n) const noexcept {
  TokenId i = peek(c, n);
  return i < c.end && b_[i].kind == InKind::Ident && !is_reserved_word(b_[i].text);
}

bool InputParser::literal(const ParseCursor& c, int n) const noexcept {
  TokenId i = peek(c, n);
  return i < c.end && b_[i].kind == InKind::Literal;
}

bool InputParser::group(const ParseCursor& c, Delim d, int n) const noexcept {
  TokenId i = peek(c, n);
  return i < c.end && b_.is_open(i, d);
}

bool InputParser::lifetime(const ParseCursor& c) const noexcept {
  TokenId i = peek(c);
  return is_punct_at(c, i, '\'') && b_.joint(i) && i + 1 < c.end && b_[i + 1].kind == InKind::Ident;
}

TokenId InputParser::level_end(TokenId i, TokenId end) const noexcept {
  while (i < end && b_[i].kind != InKind::Close) i = b_.next(i);
  return i < end ? i : end;
}

void InputParser::skip_hollow(ParseCursor& c) const noexcept {
  while (c.pos < c.end && is_none_delim(b_[c.pos]) &&
         (b_[c.pos].kind == InKind::Close || b_[c.pos].match == c.pos + 1))
    c.pos = b_[c.pos].kind == InKind::Close ? c.pos + 1 : c.pos + 2;
}

TokenId InputParser::bump(ParseCursor& c) noexcept {
  TokenId i = peek(c);
  if (i >= c.end) return i;
  c.last = i;
  c.pos = b_.next(i);
  return i;
}

TokenId InputParser::bump2(ParseCursor& c) noexcept {  // two joined marks, or a lifetime
  TokenId i = peek(c);
  if (i + 1 >= c.end) return bump(c);
  c.last = i + 1;
  c.pos = i + 2;
  return i;
}

bool InputParser::path_start(const ParseCursor& c) const noexcept {
  if (punct2(c, ':', ':')) return true;
  TokenId i = peek(c);
  if (i >= c.end || b_[i].kind != InKind::Ident) return false;
  return !is_reserved_word(b_[i].text) || is_path_keyword(b_[i].text);
}

bool InputParser::const_value_start(const ParseCursor& c) const noexcept {
  return literal(c) || group(c, Delim::Brace) || ident(c, "true") || ident(c, "false") ||
         (punct(c, '-') && literal(c, 1));
}

bool InputParser::bound_start(const ParseCursor& c) const noexcept {
  return any_ident(c) || punct2(c, ':', ':') || punct(c, '?') || punct(c, '~') || punct(c, '!') || lifetime(c) ||
         group(c, Delim::Paren);
}

bool InputParser::dyn_object_start(const ParseCursor& c) const noexcept {
  ParseCursor next{peek(c, 1), c.end};
  if (any_ident(next)) return path_start(next) || ident(next, "for") || ident(next, "const") || ident(next, "use");
  return bound_start(next) && !punct2(next, ':', ':') && !macro_bang(next);
}

bool InputParser::macro_bang(const ParseCursor& c) const noexcept {
  return punct(c, '!') && (group(c, Delim::Paren, 1) || group(c, Delim::Bracket, 1) || group(c, Delim::Brace, 1));
}

bool InputParser::where_end(const ParseCursor& c) const noexcept {
  return at_end(c) || group(c, Delim::Brace) || punct(c, ',') || punct(c, ';') || single_colon(c) || punct(c, '=');
}

void InputParser::copy_range(TokenStream& out, TokenId begin, TokenId end) const {
  for (TokenId i = begin; i < end;) {
    const InTok& t = b_[i];
    if (t.kind == InKind::Open && t.match < end) {
      out.push(copy_of(b_, i));
      i = t.match + 1;
    } else if (t.kind == InKind::Open || t.kind == InKind::Close) {
      ++i;
    } else {
      out.push(copy_of(b_, i));
      ++i;
    }
  }
}

SpanId InputParser::error_span(TokenId i) const noexcept {
  if (i < b_.end() && b_[i].kind != InKind::Close) return SpanId::of(i);
  if (i < b_.end()) return SpanId::of(b_[i].match);
  return b_.size() > 0 ? SpanId::of(b_.end() - 1) : kCallSite;
}

bool InputParser::fail_at(TokenId i, String msg) {
  if (!err_) err_ = Error::at(error_span(i), error_span(i), qm::move(msg));
  return false;
}

bool InputParser::expected(const ParseCursor& c, Str what) {
  TokenId i = peek(c);
  if (i >= c.end) return fail_at(i, "unexpected end of input, expected " + what);
  return fail_at(i, "expected " + what + ", found " + describe_input_token(b_, i));
}

bool InputParser::too_deep(const ParseCursor& c, const char* what) {
  return fail_at(peek(c), Str(what) + " nested too deeply");
}

// After the generics of a struct: `where ... {...}`, `(...) where ... ;`,
// or `where ... ;`.
bool InputParser::parse_struct_body(ParseCursor& c, DeriveInput& d) {
  if (ident(c, "where") && !parse_where_clause(c, d.generics)) return false;
  if (!d.generics.has_where && group(c, Delim::Paren)) {
    if (!parse_fields(bump(c), d.fields)) return false;
    if (ident(c, "where") && !parse_where_clause(c, d.generics)) return false;
    if (!punct(c, ';')) return expected(c, d.generics.has_where ? "`;`" : "`where` or `;`");
    d.last = bump(c);
    return true;
  }
  if (group(c, Delim::Brace)) {
    d.last = bump(c);
    return parse_fields(d.last, d.fields);
  }
  if (punct(c, ';')) {
    d.fields.shape = Shape::Unit;
    d.last = bump(c);
    return true;
  }
  return expected(c, d.generics.has_where ? "`{` or `;`" : "`where`, `{`, `(` or `;`");
}

// After the generics of an enum or union: `where ... {...}`.
bool InputParser::parse_braced_body(ParseCursor& c, DeriveInput& d) {
  if (ident(c, "where") && !parse_where_clause(c, d.generics)) return false;
  if (!group(c, Delim::Brace)) return expected(c, d.generics.has_where ? "`{`" : "`where` or `{`");
  d.last = bump(c);
  return d.kind == DataKind::Enum ? parse_variants(d.last, d.variants) : parse_fields(d.last, d.fields);
}

bool InputParser::parse_item(ParseCursor& c, DeriveInput& d) {
  if (!parse_outer_attrs(c, d.attrs)) return false;
  TokenId vis_begin = peek(c);
  if (!parse_vis(c, d.vis)) return false;
  if (ident(c, "struct")) {
    d.kind = DataKind::Struct;
  } else if (ident(c, "enum")) {
    d.kind = DataKind::Enum;
  } else if (ident(c, "union")) {
    d.kind = DataKind::Union;
  } else {
    return expected(c, "`struct`, `enum` or `union`");
  }
  TokenId kw = bump(c);
  d.first = !d.attrs.empty() ? d.attrs.front().pound : !d.vis.empty() ? vis_begin : kw;
  if (!name_ident(c)) return expected(c, "identifier");
  d.ident = copy_of(b_, bump(c));
  if (!parse_generics(c, d.generics)) return false;
  if (!(d.kind == DataKind::Struct ? parse_struct_body(c, d) : parse_braced_body(c, d))) return false;
  if (!at_end(c)) return fail_at(peek(c), "unexpected token after the item");
  return true;
}

Result<DeriveInput> InputParser::run() {
  DeriveInput d;
  d.buf = &b_;
  ParseCursor c{TokenId(0), b_.end()};
  if (parse_item(c, d)) return d;
  return err_ ? qm::move(*err_) : Error::at(kCallSite, kCallSite, "parse error");
}

}  // namespace parse

Result<DeriveInput> parse_derive_input(const TokenBuf& buf) {
  parse::InputParser p(buf);
  return p.run();
}

}  // namespace qm

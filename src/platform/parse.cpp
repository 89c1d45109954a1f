// The derive-input parser: one struct, enum or union definition read from the
// flat token buffer by recursive descent, into the tree of syntax.h.
//
// Invisible (None-delimited) groups, which macro_rules puts around the
// fragments it substitutes, are seen through: the cursor steps over their
// delimiters, except at the start of a type, where such a group is one
// opaque type, as it is to the compiler.
//
// Nesting is bounded only by the input. Groups whose inside does not matter
// are skipped in one step; the rules that do recurse (types and bounds)
// count their depth and stop with an error past kMaxParseDepth.

#include "platform/syntax.h"

namespace qm {
namespace {

constexpr int kMaxParseDepth = 256;

// Words that cannot be an identifier (an item, field or parameter name, or
// the start of a path type). `self`, `Self`, `super` and `crate` are among
// them but may start a path.
bool is_reserved_word(Str s) {
  // The words of each length, written one after the other: a name is
  // compared only with the words as long as it is.
  static constexpr Str kWordsOfLength[] = {
      "",
      "_",
      "asdofnifin",
      "boxdynforletmodmutpubreftryuse",
      "elseenumimplloopmoveprivSelfselftruetype",
      "asyncawaitbreakconstcratefalsefinalmacromatchsupertraitwherewhileyield",
      "becomeexternreturnstaticstructtypeofunsafe",
      "unsizedvirtual",
      "abstractcontinueoverride"};
  if (s.empty() || s.size() >= sizeof kWordsOfLength / sizeof kWordsOfLength[0]) return false;
  Str words = kWordsOfLength[s.size()];
  for (std::size_t at = 0; at < words.size(); at += s.size())
    if (words[at] == s[0] && words.substr(at, s.size()) == s) return true;
  return false;
}

bool is_path_keyword(Str s) { return s == "self" || s == "Self" || s == "super" || s == "crate"; }

bool is_none_delim(const InTok& t) {
  return (t.kind == InKind::Open || t.kind == InKind::Close) && t.flags == static_cast<std::uint8_t>(Delim::None);
}

// How an error message names input token i: `name`, `::`, `'a`, literal
// `"text"` (long ones cut), `(`.
String describe_input_token(const TokenBuf& b, TokenId i) {
  const InTok& t = b[i];
  switch (t.kind) {
    case InKind::Ident:
      return "`" + String(t.text) + "`";
    case InKind::Literal: {
      std::size_t n = t.text.size() <= 40 ? t.text.size() : 40;
      while (n < t.text.size() && n > 0 && (static_cast<unsigned char>(t.text[n]) & 0xC0) == 0x80) --n;
      return "literal `" + String(t.text.substr(0, n)) + (n < t.text.size() ? "...`" : "`");
    }
    case InKind::Punct: {
      if (t.text[0] == '\'' && b.joint(i) && i + 1 < b.size() && b[i + 1].kind == InKind::Ident)
        return "`'" + String(b[i + 1].text) + "`";
      // The longest operator that the joined marks from here spell.
      static constexpr Str kOps[] = {"<<=", ">>=", "...", "..=", "::", "->", "=>", "==", "!=", "<=",
                                                   ">=",  "&&",  "||",  "+=",  "-=", "*=", "/=", "%=", "^=", "&=",
                                                   "|=",  "<<",  ">>",  ".."};
      String run(1, t.text[0]);
      for (TokenId j = i; run.size() < 3 && b.joint(j) && j + 1 < b.size() && b[j + 1].kind == InKind::Punct; ++j)
        run += b[j + 1].text[0];
      for (Str op : kOps)
        if (Str(run).substr(0, op.size()) == op) return "`" + String(op) + "`";
      return "`" + run.substr(0, 1) + "`";
    }
    case InKind::Open:
    case InKind::Close:
      break;
  }
  bool open = t.kind == InKind::Open;
  switch (static_cast<Delim>(t.flags)) {
    case Delim::Paren: return open ? "`(`" : "`)`";
    case Delim::Bracket: return open ? "`[`" : "`]`";
    case Delim::Brace: return open ? "`{`" : "`}`";
    case Delim::None: break;
  }
  return "an invisible group";
}

// A position in the buffer and the end of the group being read (the index of
// its Close, or the buffer's size). `last` is the last token taken.
struct ParseCursor {
  TokenId pos = 0;
  TokenId end = 0;
  TokenId last = kNoToken;
};

class InputParser {
 public:
  explicit InputParser(const TokenBuf& buf) : b_(buf) {}

  Result<DeriveInput> run();

 private:
  const TokenBuf& b_;
  Option<Error> err_;
  int depth_ = 0;

  // ---- looking at tokens ----

  // The first token at or after i that is not an invisible delimiter.
  TokenId see(TokenId i, TokenId end) const {
    if (!b_.has_invisible) return i;
    while (i < end && is_none_delim(b_[i])) ++i;
    return i;
  }
  TokenId peek(const ParseCursor& c, int n = 0) const {
    TokenId i = see(c.pos, c.end);
    for (; n > 0 && i < c.end; --n) i = see(b_.next(i), c.end);
    return i;
  }
  bool at_end(const ParseCursor& c) const { return peek(c) >= c.end; }
  bool is_punct_at(const ParseCursor& c, TokenId i, char ch) const { return i < c.end && b_.is_punct(i, ch); }
  bool punct(const ParseCursor& c, char ch, int n = 0) const { return is_punct_at(c, peek(c, n), ch); }
  // Two marks written together, such as `::` or `->`.
  bool punct2(const ParseCursor& c, char a, char b2, int n = 0) const {
    TokenId i = peek(c, n);
    return is_punct_at(c, i, a) && b_.joint(i) && is_punct_at(c, i + 1, b2);
  }
  // Takes a `::` if one is next.
  bool eat_path_sep(ParseCursor& c) {
    if (!punct2(c, ':', ':')) return false;
    bump2(c);
    return true;
  }
  // A lone `:`, not part of `::`.
  bool single_colon(const ParseCursor& c) const { return punct(c, ':') && !punct2(c, ':', ':'); }
  // `=` not followed by `=` or `>`.
  bool single_eq(const ParseCursor& c) const { return punct(c, '=') && !punct2(c, '=', '=') && !punct2(c, '=', '>'); }
  bool ident(const ParseCursor& c, Str text, int n = 0) const {
    TokenId i = peek(c, n);
    return i < c.end && b_.is_ident(i, text);
  }
  bool any_ident(const ParseCursor& c, int n = 0) const {
    TokenId i = peek(c, n);
    return i < c.end && b_[i].kind == InKind::Ident;
  }
  // An identifier that may name something (a raw one always may).
  bool name_ident(const ParseCursor& c, int n = 0) const {
    TokenId i = peek(c, n);
    return i < c.end && b_[i].kind == InKind::Ident && !is_reserved_word(b_[i].text);
  }
  bool literal(const ParseCursor& c, int n = 0) const {
    TokenId i = peek(c, n);
    return i < c.end && b_[i].kind == InKind::Literal;
  }
  bool group(const ParseCursor& c, Delim d, int n = 0) const {
    TokenId i = peek(c, n);
    return i < c.end && b_.is_open(i, d);
  }
  bool lifetime(const ParseCursor& c) const {
    TokenId i = peek(c);
    return is_punct_at(c, i, '\'') && b_.joint(i) && i + 1 < c.end && b_[i + 1].kind == InKind::Ident;
  }
  // The start of a path: `::`, or an identifier that is not a keyword other
  // than the path keywords.
  bool path_start(const ParseCursor& c) const {
    if (punct2(c, ':', ':')) return true;
    TokenId i = peek(c);
    if (i >= c.end || b_[i].kind != InKind::Ident) return false;
    return !is_reserved_word(b_[i].text) || is_path_keyword(b_[i].text);
  }
  // A literal, `-` and a literal, `true`, `false` or a block.
  bool const_value_start(const ParseCursor& c) const {
    return literal(c) || group(c, Delim::Brace) || ident(c, "true") || ident(c, "false") ||
           (punct(c, '-') && literal(c, 1));
  }
  // What can begin a bound after a `+`.
  bool bound_start(const ParseCursor& c) const {
    return any_ident(c) || punct2(c, ':', ':') || punct(c, '?') || punct(c, '~') || punct(c, '!') || lifetime(c) ||
           group(c, Delim::Paren);
  }

  // The end of the tokens from i that stay at i's level of nesting: the
  // first closer reached, or `end`. Ranges of the tree never cross a group's
  // edge, so copying one is always sound.
  TokenId level_end(TokenId i, TokenId end) const {
    while (i < end && b_[i].kind != InKind::Close) i = b_.next(i);
    return i < end ? i : end;
  }

  // ---- taking tokens ----

  // Steps out of invisible groups that end here and over empty ones (an
  // empty `$vis` before a field's type), where a type begins: an invisible
  // group that holds something is a type of its own there.
  void skip_hollow(ParseCursor& c) const {
    while (c.pos < c.end && is_none_delim(b_[c.pos]) &&
           (b_[c.pos].kind == InKind::Close || b_[c.pos].match == c.pos + 1))
      c.pos = b_[c.pos].kind == InKind::Close ? c.pos + 1 : c.pos + 2;
  }

  // Takes the next token (a whole group when it opens one). Callers look
  // before they take; at the end nothing moves.
  TokenId bump(ParseCursor& c) {
    TokenId i = peek(c);
    if (i >= c.end) return i;
    c.last = i;
    c.pos = b_.next(i);
    return i;
  }
  TokenId bump2(ParseCursor& c) {  // two joined marks, or a lifetime
    TokenId i = peek(c);
    if (i + 1 >= c.end) return bump(c);
    c.last = i + 1;
    c.pos = i + 2;
    return i;
  }
  TokenId bump_lifetime(ParseCursor& c) { return bump2(c); }

  // Copies the tokens of [begin, end), stepping over the delimiters of
  // invisible groups that the range enters or leaves.
  void copy_range(TokenStream& out, TokenId begin, TokenId end) const {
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

  // ---- errors ----

  String describe(TokenId i) const { return describe_input_token(b_, i); }

  // The span for an error at token i, where i may be the end of the group
  // being read: then the group itself (its closer has no handle of its own),
  // or the last token of the input.
  SpanId error_span(TokenId i) const {
    if (i < b_.size() && b_[i].kind != InKind::Close) return span_of(i);
    if (i < b_.size()) return span_of(b_[i].match);
    return b_.size() > 0 ? span_of(b_.size() - 1) : kCallSite;
  }
  bool fail_at(TokenId i, String msg) {
    if (!err_) err_ = Error::at(error_span(i), error_span(i), qm::move(msg));
    return false;
  }
  // "expected WHAT, found X" at the next token, or the end-of-input form.
  bool expected(const ParseCursor& c, Str what) {
    TokenId i = peek(c);
    if (i >= c.end) return fail_at(i, "unexpected end of input, expected " + String(what));
    return fail_at(i, "expected " + String(what) + ", found " + describe(i));
  }
  bool expect_punct(ParseCursor& c, char ch, Token* out = nullptr) {
    if (!punct(c, ch)) return expected(c, String("`") + ch + "`");
    TokenId i = bump(c);
    if (out) *out = copy_of(b_, i);
    return true;
  }

  // Counts nesting for the recursive rules.
  struct Depth {
    InputParser& p;
    explicit Depth(InputParser& parser) : p(parser) { ++p.depth_; }
    ~Depth() { --p.depth_; }
    bool ok() const { return p.depth_ <= kMaxParseDepth; }
  };
  bool too_deep(const ParseCursor& c, const char* what) {
    return fail_at(peek(c), String(what) + " nested too deeply");
  }

  // ---- grammar ----

  bool parse_outer_attrs(ParseCursor& c, Vec<Attribute>& out);
  // `'a + 'b + ...` up to where `at_list_end` says the list stops.
  template <class AtEnd>
  bool parse_lifetime_bounds(ParseCursor& c, Punctuated<Bound>& bounds, AtEnd at_list_end) {
    while (!at_list_end()) {
      if (!lifetime(c)) return expected(c, "lifetime");
      Bound b;
      b.kind = BoundKind::Lifetime;
      TokenId l = bump_lifetime(c);
      b.tokens.push(copy_of(b_, l)).push(copy_of(b_, l + 1));
      bounds.push_value(qm::move(b));
      if (!punct(c, '+')) break;
      bounds.push_punct(copy_of(b_, bump(c)));
    }
    return true;
  }
  // Outer attributes kept only as their tokens (on parameters, predicates).
  bool parse_outer_attrs_as_tokens(ParseCursor& c, TokenStream& out);
  bool parse_attr_body(Attribute& a);
  bool parse_vis(ParseCursor& c, TokenStream& out);
  bool parse_generics(ParseCursor& c, Generics& g);
  bool parse_generic_param(ParseCursor& c, GenericParam& p);
  bool parse_param_bounds(ParseCursor& c, Punctuated<Bound>& bounds);
  bool parse_const_value(ParseCursor& c);
  bool parse_where_clause(ParseCursor& c, Generics& g);
  bool parse_where_predicate(ParseCursor& c, WherePredicate& p);
  bool parse_bound(ParseCursor& c, Bound& out);
  bool parse_trait_bound(ParseCursor& c);
  bool parse_bound_lifetimes(ParseCursor& c);
  bool parse_bounds_tail(ParseCursor& c);
  bool parse_type(ParseCursor& c, bool allow_plus, bool* lone = nullptr);
  bool parse_type_into(ParseCursor& c, bool allow_plus, Type& out);
  bool parse_fn_pointer(ParseCursor& c);
  bool parse_path(ParseCursor& c, bool allow_parens, bool* simple);
  bool parse_path_segments(ParseCursor& c, bool allow_parens, bool* has_args, int* segments);
  bool parse_angle_args(ParseCursor& c);
  bool parse_generic_arg(ParseCursor& c);
  bool skip_expr(ParseCursor& c);
  bool parse_fields(TokenId group, Fields& f);
  bool parse_field(ParseCursor& c, bool named, Field& f);
  bool parse_struct_body(ParseCursor& c, DeriveInput& d);
  bool parse_variants(TokenId group, Punctuated<Variant>& out);
  bool parse_variant(ParseCursor& c, Variant& v);
};

// ---- attributes ----------------------------------------------------------------

bool InputParser::parse_outer_attrs(ParseCursor& c, Vec<Attribute>& out) {
  while (punct(c, '#')) {
    TokenId pound = peek(c);
    if (punct(c, '!', 1) && group(c, Delim::Bracket, 2))
      return fail_at(pound, "an inner attribute is not permitted in this context");
    if (!group(c, Delim::Bracket, 1)) {
      bump(c);
      return expected(c, "`[`");
    }
    bump(c);
    Attribute a;
    a.buf = &b_;
    a.pound = pound;
    a.bracket = bump(c);
    if (!parse_attr_body(a)) return false;
    out.push_back(a);
  }
  return true;
}

bool InputParser::parse_outer_attrs_as_tokens(ParseCursor& c, TokenStream& out) {
  TokenId begin = peek(c);
  Vec<Attribute> attrs;
  if (!parse_outer_attrs(c, attrs)) return false;
  if (!attrs.empty()) copy_range(out, begin, c.pos);
  return true;
}

// The path inside `#[...]` and the form of what follows it.
bool InputParser::parse_attr_body(Attribute& a) {
  ParseCursor in{a.bracket + 1, b_[a.bracket].match};
  a.path_begin = peek(in);
  bool leading = eat_path_sep(in);
  TokenId first = kNoToken;
  int segments = 0;
  for (;;) {
    if (!any_ident(in)) return expected(in, segments == 0 && !leading ? "attribute path" : "identifier");
    TokenId seg = bump(in);
    if (segments++ == 0) first = seg;
    if (!punct2(in, ':', ':')) break;
    bump2(in);
  }
  a.path_end = in.pos;
  a.single_ident = !leading && segments == 1 ? b_[first].text : Str();
  // A meta fragment of macro_rules (`#[$m]`) sits in an invisible group
  // inside the brackets: the arguments end where that group does.
  a.args_begin = in.pos;
  a.args_end = level_end(in.pos, in.end);
  TokenId t = peek(in);
  if (t >= in.end) {
    a.form = AttrForm::Path;
  } else if (b_[t].kind == InKind::Open && see(b_.next(t), in.end) >= in.end) {
    a.form = AttrForm::List;
    a.list_group = t;
  } else if (b_.is_punct(t, '=')) {
    a.form = AttrForm::NameValue;
    a.value_begin = t + 1;
    a.value_end = level_end(t + 1, in.end);
  } else {
    a.form = AttrForm::Other;
  }
  return true;
}

}  // namespace

bool Attribute::name_value_str(LitStr& out) const {
  if (form != AttrForm::NameValue || !buf) return false;
  const TokenBuf& b = *buf;
  TokenId i = value_begin, j = value_end;
  while (i < j && is_none_delim(b[i])) ++i;
  while (j > i && is_none_delim(b[j - 1])) --j;
  if (j != i + 1 || b[i].kind != InKind::Literal) return false;
  String value;
  if (!string_literal_value(b[i].text, value)) return false;
  out.value = qm::move(value);
  out.span = span_of(i);
  out.src = i;
  return true;
}

namespace {
String attr_path_text(const Attribute& a) {
  String s;
  for (TokenId i = a.path_begin; i < a.path_end; ++i)
    if (a.buf->toks[i].kind == InKind::Ident || a.buf->toks[i].kind == InKind::Punct) s += a.buf->toks[i].text;
  return s;
}
}  // namespace

Result<LitStr> Attribute::list_single_str() const {
  if (!buf) return Error::at(kCallSite, kCallSite, "expected an attribute");
  const TokenBuf& b = *buf;
  String shape = "`#[" + attr_path_text(*this) + "(...)]`";
  TokenId close = b[bracket].match;
  auto see_from = [&](TokenId i, TokenId end) {
    while (i < end && is_none_delim(b[i])) ++i;
    return i;
  };
  switch (form) {
    case AttrForm::Path:
      return Error::at(span_of(pound), span_of(bracket),
                       "expected attribute arguments in parentheses: " + shape + ", found an attribute without arguments");
    case AttrForm::NameValue: {
      TokenId eq = see_from(args_begin, close);
      return Error::at(span_of(eq), span_of(eq),
                       "expected attribute arguments in parentheses: " + shape + ", found the name-value form `= ...`");
    }
    case AttrForm::Other: {  // a group with more after it, or no group at all
      TokenId t = see_from(args_begin, close);
      if (b[t].kind == InKind::Open) {
        TokenId stray = see_from(b.next(t), close);
        return Error::at(span_of(stray), span_of(stray),
                         "unexpected token after the attribute arguments: found " + describe_input_token(b, stray));
      }
      return Error::at(span_of(t), span_of(t),
                       "expected attribute arguments in parentheses: " + shape + ", found " + describe_input_token(b, t));
    }
    case AttrForm::List:
      break;
  }
  TokenId end = b[list_group].match;
  TokenId t = see_from(list_group + 1, end);
  if (t >= end) return Error::at(span_of(list_group), span_of(list_group), "unexpected end of input, expected string literal: the arguments are empty");
  LitStr lit;
  if (b[t].kind != InKind::Literal || !string_literal_value(b[t].text, lit.value))
    return Error::at(span_of(t), span_of(t), "expected string literal, found " + describe_input_token(b, t));
  lit.span = span_of(t);
  lit.src = t;
  TokenId after = see_from(t + 1, end);
  if (after < end) {
    TokenId second = b[after].kind == InKind::Punct && b[after].text[0] == ',' ? see_from(after + 1, end) : end;
    String found = second < end && b[second].kind == InKind::Literal
                            ? "a second " + describe_input_token(b, second)
                            : describe_input_token(b, after);
    return Error::at(span_of(after), span_of(after),
                     "unexpected token after the string literal: found " + found + ", expected exactly one string literal");
  }
  return lit;
}

namespace {

// ---- visibility ------------------------------------------------------------------

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`, or the old
// `crate`. `pub (A, B)` in a tuple field is `pub` and a tuple type.
bool InputParser::parse_vis(ParseCursor& c, TokenStream& out) {
  TokenId begin = peek(c);
  if (ident(c, "pub")) {
    bump(c);
    if (group(c, Delim::Paren)) {
      TokenId g = peek(c);
      ParseCursor in{g + 1, b_[g].match};
      bool restricted = false;
      if ((ident(in, "crate") || ident(in, "self") || ident(in, "super")) && peek(in, 1) >= in.end) {
        restricted = true;
      } else if (ident(in, "in")) {
        bump(in);
        bool simple = false;
        if (!parse_path(in, false, &simple)) return false;
        if (!at_end(in)) return expected(in, "`)`");
        restricted = true;
      }
      if (restricted) bump(c);
    }
  } else if (ident(c, "crate") && !punct2(c, ':', ':', 1)) {
    bump(c);
  } else {
    return true;
  }
  copy_range(out, begin, c.pos);
  return true;
}

// ---- generics ----------------------------------------------------------------------

bool InputParser::parse_generics(ParseCursor& c, Generics& g) {
  if (!punct(c, '<')) return true;
  g.has_brackets = true;
  g.lt = copy_of(b_, bump(c));
  for (;;) {
    if (punct(c, '>')) break;
    GenericParam p;
    if (!parse_generic_param(c, p)) return false;
    g.params.push_value(qm::move(p));
    if (punct(c, '>')) break;
    if (!punct(c, ',')) return expected(c, "`,` or `>`");
    g.params.push_punct(copy_of(b_, bump(c)));
  }
  g.gt = copy_of(b_, bump(c));
  return true;
}

bool InputParser::parse_generic_param(ParseCursor& c, GenericParam& p) {
  if (!parse_outer_attrs_as_tokens(c, p.attrs)) return false;

  if (lifetime(c)) {
    p.kind = ParamKind::Lifetime;
    TokenId q = bump_lifetime(c);
    p.name.push(copy_of(b_, q)).push(copy_of(b_, q + 1));
    p.ident = copy_of(b_, q + 1);
    if (!single_colon(c)) return true;
    p.has_colon = true;
    p.colon = copy_of(b_, bump(c));
    return parse_lifetime_bounds(c, p.bounds, [&] { return punct(c, ',') || punct(c, '>') || at_end(c); });
  }

  if (ident(c, "const")) {
    p.kind = ParamKind::Const;
    p.const_kw = copy_of(b_, bump(c));
    if (!name_ident(c)) return expected(c, "identifier");
    TokenId n = bump(c);
    p.name.push(copy_of(b_, n));
    p.ident = copy_of(b_, n);
    if (!single_colon(c)) return expected(c, "`:`");
    p.const_colon = copy_of(b_, bump(c));
    if (!parse_type_into(c, true, p.const_ty)) return false;
    if (!single_eq(c)) return true;
    p.eq = copy_of(b_, bump(c));
    skip_hollow(c);
    TokenId begin = c.pos;
    if (!parse_const_value(c)) return false;
    copy_range(p.default_tokens, begin, c.pos);
    return true;
  }

  if (name_ident(c) || ident(c, "_")) {
    p.kind = ParamKind::Type;
    TokenId n = bump(c);
    p.name.push(copy_of(b_, n));
    p.ident = copy_of(b_, n);
    if (single_colon(c)) {
      p.has_colon = true;
      p.colon = copy_of(b_, bump(c));
      if (!parse_param_bounds(c, p.bounds)) return false;
    }
    if (!single_eq(c)) return true;
    p.eq = copy_of(b_, bump(c));
    skip_hollow(c);
    TokenId begin = c.pos;
    if (!parse_type(c, true)) return false;
    copy_range(p.default_tokens, begin, c.pos);
    return true;
  }
  return expected(c, "generic parameter");
}

// `Bound + Bound + ...` of a type parameter: possibly empty, possibly ending
// with `+`, ended by `,`, `>` or `=`.
bool InputParser::parse_param_bounds(ParseCursor& c, Punctuated<Bound>& bounds) {
  while (!punct(c, ',') && !punct(c, '>') && !punct(c, '=') && !at_end(c)) {
    Bound b;
    if (!parse_bound(c, b)) return false;
    bounds.push_value(qm::move(b));
    if (!punct(c, '+')) break;
    bounds.push_punct(copy_of(b_, bump(c)));
  }
  return true;
}

// A const argument or default: a literal, a negated literal, a block, or a
// path.
bool InputParser::parse_const_value(ParseCursor& c) {
  if (literal(c) || group(c, Delim::Brace) || ident(c, "true") || ident(c, "false")) {
    bump(c);
    return true;
  }
  if (punct(c, '-') && literal(c, 1)) {
    bump(c);
    bump(c);
    return true;
  }
  if (path_start(c) || group(c, Delim::None)) return parse_type(c, false);
  return expected(c, "a literal, a path or a block");
}

// ---- where clauses ---------------------------------------------------------------------

bool InputParser::parse_where_clause(ParseCursor& c, Generics& g) {
  g.has_where = true;
  g.where_clause.where_kw = copy_of(b_, bump(c));
  Punctuated<WherePredicate>& preds = g.where_clause.predicates;
  for (;;) {
    if (at_end(c) || group(c, Delim::Brace) || punct(c, ',') || punct(c, ';') || single_colon(c) || punct(c, '='))
      break;
    WherePredicate p;
    if (!parse_where_predicate(c, p)) return false;
    preds.push_value(qm::move(p));
    if (!punct(c, ',')) break;
    preds.push_punct(copy_of(b_, bump(c)));
  }
  return true;
}

bool InputParser::parse_where_predicate(ParseCursor& c, WherePredicate& p) {
  if (!parse_outer_attrs_as_tokens(c, p.attrs)) return false;
  auto bounds_end = [&] {
    return at_end(c) || group(c, Delim::Brace) || punct(c, ',') || punct(c, ';') || single_colon(c) ||
           punct(c, '=');
  };

  if (lifetime(c) && single_colon(ParseCursor{peek(c) + 2, c.end})) {
    p.kind = PredicateKind::Lifetime;
    TokenId begin = peek(c);
    TokenId l = bump_lifetime(c);
    p.bounded.tokens.push(copy_of(b_, l)).push(copy_of(b_, l + 1));
    p.colon = copy_of(b_, bump(c));
    if (!parse_lifetime_bounds(c, p.bounds, bounds_end)) return false;
    copy_range(p.lifetime_tokens, begin, c.pos);
    return true;
  }

  p.kind = PredicateKind::Type;
  if (ident(c, "for") && punct(c, '<', 1)) {
    TokenId begin = peek(c);
    if (!parse_bound_lifetimes(c)) return false;
    copy_range(p.for_lifetimes, begin, c.pos);
  }
  if (!parse_type_into(c, true, p.bounded)) return false;
  if (!single_colon(c)) return expected(c, "`:`");
  p.colon = copy_of(b_, bump(c));
  while (!bounds_end()) {
    Bound b;
    if (!parse_bound(c, b)) return false;
    p.bounds.push_value(qm::move(b));
    if (!punct(c, '+')) break;
    p.bounds.push_punct(copy_of(b_, bump(c)));
  }
  return true;
}

// ---- bounds -------------------------------------------------------------------------------

// A lifetime, a trait bound (possibly in parentheses), `use<...>`, or
// `for<...>` binders and modifiers before a trait path.
bool InputParser::parse_bound(ParseCursor& c, Bound& out) {
  Depth depth(*this);
  if (!depth.ok()) return too_deep(c, "bound");
  TokenId begin = peek(c);
  if (lifetime(c)) {
    out.kind = BoundKind::Lifetime;
    bump_lifetime(c);
  } else if (group(c, Delim::Paren)) {
    TokenId g = peek(c);
    ParseCursor in{g + 1, b_[g].match};
    if (!parse_trait_bound(in)) return false;
    if (!at_end(in)) return expected(in, "`)`");
    bump(c);
    out.kind = BoundKind::Trait;
  } else if (ident(c, "use") && punct(c, '<', 1)) {
    bump(c);
    if (!parse_angle_args(c)) return false;
    out.kind = BoundKind::Other;
  } else {
    if (!parse_trait_bound(c)) return false;
    out.kind = BoundKind::Trait;
  }
  copy_range(out.tokens, begin, c.pos);
  return true;
}

// Modifiers (`?`, `!`, `~const`, `const`, `async`) and `for<...>` binders,
// then the trait's path, possibly with `Fn(A) -> B` arguments.
bool InputParser::parse_trait_bound(ParseCursor& c) {
  for (;;) {
    if (punct(c, '?') || punct(c, '!')) {
      bump(c);
    } else if (punct(c, '~') && ident(c, "const", 1)) {
      bump(c);
      bump(c);
    } else if ((ident(c, "const") || ident(c, "async")) && (path_start(ParseCursor{peek(c, 1), c.end}) ||
                                                            punct(c, '?', 1) || ident(c, "for", 1))) {
      bump(c);
    } else if (ident(c, "for") && punct(c, '<', 1)) {
      if (!parse_bound_lifetimes(c)) return false;
    } else {
      break;
    }
  }
  if (!path_start(c)) return expected(c, "bound");
  bool simple = false;
  return parse_path(c, true, &simple);
}

// `for<'a, 'b: 'a>`.
bool InputParser::parse_bound_lifetimes(ParseCursor& c) {
  bump(c);  // for
  bump(c);  // <
  for (;;) {
    if (punct(c, '>')) break;
    Vec<Attribute> attrs;
    if (!parse_outer_attrs(c, attrs)) return false;
    if (!lifetime(c)) return expected(c, "lifetime");
    bump_lifetime(c);
    if (single_colon(c)) {
      bump(c);
      while (lifetime(c)) {
        bump_lifetime(c);
        if (!punct(c, '+')) break;
        bump(c);
      }
    }
    if (punct(c, '>')) break;
    if (!punct(c, ',')) return expected(c, "`,` or `>`");
    bump(c);
  }
  bump(c);
  return true;
}

// After a first bound and a `+`: more bounds, possibly ending with `+`.
bool InputParser::parse_bounds_tail(ParseCursor& c) {
  while (bound_start(c)) {
    Bound b;
    if (!parse_bound(c, b)) return false;
    if (!punct(c, '+')) break;
    bump(c);
  }
  return true;
}

// ---- types ----------------------------------------------------------------------------------

bool InputParser::parse_type_into(ParseCursor& c, bool allow_plus, Type& out) {
  skip_hollow(c);
  TokenId begin = c.pos;
  bool lone = false;
  if (!parse_type(c, allow_plus, &lone)) return false;
  copy_range(out.tokens, begin, c.pos);
  out.lone_ident = lone && !out.tokens.empty() && out.tokens.toks[0].is_ident();
  return true;
}

// One type. `allow_plus`: whether `A + B` continues a trait object here.
// `lone` is set when the type is a path of one identifier, without `::` in
// front and without generic arguments.
bool InputParser::parse_type(ParseCursor& c, bool allow_plus, bool* lone) {
  if (lone) *lone = false;
  Depth depth(*this);
  if (!depth.ok()) return too_deep(c, "type");
  skip_hollow(c);
  if (c.pos >= c.end) return expected(c, "type");

  TokenId t = c.pos;
  if (b_.is_open(t, Delim::None)) {  // a type substituted by macro_rules: opaque
    c.last = t;
    c.pos = b_[t].match + 1;
    if (punct2(c, ':', ':') && any_ident(c, 2)) {
      bump2(c);
      return parse_path_segments(c, true, nullptr, nullptr);
    }
    if ((punct(c, '<') && !punct2(c, '<', '=')) || (punct2(c, ':', ':') && punct(c, '<', 2))) {
      if (punct(c, ':')) bump2(c);
      if (!parse_angle_args(c)) return false;
      if (punct2(c, ':', ':') && any_ident(c, 2)) {
        bump2(c);
        return parse_path_segments(c, true, nullptr, nullptr);
      }
    }
    return true;
  }

  if (group(c, Delim::Paren)) {  // (), (T), (A, B,)
    TokenId g = bump(c);
    ParseCursor in{g + 1, b_[g].match};
    int count = 0;
    bool trailing = false;
    while (!at_end(in)) {
      if (!parse_type(in, true)) return false;
      ++count;
      if (at_end(in)) break;
      if (!punct(in, ',')) return expected(in, "`,` or `)`");
      bump(in);
      trailing = true;
      if (at_end(in)) break;
      trailing = false;
    }
    if (count == 1 && !trailing && allow_plus && punct(c, '+')) {
      bump(c);
      return parse_bounds_tail(c);
    }
    return true;
  }
  if (group(c, Delim::Bracket)) {  // [T], [T; N]
    TokenId g = bump(c);
    ParseCursor in{g + 1, b_[g].match};
    if (!parse_type(in, true)) return false;
    if (punct(in, ';')) {
      bump(in);
      if (at_end(in)) return expected(in, "array length");
    } else if (!at_end(in)) {
      return expected(in, "`;` or `]`");
    }
    return true;
  }
  if (punct(c, '!') && !punct2(c, '!', '=')) {  // never
    bump(c);
    return true;
  }
  if (punct(c, '*')) {  // *const T, *mut T
    bump(c);
    if (!ident(c, "const") && !ident(c, "mut")) return expected(c, "`const` or `mut`");
    bump(c);
    return parse_type(c, false);
  }
  if (punct(c, '&')) {  // &'a mut T
    bump(c);
    if (lifetime(c)) bump_lifetime(c);
    if (ident(c, "mut")) bump(c);
    return parse_type(c, false);
  }
  if (ident(c, "_")) {
    bump(c);
    return true;
  }
  if (punct(c, '<')) {  // <T as Trait>::Name
    bump(c);
    if (!parse_type(c, true)) return false;
    if (ident(c, "as")) {
      bump(c);
      bool simple = false;
      if (!parse_path(c, true, &simple)) return false;
    }
    if (!expect_punct(c, '>')) return false;
    if (!punct2(c, ':', ':')) return expected(c, "`::`");
    bump2(c);
    return parse_path_segments(c, true, nullptr, nullptr);
  }
  if (ident(c, "for") && punct(c, '<', 1)) {  // for<'a> fn(&'a u8), for<'a> Trait<'a>
    if (!parse_bound_lifetimes(c)) return false;
    if (ident(c, "unsafe") || ident(c, "extern") || ident(c, "fn")) return parse_fn_pointer(c);
    if (!path_start(c)) return expected(c, "`fn` or a trait");
    bool simple = false;
    if (!parse_path(c, true, &simple)) return false;
    if (allow_plus && punct(c, '+')) {
      bump(c);
      return parse_bounds_tail(c);
    }
    return true;
  }
  if (ident(c, "unsafe") || ident(c, "extern") || ident(c, "fn")) return parse_fn_pointer(c);
  if ((ident(c, "impl") || ident(c, "dyn")) && !punct2(c, ':', ':', 1)) {
    bump(c);
    Bound first;
    if (!parse_bound(c, first)) return false;
    if (allow_plus && punct(c, '+')) {
      bump(c);
      return parse_bounds_tail(c);
    }
    return true;
  }
  if (punct(c, '?') || punct(c, '~') || lifetime(c)) {  // a bare trait object: ?Sized + Trait, 'a + Trait
    Bound first;
    if (!parse_bound(c, first)) return false;
    if (allow_plus && punct(c, '+')) {
      bump(c);
      return parse_bounds_tail(c);
    }
    return true;
  }
  if (path_start(c)) {
    bool simple = false;
    if (!parse_path(c, true, &simple)) return false;
    if (punct(c, '!') && !punct2(c, '!', '=') && (group(c, Delim::Paren, 1) || group(c, Delim::Bracket, 1) ||
                                                   group(c, Delim::Brace, 1))) {
      bump(c);  // a macro in type position
      bump(c);
      return true;
    }
    if (allow_plus && punct(c, '+')) {  // a bare trait object: Trait + Send
      bump(c);
      return parse_bounds_tail(c);
    }
    if (lone) *lone = simple;
    return true;
  }
  return expected(c, "type");
}

// [for<...>] [unsafe] [extern ["abi"]] fn(args) [-> type]
bool InputParser::parse_fn_pointer(ParseCursor& c) {
  if (ident(c, "unsafe")) bump(c);
  if (ident(c, "extern")) {
    bump(c);
    if (literal(c)) bump(c);
  }
  if (!ident(c, "fn")) return expected(c, "`fn`");
  bump(c);
  if (!group(c, Delim::Paren)) return expected(c, "`(`");
  bump(c);
  if (punct2(c, '-', '>')) {
    bump2(c);
    return parse_type(c, false);
  }
  return true;
}

// A path `::a::b<T>::c`; with `allow_parens`, the last segment may take
// `(A, B) -> C` arguments. `simple`: one segment, no `::` in front, no
// arguments.
bool InputParser::parse_path(ParseCursor& c, bool allow_parens, bool* simple) {
  bool leading = eat_path_sep(c);
  bool has_args = false;
  int segments = 0;
  if (!parse_path_segments(c, allow_parens, &has_args, &segments)) return false;
  if (simple) *simple = !leading && segments == 1 && !has_args;
  return true;
}

bool InputParser::parse_path_segments(ParseCursor& c, bool allow_parens, bool* has_args, int* segments) {
  for (;;) {
    if (!any_ident(c)) return expected(c, "identifier");
    bump(c);
    if (segments) ++*segments;
    if ((punct(c, '<') && !punct2(c, '<', '=') && !punct2(c, '<', '-')) || (punct2(c, ':', ':') && punct(c, '<', 2))) {
      if (punct(c, ':')) bump2(c);
      if (!parse_angle_args(c)) return false;
      if (has_args) *has_args = true;
    } else if (allow_parens && (group(c, Delim::Paren) || (punct2(c, ':', ':') && group(c, Delim::Paren, 2)))) {
      if (punct(c, ':')) bump2(c);
      bump(c);
      if (has_args) *has_args = true;
      if (punct2(c, '-', '>')) {
        bump2(c);
        if (!parse_type(c, false)) return false;
      }
      return true;
    }
    if (!(punct2(c, ':', ':') && any_ident(c, 2))) return true;
    bump2(c);
  }
}

// `<` arguments `>`: lifetimes, types, const arguments, `Name = T` and
// `Name: Bounds`.
bool InputParser::parse_angle_args(ParseCursor& c) {
  bump(c);  // <
  for (;;) {
    if (punct(c, '>')) break;
    if (!parse_generic_arg(c)) return false;
    if (punct(c, '>')) break;
    if (!punct(c, ',')) return expected(c, "`,` or `>`");
    bump(c);
  }
  bump(c);  // >
  return true;
}

bool InputParser::parse_generic_arg(ParseCursor& c) {
  if (lifetime(c) && !punct(ParseCursor{peek(c) + 2, c.end}, '+')) {
    bump_lifetime(c);
    return true;
  }
  if (const_value_start(c)) return parse_const_value(c);
  if (!parse_type(c, true)) return false;
  if (single_eq(c)) {  // Item = T, Item<'a> = T, N = 3
    bump(c);
    if (const_value_start(c)) return parse_const_value(c);
    return parse_type(c, true);
  }
  if (single_colon(c)) {  // Item: Bound + Bound
    bump(c);
    while (!punct(c, ',') && !punct(c, '>') && !at_end(c)) {
      Bound b;
      if (!parse_bound(c, b)) return false;
      if (!punct(c, '+')) break;
      bump(c);
    }
  }
  return true;
}

// ---- expressions ----------------------------------------------------------------------------

// Skips an expression up to the next `,` that is outside groups, generic
// arguments (`f::<A, B>()`, `x as T<A, B>`, `<T as Tr<A, B>>::C`) and closure
// parameters.
bool InputParser::skip_expr(ParseCursor& c) {
  bool operand = false;  // whether the last token ended an operand
  while (!at_end(c) && !punct(c, ',')) {
    if (ident(c, "as")) {
      bump(c);
      if (!parse_type(c, false)) return false;
      operand = true;
    } else if (punct2(c, ':', ':') && punct(c, '<', 2)) {
      bump2(c);
      if (!parse_angle_args(c)) return false;
      operand = true;
    } else if (punct(c, '<') && !operand) {  // <T as Trait>::CONST
      if (!parse_type(c, false)) return false;
      operand = true;
    } else if (punct2(c, '<', '<') || punct2(c, '<', '=') || punct2(c, '|', '|') || punct2(c, '|', '=')) {
      bump2(c);  // an operator, or a closure without parameters
      operand = false;
    } else if (punct(c, '|') && !operand) {  // closure parameters
      bump(c);
      while (!at_end(c) && !punct(c, '|')) bump(c);
      if (at_end(c)) return expected(c, "`|`");
      bump(c);
      operand = false;
    } else {
      TokenId t = bump(c);
      const InTok& tok = b_[t];
      if (tok.kind == InKind::Punct) {
        operand = tok.text[0] == '?';
      } else if (tok.kind == InKind::Ident) {
        static constexpr Str kLeading[] = {"if", "match", "while", "return", "break", "in",
                                                        "let", "move", "unsafe", "else", "loop", "const"};
        operand = true;
        for (Str k : kLeading)
          if (tok.text == k) operand = false;
      } else {
        operand = true;
      }
    }
  }
  return true;
}

// ---- data -------------------------------------------------------------------------------

bool InputParser::parse_field(ParseCursor& c, bool named, Field& f) {
  if (!parse_outer_attrs(c, f.attrs)) return false;
  if (!parse_vis(c, f.vis)) return false;
  if (named) {
    if (ident(c, "unsafe") && (name_ident(c, 1) || ident(c, "_", 1))) bump(c);  // `unsafe x: T` (nightly)
    if (!name_ident(c) && !ident(c, "_")) return expected(c, "identifier");
    f.has_ident = true;
    f.ident = copy_of(b_, bump(c));
    if (!single_colon(c)) return expected(c, "`:`");
    bump(c);
  }
  if (!parse_type_into(c, true, f.ty)) return false;
  if (named && single_eq(c)) {  // a default value: `a: u8 = 3`
    bump(c);
    if (at_end(c) || punct(c, ',')) return expected(c, "expression");
    return skip_expr(c);
  }
  return true;
}

// The fields of a `{...}` or `(...)` group.
bool InputParser::parse_fields(TokenId g, Fields& f) {
  bool named = b_.is_open(g, Delim::Brace);
  f.shape = named ? Shape::Named : Shape::Positional;
  f.group = g;
  ParseCursor in{g + 1, b_[g].match};
  while (!at_end(in)) {
    Field field;
    if (!parse_field(in, named, field)) return false;
    f.fields.push_value(qm::move(field));
    if (at_end(in)) break;
    if (!punct(in, ',')) return expected(in, named ? "`,` or `}`" : "`,` or `)`");
    f.fields.push_punct(copy_of(b_, bump(in)));
  }
  return true;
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

bool InputParser::parse_variant(ParseCursor& c, Variant& v) {
  if (!parse_outer_attrs(c, v.attrs)) return false;
  TokenStream vis;  // accepted and dropped, as the compiler rejects it later
  if (!parse_vis(c, vis)) return false;
  if (!name_ident(c)) return expected(c, "identifier");
  TokenId name = bump(c);
  v.ident = copy_of(b_, name);
  v.first = v.attrs.empty() ? name : v.attrs.front().pound;
  v.last = name;
  if (group(c, Delim::Brace) || group(c, Delim::Paren)) {
    v.last = bump(c);
    if (!parse_fields(v.last, v.fields)) return false;
  }
  if (single_eq(c)) {
    bump(c);
    if (at_end(c) || punct(c, ',')) return expected(c, "discriminant expression");
    v.discriminant_begin = c.pos;
    if (!skip_expr(c)) return false;
    v.discriminant_end = level_end(v.discriminant_begin, c.pos);
    v.last = c.last;
  }
  return true;
}

bool InputParser::parse_variants(TokenId g, Punctuated<Variant>& out) {
  ParseCursor in{g + 1, b_[g].match};
  while (!at_end(in)) {
    Variant v;
    if (!parse_variant(in, v)) return false;
    out.push_value(qm::move(v));
    if (at_end(in)) break;
    if (!punct(in, ',')) return expected(in, "`,` or `}`");
    out.push_punct(copy_of(b_, bump(in)));
  }
  return true;
}

// ---- the item ---------------------------------------------------------------------------

Result<DeriveInput> InputParser::run() {
  DeriveInput d;
  d.buf = &b_;
  ParseCursor c{0, b_.size()};
  auto failed = [&]() -> Error { return err_ ? qm::move(*err_) : Error::at(kCallSite, kCallSite, "parse error"); };

  if (!parse_outer_attrs(c, d.attrs)) return failed();
  TokenId vis_begin = peek(c);
  if (!parse_vis(c, d.vis)) return failed();
  if (ident(c, "struct")) {
    d.kind = DataKind::Struct;
  } else if (ident(c, "enum")) {
    d.kind = DataKind::Enum;
  } else if (ident(c, "union")) {
    d.kind = DataKind::Union;
  } else {
    expected(c, "`struct`, `enum` or `union`");
    return failed();
  }
  TokenId kw = bump(c);
  d.first = !d.attrs.empty() ? d.attrs.front().pound : !d.vis.empty() ? vis_begin : kw;
  if (!name_ident(c)) {
    expected(c, "identifier");
    return failed();
  }
  d.ident = copy_of(b_, bump(c));
  if (!parse_generics(c, d.generics)) return failed();

  if (d.kind == DataKind::Struct) {
    if (!parse_struct_body(c, d)) return failed();
  } else {
    if (ident(c, "where") && !parse_where_clause(c, d.generics)) return failed();
    if (!group(c, Delim::Brace)) {
      expected(c, d.generics.has_where ? "`{`" : "`where` or `{`");
      return failed();
    }
    d.last = bump(c);
    bool ok = d.kind == DataKind::Enum ? parse_variants(d.last, d.variants) : parse_fields(d.last, d.fields);
    if (!ok) return failed();
  }
  if (!at_end(c)) {
    fail_at(peek(c), "unexpected token after the item");
    return failed();
  }
  return d;
}

}  // namespace

Result<DeriveInput> parse_derive_input(const TokenBuf& buf) {
  InputParser p(buf);
  return p.run();
}

// ---- printing --------------------------------------------------------------------------------

void print(const Type& t, TokenStream& out) { out.append(t.tokens); }

void print(const Bound& b, TokenStream& out) { out.append(b.tokens); }

void print(const Punctuated<Bound>& bounds, TokenStream& out) {
  for (std::size_t i = 0; i < bounds.items.size(); ++i) {
    out.append(bounds.items[i].tokens);
    if (i < bounds.seps.size()) out.push(bounds.seps[i]);
  }
}

void print(const WherePredicate& p, TokenStream& out) {
  if (p.kind == PredicateKind::Lifetime && !p.lifetime_tokens.empty()) {
    out.append(p.lifetime_tokens);
    return;
  }
  out.append(p.attrs);
  out.append(p.for_lifetimes);
  out.append(p.bounded.tokens);
  out.push(p.colon);
  print(p.bounds, out);
}

void print(const WhereClause& w, TokenStream& out) {
  if (w.predicates.empty()) return;
  out.push(w.where_kw);
  for (std::size_t i = 0; i < w.predicates.items.size(); ++i) {
    print(w.predicates.items[i], out);
    if (i < w.predicates.seps.size()) out.push(w.predicates.seps[i]);
  }
}

TokenStream impl_generics(const Generics& g) {
  TokenStream out;
  if (g.params.empty()) return out;
  out.push(g.lt);
  for (std::size_t i = 0; i < g.params.items.size(); ++i) {
    const GenericParam& p = g.params.items[i];
    out.append(p.attrs);
    if (p.kind == ParamKind::Const) {
      out.push(p.const_kw).push(p.ident).push(p.const_colon);
      out.append(p.const_ty.tokens);
    } else {
      out.append(p.name);
      if (!p.bounds.empty()) {
        out.push(p.colon);
        print(p.bounds, out);
      }
    }
    if (i < g.params.seps.size()) out.push(g.params.seps[i]);
  }
  out.push(g.gt);
  return out;
}

TokenStream type_generics(const Generics& g) {
  TokenStream out;
  if (g.params.empty()) return out;
  out.push(g.lt);
  for (std::size_t i = 0; i < g.params.items.size(); ++i) {
    out.append(g.params.items[i].name);
    if (i < g.params.seps.size()) out.push(g.params.seps[i]);
  }
  out.push(g.gt);
  return out;
}

}  // namespace qm

// Outer attributes: `#[path]`, `#[path(...)]`, `#[path = value]` and the
// rest, read into Attribute, and the readers of their arguments.

#include "parse/parser.h"

namespace qm {
namespace parse {

// Reads attributes until the next token is not `#`; finding none is a success that leaves `out` as
// it was.
bool InputParser::parse_outer_attrs(ParseCursor& c, Vec<Attribute>& out) {
  while (punct(c, '#')) {
    TokenId pound = peek(c);
    // This needs all three tokens `#![`. With another token after the `!`, the check below reports
    // the missing bracket instead.
    if (punct(c, '!', 1) && group(c, Delim::Bracket, 2))
      return fail_at(pound, "an inner attribute is not permitted in this context");
    if (!group(c, Delim::Bracket, 1)) {
      // Steps over the `#` first, so that the error names the token found where `[` should be and
      // not the `#` itself.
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

// Runs the full attribute parser for its checks and its movement of the cursor, then drops the
// parsed list and keeps the source tokens from the first `#` up to the cursor.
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
    // Takes any identifier, reserved words included, since a keyword can be a segment of an
    // attribute path.
    if (!any_ident(in)) return expected(in, segments == 0 && !leading ? "attribute path" : "identifier");
    TokenId seg = bump(in);
    if (segments++ == 0) first = seg;
    if (!punct2(in, ':', ':')) break;
    bump2(in);
  }
  a.path_end = in.pos;
  // Filled only for a plain one-word path: `#[a]` gives `a`, while `#[::a]` and `#[a::b]` give an
  // empty text.
  a.single_ident = !leading && segments == 1 ? b_[first].text : Str();
  // A meta fragment of macro_rules (`#[$m]`) sits in an invisible group
  // inside the brackets: the arguments end where that group does.
  a.args_begin = in.pos;
  a.args_end = level_end(in.pos, in.end);
  TokenId t = peek(in);
  if (t >= in.end) {
    a.form = AttrForm::Path;
  } else if (b_[t].kind == InKind::Open && skip_invisible(b_, b_.next(t), in.end) >= in.end) {
    // The group must be the last visible token in the brackets, so `#[a(b) c]` becomes Other. Its
    // delimiter is not looked at here: `#[a[b]]` is a List too.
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

namespace {

// Joins names and marks without spaces, so the path reads `a::b`; the edges of invisible groups
// add nothing.
String attr_path_text(const Attribute& a) {
  String s;
  const TokenBuf& b = *a.buf;
  for (TokenId i = a.path_begin; i < a.path_end; ++i)
    if (b[i].kind == InKind::Ident || b[i].kind == InKind::Punct) s += b[i].text;
  return s;
}

// Why an attribute of another form than the list form has no list of
// arguments; `shape` is how the list form would read.
Error attr_not_a_list(const Attribute& a, const String& shape) {
  const TokenBuf& b = *a.buf;
  TokenId close = b[a.bracket].match;
  // parse_attr_body gives the Path form when no visible token follows the path, so in the other
  // forms `t` is a real token before the closing bracket.
  TokenId t = skip_invisible(b, a.args_begin, close);
  if (a.form == AttrForm::Path)
    return Error::at(SpanId::of(a.pound), SpanId::of(a.bracket),
                     "expected attribute arguments in parentheses: " + shape +
                         ", found an attribute without arguments");
  if (a.form == AttrForm::NameValue)
    return Error::at(SpanId::of(t), SpanId::of(t),
                     "expected attribute arguments in parentheses: " + shape + ", found the name-value form `= ...`");
  // The Other form: a group with more after it, or no group at all.
  if (b[t].kind == InKind::Open) {
    // There is such a token: a group with nothing visible after it would have been given the List
    // form.
    TokenId stray = skip_invisible(b, b.next(t), close);
    return Error::at(SpanId::of(stray), SpanId::of(stray),
                     "unexpected token after the attribute arguments: found " + describe_input_token(b, stray));
  }
  return Error::at(SpanId::of(t), SpanId::of(t),
                   "expected attribute arguments in parentheses: " + shape + ", found " + describe_input_token(b, t));
}

}  // namespace
}  // namespace parse

// True only when the value is exactly one literal that string_literal_value accepts. Two literals
// in a row, or a macro call as the value, give false.
bool Attribute::name_value_str(LitStr& out) const {
  using parse::skip_invisible;
  if (form != AttrForm::NameValue || !buf) return false;
  const TokenBuf& b = *buf;
  TokenId i = skip_invisible(b, value_begin, value_end);
  if (i >= value_end || b[i].kind != InKind::Literal || skip_invisible(b, i + 1, value_end) != value_end) return false;
  // Decoded into a local first, so `out` is untouched whenever the result is false.
  String value;
  if (!string_literal_value(b[i].text, value)) return false;
  out.value = qm::move(value);
  out.span = SpanId::of(i);
  out.src = i;
  return true;
}

// Accepts exactly one string literal between the delimiters and refuses even a trailing comma.
// Each way to fail has its own message, placed on the token that is wrong.
Result<LitStr> Attribute::list_single_str() const {
  using parse::describe_input_token;
  using parse::skip_invisible;
  if (!buf) return Error::at(kCallSite, kCallSite, "expected an attribute");
  const TokenBuf& b = *buf;
  if (form != AttrForm::List) return parse::attr_not_a_list(*this, "`#[" + parse::attr_path_text(*this) + "(...)]`");
  TokenId end = b[list_group].match;
  TokenId t = skip_invisible(b, list_group + 1, end);
  if (t >= end)
    return Error::at(SpanId::of(list_group), SpanId::of(list_group),
                     "unexpected end of input, expected string literal: the arguments are empty");
  LitStr lit;
  if (b[t].kind != InKind::Literal || !string_literal_value(b[t].text, lit.value))
    return Error::at(SpanId::of(t), SpanId::of(t), "expected string literal, found " + describe_input_token(b, t));
  lit.span = SpanId::of(t);
  lit.src = t;
  TokenId after = skip_invisible(b, t + 1, end);
  if (after < end) {
    // Chooses what the message names. For `("a", "b")` it is the second literal `"b"`, though the
    // span stays on the comma; for `("a",)` or `("a", x)` it is the comma itself.
    bool comma = b[after].kind == InKind::Punct && b[after].text[0] == ',';
    TokenId second = comma ? skip_invisible(b, after + 1, end) : end;
    String found = second < end && b[second].kind == InKind::Literal ? "a second " + describe_input_token(b, second)
                                                                      : describe_input_token(b, after);
    return Error::at(SpanId::of(after), SpanId::of(after),
                     "unexpected token after the string literal: found " + found +
                         ", expected exactly one string literal");
  }
  return lit;
}

}  // namespace qm

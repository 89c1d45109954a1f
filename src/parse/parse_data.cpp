// The data of an item: visibility, the fields of a struct, union or variant,
// the variants of an enum, and the expressions (field defaults,
// discriminants) that are skipped over.

#include "parse/parser.h"

namespace qm {
namespace parse {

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
        if (!parse_path(in, false)) return false;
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
    if (!parse_field(in, named, f.fields.items.emplace_back())) return false;
    if (at_end(in)) break;
    if (!punct(in, ',')) return expected(in, named ? "`,` or `}`" : "`,` or `)`");
    f.fields.push_punct(copy_of(b_, bump(in)));
  }
  return true;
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
    if (!parse_variant(in, out.items.emplace_back())) return false;
    if (at_end(in)) break;
    if (!punct(in, ',')) return expected(in, "`,` or `}`");
    out.push_punct(copy_of(b_, bump(in)));
  }
  return true;
}

namespace {

// Whether a token taken in an expression ends an operand: `?`, a literal, a
// group or a name do; other marks and the keywords that lead an expression
// do not.
bool ends_operand(const InTok& t) {
  if (t.kind == InKind::Punct) return t.text[0] == '?';
  if (t.kind != InKind::Ident) return true;
  static constexpr Str kLeading[] = {"if",  "match", "while",  "return", "break", "in",
                                     "let", "move",  "unsafe", "else",   "loop",  "const"};
  for (Str k : kLeading)
    if (t.text == k) return false;
  return true;
}

}  // namespace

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
      operand = ends_operand(b_[bump(c)]);
    }
  }
  return true;
}

}  // namespace parse
}  // namespace qm

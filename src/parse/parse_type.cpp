// Types: one rule per form of type, chosen by its first token, and the paths
// and generic arguments that types are made of; then the printing of a type.

#include "parse/parser.h"

namespace qm {
namespace parse {

bool InputParser::parse_type_into(ParseCursor& c, bool allow_plus, Type& out) {
  skip_hollow(c);
  TokenId begin = c.pos;
  TypeRead t = parse_type(c, allow_plus);
  if (!t) return false;
  copy_range(out.tokens, begin, c.pos);
  out.lone_ident = t.lone && !out.tokens.empty() && out.tokens.toks[0].is_ident();
  return true;
}

// One type. `allow_plus`: whether `A + B` continues a trait object here.
TypeRead InputParser::parse_type(ParseCursor& c, bool allow_plus) {
  Depth depth(*this);
  if (!depth.ok()) return {too_deep(c, "type")};
  skip_hollow(c);
  if (c.pos >= c.end) return {expected(c, "type")};

  if (b_.is_open(c.pos, Delim::None)) return {parse_fragment_type(c)};
  if (group(c, Delim::Paren)) return {parse_tuple_type(c, allow_plus)};
  if (group(c, Delim::Bracket)) return {parse_array_type(c)};
  if ((punct(c, '!') && !punct2(c, '!', '=')) || ident(c, "_")) {  // never, inferred
    bump(c);
    return {true};
  }
  if (punct(c, '*')) return {parse_pointer_type(c)};
  if (punct(c, '&')) return {parse_reference_type(c)};
  if (punct(c, '<')) return {parse_qualified_path(c)};
  if (ident(c, "for") && punct(c, '<', 1)) return {parse_higher_ranked_type(c, allow_plus)};
  if (ident(c, "unsafe") || ident(c, "extern") || ident(c, "fn")) return {parse_fn_pointer(c)};
  if ((ident(c, "impl") && !punct2(c, ':', ':', 1)) || (ident(c, "dyn") && dyn_object_start(c))) {
    bump(c);
    return {parse_trait_object(c, allow_plus)};
  }
  // A bare trait object: `?Sized + Trait`, `'a + Trait`.
  if (punct(c, '?') || punct(c, '~') || lifetime(c)) return {parse_trait_object(c, allow_plus)};
  if (path_start(c)) return parse_path_type(c, allow_plus);
  return {expected(c, "type")};
}

// A type substituted by macro_rules (an invisible group): opaque, though a
// path may go on after it (`$t::Name`, `$t<A>::Name`).
bool InputParser::parse_fragment_type(ParseCursor& c) {
  c.last = c.pos;
  c.pos = b_[c.pos].match + 1;
  if (punct2(c, ':', ':') && any_ident(c, 2)) {
    bump2(c);
    return parse_path_segments(c, true).ok;
  }
  if ((punct(c, '<') && !punct2(c, '<', '=')) || (punct2(c, ':', ':') && punct(c, '<', 2))) {
    if (punct(c, ':')) bump2(c);
    if (!parse_angle_args(c)) return false;
    if (punct2(c, ':', ':') && any_ident(c, 2)) {
      bump2(c);
      return parse_path_segments(c, true).ok;
    }
  }
  return true;
}

// `()`, `(T)`, `(A, B,)`; `(Trait) + Send` is a trait object.
bool InputParser::parse_tuple_type(ParseCursor& c, bool allow_plus) {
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
  if (count != 1 || trailing) return true;
  return parse_more_bounds(c, allow_plus);
}

// `[T]`, `[T; N]`.
bool InputParser::parse_array_type(ParseCursor& c) {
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

// `*const T`, `*mut T`.
bool InputParser::parse_pointer_type(ParseCursor& c) {
  bump(c);
  if (!ident(c, "const") && !ident(c, "mut")) return expected(c, "`const` or `mut`");
  bump(c);
  return parse_type(c, false).ok;
}

// `&T`, `&'a mut T`.
bool InputParser::parse_reference_type(ParseCursor& c) {
  bump(c);
  if (lifetime(c)) bump_lifetime(c);
  if (ident(c, "mut")) bump(c);
  return parse_type(c, false).ok;
}

// `<T>::Name`, `<T as Trait>::Name`.
bool InputParser::parse_qualified_path(ParseCursor& c) {
  bump(c);
  if (!parse_type(c, true)) return false;
  if (ident(c, "as")) {
    bump(c);
    if (!parse_path(c, true)) return false;
  }
  if (!expect_punct(c, '>')) return false;
  if (!punct2(c, ':', ':')) return expected(c, "`::`");
  bump2(c);
  return parse_path_segments(c, true).ok;
}

// `for<'a> fn(&'a u8)`, `for<'a> Trait<'a> + Send`.
bool InputParser::parse_higher_ranked_type(ParseCursor& c, bool allow_plus) {
  if (!parse_bound_lifetimes(c)) return false;
  if (ident(c, "unsafe") || ident(c, "extern") || ident(c, "fn")) return parse_fn_pointer(c);
  if (!path_start(c)) return expected(c, "`fn` or a trait");
  if (!parse_path(c, true)) return false;
  return parse_more_bounds(c, allow_plus);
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
    return parse_type(c, false).ok;
  }
  return true;
}

// The bounds of a trait object: after `impl` or `dyn`, or of a bare one.
bool InputParser::parse_trait_object(ParseCursor& c, bool allow_plus) {
  Bound first;
  if (!parse_bound(c, first)) return false;
  return parse_more_bounds(c, allow_plus);
}

// A path, a macro in type position, or a bare trait object `Trait + Send`.
TypeRead InputParser::parse_path_type(ParseCursor& c, bool allow_plus) {
  TypeRead path = parse_path(c, true);
  if (!path) return path;
  if (macro_bang(c)) {
    bump(c);  // a macro in type position
    bump(c);
    return {true};
  }
  if (allow_plus && punct(c, '+')) return {parse_more_bounds(c, allow_plus)};
  return path;
}

// After a first bound, where `allow_plus` lets a trait object go on: `+`
// and more bounds, possibly ending with `+`.
bool InputParser::parse_more_bounds(ParseCursor& c, bool allow_plus) {
  if (!allow_plus || !punct(c, '+')) return true;
  bump(c);
  return parse_bounds(c, BoundsOf::Any, BoundsEnd::NoBound, nullptr);
}

// ---- paths and generic arguments ----

// A path `::a::b<T>::c`; with `allow_parens`, the last segment may take
// `(A, B) -> C` arguments.
TypeRead InputParser::parse_path(ParseCursor& c, bool allow_parens) {
  bool leading = eat_path_sep(c);
  TypeRead segments = parse_path_segments(c, allow_parens);
  return {segments.ok, segments.lone && !leading};
}

// The segments of a path, after any `::` in front.
TypeRead InputParser::parse_path_segments(ParseCursor& c, bool allow_parens) {
  bool args = false;
  for (int segments = 1;; ++segments) {
    if (!any_ident(c)) return {expected(c, "identifier")};
    bump(c);
    if ((punct(c, '<') && !punct2(c, '<', '=') && !punct2(c, '<', '-')) || (punct2(c, ':', ':') && punct(c, '<', 2))) {
      if (punct(c, ':')) bump2(c);
      if (!parse_angle_args(c)) return {false};
      args = true;
    } else if (allow_parens && (group(c, Delim::Paren) || (punct2(c, ':', ':') && group(c, Delim::Paren, 2)))) {
      if (punct(c, ':')) bump2(c);
      bump(c);
      if (punct2(c, '-', '>')) {
        bump2(c);
        if (!parse_type(c, false)) return {false};
      }
      return {true, false};
    }
    if (!(punct2(c, ':', ':') && any_ident(c, 2))) return {true, segments == 1 && !args};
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
    return parse_type(c, true).ok;
  }
  if (single_colon(c)) {  // Item: Bound + Bound
    bump(c);
    return parse_bounds(c, BoundsOf::Any, BoundsEnd::Args, nullptr);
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
  if (path_start(c) || group(c, Delim::None)) return parse_type(c, false).ok;
  return expected(c, "a literal, a path or a block");
}

}  // namespace parse

// ---- printing ----

void print(const Type& t, TokenStream& out) { out.append(t.tokens); }

}  // namespace qm

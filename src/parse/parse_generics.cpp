// Generics: the parameters in `<...>`, the where clause and the `+` lists of
// bounds that both carry; then their printing, with the two splits of an
// item's generics that an implementation needs.

#include "parse/parser.h"

namespace qm {
namespace parse {

// Without a `<` this succeeds and leaves `g` unchanged. An empty `<>` sets has_brackets but adds
// no parameter.
bool InputParser::parse_generics(ParseCursor& c, Generics& g) {
  if (!punct(c, '<')) return true;
  g.has_brackets = true;
  g.lt = copy_of(b_, bump(c));
  for (;;) {
    // This test admits `<>` and a trailing comma, as in `<T,>`; the one after the parameter admits
    // a last parameter without a comma.
    if (punct(c, '>')) break;
    if (!parse_generic_param(c, g.params.items.emplace_back())) return false;
    if (punct(c, '>')) break;
    if (!punct(c, ',')) return expected(c, "`,` or `>`");
    g.params.push_punct(copy_of(b_, bump(c)));
  }
  g.gt = copy_of(b_, bump(c));
  return true;
}

bool InputParser::parse_generic_param(ParseCursor& c, GenericParam& p) {
  if (!parse_outer_attrs_as_tokens(c, p.attrs)) return false;
  if (lifetime(c)) return parse_lifetime_param(c, p);
  if (ident(c, "const")) return parse_const_param(c, p);
  // `_` counts as a reserved word, so name_ident refuses it and it needs a test of its own.
  if (name_ident(c) || ident(c, "_")) return parse_type_param(c, p);
  return expected(c, "generic parameter");
}

// `'a`, `'a: 'b + 'c`.
bool InputParser::parse_lifetime_param(ParseCursor& c, GenericParam& p) {
  p.kind = ParamKind::Lifetime;
  TokenId q = bump_lifetime(c);
  // A lifetime is two tokens, the quote mark and the name right after it. `name` holds both for
  // printing, `ident` only the second.
  p.name.push(copy_of(b_, q)).push(copy_of(b_, q + 1));
  p.ident = copy_of(b_, q + 1);
  if (!single_colon(c)) return true;
  p.has_colon = true;
  p.colon = copy_of(b_, bump(c));
  // `'a:` with nothing after the colon is accepted: has_colon is then true and the bounds are
  // empty.
  return parse_bounds(c, BoundsOf::Lifetimes, BoundsEnd::Args, &p.bounds);
}

// `const N: Type`, `const N: Type = value`.
bool InputParser::parse_const_param(ParseCursor& c, GenericParam& p) {
  p.kind = ParamKind::Const;
  p.const_kw = copy_of(b_, bump(c));
  if (!name_ident(c)) return expected(c, "identifier");
  TokenId n = bump(c);
  p.name.push(copy_of(b_, n));
  p.ident = copy_of(b_, n);
  if (!single_colon(c)) return expected(c, "`:`");
  p.const_colon = copy_of(b_, bump(c));
  if (!parse_type_into(c, true, p.const_ty)) return false;
  return parse_param_default(c, p);
}

// `T`, `T: Bound + Bound`, `T: Bound = Type`.
bool InputParser::parse_type_param(ParseCursor& c, GenericParam& p) {
  p.kind = ParamKind::Type;
  TokenId n = bump(c);
  p.name.push(copy_of(b_, n));
  p.ident = copy_of(b_, n);
  if (single_colon(c)) {
    p.has_colon = true;
    p.colon = copy_of(b_, bump(c));
    // This end also stops at `=`, because a default may follow the bounds; a lifetime parameter
    // has no default and uses the end without it.
    if (!parse_bounds(c, BoundsOf::Any, BoundsEnd::Param, &p.bounds)) return false;
  }
  return parse_param_default(c, p);
}

// `= default` after a type or const parameter, when written.
bool InputParser::parse_param_default(ParseCursor& c, GenericParam& p) {
  if (!single_eq(c)) return true;
  p.eq = copy_of(b_, bump(c));
  // Moves past empty invisible groups before the start is noted; otherwise copy_range would copy
  // such a group into the default's tokens.
  skip_hollow(c);
  TokenId begin = c.pos;
  bool ok = p.kind == ParamKind::Const ? parse_const_value(c) : parse_type(c, true).ok;
  if (ok) copy_range(p.default_tokens, begin, c.pos);
  return ok;
}

// ---- where clauses ----

bool InputParser::parse_where_clause(ParseCursor& c, Generics& g) {
  // Set before a predicate is read, so a bare `where` counts as well. parse_struct_body relies on
  // this flag: once it is set, a `(...)` field list is no longer accepted.
  g.has_where = true;
  g.where_clause.where_kw = copy_of(b_, bump(c));
  Punctuated<WherePredicate>& preds = g.where_clause.predicates;
  // The test also ends the clause after a trailing comma: in `where T: A, {` the loop stops at the
  // brace.
  while (!where_end(c)) {
    if (!parse_where_predicate(c, preds.items.emplace_back())) return false;
    if (!punct(c, ',')) break;
    preds.push_punct(copy_of(b_, bump(c)));
  }
  return true;
}

bool InputParser::parse_where_predicate(ParseCursor& c, WherePredicate& p) {
  if (!parse_outer_attrs_as_tokens(c, p.attrs)) return false;

  // Looks for the colon two tokens on, past the quote mark and the name. A lifetime without one is
  // left to the type branch below.
  if (lifetime(c) && single_colon(ParseCursor{peek(c) + 2, c.end})) {
    p.kind = PredicateKind::Lifetime;
    TokenId begin = peek(c);
    TokenId l = bump_lifetime(c);
    p.bounded.tokens.push(copy_of(b_, l)).push(copy_of(b_, l + 1));
    p.colon = copy_of(b_, bump(c));
    if (!parse_bounds(c, BoundsOf::Lifetimes, BoundsEnd::Predicate, &p.bounds)) return false;
    // The predicate is kept as source tokens besides its parts, because print writes these tokens
    // when there are any.
    copy_range(p.lifetime_tokens, begin, c.pos);
    return true;
  }

  p.kind = PredicateKind::Type;
  if (ident(c, "for") && punct(c, '<', 1)) {
    TokenId begin = peek(c);
    if (!parse_bound_lifetimes(c)) return false;
    copy_range(p.for_lifetimes, begin, c.pos);
  }
  // The binder was taken above, so `bounded` holds only the type: `for<'a> F: Tr<'a>` puts `F`
  // here and `for<'a>` in for_lifetimes.
  if (!parse_type_into(c, true, p.bounded)) return false;
  if (!single_colon(c)) return expected(c, "`:`");
  p.colon = copy_of(b_, bump(c));
  return parse_bounds(c, BoundsOf::Any, BoundsEnd::Predicate, &p.bounds);
}

// ---- bounds ----

bool InputParser::bounds_end(const ParseCursor& c, BoundsEnd at) const noexcept {
  // The first three cases name the tokens that close a list; the last two stop at the first token
  // that cannot begin another item of it.
  switch (at) {
    case BoundsEnd::Args: return punct(c, ',') || punct(c, '>') || at_end(c);
    case BoundsEnd::Param: return punct(c, ',') || punct(c, '>') || punct(c, '=') || at_end(c);
    case BoundsEnd::Predicate: return where_end(c);
    case BoundsEnd::NoBound: return !bound_start(c);
    case BoundsEnd::NoLifetime: return !lifetime(c);
  }
  return true;
}

// Reads items joined by `+`. An empty list and a trailing `+` both succeed, and what follows the
// list is for the caller to check. With a null `out` the bounds are checked and skipped but not
// stored.
bool InputParser::parse_bounds(ParseCursor& c, BoundsOf of, BoundsEnd at, Punctuated<Bound>* out) {
  while (!bounds_end(c, at)) {
    Bound b;
    if (of == BoundsOf::Any) {
      if (!parse_bound(c, b)) return false;
    } else if (!lifetime(c)) {
      return expected(c, "lifetime");
    } else {  // taken here: a lifetime has no nesting to count
      b.kind = BoundKind::Lifetime;
      TokenId l = bump_lifetime(c);
      b.tokens.push(copy_of(b_, l)).push(copy_of(b_, l + 1));
    }
    if (out) out->push_value(qm::move(b));
    if (!punct(c, '+')) break;
    TokenId plus = bump(c);
    if (out) out->push_punct(copy_of(b_, plus));
  }
  return true;
}

// A lifetime, a trait bound (possibly in parentheses), `use<...>`, or
// `for<...>` binders and modifiers before a trait path. A bound never begins
// with `dyn`, in any edition, though a 2015 crate may name a trait `dyn`
// after a modifier or inside the parentheses (`?dyn`, `(dyn)`).
bool InputParser::parse_bound(ParseCursor& c, Bound& out) {
  // A bound can hold types whose arguments hold bounds again, so the nesting is limited here and
  // deeper input ends in an error.
  Depth depth(*this);
  if (!depth.ok()) return too_deep(c, "bound");
  TokenId begin = peek(c);
  if (ident(c, "dyn")) return expected(c, "bound");
  if (lifetime(c)) {
    out.kind = BoundKind::Lifetime;
    bump_lifetime(c);
  } else if (group(c, Delim::Paren)) {
    // The group is read through its own cursor, and `c` steps over it whole afterwards. It must
    // hold one trait bound: `(?Sized)` passes, `('a)` does not.
    TokenId g = peek(c);
    ParseCursor in{g + 1, b_[g].match};
    if (!parse_trait_bound(in)) return false;
    if (!at_end(in)) return expected(in, "`)`");
    bump(c);
    out.kind = BoundKind::Trait;
  } else if (ident(c, "use") && punct(c, '<', 1)) {
    // Takes only the `use`; parse_angle_args begins at the `<`.
    bump(c);
    if (!parse_angle_args(c)) return false;
    out.kind = BoundKind::Other;
  } else {
    if (!parse_trait_bound(c)) return false;
    out.kind = BoundKind::Trait;
  }
  // Copies from the first visible token, so parentheses, modifiers and binders stay part of the
  // bound.
  copy_range(out.tokens, begin, c.pos);
  return true;
}

// Modifiers (`?`, `!`, `~const`, `const`, `async`) and `for<...>` binders,
// then the trait's path, possibly with `Fn(A) -> B` arguments.
bool InputParser::parse_trait_bound(ParseCursor& c) {
  // Modifiers and binders are taken in any order and number, so both `?for<'a> Tr` and `for<'a>
  // ?Tr` get through.
  for (;;) {
    if (punct(c, '?') || punct(c, '!')) {
      bump(c);
    } else if (punct(c, '~') && ident(c, "const", 1)) {
      bump(c);
      bump(c);
    } else if ((ident(c, "const") || ident(c, "async")) && (path_start(ParseCursor{peek(c, 1), c.end}) ||
                                                            punct(c, '?', 1) || ident(c, "for", 1))) {
      // A modifier only when a path, `?` or `for` comes next. In `T: async + B` the `async` is
      // followed by `+`, so it is left to be read as the trait's name.
      bump(c);
    } else if (ident(c, "for") && punct(c, '<', 1)) {
      if (!parse_bound_lifetimes(c)) return false;
    } else {
      break;
    }
  }
  if (!path_start(c)) return expected(c, "bound");
  return parse_path(c, true).ok;
}

// `for<'a, 'b: 'a>`.
bool InputParser::parse_bound_lifetimes(ParseCursor& c) {
  // Both tokens are taken unchecked: the caller must have seen `for` and `<`.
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
      // No list is kept here or for the attributes, since the callers copy the whole binder as
      // tokens.
      if (!parse_bounds(c, BoundsOf::Lifetimes, BoundsEnd::NoLifetime, nullptr)) return false;
    }
    if (punct(c, '>')) break;
    if (!punct(c, ',')) return expected(c, "`,` or `>`");
    bump(c);
  }
  bump(c);
  return true;
}

}  // namespace parse

// ---- printing ----

void print(const Bound& b, TokenStream& out) { out.append(b.tokens); }

void print(const Punctuated<Bound>& bounds, TokenStream& out) {
  bounds.print_each(out, [](const Bound& b, TokenStream& o) { o.append(b.tokens); });
}

void print(const WherePredicate& p, TokenStream& out) {
  // A lifetime predicate without source tokens is printed from its parts, as a type predicate is.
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
  // A `where` without predicates prints nothing, not even the keyword.
  if (w.predicates.empty()) return;
  out.push(w.where_kw);
  w.predicates.print_each(out, [](const WherePredicate& p, TokenStream& o) { print(p, o); });
}

// The parameters as they stand after `impl`: with bounds but without defaults, which Rust does not
// allow there. `<T: A = u8, const N: usize = 3>` gives `<T: A, const N: usize>`.
TokenStream impl_generics(const Generics& g) {
  TokenStream out;
  if (g.params.empty()) return out;
  out.push(g.lt);
  g.params.print_each(out, [](const GenericParam& p, TokenStream& o) {
    o.append(p.attrs);
    if (p.kind == ParamKind::Const) {
      o.push(p.const_kw).push(p.ident).push(p.const_colon);
      o.append(p.const_ty.tokens);
    } else {
      o.append(p.name);
      // Tests the bounds and not has_colon, so `T:` is printed as `T`.
      if (!p.bounds.empty()) {
        o.push(p.colon);
        print(p.bounds, o);
      }
    }
  });
  out.push(g.gt);
  return out;
}

// The arguments that name the type: `<'a, T: A, const N: usize>` gives `<'a, T, N>`. Like
// impl_generics, it returns an empty stream for `<>`.
TokenStream type_generics(const Generics& g) {
  TokenStream out;
  if (g.params.empty()) return out;
  out.push(g.lt);
  g.params.print_each(out, [](const GenericParam& p, TokenStream& o) { o.append(p.name); });
  out.push(g.gt);
  return out;
}

}  // namespace qm

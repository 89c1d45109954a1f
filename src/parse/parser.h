// The derive-input parser's machinery, shared by the files of its grammar:
// the cursor, the helpers that look at and take tokens, the error helpers and
// the depth guard. Private to the parser files (parse*.cpp); the rest of the
// core sees only syntax.h.
//
// The grammar is split by family of syntax, each file with its rules and
// then the printing of its nodes:
//   parse.cpp           the item itself, and how an error names a token
//   parse_attr.cpp      outer attributes and the Attribute readers
//   parse_data.cpp      visibility, fields, variants, skipped expressions
//   parse_generics.cpp  generic parameters, where clauses, bounds
//   parse_type.cpp      types, paths and generic arguments
//
// Helper names must be unique across the whole core, in anonymous
// namespaces too: the cargo build glues the core's .cpp files together into
// unity translation units, while CMake compiles them one by one, so a name
// clash between two files shows only in the cargo build.
//
// Invisible (None-delimited) groups, which macro_rules puts around the
// fragments it substitutes, are seen through: the cursor steps over their
// delimiters, except at the start of a type, where such a group is one
// opaque type, as it is to the compiler.
//
// Nesting is bounded only by the input. Groups whose inside does not matter
// are skipped in one step; the rules that do recurse (types and bounds)
// count their depth and stop with an error past kMaxParseDepth.
#pragma once

#include "parse/syntax.h"

namespace qm::parse {

inline constexpr int kMaxParseDepth = 256;

inline bool is_none_delim(const InTok& t) {
  return (t.kind == InKind::Open || t.kind == InKind::Close) && t.delim() == Delim::None;
}

// The first token at or after i, before `end`, that is not the delimiter of
// an invisible group (or `end`).
inline TokenId skip_invisible(const TokenBuf& b, TokenId i, TokenId end) {
  if (!b.has_invisible) return i;
  while (i < end && is_none_delim(b[i])) ++i;
  return i;
}

// Words that cannot be an identifier (an item, field or parameter name, or
// the start of a path). `self`, `Self`, `super` and `crate` are among them
// but may start a path.
bool is_reserved_word(Str s) noexcept;
inline bool is_path_keyword(Str s) { return s == "self" || s == "Self" || s == "super" || s == "crate"; }

// How an error message names input token i: `name`, `::`, `'a`, literal
// `"text"` (long ones cut), `(`.
String describe_input_token(const TokenBuf& b, TokenId i);

// A position in the buffer and the end of the group being read (the index of
// its Close, or the buffer's size). `last` is the last token taken.
struct ParseCursor {
  TokenId pos{0};
  TokenId end{0};
  TokenId last = kNoToken;
};

// What a type or path rule read: whether it parsed (an error is recorded
// when not), and whether the type or path is one identifier: one segment,
// no `::` in front, no generic arguments.
struct TypeRead {
  bool ok = false;
  bool lone = false;
  explicit operator bool() const { return ok; }
};

// What a `+` list of bounds holds: any bound, or lifetimes only.
enum class BoundsOf : u8 { Any, Lifetimes };

// Where a `+` list of bounds stops.
enum class BoundsEnd : u8 {
  Args,        // at `,`, `>` or the end: a lifetime parameter's, `Item: A + B` in arguments
  Param,       // at `,`, `>`, `=` or the end: a type parameter's, before its default
  Predicate,   // at `{`, `,`, `;`, `:`, `=` or the end: a where predicate's
  NoBound,     // before what cannot begin a bound: a trait object's after its first `+`
  NoLifetime,  // before what is not a lifetime: a binder's `for<'a: 'b + 'c>`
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

  TokenId peek(const ParseCursor& c, int n = 0) const noexcept;
  bool at_end(const ParseCursor& c) const { return peek(c) >= c.end; }
  bool is_punct_at(const ParseCursor& c, TokenId i, char ch) const { return i < c.end && b_.is_punct(i, ch); }
  bool punct(const ParseCursor& c, char ch, int n = 0) const noexcept;
  // Two marks written together, such as `::` or `->`.
  bool punct2(const ParseCursor& c, char a, char b2, int n = 0) const noexcept;
  // Takes a `::` if one is next.
  bool eat_path_sep(ParseCursor& c) noexcept;
  // A lone `:`, not part of `::`.
  bool single_colon(const ParseCursor& c) const noexcept;
  // `=` not followed by `=` or `>`.
  bool single_eq(const ParseCursor& c) const noexcept;
  bool ident(const ParseCursor& c, Str text, int n = 0) const noexcept;
  bool any_ident(const ParseCursor& c, int n = 0) const noexcept;
  // An identifier that may name something (a raw one always may).
  bool name_ident(const ParseCursor& c, int n = 0) const noexcept;
  bool literal(const ParseCursor& c, int n = 0) const noexcept;
  bool group(const ParseCursor& c, Delim d, int n = 0) const noexcept;
  bool lifetime(const ParseCursor& c) const noexcept;
  // The start of a path: `::`, or an identifier that is not a keyword other
  // than the path keywords.
  bool path_start(const ParseCursor& c) const noexcept;
  // A literal, `-` and a literal, `true`, `false` or a block.
  bool const_value_start(const ParseCursor& c) const noexcept;
  // What can begin a bound after a `+`.
  bool bound_start(const ParseCursor& c) const noexcept;
  // Whether the `dyn` at the cursor begins a trait object. In a 2015 crate
  // `dyn` is also a name (the type `dyn`, `dyn<T>`, `dyn::x`, the macro
  // `dyn!()`), and the compiler reads a trait object there only when a bound
  // follows that cannot go on as a path: not `::` nor `<`. Later editions
  // read a trait object whatever follows: the bounds they accept after `dyn`
  // are taken here too (`dyn ~const Tr`, `dyn !Tr`), and their `dyn ::a::Tr`
  // covers the same tokens as the path that 2015 reads.
  bool dyn_object_start(const ParseCursor& c) const noexcept;
  // `!` and a group: after a path, the call of a macro.
  bool macro_bang(const ParseCursor& c) const noexcept;
  // The end of a where clause, and of each of its predicates' bounds.
  bool where_end(const ParseCursor& c) const noexcept;

  // The end of the tokens from i that stay at i's level of nesting: the
  // first closer reached, or `end`. Ranges of the tree never cross a group's
  // edge, so copying one is always sound.
  TokenId level_end(TokenId i, TokenId end) const noexcept;

  // ---- taking tokens ----

  // Steps out of invisible groups that end here and over empty ones (an
  // empty `$vis` before a field's type), where a type begins: an invisible
  // group that holds something is a type of its own there.
  void skip_hollow(ParseCursor& c) const noexcept;

  // Takes the next token (a whole group when it opens one). Callers look
  // before they take; at the end nothing moves.
  TokenId bump(ParseCursor& c) noexcept;
  TokenId bump2(ParseCursor& c) noexcept;
  TokenId bump_lifetime(ParseCursor& c) { return bump2(c); }

  // Copies the tokens of [begin, end), stepping over the delimiters of
  // invisible groups that the range enters or leaves.
  void copy_range(TokenStream& out, TokenId begin, TokenId end) const;

  // ---- errors ----

  // The span for an error at token i, where i may be the end of the group
  // being read: then the group itself (its closer has no handle of its own),
  // or the last token of the input.
  SpanId error_span(TokenId i) const noexcept;
  // Records the first error only; always false, for `return fail_at(...)`.
  bool fail_at(TokenId i, String msg);
  // "expected WHAT, found X" at the next token, or the end-of-input form.
  bool expected(const ParseCursor& c, Str what);
  bool expect_punct(ParseCursor& c, char ch) {
    if (!punct(c, ch)) return expected(c, String("`") + ch + "`");
    bump(c);
    return true;
  }

  // Counts nesting for the recursive rules.
  struct Depth {
    InputParser& p;
    explicit Depth(InputParser& parser) : p(parser) { ++p.depth_; }
    ~Depth() { --p.depth_; }
    bool ok() const { return p.depth_ <= kMaxParseDepth; }
  };
  bool too_deep(const ParseCursor& c, const char* what);

  // ---- grammar ----

  // parse_attr.cpp
  bool parse_outer_attrs(ParseCursor& c, Vec<Attribute>& out);
  // Outer attributes kept only as their tokens (on parameters, predicates).
  bool parse_outer_attrs_as_tokens(ParseCursor& c, TokenStream& out);
  bool parse_attr_body(Attribute& a);

  // parse_data.cpp
  bool parse_vis(ParseCursor& c, TokenStream& out);
  bool parse_fields(TokenId group, Fields& f);
  bool parse_field(ParseCursor& c, bool named, Field& f);
  bool parse_variants(TokenId group, Punctuated<Variant>& out);
  bool parse_variant(ParseCursor& c, Variant& v);
  bool skip_expr(ParseCursor& c);

  // parse_generics.cpp
  bool parse_generics(ParseCursor& c, Generics& g);
  bool parse_generic_param(ParseCursor& c, GenericParam& p);
  bool parse_lifetime_param(ParseCursor& c, GenericParam& p);
  bool parse_const_param(ParseCursor& c, GenericParam& p);
  bool parse_type_param(ParseCursor& c, GenericParam& p);
  bool parse_param_default(ParseCursor& c, GenericParam& p);
  bool parse_where_clause(ParseCursor& c, Generics& g);
  bool parse_where_predicate(ParseCursor& c, WherePredicate& p);
  bool bounds_end(const ParseCursor& c, BoundsEnd at) const noexcept;
  // `Bound + Bound + ...` up to where `at` says the list stops, possibly
  // empty, possibly ending with `+`. The bounds and `+` signs go to `out`
  // when given.
  bool parse_bounds(ParseCursor& c, BoundsOf of, BoundsEnd at, Punctuated<Bound>* out);
  bool parse_bound(ParseCursor& c, Bound& out);
  bool parse_trait_bound(ParseCursor& c);
  bool parse_bound_lifetimes(ParseCursor& c);

  // parse_type.cpp
  TypeRead parse_type(ParseCursor& c, bool allow_plus);
  bool parse_type_into(ParseCursor& c, bool allow_plus, Type& out);
  bool parse_fragment_type(ParseCursor& c);
  bool parse_tuple_type(ParseCursor& c, bool allow_plus);
  bool parse_array_type(ParseCursor& c);
  bool parse_pointer_type(ParseCursor& c);
  bool parse_reference_type(ParseCursor& c);
  bool parse_qualified_path(ParseCursor& c);
  bool parse_higher_ranked_type(ParseCursor& c, bool allow_plus);
  bool parse_fn_pointer(ParseCursor& c);
  bool parse_trait_object(ParseCursor& c, bool allow_plus);
  TypeRead parse_path_type(ParseCursor& c, bool allow_plus);
  bool parse_more_bounds(ParseCursor& c, bool allow_plus);
  TypeRead parse_path(ParseCursor& c, bool allow_parens);
  TypeRead parse_path_segments(ParseCursor& c, bool allow_parens);
  bool parse_angle_args(ParseCursor& c);
  bool parse_generic_arg(ParseCursor& c);
  bool parse_const_value(ParseCursor& c);

  // parse.cpp
  bool parse_item(ParseCursor& c, DeriveInput& d);
  bool parse_struct_body(ParseCursor& c, DeriveInput& d);
  bool parse_braced_body(ParseCursor& c, DeriveInput& d);
};

}  // namespace qm::parse

// The syntax tree of a derive input: the struct, enum or union the compiler
// hands a derive, as far as the expansion needs to see into it.
//
// Nodes keep their tokens: every piece that is printed back is a TokenStream
// of copies of the input tokens (so spans and spacing survive), and pieces the
// expansion builds itself (the where-clause additions) are ordinary generated
// tokens in the same places. Printing a node is therefore a concatenation.
//
// Each family below is parsed and printed in its own file, parse/parse_*.cpp
// (the item itself in parse.cpp); parse/parser.h holds what they share.
#pragma once

#include "tokens/error.h"
#include "tokens/literal.h"

namespace qm {

// A list whose elements are separated by a punctuation token, possibly with
// one after the last element. seps[i] follows items[i].
template <class T>
struct Punctuated {
  Vec<T> items;
  Vec<Token> seps;

  bool empty() const { return items.empty(); }
  bool trailing_punct() const { return !items.empty() && seps.size() == items.size(); }
  void push_value(T&& v) { items.push_back(qm::move(v)); }
  void push_punct(const Token& p) { seps.push_back(p); }

  // Prints each element with `print_item(element, out)`, followed by its
  // separator when it has one.
  template <class PrintItem>
  void print_each(TokenStream& out, PrintItem print_item) const {
    for (usize i = 0; i < items.size(); ++i) {
      print_item(items[i], out);
      if (i < seps.size()) out.push(seps[i]);
    }
  }
};

// ---- attributes ----------------------------------------------------------------

// Bare path, list form (a delimited group right after the path and nothing
// after it), name-value form (`=` and any tokens to the end of the brackets),
// or Other: tokens after the path that fit neither form (`#[a b c]`).
enum class AttrForm : u8 { Path, List, NameValue, Other };

// One outer attribute `#[...]`. Token ranges are [begin, end) indices into
// `buf`; a `#[$m]` of macro_rules holds its meta in an invisible group, and
// the ranges then end where that group does.
struct Attribute {
  const TokenBuf* buf = nullptr;
  TokenId pound = kNoToken;    // the `#`
  TokenId bracket = kNoToken;  // the bracket group (Open index)
  // The path inside the brackets: identifiers (keywords too) and `::`. As
  // for the compiler, it takes no generic arguments: `#[a<T>]` is the path
  // `a` followed by `<T>` (the Other form).
  TokenId path_begin{0}, path_end{0};
  // The path's identifier when the path is a single identifier with no
  // leading `::` and no generic arguments; empty otherwise.
  Str single_ident;
  AttrForm form = AttrForm::Path;
  TokenId list_group = kNoToken;           // List: the delimited group (Open index)
  TokenId value_begin{0}, value_end{0};    // NameValue: the tokens after `=`
  // The tokens after the path (all forms).
  TokenId args_begin{0}, args_end{0};

  // The test "has the path X": one segment, no leading `::`, no generic
  // arguments, identifier X (compared as printed, so `r#doc` is not `doc`).
  bool has_path(Str x) const { return !single_ident.empty() && single_ident == x; }

  // NameValue form whose value is a single string literal (plain or raw),
  // seen through invisible groups. False otherwise.
  bool name_value_str(LitStr& out) const;

  // The arguments of a list form (any delimiter) read as exactly one string
  // literal, plain or raw. The error says what was found instead: no
  // arguments, the name-value form, another kind of token, two literals...
  Result<LitStr> list_single_str() const;

  SpanId first_span() const { return SpanId::of(pound); }
  SpanId last_span() const { return SpanId::of(bracket); }
};

// ---- types and bounds ----------------------------------------------------------

struct Type {
  TokenStream tokens;
  // A path type without qualifier, without leading `::`, of one segment
  // without generic arguments: `T`, but not `T::Item`, `::T`, `Vec<T>`, `&T`.
  bool lone_ident = false;

  Str lone_ident_text() const { return lone_ident ? tokens.toks[0].text : Str(); }
};

enum class BoundKind : u8 { Trait, Lifetime, Other };

// One bound of a `+` list: a trait bound (with its parentheses, modifiers
// such as `?` or `~const`, `for<...>` binder and path), a lifetime, or any
// other form, kept as its tokens.
struct Bound {
  BoundKind kind = BoundKind::Other;
  TokenStream tokens;
};

// ---- generics ------------------------------------------------------------------

enum class ParamKind : u8 { Lifetime, Type, Const };

struct GenericParam {
  ParamKind kind = ParamKind::Type;
  TokenStream attrs;  // outer attributes on the parameter
  TokenStream name;   // `'a` (two tokens), `T`, or `N`
  Token ident;        // the identifier: `a` of `'a`, `T`, `N` (a copy, with its span)
  // Lifetime and type parameters: `:` and the bounds, when written.
  bool has_colon = false;
  Token colon;
  Punctuated<Bound> bounds;
  // Const parameters: `const` ... `:` and the type.
  Token const_kw;
  Token const_colon;
  Type const_ty;
  // `=` and the default, when written (type and const parameters): the
  // default's tokens without the `=`.
  Token eq;
  TokenStream default_tokens;

  bool has_default() const { return !default_tokens.empty(); }
};

enum class PredicateKind : u8 { Lifetime, Type };

// A lifetime predicate `'a: 'b + 'c` or a type predicate
// `for<'a> Vec<&'a T>: Debug + 'a`. For a lifetime predicate, `bounded` holds
// the lifetime and `bounds` its lifetime bounds as well, for reading; it
// prints as `lifetime_tokens`.
struct WherePredicate {
  PredicateKind kind = PredicateKind::Type;
  TokenStream lifetime_tokens;  // a lifetime predicate, as written
  TokenStream attrs;
  TokenStream for_lifetimes;  // `for<...>`, empty when absent
  Type bounded;
  Token colon;
  Punctuated<Bound> bounds;  // possibly empty, possibly ending with `+`
};

struct WhereClause {
  Token where_kw;
  Punctuated<WherePredicate> predicates;  // possibly ending with `,`
};

struct Generics {
  bool has_brackets = false;  // `<` ... `>` written (possibly empty)
  Token lt, gt;
  Punctuated<GenericParam> params;
  bool has_where = false;
  WhereClause where_clause;

  const WhereClause* where() const { return has_where ? &where_clause : nullptr; }
};

// ---- data --------------------------------------------------------------------

enum class Shape : u8 { Named, Positional, Unit };

struct Field {
  Vec<Attribute> attrs;
  TokenStream vis;
  bool has_ident = false;  // named fields
  Token ident;             // the field's name as written (raw ones with `r#`)
  Type ty;
};

struct Fields {
  Shape shape = Shape::Unit;
  TokenId group = kNoToken;  // the `{...}` or `(...)` group, when written
  Punctuated<Field> fields;
};

struct Variant {
  Vec<Attribute> attrs;
  Token ident;
  Fields fields;
  // The discriminant's tokens after `=` (kNoToken when there is none).
  TokenId discriminant_begin = kNoToken, discriminant_end = kNoToken;
  TokenId first = kNoToken, last = kNoToken;  // the variant's first and last tokens
};

enum class DataKind : u8 { Struct, Enum, Union };

struct DeriveInput {
  const TokenBuf* buf = nullptr;
  Vec<Attribute> attrs;
  TokenStream vis;
  Token ident;
  Generics generics;
  DataKind kind = DataKind::Struct;
  Fields fields;                        // structs and unions
  Punctuated<Variant> variants;         // enums
  TokenId first = kNoToken, last = kNoToken;  // the item's first and last tokens
};
// The tree lives in the call's arena and is freed without being destroyed:
// a member with a destructor stops the build here (and in Vec).
static_assert(QM_TRIVIALLY_DESTRUCTIBLE(DeriveInput));

// Parses the whole buffer as one struct, enum or union definition. Tokens
// left over after the item are an error.
Result<DeriveInput> parse_derive_input(const TokenBuf& buf);

// ---- printing --------------------------------------------------------------------

void print(const Type& t, TokenStream& out);
void print(const Bound& b, TokenStream& out);
void print(const Punctuated<Bound>& bounds, TokenStream& out);
void print(const WherePredicate& p, TokenStream& out);
// Nothing when there are no predicates; otherwise `where` and the predicates.
void print(const WhereClause& w, TokenStream& out);

// The splits for an implementation: `<'a, T: Bound, const N: usize>` (bounds
// kept, defaults dropped) and `<'a, T, N>`; nothing for an item without
// parameters. The item's own where clause is Generics::where().
TokenStream impl_generics(const Generics& g);
TokenStream type_generics(const Generics& g);

}  // namespace qm

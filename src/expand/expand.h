// Expansion: the driver, the helper-trait block, the struct and enum
// generators and the where-clause synthesis.
#pragma once

#include "parse/syntax.h"
#include "tokens/quote.h"

namespace qm {

// Whether the user's crate has the standard library (the door's `std`
// feature). Without it the helper-trait block leaves out its items that name
// `std`; every other token of an expansion is the same.
enum class Target : u8 { Std, NoStd };

}  // namespace qm

namespace qm::expand {

// The whole expansion of one item: the anonymous constant holding the helper
// traits and the implementation, or the error of a generator.
Result<TokenStream> derive(const DeriveInput& input, Target target = Target::Std);

// The fixed block of helper traits that makes `x.__quillmark_display()` work:
// six items, or for `Target::NoStd` the first two (the `Display` trait's),
// since the path types exist only in the standard library.
TokenStream specialization(Target target = Target::Std);

// `a::b::c` (or `::a::b::c` when not `relative`), every `::` joined, its
// second colon with the mixed-site span. Panics on an empty list. The
// segments are a braced list of texts: `join_paths({"core", "fmt"}, false)`.
TokenStream join_paths(const Str* name_segments, usize count, bool relative);
template <usize N>
TokenStream join_paths(const Str (&name_segments)[N], bool relative) {
  return join_paths(name_segments, N, relative);
}

Result<TokenStream> impl_struct(const DeriveInput& input, const Fields& data);
Result<TokenStream> impl_enum(const DeriveInput& input, const Punctuated<Variant>& variants);

// The span range of a whole item or variant, for errors.
SpanId first_span(const DeriveInput& input);
SpanId last_span(const DeriveInput& input);

// ---- where-clause synthesis ----

// The item's where clause (or a new one) with `::core::fmt::Display` added
// for every type parameter that has no trait bound.
WhereClause generate_where_clause(const Generics& generics, const WhereClause* where_clause);

struct ConstraintEntry {
  Token ident;
  Vec<Bound> trait_bounds;
};
// Ordered by the identifiers' printed text, byte by byte.
using ConstraintMap = Vec<ConstraintEntry>;

void ensure_where_clause_has_display_for_all_unconstrained_members(
    WhereClause& where_clause, const Vec<const GenericParam*>& type_params);
ConstraintMap extract_trait_constraints_from_source(const WhereClause& where_clause,
                                                    const Vec<const GenericParam*>& type_params);
// The type predicates of a where clause whose bounded type is a lone
// identifier, by name (of two on one name the earlier first), each with its
// position in the clause: the first predicate on a parameter is found in log
// time rather than by a walk of the clause per parameter.
struct PredicateOn {
  Str name;
  usize predicate;
};
using PredicateIndex = Vec<PredicateOn>;
// Adds the Display bound to the first predicate on `ident` in `index`, or
// to a new predicate at the end. Predicates appended since the index was
// made must be on other names.
void ensure_display_in_where_clause_for_type(WhereClause& where_clause, Token ident, const PredicateIndex& index);
void add_display_constraint_to_type_predicate(WherePredicate& predicate);
WherePredicate new_empty_where_type_predicate(Token ident);
void append_where_clause_type_predicate(WhereClause& where_clause, WherePredicate predicate);
WhereClause new_empty_where_clause();

}  // namespace qm::expand

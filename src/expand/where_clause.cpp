// Where-clause synthesis: every type parameter that carries no trait bound,
// neither in its declaration nor in the item's where clause, gets
// `::core::fmt::Display` in the where clause of the implementation.
#include "expand/expand.h"


namespace qm::expand {

namespace {

// The names of the map's entries and of the index's predicates, by which
// they are sorted and searched.
Str entry_name_at(const void* entries, usize i) noexcept {
  return static_cast<const ConstraintEntry*>(entries)[i].ident.text;
}
Str predicate_name_at(const void* index, usize i) noexcept { return static_cast<const PredicateOn*>(index)[i].name; }

void copy_trait_bounds_of(const Punctuated<Bound>& bounds, Vec<Bound>& out) {
  for (const Bound& b : bounds.items)
    if (b.kind == BoundKind::Trait) out.push_shared(b);  // only read: the map tells whether a parameter has any
}

// A type predicate whose bounded type is a lone identifier: the only kind
// that bounds a parameter.
bool bounds_lone_ident(const WherePredicate& p) { return p.kind == PredicateKind::Type && p.bounded.lone_ident; }

// The index of the clause's predicates on lone identifiers.
PredicateIndex index_predicates(const WhereClause& where_clause) {
  PredicateIndex index;
  const auto& preds = where_clause.predicates.items;
  for (usize i = 0; i < preds.size(); ++i)
    if (bounds_lone_ident(preds[i])) index.push_back(PredicateOn{preds[i].bounded.lone_ident_text(), i});
  sort_by_text(index, predicate_name_at);
  return index;
}

}  // namespace

WhereClause generate_where_clause(const Generics& generics, const WhereClause* where_clause) {
  // The item's predicates are kept as they are, or replaced whole, or get
  // bounds added (ensure_display_in_where_clause_for_type): the copy shares
  // them with the item's clause, and a predicate that changes first takes
  // bound lists of its own. No deep copy of the clause.
  WhereClause out = new_empty_where_clause();
  if (where_clause) {
    out.where_kw = where_clause->where_kw;
    out.predicates.items = where_clause->predicates.items.shared_copy();
    out.predicates.seps = where_clause->predicates.seps;
  }
  Vec<const GenericParam*> type_params;
  for (const GenericParam& p : generics.params.items)
    if (p.kind == ParamKind::Type) type_params.push_back(&p);
  ensure_where_clause_has_display_for_all_unconstrained_members(out, type_params);
  return out;
}

void ensure_where_clause_has_display_for_all_unconstrained_members(
    WhereClause& where_clause, const Vec<const GenericParam*>& type_params) {
  // Both built in full before the clause changes, so that a bound added for
  // one parameter never decides the fate of another. The index holds only
  // the item's own predicates: the ones appended below are for other names,
  // as the map's keys are distinct.
  ConstraintMap map = extract_trait_constraints_from_source(where_clause, type_params);
  PredicateIndex index = index_predicates(where_clause);
  for (const ConstraintEntry& entry : map)
    if (entry.trait_bounds.empty()) ensure_display_in_where_clause_for_type(where_clause, entry.ident, index);
}

ConstraintMap extract_trait_constraints_from_source(const WhereClause& where_clause,
                                                    const Vec<const GenericParam*>& type_params) {
  ConstraintMap map;
  map.reserve(type_params.size());
  for (const GenericParam* param : type_params) {
    ConstraintEntry entry;
    entry.ident = param->ident;
    copy_trait_bounds_of(param->bounds, entry.trait_bounds);
    map.push_back(qm::move(entry));
  }
  // Ordered by printed text; of two entries with one name the later stays
  // (sorted once, rather than an insertion into the middle per parameter).
  sort_by_text(map, entry_name_at);
  usize kept = 0;
  for (usize i = 0; i < map.size(); ++i) {
    if (i + 1 < map.size() && map[i + 1].ident.text == map[i].ident.text) continue;
    if (kept != i) map[kept] = qm::move(map[i]);
    ++kept;
  }
  while (map.size() > kept) map.pop_back();  // not resize: its growth path would be compiled for nothing
  for (const WherePredicate& p : where_clause.predicates.items) {
    if (!bounds_lone_ident(p)) continue;
    usize entry = find_text(map.data(), map.size(), p.bounded.lone_ident_text(), entry_name_at);
    if (entry != map.size()) copy_trait_bounds_of(p.bounds, map[entry].trait_bounds);
  }
  return map;
}

void ensure_display_in_where_clause_for_type(WhereClause& where_clause, Token ident, const PredicateIndex& index) {
  usize on = find_text(index.data(), index.size(), ident.text, predicate_name_at);
  if (on != index.size()) {
    // The predicate may share its bound lists with the item's own clause
    // (generate_where_clause): lists of its own before they grow or change.
    WherePredicate& p = where_clause.predicates.items[index[on].predicate];
    p.bounds.items = p.bounds.items.shared_copy();
    p.bounds.seps = Vec<Token>(p.bounds.seps);
    add_display_constraint_to_type_predicate(p);
    return;
  }
  WherePredicate p = new_empty_where_type_predicate(ident);
  add_display_constraint_to_type_predicate(p);
  append_where_clause_type_predicate(where_clause, qm::move(p));
}

void add_display_constraint_to_type_predicate(WherePredicate& predicate) {
  Bound display;
  display.kind = BoundKind::Trait;
  display.tokens = join_paths({"core", "fmt", "Display"}, false);
  if (!predicate.bounds.empty() && !predicate.bounds.trailing_punct()) predicate.bounds.push_punct(make_punct('+'));
  // The token before the bound may have been joint to whatever followed it
  // in the source (`T:;`, `T: 'a +,`): the compiler would glue it to the
  // bound's leading `::`, so it stands alone now, keeping its span.
  Token& before = predicate.bounds.empty() ? predicate.colon : predicate.bounds.seps.back();
  if (before.kind == Kind::Copy) before = make_punct(before.text[0], Spacing::Alone, before.span);
  predicate.bounds.push_value(qm::move(display));
}

WherePredicate new_empty_where_type_predicate(Token ident) {
  WherePredicate p;
  p.kind = PredicateKind::Type;
  p.bounded.tokens.push(ident);
  p.bounded.lone_ident = true;
  p.colon = make_punct(':');
  return p;
}

void append_where_clause_type_predicate(WhereClause& where_clause, WherePredicate predicate) {
  auto& list = where_clause.predicates;
  if (!list.empty() && !list.trailing_punct()) list.push_punct(make_punct(','));
  list.push_value(qm::move(predicate));
}

WhereClause new_empty_where_clause() {
  WhereClause w;
  w.where_kw = make_ident_view("where");
  return w;
}

}  // namespace qm::expand

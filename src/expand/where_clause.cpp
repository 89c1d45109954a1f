// Where-clause synthesis: every type parameter that carries no trait bound,
// neither in its declaration nor in the item's where clause, gets
// `::core::fmt::Display` in the where clause of the implementation.
#include "expand/expand.h"


namespace qm::expand {

namespace {

// The first entry whose key is not below `text` (the map is ordered by key).
std::size_t constraint_lower_bound(const ConstraintMap& map, Str text) {
  std::size_t lo = 0, hi = map.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (map[mid].ident.text.compare(text) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

ConstraintEntry* find_constraint_entry(ConstraintMap& map, Str text) {
  std::size_t at = constraint_lower_bound(map, text);
  return at < map.size() && map[at].ident.text == text ? &map[at] : nullptr;
}

void copy_trait_bounds_of(const Punctuated<Bound>& bounds, Vec<Bound>& out) {
  for (const Bound& b : bounds.items)
    if (b.kind == BoundKind::Trait) out.push_back(b);
}

bool predicate_bounds_lone_ident(const WherePredicate& p, Str text) {
  return p.kind == PredicateKind::Type && p.bounded.lone_ident && p.bounded.lone_ident_text() == text;
}

}  // namespace

WhereClause generate_where_clause(const Generics& generics, const WhereClause* where_clause) {
  WhereClause out = where_clause ? *where_clause : new_empty_where_clause();
  Vec<const GenericParam*> type_params;
  for (const GenericParam& p : generics.params.items)
    if (p.kind == ParamKind::Type) type_params.push_back(&p);
  ensure_where_clause_has_display_for_all_unconstrained_members(out, type_params);
  return out;
}

void ensure_where_clause_has_display_for_all_unconstrained_members(
    WhereClause& where_clause, const Vec<const GenericParam*>& type_params) {
  // Built in full before the clause changes, so that a bound added for one
  // parameter never decides the fate of another.
  ConstraintMap map = extract_trait_constraints_from_source(where_clause, type_params);
  // What ensure_display_in_where_clause_for_type does for each entry, with
  // the first predicate on each lone identifier found by binary search
  // instead of a walk of the clause per parameter. Only the item's own
  // predicates can match: the ones appended here are for earlier keys, and
  // keys are distinct.
  auto& preds = where_clause.predicates.items;
  struct FirstOn {
    Str name;
    std::size_t predicate;
  };
  Vec<FirstOn> first_on;
  for (std::size_t i = 0; i < preds.size(); ++i)
    if (preds[i].kind == PredicateKind::Type && preds[i].bounded.lone_ident)
      first_on.push_back(FirstOn{preds[i].bounded.lone_ident_text(), i});
  stable_sort(first_on, [](const FirstOn& a, const FirstOn& b) { return a.name < b.name; });  // the first of equals stays first
  for (ConstraintEntry& entry : map) {
    if (!entry.trait_bounds.empty()) continue;
    FirstOn* at = lower_bound(first_on.begin(), first_on.end(), entry.ident.text,
                              [](const FirstOn& a, Str key) { return a.name < key; });
    if (at != first_on.end() && at->name == entry.ident.text) {
      add_display_constraint_to_type_predicate(preds[at->predicate]);
    } else {
      WherePredicate p = new_empty_where_type_predicate(entry.ident);
      add_display_constraint_to_type_predicate(p);
      append_where_clause_type_predicate(where_clause, qm::move(p));
    }
  }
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
  stable_sort(map, [](const ConstraintEntry& a, const ConstraintEntry& b) {
    return a.ident.text < b.ident.text;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (i + 1 < map.size() && map[i + 1].ident.text == map[i].ident.text) continue;
    if (kept != i) map[kept] = qm::move(map[i]);
    ++kept;
  }
  map.resize(kept);
  for (const WherePredicate& p : where_clause.predicates.items) {
    if (p.kind != PredicateKind::Type || !p.bounded.lone_ident) continue;
    ConstraintEntry* entry = find_constraint_entry(map, p.bounded.lone_ident_text());
    if (entry) copy_trait_bounds_of(p.bounds, entry->trait_bounds);
  }
  return map;
}

void ensure_display_in_where_clause_for_type(WhereClause& where_clause, Token ident) {
  for (WherePredicate& p : where_clause.predicates.items) {
    if (predicate_bounds_lone_ident(p, ident.text)) {
      add_display_constraint_to_type_predicate(p);
      return;
    }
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

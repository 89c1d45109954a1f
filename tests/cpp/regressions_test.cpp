// Regression tests for faults found by fuzzing and by the growth benchmark.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expand/expand.h"
#include "tests/support/source.h"
#include "tools/print/printer.h"

namespace qm {
namespace {

std::string where_clause_of(const std::string& item) {
  ParsedItem p(item);
  if (!p.input) return "parse error: " + p.error();
  TokenStream out;
  print(expand::generate_where_clause(p.input->generics, p.input->generics.where()), out);
  return show(out, p.lexed.buf);
}

// The where clause of many type parameters used to be built in time
// quadratic in their number (a walk of the clause per parameter, a sorted
// insertion per map entry). The faster build must keep every rule: name
// order, the later of two same-named parameters, the first predicate on a
// parameter receiving the bound.
TEST(WhereRegression, DuplicateNamesKeepTheLaterParameter) {
  EXPECT_EQ(where_clause_of("struct S<T: Clone, T> {}"), norm("where T: ::core::fmt::Display"));
  EXPECT_EQ(where_clause_of("struct S<T, T: Clone> {}"), "");
}

TEST(WhereRegression, ManyParametersKeepTheRules) {
  // P0 ... P599 declared in a scrambled order; every fifth has a trait bound,
  // every seventh a lifetime predicate of its own, twice.
  std::vector<int> order(600);
  for (int i = 0; i < 600; ++i) order[i] = (i * 367) % 600;
  std::string item = "struct S<'a, ", where = " where ";
  for (int i : order) {
    item += "P" + std::to_string(i) + (i % 5 == 0 ? ": Clone, " : ", ");
    if (i % 7 == 0) where += "P" + std::to_string(i) + ": 'a, P" + std::to_string(i) + ": 'a, ";
  }
  std::string got = where_clause_of(item + ">" + where + "{}");

  std::string expected = "where", sep = " ";
  for (int i : order) {  // the item's own predicates, in written order
    if (i % 7 != 0) continue;
    std::string p = "P" + std::to_string(i);
    expected += sep + p + (i % 5 == 0 ? ": 'a" : ": 'a + ::core::fmt::Display") + ", " + p + ": 'a";
    sep = ", ";
  }
  std::vector<std::string> fresh;
  for (int i = 0; i < 600; ++i)
    if (i % 5 != 0 && i % 7 != 0) fresh.push_back("P" + std::to_string(i));
  std::sort(fresh.begin(), fresh.end());  // by printed text: P1, P10, P100, ...
  for (const std::string& p : fresh) expected += ", " + p + ": ::core::fmt::Display";
  expected = norm(expected);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace qm

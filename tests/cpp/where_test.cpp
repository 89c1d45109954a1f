// The where clause of the generated implementation: a `Display` bound for
// every type parameter without a trait bound, nothing for the others.
#include <gtest/gtest.h>

#include "expand/expand.h"
#include "tests/support/source.h"
#include "tools/print/printer.h"

namespace qm {
namespace {

// Every field of the tokens of a list, as a text to compare.
std::string token_fields(const TokenStream& s) {
  std::string out;
  for (const Token& t : s.toks)
    out += std::to_string(static_cast<int>(t.kind)) + "/" + std::to_string(t.flags) + "/" +
           std::to_string(t.span.raw()) + "/" + std::to_string(t.src.index()) + "/" + std::string(t.text) + " ";
  return out;
}

// The where clause generated for an item, and its `show`. The generated
// clause shares the item's predicates: the item's own clause must read the
// same, token for token, after it is made.
struct Generated : ParsedItem {
  TokenStream where;
  std::string text;

  explicit Generated(std::string_view item) : ParsedItem(item) {
    if (!expect_parsed()) return;
    TokenStream own_before, own_after;
    print(input->generics.where_clause, own_before);
    print(expand::generate_where_clause(input->generics, input->generics.where()), where);
    print(input->generics.where_clause, own_after);
    EXPECT_EQ(token_fields(own_after), token_fields(own_before)) << item << ": the item's own clause changed";
    text = show(where, lexed.buf);
  }
};

TEST(WhereClause, BoundsEveryUnconstrainedTypeParameter) {
  constexpr std::string_view D = "::core::fmt::Display";
  struct Row {
    const char* item;
    std::string expected;
  };
  auto d = [&](const char* head) { return std::string(head) + std::string(D); };
  const Row rows[] = {
      {"struct S<B, A> {}", d("where A: ") + ", " + d("B: ")},
      {"struct S<T: Debug, U> {}", d("where U: ")},
      {"struct S<T, U> where T: Clone {}", d("where T: Clone, U: ")},
      {"struct S<T> where T: 'static {}", d("where T: 'static + ")},
      {"struct S<B, A, C> where C: 'static {}", d("where C: 'static + ") + ", " + d("A: ") + ", " + d("B: ")},
      {"struct S<T> where Vec<T>: Debug {}", d("where Vec<T>: Debug, T: ")},
      {"struct S<T: ?Sized> {}", ""},
      {"struct S<'a, const N: usize> {}", ""},
      // no type parameter: the item's own clause, or nothing
      {"struct S {}", ""},
      {"struct S<'a> where 'a: 'static, u8: Copy {}", "where 'a: 'static, u8: Copy"},
      // separators are never doubled
      {"struct S<T, U> where T: Debug, {}", d("where T: Debug, U: ")},
      {"struct S<'a, T> where T: 'a + {}", d("where T: 'a + ")},
      {"struct S<T> where T: {}", d("where T: ")},
      // only trait bounds count, wherever they are written
      {"struct S<'a, T: 'a> {}", d("where T: ")},
      {"struct S<T> where for<'a> T: Fn(&'a u8) {}", "where for<'a> T: Fn(&'a u8)"},
      {"struct S<T> where T: ?Sized {}", "where T: ?Sized"},
      {"struct S<'a, T: Debug> where T: 'a {}", "where T: 'a"},
      {"struct S<T = String> {}", d("where T: ")},
      {"enum E<T: Default = u8, U = T> {}", d("where U: ")},
      // the first predicate on the parameter takes the bound
      {"struct S<'a, 'b, T> where T: 'a, T: 'b {}", d("where T: 'a + ") + ", T: 'b"},
      {"struct S<'a, 'b, T> where 'a: 'b, T: 'b {}", d("where 'a: 'b, T: 'b + ")},
      // predicates on other types neither count nor take the bound
      {"struct S<T> where T::Item: Debug {}", d("where T::Item: Debug, T: ")},
      {"struct S<T> where <T as X>::Y: Debug, &'static T: Debug {}",
       d("where <T as X>::Y: Debug, &'static T: Debug, T: ")},
      {"struct S<T> where U: Debug {}", d("where U: Debug, T: ")},
      // new predicates come in byte order of the names, not declaration order
      {"struct S<a, _T, U, T2, T, A> {}",
       d("where A: ") + ", " + d("T: ") + ", " + d("T2: ") + ", " + d("U: ") + ", " + d("_T: ") + ", " + d("a: ")},
      {"struct S<Z, A> where Z: Copy {}", d("where Z: Copy, A: ")},
      // of two parameters with one name, the later decides
      {"struct S<T: Debug, T> {}", d("where T: ")},
      {"struct S<T, T: Debug> {}", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Generated(row.item).text, norm(row.expected)) << row.item;
  }
}

// The added predicate: the parameter's own token, then call-site tokens; each
// `::` of the path is a joint call-site colon and a mixed-site colon.
TEST(WhereClause, NewPredicateTokens) {
  Generated g("struct S<'a, Tee: 'a> {}");
  const Vec<Token>& t = g.where.toks;
  ASSERT_EQ(t.size(), 12u) << g.text;
  EXPECT_TRUE(t[0].is_ident("where"));
  EXPECT_EQ(t[0].span, kCallSite);

  EXPECT_TRUE(t[1].is_ident("Tee"));
  EXPECT_EQ(t[1].kind, Kind::Copy);
  LineCol at;
  ASSERT_TRUE(g.lexed.where(t[1].span, at));
  EXPECT_EQ(at.line, 1u);
  EXPECT_EQ(at.col, 14u);

  EXPECT_TRUE(t[2].is_punct(':'));
  EXPECT_EQ(t[2].kind, Kind::Punct);
  EXPECT_EQ(t[2].flags, static_cast<std::uint8_t>(Spacing::Alone));
  EXPECT_EQ(t[2].span, kCallSite);

  const char* idents[] = {"core", "fmt", "Display"};
  for (int seg = 0; seg < 3; ++seg) {
    const Token& first = t[3 + seg * 3];
    const Token& second = t[4 + seg * 3];
    const Token& name = t[5 + seg * 3];
    EXPECT_TRUE(first.is_punct(':') && second.is_punct(':')) << seg;
    EXPECT_EQ(first.flags, static_cast<std::uint8_t>(Spacing::Joint)) << seg;
    EXPECT_EQ(second.flags, static_cast<std::uint8_t>(Spacing::Alone)) << seg;
    EXPECT_EQ(first.span, kCallSite) << seg;
    EXPECT_EQ(second.span, kMixedSite) << seg;
    EXPECT_TRUE(name.is_ident(idents[seg])) << seg;
    EXPECT_EQ(name.kind, Kind::Ident) << seg;
    EXPECT_EQ(name.span, kCallSite) << seg;
  }
}

// Separators added between an existing predicate and the new ones, and the
// `+` before a bound added to an existing predicate, are call-site and alone.
TEST(WhereClause, AddedSeparatorTokens) {
  Generated g("struct S<'a, T, U> where T: 'a {}");
  EXPECT_EQ(g.text, norm("where T: 'a + ::core::fmt::Display, U: ::core::fmt::Display"));
  int plus = 0, comma = 0;
  for (const Token& t : g.where.toks) {
    if (!t.is_punct('+') && !t.is_punct(',')) continue;
    (t.is_punct('+') ? plus : comma)++;
    EXPECT_EQ(t.kind, Kind::Punct);
    EXPECT_EQ(t.span, kCallSite);
    EXPECT_EQ(t.flags, static_cast<std::uint8_t>(Spacing::Alone));
  }
  EXPECT_EQ(plus, 1);
  EXPECT_EQ(comma, 1);
}

// A source colon or `+` right before the added bound was joint to the token
// after it (`T:;`, `T: 'a +;`): it now stands alone, with its own span, so
// that it cannot glue to the bound's leading `::`.
TEST(WhereClause, TokenBeforeTheAddedBoundStandsAlone) {
  for (const char* item : {"struct S<T>(T) where T:;", "struct S<'a, T>(&'a T) where T: 'a +;"}) {
    Generated g(item);
    const Vec<Token>& t = g.where.toks;
    // The bound's leading `::` is the first pair whose second colon is mixed-site.
    std::size_t second = 0;
    while (second < t.size() && t[second].span != kMixedSite) ++second;
    ASSERT_TRUE(second >= 2 && second < t.size()) << item;
    const Token& before = t[second - 2];
    EXPECT_TRUE(before.is_punct(':') || before.is_punct('+')) << item;
    EXPECT_EQ(before.flags, static_cast<std::uint8_t>(Spacing::Alone)) << item;
    LineCol at;
    ASSERT_TRUE(g.lexed.where(before.span, at)) << item << ": the source span is kept";
  }
}

}  // namespace
}  // namespace qm

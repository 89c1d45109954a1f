// Extreme items through the C ABI: nesting 100,000 deep wherever an item can
// nest, a 10 MB doc comment, 100,000 doc lines, an enum of 100,000 variants,
// string literals full of every escape. Each must come back as a correct
// expansion or a compile error (never an internal error or a crash), and the
// expansions must carry the right texts. Time and memory are measured by
// bench/limits.py, not here.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/extreme.h"

namespace qm {
namespace {

constexpr std::size_t kDeep = 100000;

using support::Item;

// What one call gave, with the output checked against the door's rules.
struct Outcome {
  std::int32_t status = -1;
  std::string message;               // of a panic or of the first compile error
  std::vector<std::string> strings;  // the values of the string literals made
  std::size_t writes = 0;            // `write` identifiers
};

Outcome expand(const Item& item) {
  qm_input view = item.in.view();
  support::Expansion e(&view);
  Outcome r;
  r.status = e.out.status;
  EXPECT_EQ(support::check_output(e, view), nullptr);
  if (e.out.status != QM_OK) {
    r.message = e.text();
    return r;
  }
  std::string_view text = e.text();
  for (std::size_t i = 0; i < e.out.ntoks; ++i) {
    const qm_out_tok& t = e.out.toks[i];
    if (t.kind == QM_OUT_STR) r.strings.emplace_back(text.substr(t.a, t.b));
    if (t.kind == QM_OUT_IDENT && text.substr(t.a, t.b) == "write") ++r.writes;
    if (t.kind == QM_OUT_IDENT && text.substr(t.a, t.b) == "compile_error" && r.message.empty() &&
        i + 3 < e.out.ntoks && e.out.toks[i + 3].kind == QM_OUT_STR) {
      const qm_out_tok& m = e.out.toks[i + 3];
      r.message = "error: " + std::string(text.substr(m.a, m.b));
    }
  }
  return r;
}

bool has_string(const Outcome& r, std::string_view value) {
  for (const std::string& s : r.strings)
    if (s == value) return true;
  return false;
}

// Nesting as deep as the user likes, in every place an item nests: groups
// (including invisible ones around a doc literal), and angle brackets, which
// are not groups and so are nested by the parser alone.
TEST(Limits, NestingDeepAnywhere) {
  using support::TypeNesting;
  struct Case {
    const char* name;
    Item item;
    const char* text;  // of the expansion, when it is not a compile error
  };
  const Case cases[] = {
      {"attribute", support::nested_attribute(kDeep), "d"},
      {"invisible groups around the doc literal", support::nested_doc_literal(kDeep), "x"},
      {"discriminant", support::nested_discriminant(kDeep), "v"},
      {"paren type", support::nested_type(kDeep, TypeNesting::Parens), "d"},
      {"array type", support::nested_type(kDeep, TypeNesting::Arrays), "d"},
      {"generic arguments", support::nested_type(kDeep, TypeNesting::Generics), "d"},
      {"references and pointers", support::nested_type(kDeep, TypeNesting::References), "d"},
      {"bounds", support::nested_type(kDeep, TypeNesting::Bounds), "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = expand(c.item);
    // A correct expansion, or a compile error that says what is wrong.
    ASSERT_EQ(r.status, QM_OK) << r.message;
    if (r.message.empty()) EXPECT_TRUE(has_string(r, c.text));
    else EXPECT_NE(r.message.find("nested too deeply"), std::string::npos) << r.message;
  }
}

TEST(Limits, TenMegabyteDocComment) {
  std::string text;
  Outcome r = expand(support::big_doc(10 << 20, &text));
  ASSERT_EQ(r.status, QM_OK) << r.message;
  EXPECT_TRUE(has_string(r, text));

  // The same size with a placeholder every kilobyte.
  r = expand(support::placeholder_doc(10 << 20, 1000, &text));
  ASSERT_EQ(r.status, QM_OK) << r.message;
  EXPECT_TRUE(has_string(r, text));
}

TEST(Limits, HundredThousandDocLines) {
  std::string joined;
  Outcome r = expand(support::doc_lines(kDeep, &joined));
  ASSERT_EQ(r.status, QM_OK) << r.message;
  EXPECT_TRUE(has_string(r, joined));
}

TEST(Limits, EnumOfHundredThousandVariants) {
  Outcome r = expand(support::many_variants(kDeep));
  ASSERT_EQ(r.status, QM_OK) << r.message;
  ASSERT_TRUE(r.message.empty()) << r.message;
  EXPECT_EQ(r.writes, 3 * kDeep);  // the enum's text, ": ", the variant's text
  EXPECT_TRUE(has_string(r, "unit 0"));
  EXPECT_TRUE(has_string(r, "tuple {} 99997"));
  EXPECT_TRUE(has_string(r, "named {:?} 99998"));

  // The same enum whose last variant has no text: the error, not a crash.
  Item missing;
  missing.words("enum E {");
  for (std::size_t i = 0; i + 1 < kDeep; ++i) missing.doc("v").id("V" + std::to_string(i)).p(',');
  missing.id("Last").c();
  r = expand(missing);
  ASSERT_EQ(r.status, QM_OK);
  EXPECT_EQ(r.message, "error: missing doc comment");
}

TEST(Limits, ManyFieldsAndTypeParameters) {
  Outcome r = expand(support::many_fields(20000));
  ASSERT_EQ(r.status, QM_OK) << r.message;
  ASSERT_TRUE(r.message.empty()) << r.message;
  std::string format;
  for (int i = 0; i < 20000; ++i) format += "{} ";
  format.pop_back();
  EXPECT_TRUE(has_string(r, format));
}

// Every escape of a string literal, many times over, in the override (whose
// text is taken as written) and as a raw string in a doc comment.
TEST(Limits, StringsFullOfEscapes) {
  std::string value;
  Outcome r = expand(support::escapes(10000, &value));
  ASSERT_EQ(r.status, QM_OK) << r.message;
  EXPECT_TRUE(has_string(r, value));

  r = expand(support::raw_doc(10000, &value));
  ASSERT_EQ(r.status, QM_OK) << r.message;
  EXPECT_TRUE(has_string(r, value));
}

}  // namespace
}  // namespace qm

// The placeholder rewrite of a display text, case by case.
#include <gtest/gtest.h>

#include <string>

#include "attr/attr.h"
#include "tools/lex/lexer.h"

namespace {

using qm::attr::Display;

// The literal's input token and its span: the doc comment's.
constexpr qm::TokenId kTextToken{7};
constexpr qm::SpanId kTextSpan = qm::SpanId::of(kTextToken);

// The arguments as source, tokens separated by spaces; every token must carry
// the text's span.
std::string render_arguments(const qm::TokenStream& ts) {
  std::string s;
  for (const qm::Token& t : ts.toks) {
    EXPECT_EQ(t.span, kTextSpan) << "token `" << t.text << "` of " << s;
    if (!s.empty()) s += ' ';
    switch (t.kind) {
      case qm::Kind::Open: s += '('; break;
      case qm::Kind::Close: s += ')'; break;
      case qm::Kind::Punct:
        EXPECT_EQ(t.flags, static_cast<std::uint8_t>(qm::Spacing::Alone)) << t.text;
        s += t.text;
        break;
      case qm::Kind::Ident: s += t.text; break;
      default: s += "<unexpected token>"; break;
    }
  }
  return s;
}

struct Case {
  const char* text;
  const char* rewritten;  // nullptr: the record is left as it was
  const char* arguments;
};

const Case kCases[] = {
    {"read failed: {0}", "read failed: {}", ", _0 . __quillmark_display ( )"},
    {"{name:?} failed", "{:?} failed", ", name"},
    {"{0:>8}", "{:>8}", ", _0"},
    {"{{literal}} {x}", "{{literal}} {}", ", x . __quillmark_display ( )"},
    {"{a} and {a}", "{} and {}", ", a . __quillmark_display ( ) , a . __quillmark_display ( )"},
    {"{{{x}}}", "{{{}}}", ", x . __quillmark_display ( )"},
    {"{x.y}", "{.y}", ", x"},
    {"no braces", "no braces", ""},
    {"", "", ""},
    {"{{0}} }} } {{", "{{0}} }} } {{", ""},
    {"{00}", "{}", ", _00 . __quillmark_display ( )"},
    {"{n\xc3\xa4me}", "{\xc3\xa4me}", ", n"},
    {"{_}", "{}", ", _ . __quillmark_display ( )"},
    {"{0abc}", "{abc}", ", _0"},
    {"{10} {b_2:x}", "{} {:x}", ", _10 . __quillmark_display ( ) , b_2"},
    {"{self}", "{}", ", self . __quillmark_display ( )"},
    // Abandoned: the record keeps its literal and its (empty) arguments.
    {"{}", nullptr, ""},
    {"{:?}", nullptr, ""},
    {"a {b} {} c", nullptr, ""},
    {"{x} {:?}", nullptr, ""},
    {"{ x}", nullptr, ""},
    {"{\xc3\xa4}", nullptr, ""},
    {"error {code", nullptr, ""},
    {"error {0", nullptr, ""},
    {"x {", nullptr, ""},
    {"{{{", nullptr, ""},
};

TEST(Shorthand, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Display d;
    d.format_string = qm::LitStr{c.text, kTextSpan, kTextToken};
    d.expand_shorthand();
    if (c.rewritten) {
      EXPECT_EQ(d.format_string.value, c.rewritten);
      EXPECT_EQ(d.format_string.src, qm::kNoToken) << "the literal is rebuilt";
    } else {
      EXPECT_EQ(d.format_string.value, c.text);
      EXPECT_EQ(d.format_string.src, kTextToken) << "the old literal stays";
    }
    EXPECT_EQ(d.format_string.span, kTextSpan);
    EXPECT_EQ(render_arguments(d.arguments), c.arguments);
  }
}

TEST(Shorthand, AbandonKeepsExistingArguments) {
  Display d;
  d.format_string = qm::LitStr{"{a} {}", kTextSpan, kTextToken};
  d.arguments.punct(',', qm::Spacing::Alone, kTextSpan).ident("kept", kTextSpan);
  d.expand_shorthand();
  EXPECT_EQ(d.format_string.src, kTextToken);
  EXPECT_EQ(render_arguments(d.arguments), ", kept");
}

}  // namespace

// The placeholder rewrite of a display text, case by case.
#include <gtest/gtest.h>

#include <string>

#include "attr/attr.h"
#include "tests/support/source.h"
#include "tools/lex/lexer.h"
#include "tools/print/printer.h"

namespace {

using qm::attr::Bindings;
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
    // A keyword is an expression only as a raw identifier, which names the
    // same field in every edition; the names that cannot be raw, `true` and
    // `false` (whole expressions as they are) and every other name stay.
    {"{type} {gen:?} {async} {try}", "{} {:?} {} {}",
     ", r#type . __quillmark_display ( ) , r#gen , r#async . __quillmark_display ( ) , r#try . __quillmark_display ( )"},
    {"{dyn}{await}{yield}{abstract}", "{}{}{}{}",
     ", r#dyn . __quillmark_display ( ) , r#await . __quillmark_display ( ) , r#yield . __quillmark_display ( ) ,"
     " r#abstract . __quillmark_display ( )"},
    {"{Self:?} {super:?} {crate:?} {_:?} {true:?} {false:?} {union:?} {types:?} {r:?}", "{:?} {:?} {:?} {:?} {:?} {:?} {:?} {:?} {:?}",
     ", Self , super , crate , _ , true , false , union , types , r"},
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
    d.expand_shorthand(Bindings());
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
  d.expand_shorthand(Bindings());
  EXPECT_EQ(d.format_string.src, kTextToken);
  EXPECT_EQ(render_arguments(d.arguments), ", kept");
}

// Every strict and reserved keyword of every edition becomes raw.
TEST(Shorthand, EveryKeywordIsRaw) {
  const char* const words[] = {
      "as",    "break",  "const",    "continue", "else",    "enum",   "extern", "false",  "fn",    "for",
      "if",    "impl",   "in",       "let",      "loop",    "match",  "mod",    "move",   "mut",   "pub",
      "ref",   "return", "static",   "struct",   "trait",   "true",   "type",   "unsafe", "use",   "where",
      "while", "async",  "await",    "dyn",      "abstract", "become", "box",   "do",     "final", "macro",
      "override", "priv", "typeof",  "unsized",  "virtual", "yield",  "try",    "gen"};
  std::string text, expected;
  for (const char* w : words) {
    text += std::string("{") + w + ":?}";
    expected += std::string(expected.empty() ? "" : " ") + ", r#" + w;
  }
  // `true` and `false` only when they name a field.
  qm::ParsedItem item("struct S { r#true: bool, r#false: bool }");
  Display d;
  d.format_string = qm::LitStr{qm::String(qm::Str(text)), kTextSpan, kTextToken};
  d.expand_shorthand(Bindings(item.tree().fields));
  std::string got;
  for (const qm::Token& t : d.arguments.toks) got += std::string(got.empty() ? "" : " ") + std::string(t.text);
  EXPECT_EQ(got, expected);
}

// An argument that names a binding of the generated pattern stays located
// at the text and resolves as the binding: positional ones at the call site
// (`_0` is made there), named ones as the field's own token. Names that bind
// nothing (`{2}` of two fields, `{00}`, a constant) keep the text's span.
TEST(Shorthand, ArgumentsNamingABindingResolveAsTheBinding) {
  struct Case {
    const char* item;
    const char* text;
    const char* dump;  // of the arguments, the literal at 1:1
  };
  const Case cases[] = {
      {"struct S(u8, u8);", "{0} {1:?} {2} {00} {_1:?}",
       "punct , alone @1:1\n"
       "ident _0 @1:1 call\n"
       "punct . alone @1:1\n"
       "ident __quillmark_display @1:1\n"
       "open(paren) @1:1\n"
       "close(paren) @1:1\n"
       "punct , alone @1:1\n"
       "ident _1 @1:1 call\n"
       "punct , alone @1:1\n"
       "ident _2 @1:1\n"
       "punct . alone @1:1\n"
       "ident __quillmark_display @1:1\n"
       "open(paren) @1:1\n"
       "close(paren) @1:1\n"
       "punct , alone @1:1\n"
       "ident _00 @1:1\n"
       "punct . alone @1:1\n"
       "ident __quillmark_display @1:1\n"
       "open(paren) @1:1\n"
       "close(paren) @1:1\n"
       "punct , alone @1:1\n"
       "ident _1 @1:1 call\n"},
      {"struct S {\n  r#type: u8,\n  value: u8,\n  r#true: bool,\n  _0: u8,\n}",
       "{type:?} {value:?} {MAX:?} {true:?} {false:?} {0:?} {Value:?}",
       "punct , alone @1:1\n"
       "ident r#type @1:1 as 2:3\n"
       "punct , alone @1:1\n"
       "ident value @1:1 as 3:3\n"
       "punct , alone @1:1\n"
       "ident MAX @1:1\n"
       "punct , alone @1:1\n"
       "ident r#true @1:1 as 4:3\n"
       "punct , alone @1:1\n"
       "ident false @1:1\n"
       "punct , alone @1:1\n"
       "ident _0 @1:1 as 5:3\n"
       "punct , alone @1:1\n"
       "ident Value @1:1\n"},
      {"struct S;", "{0:?} {x:?}", "punct , alone @1:1\nident _0 @1:1\npunct , alone @1:1\nident x @1:1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // The text's literal is the item's first token, at 1:1.
    qm::ParsedItem item(c.item);
    const qm::DeriveInput& input = item.tree();
    Display d;
    d.format_string = qm::LitStr{c.text, qm::SpanId::of(qm::TokenId(0)), qm::kNoToken};
    d.expand_shorthand(Bindings(input.fields));
    EXPECT_EQ(qm::dump(d.arguments, item.lexed.buf, &item.lexed), c.dump);
  }
}

}  // namespace

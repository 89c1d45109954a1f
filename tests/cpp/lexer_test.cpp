/*
 * Table-driven checks of lex(): a row's source is lexed, tokens() flattens the result to one line
 * of text, and check_rows() compares that line with the wanted one. An error is rendered into the
 * same kind of string, so good and bad sources share one table form. What the line cannot show,
 * such as positions, links between delimiters, span lookup and the decoded value of a doc literal,
 * is checked on the Lexed value directly. Those checks pick tokens by index, so they depend on how
 * many tokens a construct makes.
 */
#include "tools/lex/lexer.h"

#include <gtest/gtest.h>

#include <string>

#include "tokens/literal.h"

namespace qm {
namespace {

// The tokens of `src` on one line: identifiers as they are, punctuation with
// a `~` when joint, literals as L(source), groups as their delimiters.
std::string tokens(std::string_view src) {
  Lexed l = lex(src);
  if (!l.ok()) return "error " + std::to_string(l.error_pos.line) + ":" + std::to_string(l.error_pos.col) + " " + l.error;
  std::string out;
  for (const InTok& t : l.buf.toks) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case InKind::Ident: out += t.text; break;
      case InKind::Punct:
        out += t.text;
        // For Punct tokens flags holds the Spacing, while for Open and Close it holds the
        // delimiter, so it may be read only after the switch on kind.
        if (t.flags == static_cast<std::uint8_t>(Spacing::Joint)) out += '~';
        break;
      case InKind::Literal: out += "L(" + std::string(t.text) + ")"; break;
      // The flag indexes the string: 0 is a parenthesis, 1 a bracket, 2 a brace and 3 a blank.
      // Reordering the delimiter values would break this line and the next without a compile
      // error.
      case InKind::Open: out += "([{ "[t.flags]; break;
      case InKind::Close: out += ")]} "[t.flags]; break;
    }
  }
  return out;
}

struct Row {
  const char* src;
  const char* want;
};

void check_rows(std::initializer_list<Row> rows) {
  for (const Row& r : rows) EXPECT_EQ(tokens(r.src), r.want) << "source: " << r.src;
}

TEST(Lexer, Punctuation) {
  check_rows({
      {"a::b", "a :~ : b"},
      {"-> => <<= ..=", "-~ > =~ > <~ <~ = .~ .~ ="},
      {"x: ::y", "x : :~ : y"},
      {"#[a] #![b]", "# [ a ] #~ ! [ b ]"},
      {"+-()", "+~ - ( )"},
      {"&'a T", "& '~ a T"},
      {"- 1 -1 -x -\"s\"", "- L(1) - L(1) - x - L(\"s\")"},
      {"+/*c*/+ +//c\n+", "+ + + +"},
      {"$x ~ @ ? %", "$ x ~ @ ? %"},
  });
}

// A dot belongs to the number only when neither a second dot nor a name follows: `1.` is one
// literal, but `1..2` and `1.foo()` leave the dot outside. In `x.0.1` the lexer takes `0.1` as one
// float, so splitting it into two field accesses is left to the reader of the tokens.
TEST(Lexer, Numbers) {
  check_rows({
      {"1 1. 1.5 1.0e-3 1e+7 2E5f64", "L(1) L(1.) L(1.5) L(1.0e-3) L(1e+7) L(2E5f64)"},
      {"0x1F_u8 0b1010 0o17usize 1_000i64", "L(0x1F_u8) L(0b1010) L(0o17usize) L(1_000i64)"},
      {"1..2 1..=2 1...", "L(1) .~ . L(2) L(1) .~ .~ = L(2) L(1) .~ .~ ."},
      {"1.foo() 1._x x.0.1", "L(1) . foo ( ) L(1) . _x x . L(0.1)"},
      {"1.0f32 0.5_f64 1u8.max(2)", "L(1.0f32) L(0.5_f64) L(1u8) . max ( L(2) )"},
      {"1e", "error 1:1 expected at least one digit in exponent"},
      {"0x", "error 1:1 no valid digits found for number"},
  });
}

// A quote begins a character literal or a lifetime depending on what follows: `'a'` closes after
// one character and is a literal, `'a` does not and gives a joint quote and a name.
TEST(Lexer, IdentifiersAndLifetimes) {
  check_rows({
      {"r#type r#fn _ _x", "r#type r#fn _ _x"},
      {"'a 'static '_ 'r#a", "'~ a '~ static '~ _ '~ r#a"},
      {"'a' 'a 'b'", "L('a') '~ a L('b')"},
      {"'\\'' '\\\\' '\\u{1F600}' '\\n' '\"' '😀' 'é'",
       "L('\\'') L('\\\\') L('\\u{1F600}') L('\\n') L('\"') L('😀') L('é')"},
      {"b'x' b'\\'' café ñ_ü Σx 日本 _µ", "L(b'x') L(b'\\'') café ñ_ü Σx 日本 _µ"},
      {"r#self", "error 1:1 `self` cannot be a raw identifier"},
      {"<'r#_", "error 1:2 `_` cannot be a raw lifetime"},
      {"'r#Self", "error 1:1 `Self` cannot be a raw lifetime"},
      {"foo\"x\"", "error 1:1 prefix `foo` is unknown"},
  });
}

// Literals keep their source text, suffix and escapes included. A backslash escapes nothing in a
// raw string, so `r"a\"` ends at that quote, and `"##` does not close a string opened with three
// hashes.
TEST(Lexer, Strings) {
  check_rows({
      {R"("a\"b" "\\" "x"suffix)", R"(L("a\"b") L("\\") L("x"suffix))"},
      {"r\"a\\\" r#\"a\"b\"# r###\"x\"##\"###", "L(r\"a\\\") L(r#\"a\"b\"#) L(r###\"x\"##\"###)"},
      {R"(b"x" br"y" br#"z"# c"c" cr"d" cr#"e"#)", R"(L(b"x") L(br"y") L(br#"z"#) L(c"c") L(cr"d") L(cr#"e"#))"},
      {"\"multi\nline\"", "L(\"multi\nline\")"},
      {"\"go \\\n   on\" '\\x7f' b'\\xff' c\"\\xff \\u{e9}\" \"\\u{1_F600}\"",
       "L(\"go \\\n   on\") L('\\x7f') L(b'\\xff') L(c\"\\xff \\u{e9}\") L(\"\\u{1_F600}\")"},
  });
}

TEST(Lexer, Comments) {
  check_rows({
      {"/* a /* nested */ still */ x", "x"},
      {"//// four\n/*** three */ /**/ /***/ x", "x"},
      {"/// outer\nx", "# [ doc = L(\" outer\") ] x"},
      {"///outer", "# [ doc = L(\"outer\") ]"},
      {"//! inner", "# ! [ doc = L(\" inner\") ]"},
      {"/** block */", "# [ doc = L(\" block \") ]"},
      {"/*! inner block */", "# ! [ doc = L(\" inner block \") ]"},
      {"/**\n * two\n */", "# [ doc = L(\"\\n * two\\n \") ]"},
      {"/*!*/", "# ! [ doc = L(\"\") ]"},
      {"///", "# [ doc = L(\"\") ]"},
      {"/// a \"q\" \\ 'x'\tz", R"(# [ doc = L(" a \"q\" \\ \'x\'\tz") ])"},
      {"/// e\xCC\x81 \xE2\x80\x8B \x01", R"(# [ doc = L(" e\u{301} \u{200b} \u{1}") ])"},
      {"/// crlf\r\nx", "# [ doc = L(\" crlf\") ] x"},
      {"/** a /* b */ c */", "# [ doc = L(\" a /* b */ c \") ]"},
  });
}

TEST(Lexer, DocCommentValueRoundTrips) {
  const char* bodies[] = {" plain", " \"quoted\" and \\back\\slash", " tab\there", "", " {0} {name:?}", " é ✓"};
  for (const char* body : bodies) {
    std::string src = std::string("///") + body;
    Lexed l = lex(src);
    ASSERT_TRUE(l.ok()) << l.error;
    // An outer doc comment gives `#`, `[`, `doc`, `=`, the literal and `]`, so the literal read
    // below is at index 4.
    ASSERT_EQ(l.buf.size(), 6u);
    String value;
    ASSERT_TRUE(string_literal_value(l.buf.toks[4].text, value)) << l.buf.toks[4].text;
    EXPECT_EQ(value, body);
  }
}

// A first line starting with `#!` is skipped, unless it begins an inner attribute as in
// `#![allow(x)]`.
TEST(Lexer, SourceFrame) {
  check_rows({
      {"#!/usr/bin/env run\nx", "x"},
      {"#![allow(x)] y", "#~ ! [ allow ( x ) ] y"},
      {"\xEF\xBB\xBFx", "x"},
      {"a\r\nb", "a b"},
      {"", ""},
  });
}

// Columns count characters, not bytes: in the row with an invalid byte after `é `, the error is at
// column 3 although `é` takes two bytes. With several groups open at the end, the innermost is
// reported.
TEST(Lexer, Errors) {
  check_rows({
      {"x \"abc", "error 1:3 unterminated double quote string"},
      {"\n  \"", "error 2:3 unterminated double quote string"},
      {"'a", "'~ a"},
      {"'ab'", "error 1:1 character literal may only contain one codepoint"},
      {"' ", "error 1:1 unterminated character literal"},
      {"a /* /* */", "error 1:3 unterminated block comment"},
      {"r#\"x\"", "error 1:1 unterminated raw string"},
      {"r#x\"", "error 1:4 unterminated double quote string"},
      {"b\"x", "error 1:1 unterminated double quote byte string"},
      {"x \\ y", "error 1:3 unknown start of token: \\"},
      {"x ` y", "error 1:3 unknown start of token: `"},
      {"a\xC2\xA0" "b", "error 1:2 unknown start of token: \\u{a0}"},
      {"x→y", "error 1:2 unknown start of token: \\u{2192}"},
      {"let x = 1\xEF\xBC\x9B", "error 1:10 unknown start of token: \\u{ff1b}"},
      {"\x01", "error 1:1 unknown start of token: \\u{1}"},
      {"f(a]", "error 1:4 mismatched closing delimiter: `]` (unclosed `(` at 1:2)"},
      {"a)", "error 1:2 unexpected closing delimiter: `)`"},
      {"{ ( }", "error 1:5 mismatched closing delimiter: `}` (unclosed `(` at 1:3)"},
      {"mod m {\n  fn f() {", "error 2:10 unclosed delimiter `{`"},
      {"é \xFF", "error 1:3 stream did not contain valid UTF-8"},
      {"'0", "error 1:1 lifetimes cannot start with a number"},
      // Literal bodies are checked as the compiler reads their values.
      {"x \"a \\q\"", "error 1:6 unknown character escape: `q`"},
      {"'\\x80'", "error 1:2 out of range hex escape"},
      {"\"\\x4\"", "error 1:2 numeric character escape is too short"},
      {"\"\\u{110000}\"", "error 1:2 invalid unicode character escape"},
      {"\"\\u{}\"", "error 1:2 empty unicode escape"},
      {"\"\\u{1234567}\"", "error 1:2 overlong unicode escape"},
      {"\"\\u00e9\"", "error 1:2 incorrect unicode escape sequence"},
      {"b\"\\u{1}\"", "error 1:3 unicode escape in byte string"},
      {"b\"Ã©\"", "error 1:3 non-ASCII character in byte string literal"},
      {"br\"Ã©\"", "error 1:4 non-ASCII character in byte string literal"},
      {"c\"a\\0\"", "error 1:4 null characters in C string literals are not supported"},
      {"\"a\rb\"", "error 1:3 bare CR not allowed in string, use \\r instead"},
      {"''", "error 1:1 empty character literal"},
      {"'\t'", "error 1:2 character constant must be escaped: `\\t`"},
      {"b'ab'", "error 1:2 character literal may only contain one codepoint"},
  });
}

TEST(Lexer, Positions) {
  Lexed l = lex("/// doc\nstruct  Sé<'a> {\r\n\tx: é }");
  ASSERT_TRUE(l.ok()) << l.error;
  std::string got;
  for (std::size_t i = 0; i < l.buf.size(); ++i)
    got += std::to_string(l.pos[i].line) + ":" + std::to_string(l.pos[i].col) + "-" + std::to_string(l.end[i].col) +
           " ";
  // The six tokens of the doc comment all sit on the comment; columns count characters.
  EXPECT_EQ(got,
            "1:1-8 1:1-8 1:1-8 1:1-8 1:1-8 1:1-8 "
            "2:1-7 2:9-11 2:11-12 2:12-13 2:13-14 2:14-15 2:16-17 "
            "3:2-3 3:3-4 3:5-6 3:7-8 ");
  // Token 7 is `Sé`, the second token after the six of the doc comment. A span that stands for no
  // input token, or for an index past the end, has no position.
  LineCol at;
  EXPECT_TRUE(l.where(SpanId::of(TokenId(7)), at));
  EXPECT_EQ(at.col, 9u);
  EXPECT_FALSE(l.where(kCallSite, at));
  EXPECT_FALSE(l.where(SpanId::of(TokenId(1000)), at));
}

// Both ends of a group point at each other, and next() on an opening delimiter jumps past the
// whole group: from `(` at 1 to `d` at 9.
TEST(Lexer, GroupsAreLinked) {
  Lexed l = lex("a ( b [ c ] { } ) d");
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l.buf.toks[1].match, TokenId(8));
  EXPECT_EQ(l.buf.toks[8].match, TokenId(1));
  EXPECT_EQ(l.buf.next(TokenId(1)), TokenId(9));
  EXPECT_EQ(l.buf.toks[3].match, TokenId(5));
}

// The depth here would exhaust the stack if groups were matched by recursion with a frame per
// level.
TEST(Lexer, DeepNestingAndHugeInput) {
  std::string deep(100000, '(');
  deep += std::string(100000, ')');
  Lexed l = lex(deep);
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l.buf.toks[0].match, TokenId(199999));

  std::string unclosed(100000, '[');
  EXPECT_EQ(lex(unclosed).error, "unclosed delimiter `[`");

  std::string doc = "///" + std::string(10 * 1024 * 1024, 'x') + "\"\nstruct S;";
  Lexed big = lex(doc);
  ASSERT_TRUE(big.ok());
  ASSERT_EQ(big.buf.size(), 9u);
  // The extra 4 are the two enclosing quotes and the two characters of the escaped `\"`.
  EXPECT_EQ(big.buf.toks[4].text.size(), 10u * 1024 * 1024 + 4);
}

}  // namespace
}  // namespace qm

/*
 * Checks the printer's three views of a token stream: `show` as one spaced line, `dump` as one
 * line per token with its span, and `pretty` as indented Rust. Streams here mix made tokens with
 * copies that only refer to an input token by id, so the printing calls also take the buffer the
 * copies came from. Expected texts are spelled out, or passed through `norm` so they can be
 * written with ordinary spacing.
 */
#include "tools/print/printer.h"

#include <gtest/gtest.h>

#include "tokens/literal.h"
#include "tokens/quote.h"

namespace qm {
namespace {

// An input item and an output that mixes made tokens with copies of it.
struct Fixture {
  Lexed in = lex("struct S<T> { a: (T, [u8; 2]) }");
  TokenStream out;
  Fixture() {
    // The `$` leaves nothing in the shown text, which reads `impl Display for`.
    quote(out, "impl $ Display for ");
    // The end id is exclusive: ids count from `struct` as 0, so 2 to 5 takes `<`, `T` and `>` and
    // stops before the `{`.
    out.copy(in.buf, TokenId(2), TokenId(5));    // `<T>`
    out.push(copy_of(in.buf, TokenId(1)));       // `S`
    out.open(Delim::Brace, kMixedSite);
    // One pushed token stands for the whole group: copying the opening parenthesis brings
    // everything up to its match.
    out.push(copy_of(in.buf, TokenId(8)));       // the group `(T, [u8; 2])`
    out.str_lit("say \"hi\"\n");
    out.close();
  }
};

TEST(Printer, ShowExpandsCopiesAndEscapesMadeLiterals) {
  Fixture f;
  ASSERT_TRUE(f.in.ok());
  EXPECT_EQ(show(f.out, f.in.buf), "impl Display for < T > S { ( T , [ u8 ; 2 ] ) \"say \\\"hi\\\"\\n\" }");
  EXPECT_EQ(show(f.out, f.in.buf), norm("impl Display for <T> S { (T, [u8; 2]) \"say \\\"hi\\\"\\n\" }"));
}

// The error comes back as the text itself, so a badly written expectation fails its comparison
// visibly. Columns count from 1: the quote is the third character.
TEST(Printer, NormReportsLexErrors) { EXPECT_EQ(norm("a \"b"), "lex error: 1:3: unterminated double quote string"); }

TEST(Printer, DumpGivesKindSpacingAndSpan) {
  Fixture f;
  TokenStream ts;
  ts.path_sep();
  ts.push(copy_of(f.in.buf, TokenId(8)));
  // Only the opening delimiter takes the span given to `open`; the literal and the closing
  // delimiter are expected at the call site.
  ts.open(Delim::None, kMixedSite).str_lit("x").close();
  // Location and name resolution are separate: this identifier sits at token 8, column 18, but
  // resolves at the call site, hence `@1:18 call`.
  ts.ident("core", SpanId::of(TokenId(8)).resolved_at_call_site());
  EXPECT_EQ(dump(ts, f.in.buf, &f.in),
            "punct : joint @call\n"
            "punct : alone @call\n"
            "open(paren) @1:18\n"
            "ident T @1:19\n"
            "punct , alone @1:20\n"
            "open(bracket) @1:22\n"
            "ident u8 @1:23\n"
            "punct ; alone @1:25\n"
            "lit 2 @1:27\n"
            "close(bracket) @1:28\n"
            "close(paren) @1:29\n"
            "open(none) @mixed\n"
            "lit \"x\" @call\n"
            "close(none) @call\n"
            "ident core @1:18 call\n");
  // Without the `Lexed` there are no line positions to look up, so the span falls back to the
  // token index.
  EXPECT_NE(dump(ts, f.in.buf, nullptr).find("\nopen(paren) @in#8\n"), std::string::npos);
}

TEST(Printer, BrokenStreamsPrintWithoutFailing) {
  TokenBuf empty;
  TokenStream ts;
  Token bad;
  bad.kind = Kind::Copy;
  bad.src = TokenId(7);
  // Id 7 does not exist in the empty buffer, and neither close has an open before it.
  ts.push(bad).close().close();
  EXPECT_EQ(show(ts, empty), "<bad copy> ) )");
  EXPECT_FALSE(pretty(ts, empty).empty());
}

TEST(Printer, EscapeStringLiteral) {
  struct Row {
    const char* value;
    const char* want;
  } rows[] = {
      {"plain", "\"plain\""},
      {"q\" b\\ ' n\n r\r t\t", "\"q\\\" b\\\\ ' n\\n r\\r t\\t\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"é✓", "\"é✓\""},
      {"e\xCC\x81 \xE2\x80\x8B", "\"e\\u{301} \\u{200b}\""},
      {"bad \xFF", "\"bad \xEF\xBF\xBD\""},
  };
  for (const Row& r : rows) EXPECT_EQ(escape_string_literal(r.value), r.want) << r.value;
  // The explicit length keeps the NUL inside the value; the table's `const char*` rows would end
  // at it.
  std::string nul("a\0b", 3);
  String value;
  EXPECT_EQ(escape_string_literal(nul), "\"a\\0b\"");
  ASSERT_TRUE(string_literal_value(escape_string_literal(nul), value));
  EXPECT_EQ(value, nul);
}

std::string pretty_of(std::string_view src) {
  Lexed in = lex(src);
  if (!in.ok()) return in.error;
  TokenStream ts;
  // The range runs from the first token to the buffer's end, so the whole source is printed.
  ts.copy(in.buf, TokenId(0), in.buf.end());
  return pretty(ts, in.buf);
}

TEST(Printer, PrettyReadsLikeRust) {
  EXPECT_EQ(pretty_of("#[allow(x)] const _: () = { extern crate std; trait T { fn f(&self) -> &Self; } "
                      "impl<E: ?Sized> ::core::fmt::Display for E<'_, E> where E: X { "
                      "fn fmt(&self, f: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { "
                      "#[allow(unused_variables)] let Self(_0) = self; "
                      "match self { A::B(_0) => write!(f, \"x {}\", _0.d()), C {} => { f.write_str(\"c\")?; g() } } } } "
                      "impl X for Y {} };"),
            "#[allow(x)]\n"
            "const _: () = {\n"
            "    extern crate std;\n"
            "    trait T {\n"
            "        fn f(&self) -> &Self;\n"
            "    }\n"
            "    impl<E: ?Sized> ::core::fmt::Display for E<'_, E> where E: X {\n"
            "        fn fmt(&self, f: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {\n"
            "            #[allow(unused_variables)]\n"
            "            let Self(_0) = self;\n"
            "            match self {\n"
            "                A::B(_0) => write!(f, \"x {}\", _0.d()),\n"
            "                C {} => {\n"
            "                    f.write_str(\"c\")?;\n"
            "                    g()\n"
            "                }\n"
            "            }\n"
            "        }\n"
            "    }\n"
            "    impl X for Y {}\n"
            "};\n");
  // Generics, binders, qualified paths and where clauses stay on their line.
  EXPECT_EQ(pretty_of("struct G<const N: usize = 3, T: ?Sized + Fn(u8) -> u8> where for<'a> &'a T: X, U: Y; "
                      "type A = <T as Tr>::Out; fn f() { match *self {} }"),
            "struct G<const N: usize = 3, T: ?Sized + Fn(u8) -> u8> where for<'a> &'a T: X, U: Y;\n"
            "type A = <T as Tr>::Out;\n"
            "fn f() {\n"
            "    match *self {}\n"
            "}\n");
}

}  // namespace
}  // namespace qm

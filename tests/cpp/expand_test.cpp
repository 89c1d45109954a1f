// The implementations the struct and enum generators write, token for token.
#include <gtest/gtest.h>

#include "expand/expand.h"
#include "tests/support/source.h"
#include "tools/print/printer.h"

namespace qm {
namespace {

// One item expanded with the generator for its kind (the implementation
// alone, without the driver's wrapper).
struct Expanded : ParsedItem {
  // Starts as a successful empty stream, and stays so when the item does not parse; `text` is then
  // empty too.
  Result<TokenStream> out = TokenStream();
  std::string text;  // `show` of the output, or the first error's message

  explicit Expanded(std::string_view item) : ParsedItem(item) {
    // `input` is dereferenced below, so an item that failed to parse must stop here.
    if (!expect_parsed()) return;
    // Everything that is not an enum goes to the struct generator.
    out = input->kind == DataKind::Enum ? expand::impl_enum(*input, input->variants)
                                        : expand::impl_struct(*input, input->fields);
    text = out ? show(*out, lexed.buf) : std::string(out.error().messages[0].text);
  }
};

// The implementation around a method body, as Rust source.
std::string impl_of(std::string_view head, std::string_view body) {
  // The caller's `head` runs from `impl` to the end of any where clause; the `fmt` signature is
  // the same for all expected implementations.
  return std::string(head) +
         " { fn fmt(&self, formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { " +
         std::string(body) + " } }";
}
// The struct form: one `let` takes `self` apart before the write. The pattern binds every field,
// even those the text never uses, hence the allowed lints.
std::string let_body(std::string_view pattern, std::string_view write) {
  return "#[allow(unused_variables, unused_assignments)] let " + std::string(pattern) + " = self; " +
         std::string(write);
}
// The enum form: the arms are passed as one string, each ending in its own comma.
std::string match_body(std::string_view arms) {
  return "#[allow(unused_variables, unused_assignments)] match self { " + std::string(arms) + " }";
}

struct Row {
  const char* item;
  std::string expected;  // Rust source of the implementation
};

// Uses EXPECT and not ASSERT, so a failing row does not hide the rows after it. When the generator
// fails, `text` holds its message and shows up in the output.
void check_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    Expanded e(row.item);
    EXPECT_TRUE(e.out) << row.item << ": " << e.text;
    EXPECT_EQ(e.text, norm(row.expected)) << row.item;
  }
}

// Serves items without generics; rows with generics spell out their whole head, since parameters
// stand right after `impl`.
const char* const kHead = "impl ::core::fmt::Display for";

// A plain `{0}` becomes `{}` with `_0.__quillmark_display()` as its argument, while `{code:?}`
// keeps its format and passes `code` bare. `{10}` must bind to `_10`, not to `_1` followed by a 0.
// In the generic row the default `= u8` is dropped from the head, and `T`, declared without
// bounds, gains a Display bound after the user's own predicate, while `U: Clone` gains none.
TEST(ImplStruct, Shapes) {
  auto h = [](const char* name) { return std::string(kHead) + " " + name; };
  check_rows({
      {"/// value {0}\nstruct Error(u32);",
       impl_of(h("Error"), let_body("Self(_0)", "write!(formatter, \"value {}\", _0.__quillmark_display())"))},
      {"/// value {code:?}\nstruct Error { code: u32 }",
       impl_of(h("Error"), let_body("Self { code }", "write!(formatter, \"value {:?}\", code)"))},
      {"/// unit\nstruct Unit;", impl_of(h("Unit"), let_body("_", "write!(formatter, \"unit\")"))},
      {"/// e\nstruct S {}", impl_of(h("S"), let_body("Self {}", "write!(formatter, \"e\")"))},
      {"/// e\nstruct S();", impl_of(h("S"), let_body("Self()", "write!(formatter, \"e\")"))},
      {"/// {10}\nstruct S(u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8);",
       impl_of(h("S"), let_body("Self(_0, _1, _2, _3, _4, _5, _6, _7, _8, _9, _10)",
                                "write!(formatter, \"{}\", _10.__quillmark_display())"))},
      {"/// t\npub(crate) struct S { pub r#type: u8, #[x] b: u8, }",
       impl_of(h("S"), let_body("Self { r#type, b }", "write!(formatter, \"t\")"))},
      {"/// {0} {1}\nstruct E<T, U: Clone = u8>(T, U) where U: Copy;",
       impl_of("impl<T, U: Clone> ::core::fmt::Display for E<T, U> where U: Copy, T: ::core::fmt::Display",
               let_body("Self(_0, _1)",
                        "write!(formatter, \"{} {}\", _0.__quillmark_display(), _1.__quillmark_display())"))},
      {"/// x\nstruct E<'a, const N: usize> { r: &'a [u8; N] }",
       impl_of("impl<'a, const N: usize> ::core::fmt::Display for E<'a, N>",
               let_body("Self { r }", "write!(formatter, \"x\")"))},
  });
}

// No text: no implementation and no error.
TEST(ImplStruct, WithoutText) {
  for (const char* item : {"struct S;", "#[derive(Debug)] struct S<T>(T);", "#[ignore_extra_doc_attributes] struct S {}"}) {
    Expanded e(item);
    // ASSERT is needed here, because the next line reads the stream inside `out`, which an error
    // does not have.
    ASSERT_TRUE(e.out) << item << ": " << e.text;
    EXPECT_TRUE(e.out->empty()) << item << ": " << e.text;
  }
}

// Empty `{}` and `()` variants keep their brackets in the pattern, while a discriminant such as `=
// 3` is dropped. With the prefix attribute the arm makes three writes, and the `?` on the first
// two returns a failed write at once. In the last row the Display bound joins the user's existing
// predicate: `T: 'a` becomes `T: 'a + ::core::fmt::Display`.
TEST(ImplEnum, Arms) {
  check_rows({
      {"enum Error {\n"
       "  /// io error {0}\n  Io(u32),\n"
       "  /// bad {code:?}\n  Named { code: u32 },\n"
       "  /// other\n  Other,\n"
       "}",
       impl_of(std::string(kHead) + " Error",
               match_body("Self::Io(_0) => { write!(formatter, \"io error {}\", _0.__quillmark_display()) }, "
                          "Self::Named { code } => { write!(formatter, \"bad {:?}\", code) }, "
                          "Self::Other => { write!(formatter, \"other\") },"))},
      {"/// failure\n#[prefix_enum_doc_attributes]\nenum Error { /// other\n Other }",
       impl_of(std::string(kHead) + " Error",
               match_body("Self::Other => { write!(formatter, \"failure\")?; write!(formatter, \": \")?; "
                          "write!(formatter, \"other\") },"))},
      {"enum E { /// a\n V {}, /// b\n W(), /// c\n X(u8, u8, u8), /// d\n Y = 3, /// e\n Z { a: u8, r#b: u8 } }",
       impl_of(std::string(kHead) + " E",
               match_body("Self::V {} => { write!(formatter, \"a\") }, "
                          "Self::W() => { write!(formatter, \"b\") }, "
                          "Self::X(_0, _1, _2) => { write!(formatter, \"c\") }, "
                          "Self::Y => { write!(formatter, \"d\") }, "
                          "Self::Z { a, r#b } => { write!(formatter, \"e\") },"))},
      {"enum E<'a, T> where T: 'a { /// {0}\n V(&'a T) }",
       impl_of("impl<'a, T> ::core::fmt::Display for E<'a, T> where T: 'a + ::core::fmt::Display",
               match_body("Self::V(_0) => { write!(formatter, \"{}\", _0.__quillmark_display()) },"))},
  });
}

// An empty enum still gets an implementation, though it has no text, and its type parameter still
// gets the Display bound.
TEST(ImplEnum, WithoutVariants) {
  const std::string unreachable =
      "unreachable!(\"empty enums cannot be instantiated and thus cannot be printed\")";
  check_rows({
      {"enum Never {}", impl_of(std::string(kHead) + " Never", unreachable)},
      // the enum's attributes are not read for text
      {"#[prefix_enum_doc_attributes] #[quillmark] enum Never {}", impl_of(std::string(kHead) + " Never", unreachable)},
      {"enum Never<T> {}", impl_of("impl<T> ::core::fmt::Display for Never<T> where T: ::core::fmt::Display",
                                   unreachable)},
  });
}

// Errors: the message and the first and last positions of its span range.
TEST(ImplEnum, MissingText) {
  struct ErrRow {
    const char* item;
    const char* message;
    LineCol start, end;
  };
  const ErrRow rows[] = {
      {"/// enum text\nenum E {\n  A,\n  B(u8),\n}", "Missing doc comments", {1, 1}, {2, 8}},
      {"/// t\n#[prefix_enum_doc_attributes] enum E { A }", "Missing doc comments", {1, 1}, {2, 38}},
      {"enum E {\n  /// a\n  A,\n  #[allow(x)]\n  B { c: u8 },\n  C,\n}", "missing doc comment", {4, 3}, {5, 5}},
      {"enum E {\n  /// a\n  A,\n  B = 3,\n  C,\n}", "missing doc comment", {4, 3}, {4, 7}},
  };
  for (const ErrRow& row : rows) {
    Expanded e(row.item);
    ASSERT_FALSE(e.out) << row.item;
    // In the last two rows both `B` and `C` lack text, yet only `B` may be reported.
    ASSERT_EQ(e.out.error().messages.size(), 1u) << row.item;
    const Message& m = e.out.error().messages[0];
    EXPECT_EQ(m.text, row.message) << row.item;
    LineCol start, end;
    // Fails when a span does not lead back to the source, in which case there would be no position
    // to compare.
    ASSERT_TRUE(e.lexed.where(m.start, start)) << row.item;
    ASSERT_TRUE(e.lexed.where(m.end, end)) << row.item;
    EXPECT_EQ(start.line, row.start.line) << row.item;
    EXPECT_EQ(start.col, row.start.col) << row.item;
    EXPECT_EQ(end.line, row.end.line) << row.item;
    EXPECT_EQ(end.col, row.end.col) << row.item;
  }
}

// Spans and spacing that `show` cannot tell: `formatter` is mixed-site in
// the signature and in the `write!`, the bindings and literal pieces are
// call-site, and the names the user wrote come back as their own tokens.
TEST(ImplStruct, Spans) {
  Expanded e("/// {0}\nstruct Error(u8);");
  ASSERT_TRUE(e.out) << e.text;
  const Vec<Token>& t = e.out->toks;
  // Up to the record's `write!`, which is the attribute reader's.
  std::size_t i = 0;
  int formatters = 0;
  // Leaves `i` at the first `write`, which the checks after the loop start from.
  for (; i < t.size() && !t[i].is_ident("write"); ++i) {
    if (t[i].is_ident("Error")) {
      // `Kind::Copy` shows that the name is the user's own token and not a new one with the same
      // spelling.
      EXPECT_EQ(t[i].kind, Kind::Copy);
    } else if (t[i].is_ident("formatter")) {
      ++formatters;
      EXPECT_EQ(t[i].span, kMixedSite);
    } else if (t[i].kind != Kind::Close) {
      EXPECT_EQ(t[i].span, kCallSite) << i << " " << t[i].text;
    }
  }
  // Guards the index `i + 3`, and also fails if no `write` was found at all.
  ASSERT_LT(i + 3, t.size());  // write ! ( formatter
  EXPECT_TRUE(t[i + 3].is_ident("formatter"));
  EXPECT_EQ(t[i + 3].span, kMixedSite);
  // Exactly one `formatter` precedes the `write!`, the parameter in the signature. A count of 0
  // would mean that the span check in the loop had never run.
  EXPECT_EQ(formatters, 1);
  std::string d = dump(*e.out, e.lexed.buf, &e.lexed);
  // `->` and `::` joint; `&`, `#` and `!` alone.
  EXPECT_NE(d.find("punct - joint"), std::string::npos) << d;
  // The `&` comes from the signature, the `#` from the lint attribute, the `!` from `write!` and
  // the `;` from the end of the `let`.
  for (const char* alone : {"punct & alone", "punct # alone", "punct ! alone", "punct ; alone"})
    EXPECT_NE(d.find(alone), std::string::npos) << alone << "\n" << d;
}

TEST(ImplEnum, Spans) {
  Expanded e("enum Error {\n  /// {0}\n  Io(u8),\n}");
  ASSERT_TRUE(e.out) << e.text;
  const Vec<Token>& t = e.out->toks;
  bool arrow = false;
  // The bound leaves room for `t[i + 1]`, which the arrow check reads.
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].is_ident("formatter")) {
      EXPECT_EQ(t[i].span, kMixedSite) << i;
    }
    if (t[i].is_ident("Io")) {
      EXPECT_EQ(t[i].kind, Kind::Copy);
    }
    if (t[i].is_punct('=') && t[i + 1].is_punct('>')) {
      arrow = true;
      // `=>` is two tokens: the `=` must be joint for the pair to be read as one arrow, and the
      // `>` stands alone before the arm's body.
      EXPECT_EQ(t[i].flags, static_cast<std::uint8_t>(Spacing::Joint));
      EXPECT_EQ(t[i + 1].flags, static_cast<std::uint8_t>(Spacing::Alone));
    }
  }
  // Makes sure an arrow was met, since the spacing checks above run only when one is found.
  EXPECT_TRUE(arrow);
}

}  // namespace
}  // namespace qm

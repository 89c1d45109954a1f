// What only tokens show of the compile-error rendering, the helper-trait
// block and `join_paths`: spans and spacing; and the handles' types.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "expand/expand.h"
#include "entry/entry.h"
#include "tests/support/source.h"
#include "tools/print/printer.h"

namespace qm {
namespace {

// The path is located at the message's start, the group and the literal at
// its end, all with the call site's resolution (`::core` must resolve in a
// crate of any edition, and the compiler joins the two spans only when they
// resolve alike).
TEST(CompileError, PathAtTheStartGroupAtTheEndBothResolvedAtTheCallSite) {
  struct Case {
    SpanId start, end;
    const char* path;   // the span of the five path tokens
    const char* group;  // the span of the group and the literal
  };
  const Case cases[] = {
      {SpanId::of(TokenId(3)), SpanId::of(TokenId(9)), "@in#3 call", "@in#9 call"},
      {SpanId::of(TokenId(0)), SpanId::of(TokenId(0)), "@in#0 call", "@in#0 call"},
      {kCallSite, kCallSite, "@call", "@call"},
      {kMixedSite, kMixedSite, "@call", "@call"},
  };
  TokenBuf none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string p = std::string(" ") + c.path + "\n", g = std::string(" ") + c.group + "\n";
    EXPECT_EQ(dump(render_compile_error(Error::at(c.start, c.end, "m")), none, nullptr),
              "punct : joint" + p + "punct : alone" + p + "ident core" + p + "punct : joint" + p + "punct : alone" + p +
                  "ident compile_error" + p + "punct ! alone" + p + "open(brace)" + g + "lit \"m\"" + g +
                  "close(brace)" + g);
  }
}

TEST(CompileError, OneInvocationPerMessageInOrderWithTheTextAsTheLiteralsValue) {
  Error e = Error::at(SpanId::of(TokenId(3)), SpanId::of(TokenId(9)), "say \"no\" \\ here");
  e.messages.push_back(Message{"second", SpanId::of(TokenId(1)), SpanId::of(TokenId(1))});
  TokenStream ts = render_compile_error(e);
  EXPECT_EQ(show(ts), norm(R"(::core::compile_error! { "say \"no\" \\ here" } ::core::compile_error! { "second" })"));
  ASSERT_EQ(ts.size(), 20u);
  EXPECT_EQ(ts.toks[10].span, SpanId::of(TokenId(1)).resolved_at_call_site());
  // The literal carries the message as its value, unescaped.
  EXPECT_EQ(ts.toks[8].text, "say \"no\" \\ here");
}

TEST(JoinPaths, SecondColonOfEverySeparatorHasTheMixedSiteSpan) {
  TokenBuf none;
  EXPECT_EQ(dump(expand::join_paths({"core", "fmt", "Display"}, false), none, nullptr),
            "punct : joint @call\n"
            "punct : alone @mixed\n"
            "ident core @call\n"
            "punct : joint @call\n"
            "punct : alone @mixed\n"
            "ident fmt @call\n"
            "punct : joint @call\n"
            "punct : alone @mixed\n"
            "ident Display @call\n");
  EXPECT_EQ(dump(expand::join_paths({"std"}, true), none, nullptr), "ident std @call\n");
}

TEST(JoinPaths, EmptyListPanics) {
  try {
    (void)expand::join_paths(nullptr, 0, true);
    FAIL() << "no panic";
  } catch (const Panic& p) {
    EXPECT_EQ(p.message, "assertion failed: !name_segments.is_empty()");
  }
}

// Both forms of the block, token by token: all six items with the standard
// library, the first two without it (nothing of them changes).
TEST(Specialization, SixItemsOrTheFirstTwoAllCallSiteOnlyPathPairsJoint) {
  const char* const display_items =
      "trait DisplayToQuillmark { fn __quillmark_display(&self) -> Self ; }"
      "impl < T : ::core::fmt::Display > DisplayToQuillmark for & T { fn __quillmark_display(&self) -> Self { self } }";
  const char* const std_items =
      "extern crate std ;"
      "trait PathToQuillmark { fn __quillmark_display(&self) -> std::path::Display < '_ > ; }"
      "impl PathToQuillmark for std::path::Path { fn __quillmark_display(&self) -> std::path::Display < '_ > "
      "{ self . display() } }"
      "impl PathToQuillmark for std::path::PathBuf { fn __quillmark_display(&self) -> std::path::Display < '_ > "
      "{ self . display() } }";
  const struct {
    Target target;
    std::string shown, lexed;
  } cases[] = {
      {Target::Std,
       "trait DisplayToQuillmark { fn __quillmark_display(&self) -> Self; }"
       "impl<T: ::core::fmt::Display> DisplayToQuillmark for &T {"
       " fn __quillmark_display(&self) -> Self { self } }"
       "extern crate std;"
       "trait PathToQuillmark { fn __quillmark_display(&self) -> std::path::Display<'_>; }"
       "impl PathToQuillmark for std::path::Path {"
       " fn __quillmark_display(&self) -> std::path::Display<'_> { self.display() } }"
       "impl PathToQuillmark for std::path::PathBuf {"
       " fn __quillmark_display(&self) -> std::path::Display<'_> { self.display() } }",
       std::string(display_items) + std_items},
      {Target::NoStd,
       "trait DisplayToQuillmark { fn __quillmark_display(&self) -> Self; }"
       "impl<T: ::core::fmt::Display> DisplayToQuillmark for &T {"
       " fn __quillmark_display(&self) -> Self { self } }",
       display_items},
  };
  auto without_spans = [](std::string d) {
    std::string out;
    for (std::size_t at = 0; at < d.size();) {
      std::size_t nl = d.find('\n', at);
      std::string line = d.substr(at, nl - at);
      out += line.substr(0, line.rfind(" @")) + "\n";
      at = nl + 1;
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target == Target::Std ? "std" : "no std");
    TokenStream ts = expand::specialization(c.target);
    EXPECT_EQ(show(ts), norm(c.shown));
    // Spacing as the compiler would give the same text (joint only in `::`,
    // `->` and `'_`), and every token at the call site.
    Lexed same = lex(c.lexed);
    TokenStream lexed;
    lexed.copy(same.buf, TokenId(0), same.buf.end());
    TokenBuf none;
    std::string ours = dump(ts, none, nullptr);
    EXPECT_EQ(without_spans(ours), without_spans(dump(lexed, same.buf, &same)));
    EXPECT_EQ(ours.find("@in"), std::string::npos);
    EXPECT_EQ(ours.find("@mixed"), std::string::npos);
  }
}

// Without the standard library an expansion loses the block's last four
// items and nothing else: every other token, span and spacing, of successes,
// compile errors and panics alike.
TEST(Specialization, WithoutStdOnlyTheBlocksStdItemsGo) {
  TokenBuf none;
  std::string all = dump(expand::specialization(Target::Std), none, nullptr);
  std::string first_two = dump(expand::specialization(Target::NoStd), none, nullptr);
  ASSERT_EQ(all.substr(0, first_two.size()), first_two);
  const std::string std_items = all.substr(first_two.size());
  const struct {
    const char* src;
    bool expands;  // else a compile error or a panic, the same in both forms
  } cases[] = {
      {"/// named {x} and {y:?}\nstruct S { x: u8, y: std::path::PathBuf }", true},
      {"/// {0}\nstruct S<T>(T);", true},
      {"/// unit\nstruct S;", true},
      {"/// E\n#[prefix_enum_doc_attributes]\nenum E { /// a {0}\n A(u8), /// b\n B { x: u8 } }", true},
      {"enum E {}", true},
      {"union U { a: u8 }", false},
      {"/// E\nenum E { A }", false},
      {"/// a\n///\n/// b\nstruct S;", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    Lexed in = lex(c.src);
    ASSERT_TRUE(in.ok()) << in.error;
    std::string outputs[2];
    for (Target target : {Target::Std, Target::NoStd}) {
      std::string& out = outputs[target == Target::NoStd];
      try {
        out = dump(derive_error(in.buf, target), in.buf, &in);
      } catch (const Panic& p) {
        out = "panic: " + std::string(p.message);
      }
    }
    std::size_t at = outputs[0].find(std_items);
    EXPECT_EQ(at != std::string::npos, c.expands);
    if (at != std::string::npos) {
      EXPECT_EQ(outputs[0].find(std_items, at + 1), std::string::npos);
      outputs[0].erase(at, std_items.size());
    }
    EXPECT_EQ(outputs[0], outputs[1]);
  }
}

// The wrapper's lint allowance, with `deprecated` for an item marked
// `#[deprecated]` in any form (its implementation names it): nothing else
// adds to it, not a path that only ends in `deprecated`, not a deprecated
// variant or field.
TEST(Derive, DeprecatedItemsAllowDeprecatedToo) {
  const std::string plain = norm("#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]");
  const std::string with = norm(
      "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications, deprecated)]");
  const struct {
    const char* item;
    bool deprecated;
  } cases[] = {
      {"/// a\n#[deprecated]\nstruct S;", true},
      {"#[deprecated = \"x\"]\n/// a\nstruct S(u8);", true},
      {"#[derive(Debug)]\n#[deprecated(since = \"1.0\", note = \"x\")]\nenum E { /// a\n A }", true},
      {"#[deprecated]\nstruct NoText;", true},
      {"/// a\nstruct S;", false},
      {"/// a\n#[lints::deprecated]\n#[allow(deprecated)]\nstruct S;", false},
      {"enum E { /// a\n #[deprecated]\n A { #[deprecated] x: u8 } }", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    ParsedItem item(c.item);
    Result<TokenStream> out = expand::derive(item.tree());
    ASSERT_TRUE(out);
    std::string text = show(*out, item.lexed.buf);
    const std::string& head = c.deprecated ? with : plain;
    EXPECT_EQ(text.substr(0, head.size() + 1), head + " ") << text;
  }
}

// A token index and a span handle are not each other, nor numbers: one passed
// for the other does not compile.
static_assert(!std::is_constructible_v<SpanId, TokenId> && !std::is_constructible_v<TokenId, SpanId>);
static_assert(!std::is_convertible_v<std::uint32_t, TokenId> && !std::is_convertible_v<std::uint32_t, SpanId>);
static_assert(!std::is_convertible_v<TokenId, std::uint32_t> && !std::is_convertible_v<SpanId, std::uint32_t>);

TEST(TokenStreamCopy, NeverCopiesAStrayCloserAndStopsAtTheBufferEnd) {
  Lexed in = lex("a (b c) d");
  TokenStream ts;
  ts.copy(in.buf, TokenId(3), TokenId(100));  // from inside the group, past its end and the buffer's
  EXPECT_EQ(show(ts, in.buf), "c d");
}

}  // namespace
}  // namespace qm

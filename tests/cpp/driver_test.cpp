// What only tokens show of the compile-error rendering, the helper-trait
// block and `join_paths`: spans and spacing.
#include <gtest/gtest.h>

#include "expand/expand.h"
#include "lib/entry.h"
#include "tools/print/printer.h"

namespace qm {
namespace {

TEST(CompileError, StartSpanOnPathEndSpanOnGroupOneInvocationPerMessage) {
  Error e = Error::at(span_of(3), span_of(9), "say \"no\" \\ here");
  e.messages.push_back(Message{"second", span_of(1), span_of(1)});
  TokenStream ts = render_compile_error(e);
  TokenBuf none;
  EXPECT_EQ(dump(ts, none, nullptr),
            "punct : joint @in#3\n"
            "punct : alone @in#3\n"
            "ident core @in#3\n"
            "punct : joint @in#3\n"
            "punct : alone @in#3\n"
            "ident compile_error @in#3\n"
            "punct ! alone @in#3\n"
            "open(brace) @in#9\n"
            "lit \"say \\\"no\\\" \\\\ here\" @in#9\n"
            "close(brace) @in#9\n"
            "punct : joint @in#1\n"
            "punct : alone @in#1\n"
            "ident core @in#1\n"
            "punct : joint @in#1\n"
            "punct : alone @in#1\n"
            "ident compile_error @in#1\n"
            "punct ! alone @in#1\n"
            "open(brace) @in#1\n"
            "lit \"second\" @in#1\n"
            "close(brace) @in#1\n");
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
    (void)expand::join_paths({}, true);
    FAIL() << "no panic";
  } catch (const Panic& p) {
    EXPECT_EQ(p.message, "assertion failed: !name_segments.is_empty()");
  }
}

TEST(Specialization, SixItemsInOrderAllCallSiteOnlyPathPairsJoint) {
  TokenStream ts = expand::specialization();
  EXPECT_EQ(show(ts),
            norm("trait DisplayToQuillmark { fn __quillmark_display(&self) -> Self; }"
                 "impl<T: ::core::fmt::Display> DisplayToQuillmark for &T {"
                 " fn __quillmark_display(&self) -> Self { self } }"
                 "extern crate std;"
                 "trait PathToQuillmark { fn __quillmark_display(&self) -> std::path::Display<'_>; }"
                 "impl PathToQuillmark for std::path::Path {"
                 " fn __quillmark_display(&self) -> std::path::Display<'_> { self.display() } }"
                 "impl PathToQuillmark for std::path::PathBuf {"
                 " fn __quillmark_display(&self) -> std::path::Display<'_> { self.display() } }"));
  // Spacing as the compiler would give the same text (joint only in `::`,
  // `->` and `'_`), and every token at the call site.
  Lexed same = lex(
      "trait DisplayToQuillmark { fn __quillmark_display(&self) -> Self ; }"
      "impl < T : ::core::fmt::Display > DisplayToQuillmark for & T { fn __quillmark_display(&self) -> Self { self } }"
      "extern crate std ;"
      "trait PathToQuillmark { fn __quillmark_display(&self) -> std::path::Display < '_ > ; }"
      "impl PathToQuillmark for std::path::Path { fn __quillmark_display(&self) -> std::path::Display < '_ > "
      "{ self . display() } }"
      "impl PathToQuillmark for std::path::PathBuf { fn __quillmark_display(&self) -> std::path::Display < '_ > "
      "{ self . display() } }");
  TokenStream lexed;
  lexed.copy(same.buf, 0, same.buf.size());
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
  TokenBuf none;
  std::string ours = dump(ts, none, nullptr);
  EXPECT_EQ(without_spans(ours), without_spans(dump(lexed, same.buf, &same)));
  EXPECT_EQ(ours.find("@in"), std::string::npos);
  EXPECT_EQ(ours.find("@mixed"), std::string::npos);
}

TEST(TokenStreamCopy, NeverCopiesAStrayCloserAndStopsAtTheBufferEnd) {
  Lexed in = lex("a (b c) d");
  TokenStream ts;
  ts.copy(in.buf, 3, 100);  // from inside the group, past its end and the buffer's
  EXPECT_EQ(show(ts, in.buf), "c d");
}

}  // namespace
}  // namespace qm

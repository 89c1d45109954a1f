// The C ABI boundary: a corrupt input buffer is refused before anything in
// it is read, every way out of the core comes back as plain data, and what
// comes back keeps the rules the door checks before it builds tokens.
//
// The core's headers come first here, the standard ones after them (the
// other tests include them the other way round): neither may clash with the
// other.
#include "abi/abi.h"
#include "entry/entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/source.h"

namespace qm {
namespace {

using support::AbiInput;
using support::Expansion;

constexpr std::string_view kCorrupt = "corrupt input buffer: ";

// `#[doc = "x"] struct S;` plus whatever a case needs, as records.
AbiInput small_item() {
  AbiInput in;
  in.push(QM_IN_PUNCT, 0, "#");
  in.push(QM_IN_OPEN, 1, "");
  in.push(QM_IN_IDENT, 0, "doc");
  in.push(QM_IN_PUNCT, 0, "=");
  in.push(QM_IN_LITERAL, 0, "\"x\"");
  in.push(QM_IN_CLOSE, 1, "");
  in.push(QM_IN_IDENT, 0, "struct");
  in.push(QM_IN_IDENT, 0, "S");
  in.push(QM_IN_PUNCT, 0, ";");
  return in;
}

void expect_refused(const qm_input* in, std::string_view why) {
  Expansion e(in);
  EXPECT_EQ(e.ret, QM_INTERNAL);
  EXPECT_EQ(e.out.status, QM_INTERNAL);
  EXPECT_EQ(e.out.ntoks, 0u);
  EXPECT_EQ(e.text(), std::string(kCorrupt) + std::string(why));
}

TEST(Abi, CorruptBuffersAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(AbiInput&);
    const char* why;
  };
  const Case cases[] = {
      {"kind past the last", [](AbiInput& in) { in.toks[2].kind = 5; }, "bad token kind"},
      {"kind 255", [](AbiInput& in) { in.toks[0].kind = 255; }, "bad token kind"},
      {"offset past the pool", [](AbiInput& in) { in.toks[2].text_off = static_cast<std::uint32_t>(in.text.size() + 1); },
       "token text out of bounds"},
      {"length past the pool", [](AbiInput& in) { in.toks[8].text_len += 1; }, "token text out of bounds"},
      {"offset + length wraps", [](AbiInput& in) { in.toks[2].text_off = 1, in.toks[2].text_len = 0xffffffffu; },
       "token text out of bounds"},
      {"empty identifier", [](AbiInput& in) { in.toks[7].text_len = 0; }, "empty identifier"},
      {"empty literal", [](AbiInput& in) { in.toks[4].text_len = 0; }, "empty literal"},
      {"punct of two chars", [](AbiInput& in) { in.toks[0].text_off = in.toks[2].text_off, in.toks[0].text_len = 2; },
       "bad punctuation token"},
      {"punct that is a letter", [](AbiInput& in) { in.toks[8].text_off = in.toks[7].text_off; },
       "bad punctuation token"},
      {"empty punct", [](AbiInput& in) { in.toks[8].text_len = 0; }, "bad punctuation token"},
      {"punct spacing 2", [](AbiInput& in) { in.toks[0].flags = 2; }, "bad punctuation token"},
      {"delimiter 4", [](AbiInput& in) { in.toks[1].flags = 4, in.toks[5].flags = 4; }, "bad delimiter"},
      {"close with another delimiter", [](AbiInput& in) { in.toks[5].flags = 0; }, "unbalanced groups"},
      {"close first", [](AbiInput& in) { std::swap(in.toks[1], in.toks[5]); }, "unbalanced groups"},
      {"open never closed", [](AbiInput& in) { in.toks[5].kind = QM_IN_OPEN; }, "unbalanced groups"},
      {"close without open", [](AbiInput& in) { in.toks[8].kind = QM_IN_CLOSE, in.toks[8].flags = 0; },
       "unbalanced groups"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AbiInput in = small_item();
    c.damage(in);
    // Exact-size copies: a read past either end is a sanitizer report.
    std::unique_ptr<qm_in_tok[]> toks(new qm_in_tok[in.toks.size()]);
    std::memcpy(toks.get(), in.toks.data(), in.toks.size() * sizeof(qm_in_tok));
    std::unique_ptr<char[]> text(new char[in.text.size()]);
    std::memcpy(text.get(), in.text.data(), in.text.size());
    qm_input view{toks.get(), in.toks.size(), text.get(), in.text.size(), 0};
    expect_refused(&view, c.why);
  }
}

TEST(Abi, MissingArraysAndAbsurdCountsAreRefusedBeforeReading) {
  expect_refused(nullptr, "no input");
  qm_input no_toks{nullptr, 3, "abc", 3, 0};
  expect_refused(&no_toks, "token array missing");
  qm_in_tok one{QM_IN_IDENT, 0, 0, 0, 1};
  qm_input no_text{&one, 1, nullptr, 1, 0};
  expect_refused(&no_text, "text pool missing");
  // A count no item can have, over an array of one record: refused without
  // touching the records past the first.
  qm_input too_many{&one, 0xffffffffu, "a", 1, 0};
  expect_refused(&too_many, "too many tokens");
  // One past the most tokens whose handles keep clear of the call-site
  // resolution bit.
  qm_input one_too_many{&one, std::size_t{kMaxInputTokens} + 1, "a", 1, 0};
  expect_refused(&one_too_many, "too many tokens");
}

// The options word: QM_OPTION_NO_STD gives the form without the standard
// library through the fence (no `std` anywhere in the records), and a bit the
// fence does not know is refused, not ignored.
TEST(Abi, OptionsChooseTheFormAndUnknownBitsAreRefused) {
  SourceExpansion with_std("/// {0}\nstruct S(u8);");
  qm_input view = with_std.in.view(QM_OPTION_NO_STD);
  Expansion without(&view);
  ASSERT_EQ(without.out.status, QM_OK) << without.text();
  EXPECT_EQ(support::check_output(without, view), nullptr);
  const std::string_view texts[] = {with_std.text(), without.text()};
  EXPECT_NE(texts[0].find("std"), std::string_view::npos);
  EXPECT_EQ(texts[1].find("std"), std::string_view::npos);
  for (std::uint32_t bits : {2u, 0x80000000u, QM_OPTION_NO_STD | 4u}) {
    SCOPED_TRACE(bits);
    qm_input odd = with_std.in.view(bits);
    expect_refused(&odd, "unknown option");
  }
}

TEST(Abi, NullOutputAndReleaseAreHarmless) {
  AbiInput in = small_item();
  qm_input view = in.view();
  EXPECT_EQ(quillmark_expand(&view, nullptr), QM_INTERNAL);
  quillmark_release(nullptr);
  qm_output zero{};
  quillmark_release(&zero);
  qm_output out{};
  quillmark_expand(&view, &out);
  quillmark_release(&out);
  EXPECT_EQ(out.owner, nullptr);
  quillmark_release(&out);  // a second release finds nothing to free
}

TEST(Abi, AnEmptyBufferIsAnItemErrorNotCorruption) {
  qm_input empty{nullptr, 0, nullptr, 0, 0};
  Expansion e(&empty);
  EXPECT_EQ(e.out.status, QM_OK);
  EXPECT_EQ(support::check_output(e, empty), nullptr);
  EXPECT_GT(e.out.ntoks, 0u);  // a compile error
}

// Every way out, on items the lexer makes: expansion, compile error, panic.
TEST(Abi, OutputsKeepTheDoorsRules) {
  struct Case {
    const char* src;
    std::int32_t status;
  };
  const Case cases[] = {
      {"/// text {0} and {name:?}\nstruct S<T>(T);", QM_OK},
      {"/// {r#type}\n#[derive(Debug)]\npub(crate) struct S<'a, T: ?Sized + 'a, const N: usize> where T: Clone { r#type: &'a T }",
       QM_OK},
      {"/// a\nenum E { /// b {0}\n A(u8), /// c\n B { x: u8 } = 3, }", QM_OK},
      {"union U { a: u8 }", QM_OK},
      {"struct", QM_OK},
      {"/// a\n///\n/// b\nstruct S;", QM_PANIC},
      {"#[quillmark = \"x\"]\nstruct S;", QM_PANIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    SourceExpansion e(c.src);
    EXPECT_EQ(e.out.status, c.status) << e.text();
    EXPECT_EQ(support::check_output(e, e.view), nullptr);
    if (c.status == QM_PANIC) {
      EXPECT_EQ(e.out.ntoks, 0u);
      EXPECT_FALSE(e.text().empty());
    }
  }
}

// A compile error's path is located at an input token and resolved at the
// call site; the checker takes such a handle, and any other, only when it
// names an input token or a site, as the door does.
TEST(Abi, SpanHandlesNameTheInputsTokens) {
  SourceExpansion e("union U { a: u8 }");
  ASSERT_EQ(e.out.status, QM_OK) << e.text();
  const TokenId first{0}, n{static_cast<std::uint32_t>(e.view.ntoks)};
  ASSERT_EQ(e.out.toks[0].span, SpanId::of(first).resolved_at_call_site().raw());
  // Numbers of the wire: the last two are no handle the core can make.
  const struct {
    std::uint32_t span;
    const char* why;
  } cases[] = {
      {kCallSite.raw(), nullptr},
      {kMixedSite.raw(), nullptr},
      {SpanId::of(n - 1).raw(), nullptr},
      {SpanId::of(n).raw(), "span handle out of range"},
      {SpanId::of(first).resolved_at_call_site().raw(), nullptr},
      {SpanId::of(n - 1).resolved_at_call_site().raw(), nullptr},
      {SpanId::of(n).resolved_at_call_site().raw(), "span handle out of range"},
      {SpanId::kCallSiteResolution | kCallSite.raw(), "span handle out of range"},
      {SpanId::kCallSiteResolution | kMixedSite.raw(), "span handle out of range"},
  };
  std::vector<qm_out_tok> toks(e.out.toks, e.out.toks + e.out.ntoks);
  qm_output out = e.out;
  out.toks = toks.data();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    toks[0].span = c.span;
    const char* got = support::check_output(out, out.status, e.view.toks, e.view.ntoks);
    EXPECT_EQ(std::string(got ? got : "ok"), std::string(c.why ? c.why : "ok"));
  }
}

// A placeholder's argument that names a field is located at the doc comment
// and resolved as the field: a SPAN record defines that span, as the first
// handle after the input's, right before the identifier that carries it.
// The checker takes a defined handle only once it is defined, and a
// definition only from sites and input tokens, as the door does.
TEST(Abi, SpanRecordsDefineTheHandlesAfterTheInputs) {
  SourceExpansion e("/// {x} {y:?}\nstruct S { x: u8, y: u8 }");
  ASSERT_EQ(e.out.status, QM_OK) << e.text();
  const std::uint32_t first_defined = static_cast<std::uint32_t>(e.view.ntoks) + SpanId::kFirstInput;
  std::vector<std::size_t> spans;
  for (std::size_t i = 0; i < e.out.ntoks; ++i)
    if (e.out.toks[i].kind == QM_OUT_SPAN) spans.push_back(i);
  ASSERT_EQ(spans.size(), 2u);
  std::string_view text = e.text();
  for (std::size_t k = 0; k < 2; ++k) {
    const qm_out_tok& d = e.out.toks[spans[k]];
    const qm_out_tok& ident = e.out.toks[spans[k] + 1];
    ASSERT_EQ(ident.kind, QM_OUT_IDENT);
    EXPECT_EQ(text.substr(ident.a, ident.b), k == 0 ? "x" : "y");
    EXPECT_EQ(ident.span, first_defined + k);
    EXPECT_EQ(e.at(SpanId(d.a)), "1:1");  // the doc comment
    EXPECT_EQ(e.at(SpanId(d.b)), k == 0 ? "2:12" : "2:19");  // the field
  }
  EXPECT_EQ(support::check_output(e, e.view), nullptr);

  std::vector<qm_out_tok> toks(e.out.toks, e.out.toks + e.out.ntoks);
  qm_output out = e.out;
  out.toks = toks.data();
  auto check = [&] {
    const char* got = support::check_output(out, out.status, e.view.toks, e.view.ntoks);
    return std::string(got ? got : "ok");
  };
  toks[spans[0] + 1].span = first_defined + 1;  // defined only later
  EXPECT_EQ(check(), "span handle out of range");
  toks[spans[0] + 1].span = first_defined;
  toks[spans[1]].b = first_defined;  // a defined span is no base for another
  EXPECT_EQ(check(), "span defined from a handle out of range");
  toks[spans[1]].b = e.out.toks[spans[1]].b;
  toks[spans[1]].span = 1;
  EXPECT_EQ(check(), "span record with a span or flags");
}

// Source text stands for the very tokens it replaces: lexing each SOURCE
// record's text gives, token for token, what the core made there (texts,
// spacing, delimiters, the call-site span), and the records around it line up
// with the rest. Items with lifetimes (`'_`, `'a`), paths, `->` and `=>`.
TEST(Abi, SourceTextLexesBackToTheTokensItReplaces) {
  const char* items[] = {
      "/// text {0} and {name:?}\nstruct S<T>(T);",
      "/// {x}\npub(crate) struct S<'a, T: ?Sized + 'a, const N: usize> where T: Clone { x: &'a T }",
      "enum E<T> { /// b {0}\n A(T, u8, u16, u32), /// c\n B { x: u8 } = 3, /// d\n C }",
      "union U { a: u8 }",
  };
  std::size_t sources = 0;
  for (const char* src : items) {
    SCOPED_TRACE(src);
    SourceExpansion e(src);
    ASSERT_EQ(e.out.status, QM_OK) << e.text();
    // After the call: the call clears the arena that made tokens' texts use.
    TokenStream made = derive_error(e.lexed.buf);
    std::string_view text = e.text();
    std::size_t at = 0;  // the core's token that the next record stands for
    for (std::size_t i = 0; i < e.out.ntoks; ++i) {
      const qm_out_tok& r = e.out.toks[i];
      if (r.kind == QM_OUT_SPAN) continue;  // stands for no token
      if (r.kind != QM_OUT_SOURCE) {
        ++at;
        continue;
      }
      ++sources;
      std::string part(text.substr(r.a, r.b));
      Lexed back = lex(part);
      ASSERT_TRUE(back.ok()) << back.error << " in " << part;
      for (const InTok& t : back.buf.toks) {
        ASSERT_LT(at, made.size()) << part;
        const Token& want = made.toks[at++];
        SCOPED_TRACE(part);
        EXPECT_EQ(want.span, kCallSite);
        switch (t.kind) {
          case InKind::Ident: EXPECT_EQ(want.kind, Kind::Ident); break;
          case InKind::Punct: EXPECT_EQ(want.kind, Kind::Punct); break;
          case InKind::Open: EXPECT_EQ(want.kind, Kind::Open); break;
          case InKind::Close: EXPECT_EQ(want.kind, Kind::Close); break;
          default: ADD_FAILURE() << "a literal in source text";
        }
        if (t.kind == InKind::Ident || t.kind == InKind::Punct) {
          EXPECT_EQ(std::string(want.text), std::string(t.text));
        }
        if (t.kind == InKind::Punct || t.kind == InKind::Open) {
          EXPECT_EQ(want.flags, t.flags);
        }
      }
    }
    EXPECT_EQ(at, made.size());
  }
  EXPECT_GT(sources, 4u);
}

// A tuple struct of 70,000 fields whose text names every one, `{0}` to
// `{69999}`: the arguments `_0` to `_69999` carry the text's span, so they
// are records of their own, more distinct identifiers than the records can
// number. Past the last number each one carries QM_NO_SYM and a text of its
// own, and the output keeps the rules.
TEST(Abi, IdentifierNumbersRunOut) {
  std::string src = "/// ";
  for (int i = 0; i < 70000; ++i) src += "{" + std::to_string(i) + "}";
  src += "\nstruct S(";
  for (int i = 0; i < 70000; ++i) src += "u8,";
  src += ");";
  SourceExpansion e(src);
  ASSERT_EQ(e.out.status, QM_OK) << e.text();
  EXPECT_EQ(support::check_output(e, e.view), nullptr);
  std::size_t unnumbered = 0;
  for (std::size_t i = 0; i < e.out.ntoks; ++i) unnumbered += e.out.toks[i].sym == QM_NO_SYM;
  EXPECT_GT(unnumbered, 4000u);
}

TEST(Abi, APanicMessageCrossesWhole) {
  SourceExpansion e("/// a\n///\n/// b\nstruct S;");
  ASSERT_EQ(e.out.status, QM_PANIC);
  EXPECT_EQ(e.text(),
            "Paragraph breaks in multi-line doc comments are disabled by default by quillmark. Please consider "
            "using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] attribute to your type "
            "next to the derive");
}

// The calls share nothing: a panic, a corrupt buffer and a big expansion in
// between leave the next output of an item byte for byte as it was.
TEST(Abi, CallsLeaveNothingBehind) {
  AbiSource item("/// x {a}\nstruct S { a: u8 }");
  std::string first = Expansion(&item.view).bytes();

  EXPECT_EQ(SourceExpansion("#[quillmark]\nstruct S;").out.status, QM_PANIC);
  expect_refused(nullptr, "no input");
  EXPECT_EQ(SourceExpansion("/// " + std::string(100000, 'y') + "\nstruct T;").out.status, QM_OK);

  EXPECT_EQ(Expansion(&item.view).bytes(), first);
}

// Memory may run out at any allocation of a call, the first (the output's
// owner) included: every such call comes back as "out of memory" with
// nothing to release and nothing leaked (the sanitized run checks), and the
// next call gives the output it would have given. Through an expansion, an
// item error and a panic.
TEST(Abi, RunningOutOfMemoryAnywhereIsReportedNotThrown) {
  const struct {
    const char* src;
    std::int32_t status;
  } cases[] = {
      {"/// {0} and {x:?}\n#[derive(Debug)]\nenum E<'a, T: Clone, U> where T: Copy, &'a U: Clone {"
       " /// a {0}\n A(T), /// b {x}\n B { x: &'a U } }",
       QM_OK},
      {"struct S<T", QM_OK},
      {"#[quillmark = \"x\"]\nstruct S;", QM_PANIC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    AbiSource item(c.src);
    const std::string want = Expansion(&item.view).bytes();
    std::size_t failed = 0;
    for (std::size_t k = 1;; ++k) {
      fail_allocation_after(k);
      Expansion e(&item.view);
      fail_allocation_after(0);
      if (e.out.status == c.status) {
        EXPECT_EQ(e.bytes(), want) << "after " << k - 1 << " allocations";
        break;
      }
      ASSERT_EQ(e.out.status, QM_INTERNAL) << "allocation " << k << ": " << e.text();
      ASSERT_EQ(e.text(), "out of memory") << "allocation " << k;
      EXPECT_EQ(e.out.ntoks, 0u);
      EXPECT_EQ(e.out.owner, nullptr);
      ++failed;
    }
    EXPECT_GT(failed, 2u);
    EXPECT_EQ(Expansion(&item.view).bytes(), want);
  }
}

}  // namespace
}  // namespace qm

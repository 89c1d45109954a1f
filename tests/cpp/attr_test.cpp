// The attribute reader on real attribute lists (lexed and parsed from Rust
// source), and the tokens the display records print.
#include <gtest/gtest.h>

#include <string>

#include "attr/attr.h"
#include "tests/support/source.h"
#include "tools/print/printer.h"

namespace {

using qm::attr::AttrsHelper;
using qm::attr::Display;
using qm::attr::VariantDisplay;

// Compared whole against what `outcome` returns, so the text begins with the "panic: " that
// `outcome` puts before the message.
const char kParagraphBreak[] =
    "panic: Paragraph breaks in multi-line doc comments are disabled by default by quillmark. Please consider using "
    "block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] attribute to your type next to the "
    "derive";
const char kMissingEnumDoc[] =
    "panic: Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the attribute or add a doc "
    "comment to the enum itself.";
// Just the start of the message: the argument parser's complaint follows it, so the override test
// matches this as a prefix and cuts it off by its length.
const char kOverridePrefix[] = "panic: #[quillmark(\"foo\")] must contain string arguments: ";

// The outcome of reading as one string: "none", "panic: MESSAGE", or the
// record's format string followed by its arguments as `show` prints them.
std::string render(const Display& d) {
  // Without arguments the separator is left out, so an expected text of plain "x" also states that
  // no argument was made. The argument stream begins with its own comma, hence " | , _0 ..." in
  // the expected strings.
  std::string s = d.format_string.value;
  if (!d.arguments.empty()) s += " | " + qm::show(d.arguments);
  return s;
}

// Turns a panic into an ordinary string, so one table can hold both results and failures.
// Exceptions of other types pass through to the test framework.
template <class F>
std::string outcome(F&& read) {
  try {
    return read();
  } catch (const qm::Panic& p) {
    return "panic: " + p.message;
  }
}

// The struct reading: AttrsHelper::new and display on the item's attributes.
std::string read_struct(std::string_view source) {
  // Lexing and parsing happen outside `outcome`: a panic raised here is not turned into a string
  // that an expected "panic: ..." could match. The item also has to live as long as the tree is
  // read.
  qm::ParsedItem item(source);
  const qm::DeriveInput& input = item.tree();
  return outcome([&] {
    AttrsHelper helper(input.attrs);
    auto d = helper.display(input.attrs, qm::attr::Bindings(input.fields));
    // The result has two layers: the outer one says that reading succeeded, the inner one whether
    // there is any text. Only an absent inner record gives "none"; an empty format string is a
    // record and renders as "".
    EXPECT_TRUE(bool(d));
    if (!*d) return std::string("none");
    return render(**d);
  });
}

// The reading of an enum's first variant: "E-TEXT / V-TEXT", "- / V-TEXT"
// without the enum's record, or "none".
std::string read_first_variant(std::string_view source) {
  qm::ParsedItem item(source);
  const qm::DeriveInput& input = item.tree();
  return outcome([&] {
    AttrsHelper helper(input.attrs);
    EXPECT_FALSE(input.variants.empty());
    // The expectation above records a failure but does not return, so this guard is what keeps
    // `items[0]` from being read in an empty list.
    if (input.variants.empty()) return std::string("no variants");
    const qm::Variant& first = input.variants.items[0];
    auto v = helper.display_with_input(input.attrs, first.attrs, qm::attr::Bindings(first.fields));
    EXPECT_TRUE(bool(v));
    if (!*v) return std::string("none");
    const VariantDisplay& vd = **v;
    // "-" stands for an absent enum record, which differs from a present one with empty text: the
    // first renders "- / V", the second " / V".
    return (vd.enum_display ? render(*vd.enum_display) : std::string("-")) + " / " + render(vd.variant_display);
  });
}

struct Case {
  const char* source;
  const char* expected;
};

// Takes a pointer pair so that tables of different lengths share one loop. A mismatch does not
// stop the run, and the trace names the source that caused it.
void run_struct_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->source);
    EXPECT_EQ(read_struct(c->source), c->expected);
  }
}

TEST(Reader, CleaningAndJoining) {
  // Lines inside one attribute are joined by a newline, separate attributes by a space: a block of
  // "a", an empty line and "b", followed by `/// c`, gives "a\n\nb c". One leading run of stars
  // goes, with the white space around it: "** * x" leaves "* x", and "*word*" keeps its last star.
  // A text with nothing left after this counts as empty, so `/// ***` ends in the paragraph break
  // panic.
  const Case cases[] = {
      {"/// a\n/// b\n/// c\nstruct S;", "a b c"},
      {"/// read failed: {0}\nstruct S(E);", "read failed: {} | , _0 . __quillmark_display ( )"},
      {"///   \nstruct S;", kParagraphBreak},
      {"///\nstruct S;", kParagraphBreak},
      {"/// ***\nstruct S;", kParagraphBreak},
      {"/// *word*\nstruct S;", "word*"},
      {"/// ** * x\nstruct S;", "* x"},
      {"/**a\n * b\n\n * c*/\nstruct S;", "a\nb\n\nc"},
      {"/**\n   * one\n   *   two  \n   */\nstruct S;", "one\ntwo"},
      {"/** \n * \n **/\nstruct S;", kParagraphBreak},
      {"/** a\n\n b */\n/// c\nstruct S;", "a\n\nb c"},
      {"#[doc = \"a\\r\\n  b\\r\\n\"]\nstruct S;", "a\nb"},
      {"#[doc = \"a\\n\"]\n#[doc = \"\\n b\"]\nstruct S;", "a b"},
      // Unicode White_Space at both ends, beyond ASCII; U+200B is not white space.
      {"#[doc = \"\\u{3000}\\u{85}* x\\u{a0}\\u{2028}\\u{205f}\"]\nstruct S;", "x"},
      {"#[doc = \"\\u{1680}\\u{2000}\\u{200a}\\u{202f}\\u{2029}\\t\\x0b\\x0c\\r\"]\nstruct S;", kParagraphBreak},
      {"#[doc = \"\\u{200b}x\\u{200b}\"]\nstruct S;", "\u200bx\u200b"},
      {"#[doc = r#\"  \"raw\" \"#]\nstruct S;", "\"raw\""},
      {"/// text\n///\n/// more\nstruct S;", kParagraphBreak},
      {"/// a {{b}}\n/// {c:?}\nstruct S;", "a {{b}} {:?} | , c"},
  };
  run_struct_cases(std::begin(cases), std::end(cases));
}

TEST(Reader, LazyWalkAndForm) {
  // Attributes are read in order and the first problem decides. An empty doc before
  // `#[doc(hidden)]` gives the paragraph break, not "not implemented". With the ignore flag the
  // first empty doc ends the text, so the malformed docs after "a" are not reached, and an empty
  // first doc gives "" rather than "none". A malformed doc that comes before that end still
  // panics, flag or not.
  const Case cases[] = {
      {"struct S;", "none"},
      {"#[derive(Debug)]\n#[repr(C)]\nstruct S;", "none"},
      {"#[ignore_extra_doc_attributes]\n/// text\n///\n/// more\nstruct S;", "text"},
      {"#[ignore_extra_doc_attributes]\n///\n/// more\nstruct S;", ""},
      {"///\n#[doc(hidden)]\nstruct S;", kParagraphBreak},
      {"#[ignore_extra_doc_attributes]\n/// a\n///\n#[doc(hidden)]\n#[doc = 3]\nstruct S;", "a"},
      {"#[doc(hidden)]\n/// a\nstruct S;", "panic: not implemented"},
      {"#[ignore_extra_doc_attributes]\n#[doc(hidden)]\nstruct S;", "panic: not implemented"},
      {"/// a\n#[doc(hidden)]\nstruct S;", "panic: not implemented"},
      {"/// a\n#[doc = concat!(\"b\")]\nstruct S;", "panic: not implemented"},
      {"#[doc]\nstruct S;", "panic: not implemented"},
      {"#[doc = b\"x\"]\nstruct S;", "panic: not implemented"},
      {"/// a\n#[r#doc(hidden)]\n#[x::doc(hidden)]\n/// b\nstruct S;", "a b"},
  };
  run_struct_cases(std::begin(cases), std::end(cases));
}

TEST(Reader, Override) {
  // The first override decides, so a malformed second one goes unnoticed. Any of the three
  // delimiters is accepted, and an empty literal still counts as an override. A qualified path
  // such as `a::quillmark` is no override, and the doc is used.
  const Case cases[] = {
      {"/// docs\n#[quillmark(\" as {0} written \")]\nstruct S(u8);", " as {} written  | , _0 . __quillmark_display ( )"},
      {"#[quillmark[\"x\"]]\nstruct S;", "x"},
      {"#[quillmark{r#\"x\"#}]\nstruct S;", "x"},
      {"#[quillmark(\"first\")]\n#[quillmark(\"second\")]\nstruct S;", "first"},
      {"#[quillmark(\"first\")]\n#[quillmark = 3]\nstruct S;", "first"},
      // Doc attributes beside an override are not looked at.
      {"#[doc(hidden)]\n///\n#[quillmark(\"x\")]\nstruct S;", "x"},
      {"#[quillmark(\"\")]\nstruct S;", ""},
      {"#[a::quillmark = 1]\n/// doc\nstruct S;", "doc"},
  };
  run_struct_cases(std::begin(cases), std::end(cases));

  // Malformed overrides: the message names what the argument parser found.
  const char* malformed[] = {
      "#[quillmark = \"x\"]\nstruct S;",
      "#[quillmark]\nstruct S;",
      "#[quillmark(\"a\", \"b\")]\nstruct S;",
      "#[quillmark()]\nstruct S;",
      "#[quillmark(x)]\nstruct S;",
      "#[quillmark(b\"x\")]\n/// doc\nstruct S;",
  };
  for (const char* source : malformed) {
    SCOPED_TRACE(source);
    std::string got = read_struct(source);
    // Asserted, not merely expected: `substr` below throws if the text is shorter than the prefix.
    // `rfind` from position 0 asks whether the text starts with it.
    ASSERT_EQ(got.rfind(kOverridePrefix, 0), 0u) << got;
    // `sizeof` counts the terminating zero of the array, which is not part of the text.
    std::string rest = got.substr(sizeof(kOverridePrefix) - 1);
    EXPECT_EQ(rest.rfind("Error(\"", 0), 0u) << rest;
    // `Error("")` has 9 characters and `sizeof` adds the terminating zero, so the rest must be
    // longer than 10: a complaint of at least two characters.
    EXPECT_GT(rest.size(), sizeof("Error(\"\")")) << "the complaint is named";
  }
}

TEST(Reader, Flags) {
  struct Flags {
    const char* source;
    bool ignore, prefix;
  };
  // A flag is set by its plain name alone: arguments or a value after it change nothing, a
  // repeated flag does not set the other one, and a qualified path, even just a leading `::`, does
  // not count. Flags on a variant or field do not reach the item.
  const Flags cases[] = {
      {"struct S;", false, false},
      {"#[ignore_extra_doc_attributes]\n#[prefix_enum_doc_attributes]\nstruct S;", true, true},
      {"#[ignore_extra_doc_attributes(x)]\n#[prefix_enum_doc_attributes = 1]\nstruct S;", true, true},
      {"#[ignore_extra_doc_attributes]\n#[ignore_extra_doc_attributes]\nstruct S;", true, false},
      {"#[a::ignore_extra_doc_attributes]\n#[::prefix_enum_doc_attributes]\nstruct S;", false, false},
      {"enum E {\n  #[ignore_extra_doc_attributes]\n  #[prefix_enum_doc_attributes]\n  A,\n}", false, false},
      {"struct S {\n  #[ignore_extra_doc_attributes]\n  a: u8,\n}", false, false},
  };
  for (const Flags& c : cases) {
    SCOPED_TRACE(c.source);
    qm::ParsedItem item(c.source);
    const qm::DeriveInput& input = item.tree();
    AttrsHelper helper(input.attrs);
    EXPECT_EQ(helper.ignore_extra_doc_attributes, c.ignore);
    EXPECT_EQ(helper.prefix_enum_doc_attributes, c.prefix);
  }
}

TEST(Reader, Variants) {
  // The variant's own text decides whether there is a record: without it the result is "none",
  // even when the enum has a doc and the prefix flag. With the flag, an override on the enum
  // serves as its text, and a missing text panics, while an empty one under the ignore flag is
  // accepted as "".
  const Case cases[] = {
      {"/// E\nenum E {\n  /// V {0}\n  A(u8),\n}", "- / V {} | , _0 . __quillmark_display ( )"},
      {"/// E\nenum E {\n  A,\n}", "none"},
      {"#[prefix_enum_doc_attributes]\n/// E {{\nenum E {\n  /// V\n  A,\n}", "E {{ / V"},
      {"#[prefix_enum_doc_attributes]\n/// E\nenum E {\n  A,\n}", "none"},
      {"#[prefix_enum_doc_attributes]\nenum E {\n  /// V\n  A,\n}", kMissingEnumDoc},
      {"#[prefix_enum_doc_attributes]\n#[quillmark(\"over\")]\nenum E {\n  /// V\n  A,\n}", "over / V"},
      // The enum's text is read first, with the item's flags.
      {"#[prefix_enum_doc_attributes]\n/// E\n///\nenum E {\n  #[doc(hidden)]\n  A,\n}", kParagraphBreak},
      {"#[prefix_enum_doc_attributes]\n#[ignore_extra_doc_attributes]\n///\nenum E {\n  /// V\n  A,\n}", " / V"},
      // Without the prefix flag the enum's attributes are not read.
      {"#[doc(hidden)]\nenum E {\n  /// V\n  A,\n}", "- / V"},
      // Flags on a variant do nothing.
      {"enum E {\n  #[ignore_extra_doc_attributes]\n  /// a\n  ///\n  A,\n}", kParagraphBreak},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(read_first_variant(c.source), c.expected);
  }
}

// The format string's span is the first doc attribute's, or the override
// literal's own.
TEST(Reader, Spans) {
  struct SpanCase {
    const char* source;
    std::uint32_t line, col;
  };
  // Lines and columns count from 1. In the last case `#[quillmark(` fills columns 1 to 12 and two
  // spaces follow, so the literal starts at 15. An empty first doc still supplies the span.
  const SpanCase cases[] = {
      {"/// a\n/// b\n/// c\nstruct S;", 1, 1},
      {"#[derive(Debug)]\n  /// a {x}\n/// b\nstruct S { x: u8 }", 2, 3},
      {"#[ignore_extra_doc_attributes]\n///\n/// b\nstruct S;", 2, 1},
      {"/// doc\n#[quillmark(  \"o\")]\nstruct S;", 2, 15},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.source);
    qm::ParsedItem item(c.source);
    const qm::DeriveInput& input = item.tree();
    AttrsHelper helper(input.attrs);
    auto d = helper.display(input.attrs, qm::attr::Bindings(input.fields));
    // Both layers must hold before the record is dereferenced below, so this ends the test on
    // failure.
    ASSERT_TRUE(d && *d);
    qm::LineCol at;
    ASSERT_TRUE(item.lexed.where((*d)->format_string.span, at));
    EXPECT_EQ(at.line, c.line);
    EXPECT_EQ(at.col, c.col);
    // Located there: `x` resolves as the field does.
    for (const qm::Token& t : (*d)->arguments.toks) EXPECT_EQ(t.span.token(), (*d)->format_string.span.token());
  }
}

// ---- printing ------------------------------------------------------------------

TEST(Printing, DisplayRecord) {
  qm::ParsedItem item("/// a {x}\n#[quillmark(r\"as {written\")]\nstruct S { x: u8 }");
  const qm::DeriveInput& input = item.tree();
  AttrsHelper helper(input.attrs);

  // Built by hand because the item also has an override, which `display` would choose over the
  // doc.
  Display from_doc;
  from_doc.format_string = qm::LitStr{"a {x}", input.attrs[0].first_span(), qm::kNoToken};
  // Rewrites `{x}` to `{}` and adds the matching argument, so it has to come before `print`. The
  // new tokens take the literal's span, which is why the dump shows them at 1:1 while the macro
  // call around them is at the call site.
  from_doc.expand_shorthand(qm::attr::Bindings());
  qm::TokenStream out;
  from_doc.print(out);
  EXPECT_EQ(qm::dump(out, item.lexed.buf, &item.lexed),
            "ident write @call\n"
            "punct ! alone @call\n"
            "open(paren) @call\n"
            "ident formatter @mixed\n"
            "punct , alone @call\n"
            "lit \"a {}\" @1:1\n"
            "punct , alone @1:1\n"
            "ident x @1:1\n"
            "punct . alone @1:1\n"
            "ident __quillmark_display @1:1\n"
            "open(paren) @1:1\n"
            "close(paren) @1:1\n"
            "close(paren) @call\n");

  // An abandoned override prints the input literal itself, raw form and all.
  auto d = helper.display(input.attrs, qm::attr::Bindings(input.fields));
  ASSERT_TRUE(d && *d);
  qm::TokenStream over;
  (*d)->print(over);
  EXPECT_EQ(qm::show(over, item.lexed.buf), "write ! ( formatter , r\"as {written\" )");
  // Token 5 is the literal, after `write`, `!`, `(`, `formatter` and `,`. Its source link is what
  // lets the raw form be printed unchanged.
  EXPECT_NE(over.toks[5].src, qm::kNoToken);

  Display empty;
  qm::TokenStream empty_out;
  empty.print(empty_out);
  EXPECT_EQ(qm::show(empty_out), "write ! ( formatter , \"\" )");
}

TEST(Printing, VariantRecord) {
  // Two different tokens, so that the span check below can tell the enum's literal from the
  // variant's.
  const qm::SpanId enum_span = qm::SpanId::of(qm::TokenId(7)), variant_span = qm::SpanId::of(qm::TokenId(8));
  VariantDisplay v;
  // The enum's text is empty on purpose: the record's presence, not its text, makes the prefix and
  // the ": " separator print.
  v.enum_display = Display{qm::LitStr{"", enum_span, qm::kNoToken}, {}};
  v.variant_display = Display{qm::LitStr{"V", variant_span, qm::kNoToken}, {}};
  qm::TokenStream out;
  v.print(out);
  EXPECT_EQ(qm::show(out), "write ! ( formatter , \"\" ) ? ; write ! ( formatter , \": \" ) ? ; write ! ( formatter , \"V\" )");
  for (std::size_t i = 0; i < out.size(); ++i) {
    const qm::Token& t = out.toks[i];
    SCOPED_TRACE(i);
    if (t.kind == qm::Kind::Punct) {
      EXPECT_EQ(t.flags, static_cast<std::uint8_t>(qm::Spacing::Alone));
    }
    qm::SpanId want = t.is_ident("formatter") ? qm::kMixedSite : qm::kCallSite;
    // The stream has 25 tokens: the enum's literal is number 5 and the variant's number 23, just
    // before the closing parenthesis. The ": " literal at 14 belongs to neither text and keeps the
    // call site.
    if (i == 5) want = enum_span;
    if (i == out.size() - 2) want = variant_span;
    EXPECT_EQ(t.span, want);
  }

  // Without an enum record a single `write!` remains, with no `?` or separator before it.
  VariantDisplay plain;
  plain.variant_display = Display{qm::LitStr{"V", variant_span, qm::kNoToken}, {}};
  qm::TokenStream plain_out;
  plain.print(plain_out);
  EXPECT_EQ(qm::show(plain_out), "write ! ( formatter , \"V\" )");
}

}  // namespace

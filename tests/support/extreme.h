// Extreme items, built straight as input records (no lexer in the way), for
// the limits tests and the growth benchmark. Each maker takes a size and,
// where the expansion must carry a known text, gives that text back.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/abi_io.h"
#include "tools/print/printer.h"

namespace qm::support {

// An item written token by token.
struct Item {
  AbiInput in;
  std::vector<std::uint8_t> open;

  Item& id(std::string_view s) { return in.push(QM_IN_IDENT, 0, s), *this; }
  Item& p(char c, bool joint = false) { return in.push(QM_IN_PUNCT, joint, std::string_view(&c, 1)), *this; }
  Item& lit(std::string_view source) { return in.push(QM_IN_LITERAL, 0, source), *this; }
  Item& str(std::string_view value) { return lit(escape_string_literal(value)); }
  Item& o(Delim d, std::size_t n = 1) {
    for (std::size_t i = 0; i < n; ++i) {
      in.push(QM_IN_OPEN, static_cast<std::uint8_t>(d), "");
      open.push_back(static_cast<std::uint8_t>(d));
    }
    return *this;
  }
  Item& c(std::size_t n = 1) {
    for (std::size_t i = 0; i < n && !open.empty(); ++i) {
      in.push(QM_IN_CLOSE, open.back(), "");
      open.pop_back();
    }
    return *this;
  }
  Item& doc(std::string_view value) { return p('#').o(Delim::Bracket).id("doc").p('=').str(value).c(); }
  Item& attr(std::string_view name) { return p('#').o(Delim::Bracket).id(name).c(); }
  // Identifiers, groups and one-character marks, as written: "struct S ( u8 ) ;".
  Item& words(std::string_view s) {
    auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    std::size_t i = 0;
    while (i < s.size()) {
      char ch = s[i];
      if (ch == ' ') {
        ++i;
      } else if (word(ch)) {
        std::size_t j = i;
        while (j < s.size() && word(s[j])) ++j;
        id(s.substr(i, j - i));
        i = j;
      } else {
        if (ch == '(' || ch == '[' || ch == '{') o(ch == '(' ? Delim::Paren : ch == '[' ? Delim::Bracket : Delim::Brace);
        else if (ch == ')' || ch == ']' || ch == '}') c();
        else p(ch, ch == ':' && i + 1 < s.size() && s[i + 1] == ':');
        ++i;
      }
    }
    return *this;
  }
  Item& repeat(std::string_view s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) words(s);
    return *this;
  }
};

// `#[cfg((((...))))]`: groups nested `depth` deep in an attribute argument.
inline Item nested_attribute(std::size_t depth) {
  Item it;
  it.doc("d").p('#').o(Delim::Bracket).id("cfg").o(Delim::Paren, depth).c(depth).c().words("struct S ;");
  return it;
}

// `#[doc = ⟦⟦..."x"...⟧⟧]`: the doc literal inside invisible groups.
inline Item nested_doc_literal(std::size_t depth) {
  Item it;
  it.p('#').o(Delim::Bracket).id("doc").p('=').o(Delim::None, depth).str("x").c(depth).c().words("struct S ;");
  return it;
}

// `enum E { /// v  A = {{{...1...}}} }`
inline Item nested_discriminant(std::size_t depth) {
  Item it;
  it.words("enum E {").doc("v").id("A").p('=').o(Delim::Brace, depth).lit("1").c(depth).c();
  return it;
}

// A field type nested `depth` deep: `((u8))`, `[[u8]]`, `Vec<Vec<u8>>`,
// `&&u8`, and bounds `T: A<A<u8>>` with `where T: Fn(Fn())`.
enum class TypeNesting { Parens, Arrays, Generics, References, Bounds };
inline Item nested_type(std::size_t depth, TypeNesting how) {
  Item it;
  it.doc("d");
  switch (how) {
    case TypeNesting::Parens: it.words("struct S { a :").o(Delim::Paren, depth).id("u8").c(depth).c(); break;
    case TypeNesting::Arrays: it.words("struct S (").o(Delim::Bracket, depth).id("u8").c(depth).words(") ;"); break;
    case TypeNesting::Generics:
      it.words("struct S { a :").repeat("Vec <", depth).id("u8").repeat(">", depth).c();
      break;
    case TypeNesting::References: it.words("struct S (").repeat("&", depth).words("u8 , ").repeat("* const", depth).words("u8 ) ;"); break;
    case TypeNesting::Bounds:
      it.words("struct S < T :").repeat("A <", depth).id("u8").repeat(">", depth).words("> ( T ) where T :");
      it.repeat("Fn (", depth).c(depth).p(';');
      break;
  }
  return it;
}

// One doc comment of about `bytes` bytes of words (escaped braces included).
inline Item big_doc(std::size_t bytes, std::string* text) {
  std::string t;
  while (t.size() < bytes) t += "word, more words {{and}} braces ";
  Item it;
  it.doc(" " + t).words("struct S ;");
  t.pop_back();
  if (text) *text = t;
  return it;
}

// A doc comment of about `bytes` bytes with a placeholder every `every` bytes.
inline Item placeholder_doc(std::size_t bytes, std::size_t every, std::string* format) {
  std::string t, f;
  std::string filler(every > 5 ? every - 5 : 0, 'z');
  while (t.size() < bytes) t += filler + " {0} ", f += filler + " {} ";
  Item it;
  it.doc(t).words("struct S ( u8 ) ;");
  f.pop_back();
  if (format) *format = f;
  return it;
}

// `n` lines of `///`, joined by the reader with single spaces.
inline Item doc_lines(std::size_t n, std::string* joined) {
  Item it;
  std::string j;
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = "line " + std::to_string(i);
    it.doc(" " + line);
    j += (i ? " " : "") + line;
  }
  it.words("struct S ;");
  if (joined) *joined = j;
  return it;
}

// An enum of `n` documented variants of all three shapes, with the enum's
// text as a prefix. The text of variant i: "unit i", "tuple {0} i" or
// "named {x:?} i" for i mod 3 = 0, 1, 2.
inline Item many_variants(std::size_t n) {
  Item it;
  it.doc("the enum").attr("prefix_enum_doc_attributes").words("pub enum E {");
  for (std::size_t i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    switch (i % 3) {
      case 0: it.doc("unit " + k).id("V" + k); break;
      case 1: it.doc("tuple {0} " + k).id("V" + k).words("( u8 )"); break;
      default: it.doc("named {x:?} " + k).id("V" + k).words("{ x : u8 }"); break;
    }
    it.p(',');
  }
  return it.c();
}

// A struct of `n` named fields whose text names each of them once, and `n`
// type parameters without bounds (each gets a where-clause predicate).
inline Item many_fields(std::size_t n) {
  Item it;
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "{f" + std::to_string(i) + "} ";
  it.doc(text).words("struct S <");
  for (std::size_t i = 0; i < n; ++i) it.id("T" + std::to_string(i)).p(',');
  it.p('>').o(Delim::Brace);
  for (std::size_t i = 0; i < n; ++i) it.id("f" + std::to_string(i)).p(':').id("T" + std::to_string(i)).p(',');
  return it.c();
}

// `#[quillmark("...")]` whose literal repeats every kind of escape `reps`
// times; `value` is what the literal means.
inline Item escapes(std::size_t reps, std::string* value) {
  static const std::string kEscapes = R"(\n\r\t\\\0\'\"\x41\x7f\u{0}\u{e9}\u{00_E9}\u{1F600}\u{10FFFF}{{}}\
     )";
  static const std::string kValue = std::string("\n\r\t\\") + '\0' + "'\"A\x7f" + '\0' +
                                    "\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF{{}}";
  std::string source = "\"", v;
  for (std::size_t i = 0; i < reps; ++i) source += kEscapes, v += kValue;
  source += '"';
  Item it;
  it.p('#').o(Delim::Bracket).id("quillmark").o(Delim::Paren).lit(source).c().c().words("struct S ;");
  if (value) *value = v;
  return it;
}

// A raw-string doc comment `r###"..."###` full of quotes, hashes and
// backslashes that mean nothing in a raw string.
inline Item raw_doc(std::size_t reps, std::string* value) {
  std::string body;
  for (std::size_t i = 0; i < reps; ++i) body += "\"# \\n \\x41 ## {{0}} ";
  Item it;
  it.p('#').o(Delim::Bracket).id("doc").p('=').lit("r###\"" + body + "\"###").c().words("struct S ;");
  body.pop_back();
  if (value) *value = body;
  return it;
}

}  // namespace qm::support

// A lexer of Rust source text into the tokens the compiler hands a derive:
// doc comments become `#[doc = "..."]` (`#![doc = ...]` for inner ones),
// lifetimes a joint `'` and an identifier, groups an Open and a Close entry.
// Used by the expander, the tests and the fuzzers; not part of the plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/input.h"

namespace qm {

// The core's texts in test and tool output.
inline std::ostream& operator<<(std::ostream& o, Str s) { return o.write(s.data(), static_cast<std::streamsize>(s.size())); }
inline std::ostream& operator<<(std::ostream& o, const String& s) { return o << Str(s); }

struct LineCol {
  std::uint32_t line = 0;  // 1-based
  std::uint32_t col = 0;   // 1-based, counted in characters
};

struct Lexed {
  TokenBuf buf;               // token texts point into the source or into `storage`
  std::vector<LineCol> pos;   // where each token starts (a doc comment's tokens: the comment)
  std::vector<LineCol> end;   // where each token ends (one past its last character)
  std::string error;          // empty when lexing succeeded
  LineCol error_pos;
  std::vector<std::unique_ptr<std::string>> storage;

  bool ok() const { return error.empty(); }
  // The position of the input token a span is located at; false for the
  // call-site and mixed-site handles.
  bool where(SpanId span, LineCol& at) const;
};

// `source` must outlive the result.
Lexed lex(std::string_view source);

// Whether Rust's escaping of string literals writes the character as
// `\u{...}`: the controls, combining marks and invisible format characters
// (zero-width spaces and joiners, direction controls, the BOM). These are the
// common ones; the compiler's full tables of printable characters are larger.
bool escaped_in_literal(std::uint32_t cp);

// Appends `\u{...}`: the code point in lowercase hexadecimal, without
// leading zeros.
void append_unicode_escape(std::string& out, std::uint32_t cp);

}  // namespace qm

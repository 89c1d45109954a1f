// The lexer: one pass over the source, a token at a time, with an explicit
// stack of open delimiters (nesting depth is the user's, so no recursion).
//
// Spacing follows the compiler: a punctuation character is joint when the
// very next character starts another punctuation token, alone when white
// space, a comment, an identifier, a literal, a lifetime or a delimiter
// follows. The `'` of a lifetime is always joint.
#include "tools/lex/lexer.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "tokens/output.h"

namespace qm {

namespace {

// ---- characters ----------------------------------------------------------------

// The ASCII classes are the core's (base/ascii.h).

// Characters that start a punctuation token: the marks but `'`, which starts
// a lifetime or a character literal.
bool lex_punct_char(unsigned char c) { return c != '\'' && punct_mark(static_cast<char>(c)) != nullptr; }

// The character at `s[i]`; `len` is 0 when it is not valid UTF-8.
Utf8Char utf8_char(std::string_view s, std::size_t i) {
  Utf8Char c = utf8_decode(s, i);
  return utf8_valid(c) ? c : Utf8Char{};
}

// White space of the language beyond ASCII: NEL, the direction marks and the
// line and paragraph separators.
bool lex_unicode_space(std::uint32_t cp) {
  return cp == 0x85 || cp == 0x200E || cp == 0x200F || cp == 0x2028 || cp == 0x2029;
}

// Non-ASCII characters that may be part of an identifier: all but the
// blocks of spaces, punctuation, symbols, arrows, box drawing, emoji and
// private use, which the language never takes into a name. (Letters outside
// those blocks are taken without consulting the full identifier tables.)
bool lex_unicode_ident(std::uint32_t cp) {
  if (cp < 0x80 || lex_unicode_space(cp)) return false;
  if (cp <= 0xBF) return cp == 0xAA || cp == 0xB5 || cp == 0xB7 || cp == 0xBA;
  if (cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x206F) return cp == 0x200C || cp == 0x200D || cp == 0x203F || cp == 0x2040 || cp == 0x2054;
  if (cp >= 0x2190 && cp <= 0x2BFF) return false;  // arrows, mathematical operators, technical, box drawing, symbols
  if (cp >= 0x3000 && cp <= 0x3004) return false;
  if (cp >= 0x3008 && cp <= 0x3020) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if (cp >= 0xFE30 && cp <= 0xFE4F) return cp == 0xFE33 || cp == 0xFE34 || (cp >= 0xFE4D && cp <= 0xFE4F);
  if (cp >= 0xFF01 && cp <= 0xFF0F) return false;
  if (cp >= 0xFF1A && cp <= 0xFF20) return false;
  if (cp >= 0xFF3B && cp <= 0xFF40) return cp == 0xFF3F;
  if (cp >= 0xFF5B && cp <= 0xFF65) return false;
  if (cp >= 0xFFF0 && cp <= 0xFFFF) return false;
  if (cp >= 0x1F000 && cp <= 0x1FAFF) return false;  // emoji and pictographs
  return true;
}

// ---- the lexer -----------------------------------------------------------------

const char* delim_open_text(Delim d) {
  switch (d) {
    case Delim::Paren: return "(";
    case Delim::Bracket: return "[";
    case Delim::Brace: return "{";
    case Delim::None: break;
  }
  return "";
}

// The quoted literal forms, for the checks of their bodies.
enum class LitForm : std::uint8_t { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

bool lit_bytes(LitForm f) { return f == LitForm::Byte || f == LitForm::ByteStr || f == LitForm::RawByteStr; }
bool lit_c(LitForm f) { return f == LitForm::CStr || f == LitForm::RawCStr; }
bool lit_single(LitForm f) { return f == LitForm::Char || f == LitForm::Byte; }

class Lexer {
 public:
  Lexer(std::string_view src, Lexed& out) : s_(src), out_(out) {}

  void run();

 private:
  // ---- looking at the source
  unsigned char at(std::size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; }
  bool has(std::size_t i) const { return i < s_.size(); }
  // Identifier characters: ASCII letters, digits and `_`, and the
  // non-ASCII characters of `lex_unicode_ident`.
  bool ident_start(std::size_t i) const;
  bool ident_continue(std::size_t i) const { return is_ascii_digit(at(i)) || ident_start(i); }
  std::size_t char_len(std::size_t i) const;
  std::size_t eat_ident(std::size_t i) const;
  std::size_t skip_space(std::size_t i) const;

  // ---- positions: a cursor that only moves forward, so the whole run stays linear
  LineCol where(std::size_t off);

  // ---- output
  bool fail(std::size_t off, std::string msg);
  bool fail_at(LineCol at, std::string msg);
  void push(InKind kind, std::uint8_t flags, std::string_view text, std::size_t begin, std::size_t end);
  void push_doc(std::size_t begin, std::size_t end, std::string_view content, bool inner);
  bool spacing_joint(std::size_t next) const { return lex_punct_char(at(next)) && !starts_comment(next); }
  bool starts_comment(std::size_t i) const { return at(i) == '/' && (at(i + 1) == '/' || at(i + 1) == '*'); }

  // ---- token rules; each returns false after an error
  bool line_comment(std::size_t& i);
  bool block_comment(std::size_t& i);
  bool ident_or_prefixed(std::size_t& i);
  bool number(std::size_t& i);
  bool quote_or_lifetime(std::size_t& i, std::size_t begin);
  bool quoted(std::size_t& i, std::size_t begin, LitForm form, const char* what);
  bool raw_string(std::size_t& i, std::size_t begin, std::size_t after_r, LitForm form, const char* what);
  bool check_body(std::size_t from, std::size_t to, LitForm form);
  void suffix(std::size_t& i) const;
  bool open(std::size_t i, Delim d);
  bool close(std::size_t i, Delim d);

  std::string_view s_;
  Lexed& out_;
  std::size_t cur_off_ = 0;
  LineCol cur_{1, 1};
  struct OpenDelim {
    Delim delim;
    LineCol at;
  };
  std::vector<OpenDelim> open_;
};

bool Lexer::ident_start(std::size_t i) const {
  unsigned char c = at(i);
  if (is_ascii_ident_start(static_cast<char>(c))) return true;
  if (c < 0x80) return false;
  Utf8Char u = utf8_char(s_, i);
  return u.len != 0 && lex_unicode_ident(u.cp);
}

std::size_t Lexer::char_len(std::size_t i) const {
  std::size_t n = has(i) ? utf8_char(s_, i).len : 0;
  return n ? n : 1;
}

std::size_t Lexer::eat_ident(std::size_t i) const {
  while (has(i) && ident_continue(i)) i += char_len(i);
  return i;
}

std::size_t Lexer::skip_space(std::size_t i) const {
  while (has(i)) {
    unsigned char c = at(i);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      Utf8Char u = utf8_char(s_, i);
      if (u.len && lex_unicode_space(u.cp)) {
        i += u.len;
        continue;
      }
    }
    break;
  }
  return i;
}

LineCol Lexer::where(std::size_t off) {
  if (off > s_.size()) off = s_.size();
  while (cur_off_ < off) {
    unsigned char c = at(cur_off_);
    if (c == '\n') {
      ++cur_.line;
      cur_.col = 1;
    } else if (!is_utf8_continuation(c)) {
      ++cur_.col;
    }
    ++cur_off_;
  }
  return cur_;
}

bool Lexer::fail_at(LineCol at, std::string msg) {
  if (out_.error.empty()) {
    out_.error = std::move(msg);
    out_.error_pos = at;
  }
  return false;
}

bool Lexer::fail(std::size_t off, std::string msg) { return fail_at(where(off), std::move(msg)); }

void Lexer::push(InKind kind, std::uint8_t flags, std::string_view text, std::size_t begin, std::size_t end) {
  out_.buf.toks.push_back(InTok{kind, flags, kNoToken, text});
  out_.pos.push_back(where(begin));
  out_.end.push_back(where(end));
}

// `#[doc = "..."]`, or `#![doc = "..."]` for an inner comment, every token at
// the comment's place.
void Lexer::push_doc(std::size_t begin, std::size_t end, std::string_view content, bool inner) {
  std::string text;
  text.reserve(content.size() + 2);
  text += '"';
  for (std::size_t i = 0; i < content.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(content[i]);
    // A line break arrives as `\n` whatever the file uses.
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    if (c >= 0x80) {  // valid UTF-8: checked before lexing
      Utf8Char u = utf8_char(content, i);
      if (escaped_in_literal(u.cp)) {
        append_unicode_escape(text, u.cp);
      } else {
        text.append(content.substr(i, u.len));
      }
      i += u.len - 1;
      continue;
    }
    switch (c) {
      case '\t': text += "\\t"; break;
      case '\r': text += "\\r"; break;
      case '\n': text += "\\n"; break;
      case '\\': text += "\\\\"; break;
      case '"': text += "\\\""; break;
      case '\'': text += "\\'"; break;
      case 0: text += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          append_unicode_escape(text, c);
        } else {
          text += static_cast<char>(c);
        }
    }
  }
  text += '"';
  out_.storage.push_back(std::make_unique<std::string>(std::move(text)));
  std::string_view lit = *out_.storage.back();
  LineCol from = where(begin), to = where(end);
  auto add = [&](InKind kind, std::uint8_t flags, std::string_view t) {
    out_.buf.toks.push_back(InTok{kind, flags, kNoToken, t});
    out_.pos.push_back(from);
    out_.end.push_back(to);
  };
  add(InKind::Punct, static_cast<std::uint8_t>(Spacing::Alone), "#");
  if (inner) add(InKind::Punct, static_cast<std::uint8_t>(Spacing::Alone), "!");
  add(InKind::Open, static_cast<std::uint8_t>(Delim::Bracket), "");
  add(InKind::Ident, 0, "doc");
  add(InKind::Punct, static_cast<std::uint8_t>(Spacing::Alone), "=");
  add(InKind::Literal, 0, lit);
  add(InKind::Close, static_cast<std::uint8_t>(Delim::Bracket), "");
}

bool Lexer::line_comment(std::size_t& i) {
  std::size_t begin = i;
  std::size_t nl = s_.find('\n', i);
  std::size_t end = nl == std::string_view::npos ? s_.size() : nl;
  std::size_t line_end = end;
  if (line_end > begin && s_[line_end - 1] == '\r') --line_end;
  i = end;
  // `//!` inner, `///` outer, but `////` is a plain comment again.
  bool inner = at(begin + 2) == '!';
  bool outer = at(begin + 2) == '/' && at(begin + 3) != '/';
  if (!inner && !outer) return true;
  std::string_view content = s_.substr(begin + 3, line_end - (begin + 3));
  if (content.find('\r') != std::string_view::npos) return fail(begin, "bare CR not allowed in doc comment");
  push_doc(begin, line_end, content, inner);
  return true;
}

bool Lexer::block_comment(std::size_t& i) {
  std::size_t begin = i;
  // `/*!` inner, `/**` outer, but neither `/***` nor `/**/`.
  bool inner = at(begin + 2) == '!';
  bool outer = at(begin + 2) == '*' && at(begin + 3) != '*' && at(begin + 3) != '/';
  std::size_t depth = 1;
  std::size_t j = begin + 2;
  while (depth > 0) {
    if (!has(j)) return fail(begin, "unterminated block comment");
    if (at(j) == '/' && at(j + 1) == '*') {
      ++depth;
      j += 2;
    } else if (at(j) == '*' && at(j + 1) == '/') {
      --depth;
      j += 2;
    } else {
      ++j;
    }
  }
  i = j;
  if (!inner && !outer) return true;
  std::string_view content = s_.substr(begin + 3, j - 2 - (begin + 3));
  for (std::size_t k = 0; k < content.size(); ++k)
    if (content[k] == '\r' && (k + 1 >= content.size() || content[k + 1] != '\n'))
      return fail(begin, "bare CR not allowed in block doc comment");
  push_doc(begin, j, content, inner);
  return true;
}

void Lexer::suffix(std::size_t& i) const {
  if (ident_start(i)) i = eat_ident(i);
}

// Checks the body of a literal, [from, to), as the compiler does when it
// reads the literal's value: the escapes the form allows, no bare CR, ASCII
// only in byte forms, no NUL in C strings, exactly one character in a
// character or byte literal.
bool Lexer::check_body(std::size_t from, std::size_t to, LitForm form) {
  bool raw = form == LitForm::RawStr || form == LitForm::RawByteStr || form == LitForm::RawCStr;
  std::size_t units = 0;
  std::size_t j = from;
  while (j < to) {
    unsigned char c = at(j);
    ++units;
    if (c == '\\' && !raw) {
      std::size_t esc = j;
      unsigned char e = at(j + 1);
      j += 2;
      switch (e) {
        case 'n': case 'r': case 't': case '\\': case '\'': case '"':
          break;
        case '0':
          if (lit_c(form)) return fail(esc, "null characters in C string literals are not supported");
          break;
        case 'x': {
          if (j + 2 > to || !is_ascii_hex_digit(at(j)) || !is_ascii_hex_digit(at(j + 1)))
            return fail(esc, "numeric character escape is too short");
          unsigned value = static_cast<unsigned>(hex_digit_value(at(j)) * 16 + hex_digit_value(at(j + 1)));
          if (value > 0x7f && !lit_bytes(form) && !lit_c(form)) return fail(esc, "out of range hex escape");
          if (value == 0 && lit_c(form)) return fail(esc, "null characters in C string literals are not supported");
          j += 2;
          break;
        }
        case 'u': {
          if (lit_bytes(form)) return fail(esc, "unicode escape in byte string");
          if (at(j) != '{') return fail(esc, "incorrect unicode escape sequence");
          ++j;
          std::uint32_t cp = 0;
          int digits = 0;
          while (j < to && at(j) != '}') {
            if (at(j) == '_') {
              ++j;
              continue;
            }
            if (!is_ascii_hex_digit(at(j))) return fail(esc, "invalid character in unicode escape");
            if (++digits > 6) return fail(esc, "overlong unicode escape");
            cp = cp * 16 + static_cast<std::uint32_t>(hex_digit_value(at(j)));
            ++j;
          }
          if (j >= to) return fail(esc, "unterminated unicode escape");
          if (digits == 0) return fail(esc, "empty unicode escape");
          if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail(esc, "invalid unicode character escape");
          if (cp == 0 && lit_c(form)) return fail(esc, "null characters in C string literals are not supported");
          ++j;
          break;
        }
        case '\n':
        case '\r':
          if (lit_single(form)) return fail(esc, "unknown character escape: `\\n`");
          if (e == '\r' && at(j) != '\n') return fail(esc, "bare CR not allowed in string, use \\r instead");
          // A line continuation: the break and the white space after it are no characters.
          --units;
          while (j < to && (at(j) == ' ' || at(j) == '\t' || at(j) == '\n' || at(j) == '\r')) ++j;
          break;
        default:
          return fail(esc, "unknown character escape: `" + std::string(s_.substr(esc + 1, char_len(esc + 1))) + "`");
      }
      continue;
    }
    if (c == '\r' && !(j + 1 < to && at(j + 1) == '\n'))
      return fail(j, "bare CR not allowed in string, use \\r instead");
    if (c == '\r') --units;  // counted with its `\n`
    if (lit_single(form) && (c == '\n' || c == '\r' || c == '\t' || c == '\''))
      return fail(j, std::string("character constant must be escaped: `") +
                         (c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : "'") + "`");
    if (c >= 0x80 && lit_bytes(form)) return fail(j, "non-ASCII character in byte string literal");
    if (c == 0 && lit_c(form)) return fail(j, "null characters in C string literals are not supported");
    j += char_len(j);
  }
  if (lit_single(form) && units == 0) return fail(from - 1, "empty character literal");
  if (lit_single(form) && units > 1) return fail(from - 1, "character literal may only contain one codepoint");
  return true;
}

// The body of a quoted literal after its opening quote, up to and including
// the closing one; a backslash takes the next character with it.
bool Lexer::quoted(std::size_t& i, std::size_t begin, LitForm form, const char* what) {
  char quote = lit_single(form) ? '\'' : '"';
  std::size_t j = i;
  while (true) {
    if (!has(j)) return fail(begin, std::string("unterminated ") + what);
    unsigned char c = at(j);
    if (c == static_cast<unsigned char>(quote)) break;
    if (quote == '\'' && (c == '\n' || (c == '/' && j > i))) return fail(begin, std::string("unterminated ") + what);
    if (c == '\\') {
      if (!has(j + 1)) return fail(begin, std::string("unterminated ") + what);
      j += 1 + char_len(j + 1);
    } else {
      j += char_len(j);
    }
  }
  if (!check_body(i, j, form)) return false;
  ++j;
  suffix(j);
  push(InKind::Literal, 0, s_.substr(begin, j - begin), begin, j);
  i = j;
  return true;
}

// `r"..."`, `r#"..."#` with any number of `#`: `after_r` is the index after the `r`.
bool Lexer::raw_string(std::size_t& i, std::size_t begin, std::size_t after_r, LitForm form, const char* what) {
  std::size_t j = after_r;
  std::size_t hashes = 0;
  while (at(j) == '#') ++j, ++hashes;
  if (at(j) != '"') return fail(begin, "expected `\"` after the `#`s of a raw string, found " +
                                          (has(j) ? "`" + std::string(s_.substr(j, char_len(j))) + "`"
                                                  : std::string("the end of input")));
  ++j;
  std::size_t body = j;
  while (true) {
    std::size_t q = s_.find('"', j);
    if (q == std::string_view::npos) return fail(begin, std::string("unterminated raw ") + what);
    std::size_t k = q + 1, n = 0;
    while (n < hashes && at(k) == '#') ++k, ++n;
    if (n == hashes) {
      if (!check_body(body, q, form)) return false;
      j = k;
      break;
    }
    j = q + 1;
  }
  suffix(j);
  push(InKind::Literal, 0, s_.substr(begin, j - begin), begin, j);
  i = j;
  return true;
}

// The names that `r#` cannot make raw, as an identifier or a lifetime.
bool cannot_be_raw(std::string_view name) {
  return name == "_" || name == "crate" || name == "self" || name == "super" || name == "Self";
}

bool Lexer::ident_or_prefixed(std::size_t& i) {
  std::size_t begin = i;
  unsigned char c = at(i), c1 = at(i + 1), c2 = at(i + 2);
  // Literal prefixes: b'x' b"x" br"x" c"x" cr"x" r"x" r#"x"#, and raw identifiers r#x.
  if (c == 'b' && c1 == '\'') {
    i += 2;
    return quoted(i, begin, LitForm::Byte, "byte constant");
  }
  if ((c == 'b' || c == 'c') && c1 == '"') {
    i += 2;
    return quoted(i, begin, c == 'b' ? LitForm::ByteStr : LitForm::CStr,
                  c == 'b' ? "double quote byte string" : "double quote C string");
  }
  if ((c == 'b' || c == 'c') && c1 == 'r' && (c2 == '"' || c2 == '#'))
    return raw_string(i, begin, i + 2, c == 'b' ? LitForm::RawByteStr : LitForm::RawCStr,
                      c == 'b' ? "byte string" : "C string");
  if (c == 'r' && c1 == '#' && ident_start(i + 2)) {
    std::size_t j = eat_ident(i + 2);
    std::string_view name = s_.substr(i + 2, j - i - 2);
    if (cannot_be_raw(name)) return fail(begin, "`" + std::string(name) + "` cannot be a raw identifier");
    push(InKind::Ident, 0, s_.substr(begin, j - begin), begin, j);
    i = j;
    return true;
  }
  if (c == 'r' && (c1 == '"' || c1 == '#')) return raw_string(i, begin, i + 1, LitForm::RawStr, "string");
  std::size_t j = eat_ident(i);
  unsigned char next = at(j);
  if (next == '"' || next == '\'' || next == '#')
    return fail(begin, "prefix `" + std::string(s_.substr(begin, j - begin)) + "` is unknown");
  push(InKind::Ident, 0, s_.substr(begin, j - begin), begin, j);
  i = j;
  return true;
}

bool Lexer::number(std::size_t& i) {
  std::size_t begin = i;
  std::size_t j = i;
  auto eat_digits = [&](bool hex) {
    bool any = false;
    while (true) {
      unsigned char d = at(j);
      if (d == '_') {
        ++j;
      } else if (hex ? is_ascii_hex_digit(d) : is_ascii_digit(d)) {
        ++j;
        any = true;
      } else {
        return any;
      }
    }
  };
  bool empty_exponent = false;
  auto exponent = [&] {
    ++j;  // the `e`
    if (at(j) == '+' || at(j) == '-') ++j;
    empty_exponent = !eat_digits(false);
  };
  bool based = false;
  if (at(j) == '0' && (at(j + 1) == 'b' || at(j + 1) == 'o' || at(j + 1) == 'x')) {
    bool hex = at(j + 1) == 'x';
    j += 2;
    based = true;
    if (!eat_digits(hex)) return fail(begin, "no valid digits found for number");
  } else {
    eat_digits(false);
  }
  unsigned char d = at(j);
  // `1.` and `1.5` are floats, but `1..2`, `1.foo()` and `1._x` leave the dot alone.
  if (d == '.' && at(j + 1) != '.' && !ident_start(j + 1)) {
    ++j;
    if (is_ascii_digit(at(j))) {
      eat_digits(false);
      if (at(j) == 'e' || at(j) == 'E') exponent();
    }
  } else if (!based && (d == 'e' || d == 'E')) {
    exponent();
  }
  if (empty_exponent) return fail(begin, "expected at least one digit in exponent");
  suffix(j);
  push(InKind::Literal, 0, s_.substr(begin, j - begin), begin, j);
  i = j;
  return true;
}

// `'a'`, `'\n'` and `'\u{1F600}'` are characters; `'a` and `'static` lifetimes.
bool Lexer::quote_or_lifetime(std::size_t& i, std::size_t begin) {
  std::size_t first = begin + 1;
  std::size_t second = first + (has(first) ? char_len(first) : 1);
  bool can_be_lifetime = at(second) != '\'' && (ident_start(first) || is_ascii_digit(at(first)));
  if (!can_be_lifetime) {
    i = first;
    return quoted(i, begin, LitForm::Char, "character literal");
  }
  // `'r#a` is a raw lifetime: the identifier keeps its `r#`.
  bool raw = at(first) == 'r' && at(first + 1) == '#' && ident_start(first + 2);
  std::size_t j = eat_ident(raw ? first + 2 : first + char_len(first));
  if (!raw && at(j) == '\'') return fail(begin, "character literal may only contain one codepoint");  // `'ab'`
  if (is_ascii_digit(at(first))) return fail(begin, "lifetimes cannot start with a number");
  if (raw && cannot_be_raw(s_.substr(first + 2, j - first - 2)))
    return fail(begin, "`" + std::string(s_.substr(first + 2, j - first - 2)) + "` cannot be a raw lifetime");
  push(InKind::Punct, static_cast<std::uint8_t>(Spacing::Joint), "'", begin, first);
  push(InKind::Ident, 0, s_.substr(first, j - first), first, j);
  i = j;
  return true;
}

bool Lexer::open(std::size_t i, Delim d) {
  open_.push_back(OpenDelim{d, where(i)});
  push(InKind::Open, static_cast<std::uint8_t>(d), "", i, i + 1);
  return true;
}

bool Lexer::close(std::size_t i, Delim d) {
  static const char* kClose[] = {")", "]", "}"};
  if (open_.empty()) return fail(i, std::string("unexpected closing delimiter: `") + kClose[static_cast<int>(d)] + "`");
  if (open_.back().delim != d)
    return fail(i, std::string("mismatched closing delimiter: `") + kClose[static_cast<int>(d)] + "` (unclosed `" +
                       delim_open_text(open_.back().delim) + "` at " + std::to_string(open_.back().at.line) + ":" +
                       std::to_string(open_.back().at.col) + ")");
  open_.pop_back();
  push(InKind::Close, static_cast<std::uint8_t>(d), "", i, i + 1);
  return true;
}

void Lexer::run() {
  std::size_t i = 0;
  if (s_.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte-order mark
  // A shebang line, unless `#!` starts an inner attribute: `#![...]`.
  if (s_.substr(i, 2) == "#!") {
    std::size_t j = skip_space(i + 2);
    while (starts_comment(j) && at(j + 1) == '/') {
      std::size_t nl = s_.find('\n', j);
      j = skip_space(nl == std::string_view::npos ? s_.size() : nl);
    }
    if (at(j) != '[') {
      std::size_t nl = s_.find('\n', i);
      i = nl == std::string_view::npos ? s_.size() : nl;
    }
  }
  // Source text is UTF-8; checked once here so that every rule below may
  // step over whole characters.
  for (std::size_t k = i; k < s_.size();) {
    std::size_t n = utf8_char(s_, k).len;
    if (n == 0) return (void)fail(k, "stream did not contain valid UTF-8");
    k += n;
  }
  while (true) {
    i = skip_space(i);
    if (!has(i)) break;
    unsigned char c = at(i);
    bool ok = true;
    if (c == '/' && at(i + 1) == '/') {
      ok = line_comment(i);
    } else if (c == '/' && at(i + 1) == '*') {
      ok = block_comment(i);
    } else if (is_ascii_digit(c)) {
      ok = number(i);
    } else if (ident_start(i)) {
      ok = ident_or_prefixed(i);
    } else if (c == '\'') {
      ok = quote_or_lifetime(i, i);
    } else if (c == '"') {
      std::size_t begin = i;
      ++i;
      ok = quoted(i, begin, LitForm::Str, "double quote string");
    } else if (c == '(' || c == '[' || c == '{') {
      ok = open(i, c == '(' ? Delim::Paren : c == '[' ? Delim::Bracket : Delim::Brace);
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      ok = close(i, c == ')' ? Delim::Paren : c == ']' ? Delim::Bracket : Delim::Brace);
      ++i;
    } else if (lex_punct_char(c)) {
      Spacing sp = spacing_joint(i + 1) ? Spacing::Joint : Spacing::Alone;
      push(InKind::Punct, static_cast<std::uint8_t>(sp), s_.substr(i, 1), i, i + 1);
      ++i;
    } else {
      // Shown as the compiler shows it: printable ASCII as it is, the rest escaped.
      std::string shown;
      if (c >= 0x20 && c < 0x7f) {
        shown = std::string(1, static_cast<char>(c));
      } else {
        append_unicode_escape(shown, utf8_char(s_, i).cp);
      }
      return (void)fail(i, "unknown start of token: " + shown);
    }
    if (!ok) return;
  }
  if (!open_.empty()) {
    fail_at(open_.back().at, std::string("unclosed delimiter `") + delim_open_text(open_.back().delim) + "`");
    return;
  }
  link_groups(out_.buf);
}

}  // namespace

void append_unicode_escape(std::string& out, std::uint32_t cp) {
  static const char kHex[] = "0123456789abcdef";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[cp & 15];
    cp >>= 4;
  } while (cp && n < 8);
  out += "\\u{";
  while (n) out += digits[--n];
  out += '}';
}

bool escaped_in_literal(std::uint32_t cp) {
  return cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x300 && cp <= 0x36F) ||
         (cp >= 0x483 && cp <= 0x489) || (cp >= 0x591 && cp <= 0x5BD) || (cp >= 0x610 && cp <= 0x61A) ||
         (cp >= 0x64B && cp <= 0x65F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) ||
         (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) ||
         cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xE0000 && cp <= 0xE01EF);
}

bool Lexed::where(SpanId span, LineCol& at) const {
  TokenId i = span.token();
  if (i == kNoToken || i.index() >= pos.size()) return false;
  at = pos[i.index()];
  return true;
}

Lexed lex(std::string_view source) {
  Lexed out;
  Lexer lexer(source, out);
  lexer.run();
  if (!out.ok()) {
    out.buf.toks.clear();
    out.pos.clear();
    out.end.clear();
  }
  return out;
}

}  // namespace qm

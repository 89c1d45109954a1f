// Reading and writing UTF-8. The decoder takes a sequence apart by its bytes' shapes
// only; whether the result is valid UTF-8 (shortest form, a Unicode scalar
// value) is a separate question, because some readers accept what the
// shapes allow and others only valid text.
#pragma once

#include "base/base.h"

namespace qm {

inline bool is_utf8_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// One decoded character: `len` bytes (0 when malformed) and its code point.
struct Utf8Char {
  u32 cp = 0;
  usize len = 0;
};

// The character at s[i] (i < s.size()): a lead byte of one to four bytes
// followed by as many continuation bytes as it announces, all within `s`;
// `len` is 0 otherwise. Overlong forms, surrogates and values above
// U+10FFFF are decoded as their bits say.
inline Utf8Char utf8_decode(Str s, usize i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  Utf8Char c;
  usize n;
  if (b < 0x80) {
    n = 1, c.cp = b;
  } else if ((b & 0xE0) == 0xC0) {
    n = 2, c.cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, c.cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, c.cp = b & 0x07;
  } else {
    return Utf8Char{};
  }
  if (n > s.size() - i) return Utf8Char{};
  for (usize k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if (!is_utf8_continuation(d)) return Utf8Char{};
    c.cp = (c.cp << 6) | (d & 0x3F);
  }
  c.len = n;
  return c;
}

// Whether a decoded character is valid UTF-8: a Unicode scalar value (at
// most U+10FFFF, no surrogate) in the shortest form.
inline bool utf8_valid(Utf8Char c) {
  static constexpr u32 kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  return c.len != 0 && c.cp >= kMin[c.len] && c.cp <= 0x10FFFF && !(c.cp >= 0xD800 && c.cp <= 0xDFFF);
}

// Appends code point `cp` (at most U+10FFFF) encoded as UTF-8.
inline void append_utf8(String& out, u32 cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace qm

// ASCII character classes. Names the core reads or makes are ASCII where it
// judges them (a non-ASCII letter ends a shorthand name, a plain identifier
// is ASCII); the tools' lexer asks here too and handles the rest of Unicode
// itself.
#pragma once

namespace qm {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A letter or `_`: what may start an identifier.
constexpr bool is_ascii_ident_start(char c) { return is_ascii_alpha(c) || c == '_'; }
// A letter, a digit or `_`: what may continue an identifier.
constexpr bool is_ascii_ident_char(char c) { return is_ascii_ident_start(c) || is_ascii_digit(c); }
// The value of a hexadecimal digit, -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool is_ascii_hex_digit(char c) { return hex_digit_value(c) >= 0; }

}  // namespace qm

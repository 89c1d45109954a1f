// The UTF-8 decoder of the base layer, and the lexer's refusal of what
// the decoder reads but valid UTF-8 forbids.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tools/lex/lexer.h"

namespace qm {
namespace {

TEST(Utf8, DecodesByShapeAndTellsValidFromMalformed) {
  using namespace std::string_view_literals;
  struct Row {
    std::string_view bytes;
    std::size_t len;  // 0: malformed
    std::uint32_t cp;
    bool valid;
  } rows[] = {
      {"a"sv, 1, 0x61, true},
      {"\0"sv, 1, 0, true},
      {"\xC3\xA9"sv, 2, 0xE9, true},
      {"\xE2\x80\xA8"sv, 3, 0x2028, true},
      {"\xF0\x9F\x98\x80"sv, 4, 0x1F600, true},
      {"\xF4\x8F\xBF\xBF"sv, 4, 0x10FFFF, true},
      {"\xC3\xA9z"sv, 2, 0xE9, true},  // only the first character
      // Read as the bits say, but not valid UTF-8.
      {"\xC0\xA0"sv, 2, 0x20, false},
      {"\xE0\x80\xA0"sv, 3, 0x20, false},
      {"\xF0\x82\x80\xA8"sv, 4, 0x2028, false},
      {"\xED\xA0\x80"sv, 3, 0xD800, false},
      {"\xF4\x90\x80\x80"sv, 4, 0x110000, false},
      // Malformed: no lead byte, a missing continuation byte, cut short.
      {"\x80"sv, 0, 0, false},
      {"\xF8\x88\x80\x80\x80"sv, 0, 0, false},
      {"\xE2\x41\xA8"sv, 0, 0, false},
      {"\xE2\x80"sv, 0, 0, false},
      {"\xF0\x9F\x98"sv, 0, 0, false},
  };
  for (const Row& r : rows) {
    Utf8Char c = utf8_decode(r.bytes, 0);
    EXPECT_EQ(c.len, r.len) << testing::PrintToString(std::string(r.bytes));
    if (r.len) {
      EXPECT_EQ(c.cp, r.cp) << testing::PrintToString(std::string(r.bytes));
    }
    EXPECT_EQ(utf8_valid(c), r.valid) << testing::PrintToString(std::string(r.bytes));
  }
  // The view's end is the end: bytes beyond it are never read.
  std::string_view check = "\xE2\x9C\x93";
  EXPECT_EQ(utf8_decode(check.substr(0, 2), 0).len, 0u);
  EXPECT_EQ(utf8_decode(check, 0).len, 3u);
  EXPECT_EQ(utf8_decode("x\xC3\xA9", 1).cp, 0xE9u);
}

TEST(Utf8, LexerRefusesWhatValidUtf8Forbids) {
  for (const char* bad : {"a \xC0\xA0", "a \xE0\x80\xA0", "a \xED\xA0\x80", "a \xF4\x90\x80\x80", "a \xE2\x80"}) {
    Lexed l = lex(bad);
    EXPECT_EQ(l.error, "stream did not contain valid UTF-8") << testing::PrintToString(std::string(bad));
    EXPECT_EQ(l.error_pos.col, 3u) << testing::PrintToString(std::string(bad));
  }
}

}  // namespace
}  // namespace qm

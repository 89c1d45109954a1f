// String literals (tokens/literal.h): reading a literal's value from its
// source form, escapes and raw forms included.
#include "tokens/literal.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm {

namespace {

// Decodes the body of a plain string literal (between the quotes).
bool unescape(Str body, String& out) {
  out.clear();
  // The body's size is an upper bound, as no escape decodes to more bytes than it takes in the
  // source.
  out.reserve(body.size());
  usize i = 0;
  while (i < body.size()) {
    // The run up to the next escape or carriage return, in one piece.
    usize run = i;
    while (run < body.size() && body[run] != '\\' && body[run] != '\r') ++run;
    if (run > i) {
      out.append(body.substr(i, run - i));
      i = run;
      continue;
    }
    char c = body[i];
    if (c != '\\') {
      if (c == '\r') {  // only as part of a line break
        if (i + 1 < body.size() && body[i + 1] == '\n') {
          // Only the carriage return is stepped over. The next run takes the line feed, so a CRLF
          // break comes out as a single LF.
          ++i;
          continue;
        }
        return false;
      }
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) return false;
    char e = body[i + 1];
    // From here i is past both characters of the escape, so each case below checks for its own
    // operands from body[i] on.
    i += 2;
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '0': out += '\0'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 2 > body.size()) return false;
        int hi = hex_digit_value(body[i]), lo = hex_digit_value(body[i + 1]);
        // The first digit stops at 7, which keeps `\x` within ASCII: `\x41` gives 4 * 16 + 1 = 65,
        // an `A`, while `\x80` fails.
        if (hi < 0 || lo < 0 || hi > 7) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      case 'u': {
        if (i >= body.size() || body[i] != '{') return false;
        ++i;
        u32 cp = 0;
        int digits = 0;
        while (i < body.size() && body[i] != '}') {
          if (body[i] == '_') {
            ++i;
            continue;
          }
          int d = hex_digit_value(body[i]);
          // Underscores are skipped before this count. Six hex digits at most also keep cp from
          // overflowing.
          if (d < 0 || ++digits > 6) return false;
          cp = cp * 16 + static_cast<u32>(d);
          ++i;
        }
        if (i >= body.size() || digits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        ++i;
        append_utf8(out, cp);
        break;
      }
      case '\n':
      case '\r': {  // line continuation: skip the break and the white space after it
        if (e == '\r') {
          if (i >= body.size() || body[i] != '\n') return false;
          ++i;
        }
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

bool string_literal_value(Str src, String& value) {
  if (src.empty()) return false;
  if (src[0] == '"') {
    usize close = Str::npos;
    for (usize i = 1; i < src.size(); ++i) {
      if (src[i] == '\\') {
        // Skips the escaped character, so an escaped quote does not close the literal: in `"a\"b"`
        // the close is at 5, not at 3.
        ++i;
      } else if (src[i] == '"') {
        close = i;
        break;
      }
    }
    if (close == Str::npos) return false;
    return unescape(src.substr(1, close - 1), value);
  }
  // Three characters are the shortest raw form, `r""`. A raw identifier such as `r#type` gets in
  // too, but fails below for want of a quote after the hashes.
  if (src[0] == 'r' && src.size() >= 3) {
    usize hashes = 1;
    while (hashes < src.size() && src[hashes] == '#') ++hashes;
    hashes -= 1;
    usize open = hashes + 1;
    if (open >= src.size() || src[open] != '"') return false;
    // For `r#"a"#` hashes is 1 and open is 2; the closer `"#` is found at 4, which leaves `a` as
    // the body.
    String closer = "\"" + String(hashes, '#');
    usize close = src.find(closer, open + 1);
    if (close == Str::npos) return false;
    Str body = src.substr(open + 1, close - open - 1);
    value.clear();
    value.reserve(body.size());
    for (usize i = 0; i < body.size(); ++i) {
      if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
      value += body[i];
    }
    return true;
  }
  return false;
}

// A literal with an input token is copied by index, so its value and its span field are not
// consulted.
Token lit_token(const LitStr& lit) {
  if (lit.src != kNoToken) {
    Token t;
    t.kind = Kind::Copy;
    t.flags = static_cast<u8>(InKind::Literal);
    t.span = SpanId::of(lit.src);
    t.src = lit.src;
    return t;
  }
  return make_str_lit(lit.value, lit.span);
}

}  // namespace qm

// Driving the core through its C ABI the way the door does: a token buffer
// flattened into the records of `abi/abi.h`, the call, and a check of the
// records that come back against everything the door relies on before it
// turns them into compiler tokens. The rules checked are the wire protocol's,
// as `abi/wire.h` states them; the checks here only say which rule broke.
// Shared by the fuzz targets, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "abi/abi.h"
#include "tokens/input.h"

namespace qm::support {

// The records of one input buffer; `text` is the pool every token points into.
struct AbiInput {
  std::vector<qm_in_tok> toks;
  std::string text;

  void push(std::uint8_t kind, std::uint8_t flags, std::string_view t) {
    qm_in_tok r{};
    r.kind = kind;
    r.flags = flags;
    r.text_off = static_cast<std::uint32_t>(text.size());
    r.text_len = static_cast<std::uint32_t>(t.size());
    text.append(t);
    toks.push_back(r);
  }
  qm_input view(std::uint32_t options = 0) const {
    return qm_input{toks.data(), toks.size(), text.data(), text.size(), options};
  }
};

inline AbiInput to_abi(const TokenBuf& buf) {
  AbiInput in;
  in.toks.reserve(buf.size());
  for (const InTok& t : buf.toks) in.push(static_cast<std::uint8_t>(t.kind), t.flags, t.text);
  return in;
}

// One call's output, released when it goes out of scope.
struct Expansion {
  qm_output out{};
  std::int32_t ret = -1;

  explicit Expansion(const qm_input* in) { ret = quillmark_expand(in, &out); }
  Expansion(const Expansion&) = delete;
  Expansion& operator=(const Expansion&) = delete;
  ~Expansion() { quillmark_release(&out); }

  std::string_view text() const { return out.text_len ? std::string_view(out.text, out.text_len) : std::string_view(); }

  // Every byte of the output, for comparing two runs.
  std::string bytes() const {
    std::string s;
    s.append(reinterpret_cast<const char*>(&out.status), sizeof out.status);
    std::uint64_t n = out.ntoks;
    s.append(reinterpret_cast<const char*>(&n), sizeof n);
    if (out.ntoks) s.append(reinterpret_cast<const char*>(out.toks), out.ntoks * sizeof(qm_out_tok));
    s.append(text());
    return s;
  }
};

inline bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

inline bool punct_char(std::uint32_t c) {
  return c != 0 && c < 0x80 && std::strchr("=<>!~+-*/%^&|@.,;:#$?'", static_cast<int>(c)) != nullptr;
}

// An identifier the compiler's `Ident::new` / `Ident::new_raw` accepts, as far
// as ASCII goes (non-ASCII characters are taken as identifier characters).
inline bool valid_ident(std::string_view s) {
  bool raw = s.size() > 2 && s[0] == 'r' && s[1] == '#';
  if (raw) {
    s.remove_prefix(2);
    for (std::string_view k : {"_", "crate", "self", "super", "Self"})
      if (s == k) return false;
  }
  if (s.empty() || !valid_utf8(s)) return false;
  auto start = [](unsigned char c) { return c >= 0x80 || c == '_' || static_cast<unsigned>((c | 0x20) - 'a') < 26u; };
  if (!start(static_cast<unsigned char>(s[0]))) return false;
  for (unsigned char c : s.substr(1))
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// What is wrong with the text of a SOURCE record, or nullptr when it keeps
// the rules of source text in `abi/wire.h`.
inline const char* check_source(std::string_view s) {
  if (s.empty()) return "empty source text";
  if (s.substr(0, 2) == "#!") return "source text starts with #!";
  auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  std::string closers;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    char next = i + 1 < s.size() ? s[i + 1] : ' ';
    if (word(c)) {
      if (c >= '0' && c <= '9' && (i == 0 || !word(s[i - 1]))) return "number in source text";
      if (next == '#' || next == '\'' || next == '"') return "identifier glued to a prefix mark";
      continue;
    }
    if (c == ' ') {
      if (next == ' ') return "two spaces in source text";
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      closers += c == '(' ? ')' : c == '[' ? ']' : '}';
      continue;
    }
    if (c == ')' || c == ']' || c == '}') {
      if (closers.empty() || closers.back() != c) return "unbalanced source text";
      closers.pop_back();
      continue;
    }
    if (!punct_char(static_cast<unsigned char>(c))) return "foreign character in source text";
    if (c == '/' && (next == '/' || next == '*')) return "comment in source text";
    if (c == '#' && (next == '#' || next == '"')) return "reserved sequence in source text";
    if (c == '\'') {
      if (!word(next) || (next >= '0' && next <= '9')) return "quote without a lifetime name";
      std::size_t j = i + 1;
      while (j < s.size() && word(s[j])) ++j;
      if (j < s.size() && s[j] == '\'') return "character literal in source text";
      i = j - 1;
    }
  }
  if (!closers.empty()) return "unbalanced source text";
  return nullptr;
}

// What is wrong with an output for an input of `ninput` tokens (`input`, when
// given, lets copies be checked against the token they name), or nullptr when
// it keeps the records' rules in `abi/wire.h` and the door can take it as it
// is. `texts` also checks that identifiers and strings are well formed: only
// meaningful when the input's were.
inline const char* check_output(const qm_output& out, std::int32_t ret, const qm_in_tok* input, std::size_t ninput,
                                bool texts = true) {
  if (ret != out.status) return "returned status differs from out.status";
  if (out.status != QM_OK && out.status != QM_PANIC && out.status != QM_INTERNAL) return "unknown status";
  if (out.text_len && !out.text) return "text missing";
  if (out.ntoks && !out.toks) return "tokens missing";
  if (out.status != QM_OK) return nullptr;
  std::string_view text(out.text ? out.text : "", out.text_len);
  std::size_t depth = 0;
  // The text range of each identifier number seen so far.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> symbols;
  // Groups being read: the OPEN record and the trees counted in it so far.
  std::vector<std::pair<std::size_t, std::uint32_t>> open;
  // The handles of the sites and the input's tokens, then of the spans the
  // SPAN records so far define.
  const std::uint64_t base_handles = std::uint64_t{ninput} + SpanId::kFirstInput;
  std::uint64_t handles = base_handles;
  for (std::size_t i = 0; i < out.ntoks; ++i) {
    const qm_out_tok& t = out.toks[i];
    if (t.kind != QM_OUT_CLOSE && t.kind != QM_OUT_SPAN && !open.empty()) ++open.back().second;
    if (t.kind == QM_OUT_IDENT && t.sym != QM_NO_SYM) {
      if (t.sym == symbols.size()) symbols.emplace_back(t.a, t.b);
      else if (t.sym > symbols.size()) return "identifier number skipped";
      else if (symbols[t.sym] != std::make_pair(t.a, t.b)) return "identifier number with another text";
    } else if (t.kind != QM_OUT_IDENT && t.sym != 0) {
      return "number on a record that is no identifier";
    }
    // A site, an input token's span (located there, resolved either way), or
    // one that a SPAN record before defined.
    if (t.span & SpanId::kCallSiteResolution) {
      std::uint32_t located = t.span & ~SpanId::kCallSiteResolution;
      if (located < SpanId::kFirstInput || located >= base_handles) return "span handle out of range";
    } else if (t.span >= handles) {
      return "span handle out of range";
    }
    switch (t.kind) {
      case QM_OUT_IDENT:
      case QM_OUT_STR: {
        if (t.a > text.size() || t.b > text.size() - t.a) return "text range out of bounds";
        std::string_view s = text.substr(t.a, t.b);
        if (texts && t.kind == QM_OUT_IDENT && !valid_ident(s)) return "invalid identifier";
        if (texts && t.kind == QM_OUT_STR && !valid_utf8(s)) return "string literal not UTF-8";
        break;
      }
      case QM_OUT_PUNCT:
        if (!punct_char(t.a)) return "invalid punctuation";
        if (t.flags > QM_SPACING_JOINT) return "invalid spacing";
        break;
      case QM_OUT_OPEN:
        if (t.flags > QM_DELIM_NONE) return "invalid delimiter";
        ++depth;
        open.emplace_back(i, 0);
        break;
      case QM_OUT_CLOSE:
        if (depth == 0) return "close without open";
        --depth;
        if (out.toks[open.back().first].b != open.back().second) return "group size differs from its trees";
        open.pop_back();
        break;
      case QM_OUT_SOURCE: {
        if (t.a > text.size() || t.b > text.size() - t.a) return "text range out of bounds";
        if (t.span != 0 || t.flags != 0) return "source record with a span or flags";
        if (const char* why = check_source(text.substr(t.a, t.b))) return why;
        break;
      }
      case QM_OUT_SPAN:
        if (t.span != 0 || t.flags != 0) return "span record with a span or flags";
        if (t.a >= base_handles || t.b >= base_handles) return "span defined from a handle out of range";
        ++handles;
        break;
      case QM_OUT_COPY:
        if (t.a >= ninput) return "copy of a token out of range";
        if (input && input[t.a].kind == QM_IN_CLOSE) return "copy of a closing delimiter";
        break;
      default:
        return "unknown output kind";
    }
  }
  if (depth) return "unclosed group";
  return nullptr;
}

inline const char* check_output(const Expansion& e, const qm_input& in, bool texts = true) {
  return check_output(e.out, e.ret, in.toks, in.ntoks, texts);
}

}  // namespace qm::support

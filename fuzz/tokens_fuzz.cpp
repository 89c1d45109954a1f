// The whole core through its C ABI entry on token trees built from the
// fuzzer's bytes.
//
// Tree mode (most inputs): the bytes are a program for a small generator of
// well-formed token trees, weighted towards what items are made of
// (attributes, doc comments, generics, fields, variants) but able to emit any
// identifier, keyword, raw identifier, punctuation with either spacing,
// literal of every kind (strings with every escape, raw strings, byte and C
// strings, numbers with suffixes), groups of all four delimiters and very deep
// nesting. The core must give tokens the door accepts or a panic; an internal
// error from such a buffer is a finding. Every input is expanded twice and
// the two outputs must be identical.
//
// Corrupt mode: a tree is built, then its records are damaged (kinds, flags,
// offsets and lengths, dropped or swapped delimiters, a short text pool). A
// buffer that breaks the ABI's rules must come back as an internal error;
// one that still keeps them must not.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/arena.h"
#include "fuzz/fuzz_main.h"
#include "tests/support/abi_io.h"

using namespace qm;
using qm::fuzz::finding;

namespace {

struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  bool empty() const { return n == 0; }
  std::uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::uint32_t below(std::uint32_t k) { return k ? byte() % k : 0; }
  std::uint32_t u16() { return byte() | (static_cast<std::uint32_t>(byte()) << 8); }
};

const char* const kWords[] = {
    "struct", "enum", "union", "pub", "crate", "super", "self", "Self", "in", "where", "for", "const", "dyn",
    "impl", "fn", "mut", "static", "type", "unsafe", "extern", "_", "doc", "quillmark",
    "ignore_extra_doc_attributes", "prefix_enum_doc_attributes", "allow", "derive", "cfg", "Display", "Debug",
    "T", "U", "E", "N", "Option", "Vec", "Box", "Path", "PathBuf", "std", "path", "core", "fmt", "Sized",
    "Copy", "Clone", "Fn", "a", "b", "x", "name", "source", "_0", "u8", "usize", "r#type", "r#struct", "r#doc",
    "r#quillmark", "r#fn", "__quillmark_display", "formatter", "hidden", "macro_rules", "async", "try"};
constexpr std::size_t kNumWords = sizeof(kWords) / sizeof(kWords[0]);
const char kPuncts[] = "=<>!~+-*/%^&|@.,;:#$?'";
const char* const kPieces[] = {"{", "}", "{{", "}}", "{0}", "{1}", "{10}", "{name}", "{x:?}", "{:>8}", "{0:#x}",
                               "{r#type}", "{source}", "{_0}", "{ }", "{:}", "{0.1}", "{a.b}", "{x:y$}", "{é}",
                               "text", " ", "  ", "\t", "\\n", "\\t", "\\r", "\\\\", "\\\"", "\\'", "\\0",
                               "\\x41", "\\x7f", "\\u{1F600}", "\\u{10FFFF}", "\\u{0}", "\\u{00_e9}", "\\\n   ",
                               "é", "中", "\xF0\x9F\x98\x80", "\\q", "\\x80", "\\u{D800}", "\\u{110000}",
                               "\\u{}", "\\u{1234567}", "\\", "\r\n", "\r", "{:?", "}{", "{0:.*}", "{:1$}"};
constexpr std::size_t kNumPieces = sizeof(kPieces) / sizeof(kPieces[0]);

struct Gen {
  Bytes in{nullptr, 0};
  support::AbiInput out;
  std::vector<std::uint8_t> open;  // delimiters of the groups left open
  std::size_t budget = 120000;     // tokens, so an input's cost stays bounded

  void tok(std::uint8_t kind, std::uint8_t flags, std::string_view text) {
    if (budget == 0) return;
    --budget;
    out.push(kind, flags, text);
  }
  void ident(std::string_view s) { tok(QM_IN_IDENT, 0, s); }
  void punct(char c, bool joint = false) { tok(QM_IN_PUNCT, joint ? 1 : 0, std::string_view(&c, 1)); }
  void lit(std::string_view s) { tok(QM_IN_LITERAL, 0, s); }
  void open_group(std::uint8_t d) {
    if (budget < 2) return;
    tok(QM_IN_OPEN, d, "");
    open.push_back(d);
    --budget;  // for its close
  }
  void close_group() {
    if (open.empty()) return;
    out.push(QM_IN_CLOSE, open.back(), "");
    open.pop_back();
  }

  std::string random_ident() {
    std::string s;
    if (in.below(8) == 0) s = "r#";
    static const char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static const char rest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
    std::size_t n = 1 + in.below(12);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t c = in.byte();
      if (c >= 0xF0) s += i == 0 ? "é" : "ß";
      else s += i == 0 ? first[c % (sizeof first - 1)] : rest[c % (sizeof rest - 1)];
    }
    if (s == "r#_" || s == "r#crate" || s == "r#self" || s == "r#super" || s == "r#Self") s += "x";
    return s;
  }

  std::string string_body() {
    std::string s;
    std::size_t n = in.below(16);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t c = in.byte();
      if (c < 160) s += kPieces[c % kNumPieces];
      else s += static_cast<char>(' ' + c % 95);
      if (s.size() > 4096) break;
    }
    return s;
  }

  std::string literal() {
    switch (in.below(10)) {
      case 0:
      case 1:
      case 2:
      case 3: {  // a plain string; a body the fuzzer can break
        std::string body = string_body();
        std::string s = "\"";
        for (std::size_t i = 0; i < body.size(); ++i) {
          if (body[i] == '"' && (i == 0 || body[i - 1] != '\\')) s += '\\';
          s += body[i];
        }
        if (!s.empty() && s.back() == '\\' && (s.size() < 2 || s[s.size() - 2] != '\\')) s += '\\';
        s += '"';
        if (in.below(8) == 0) s += "suffix";
        return s;
      }
      case 4: {  // a raw string
        std::size_t hashes = in.below(4);
        std::string body = string_body(), h(hashes, '#');
        if (hashes == 0)
          for (char& c : body)
            if (c == '"') c = '\'';
        return "r" + h + "\"" + body + "\"" + h;
      }
      case 5: return "b\"" + std::to_string(in.byte()) + "\"";
      case 6: return in.below(2) ? "c\"x\"" : "br#\"y\"#";
      case 7: {
        static const char* const chars[] = {"'a'", "'\\n'", "'\\u{1F600}'", "'\\''", "b'x'", "'é'"};
        return chars[in.below(6)];
      }
      case 8: {
        static const char* const sufs[] = {"", "u8", "i64", "usize", "f32", "_u32", "e3"};
        return std::to_string(in.u16()) + sufs[in.below(7)];
      }
      default: {
        static const char* const odd[] = {"1.5", "0x1F", "0b1010", "1_000", "1.0e-3f64", "\"\"", "r\"\"", "'\\0'"};
        return odd[in.below(8)];
      }
    }
  }

  void doc_attr(bool inner) {
    punct('#', inner);
    if (inner) punct('!');
    open_group(1);
    ident(in.below(6) == 0 ? "r#doc" : "doc");
    punct('=');
    lit(literal());
    close_group();
  }

  void op() {
    std::uint8_t c = in.byte();
    if (c < 70) {
      ident(kWords[c % kNumWords]);
    } else if (c < 95) {
      punct(kPuncts[c % (sizeof kPuncts - 1)], in.below(3) == 0);
    } else if (c < 110) {
      open_group(static_cast<std::uint8_t>(in.below(4)));
    } else if (c < 130) {
      close_group();
    } else if (c < 145) {
      lit(literal());
    } else if (c < 160) {
      doc_attr(in.below(10) == 0);
    } else if (c < 170) {
      ident(random_ident());
    } else if (c < 178) {  // `#[quillmark(...)]`
      punct('#');
      open_group(1);
      ident("quillmark");
      open_group(static_cast<std::uint8_t>(in.below(4)));
      std::size_t n = in.below(3);
      for (std::size_t i = 0; i < n; ++i) lit(literal());
      if (in.below(4) == 0) punct(',');
      close_group();
      close_group();
    } else if (c < 186) {  // `'a`, `::`, `->`, `=>`, `..=`
      switch (in.below(5)) {
        case 0: punct('\'', true), ident(in.below(3) ? "a" : "static"); break;
        case 1: punct(':', true), punct(':'); break;
        case 2: punct('-', true), punct('>'); break;
        case 3: punct('=', true), punct('>'); break;
        default: punct('.', true), punct('.', true), punct('='); break;
      }
    } else if (c < 192) {  // a whole field `name: Type,`
      ident(in.below(2) ? "field" : random_ident());
      punct(':');
      ident(kWords[in.below(kNumWords)]);
      punct(',');
    } else if (c < 196) {  // deep nesting
      std::uint32_t depth = 1 + (in.below(4) ? in.byte() : in.u16());
      std::uint8_t d = static_cast<std::uint8_t>(in.below(4));
      for (std::uint32_t i = 0; i < depth && budget > 2; ++i) open_group(d);
    } else if (c < 200) {  // a run of one token
      std::uint32_t n = 1 + in.u16();
      std::string w = in.below(2) ? "," : "a";
      for (std::uint32_t i = 0; i < n && budget; ++i) w == "," ? punct(',') : ident("a");
    } else if (c < 206) {  // an item head
      static const char* const heads[] = {"struct", "enum", "union"};
      if (in.below(2)) ident("pub");
      ident(heads[in.below(3)]);
      ident(in.below(3) ? "S" : random_ident());
    } else if (c < 212) {  // flag attributes
      punct('#');
      open_group(1);
      ident(in.below(2) ? "ignore_extra_doc_attributes" : "prefix_enum_doc_attributes");
      close_group();
    } else {
      punct(kPuncts[c % (sizeof kPuncts - 1)], c & 1);
    }
  }

  // Now and then a few free tokens, anywhere in an item.
  void noise() {
    if (in.below(8) != 0) return;
    for (std::uint32_t n = 1 + in.below(3); n > 0 && budget; --n) op();
  }

  void field_type() {
    static const char* const types[] = {"u8", "T", "String", "PathBuf", "E"};
    switch (in.below(5)) {
      case 0: punct('&'), punct('\'', true), ident("a"), ident(types[in.below(5)]); break;
      case 1: ident("Vec"), punct('<'), ident(types[in.below(5)]), punct('>'); break;
      case 2: open_group(0), ident(types[in.below(5)]), punct(','), close_group(); break;
      case 3: ident("std"), punct(':', true), punct(':'), ident("path"), punct(':', true), punct(':'), ident("Path"); break;
      default: ident(types[in.below(5)]); break;
    }
    noise();
  }

  // `{ a: T, ... }` or `(T, ...)` or nothing; the shape from the bytes.
  std::uint32_t fields(std::uint32_t shapes) {
    std::uint32_t shape = in.below(shapes);
    if (shape == 2) return shape;
    open_group(shape == 0 ? 2 : 0);
    for (std::uint32_t n = in.below(4); n > 0 && budget; --n) {
      if (in.below(4) == 0) doc_attr(false);
      if (in.below(3) == 0) ident("pub");
      if (shape == 0) ident(in.below(3) ? std::string("f") + static_cast<char>('a' + in.below(3)) : random_ident()), punct(':');
      field_type();
      if (n > 1 || in.below(2)) punct(',');
    }
    close_group();
    return shape;
  }

  // An item of the derive's grammar with hostile pieces in it.
  void item() {
    for (std::uint32_t n = in.below(4); n > 0; --n) {
      switch (in.below(4)) {
        case 0:
        case 1: doc_attr(false); break;
        case 2: op(); break;
        default: punct('#'), open_group(1), ident(in.below(2) ? "ignore_extra_doc_attributes" : "prefix_enum_doc_attributes"), close_group(); break;
      }
      noise();
    }
    if (in.below(2)) ident("pub");
    std::uint32_t kind = in.below(3);
    ident(kind == 0 ? "struct" : kind == 1 ? "enum" : "union");
    ident(in.below(4) ? "S" : random_ident());
    if (in.below(2)) {
      punct('<');
      for (std::uint32_t n = in.below(4); n > 0 && budget; --n) {
        if (in.below(3) == 0) punct('\'', true), ident("a");
        else if (in.below(4) == 0) ident("const"), ident("N"), punct(':'), ident("usize");
        else ident(in.below(2) ? "T" : "U");
        if (in.below(3) == 0) punct(':'), ident(in.below(2) ? "Clone" : "Display");
        noise();
        punct(',');
      }
      punct('>');
    }
    if (in.below(3) == 0) {
      ident("where"), ident("T"), punct(':');
      noise();
      ident(in.below(2) ? "Sized" : "Copy");
    }
    if (kind == 1) {
      open_group(2);
      for (std::uint32_t n = in.below(5); n > 0 && budget; --n) {
        if (in.below(5)) doc_attr(false);
        noise();
        ident("V" + std::to_string(n));
        fields(3);
        if (in.below(6) == 0) punct('='), lit(literal());
        punct(',');
      }
      close_group();
    } else {
      std::uint32_t shape = fields(kind == 0 ? 3 : 1);
      if (shape != 0 || in.below(8) == 0) punct(';');
    }
    noise();
  }

  void run() {
    if (in.below(2)) item();
    else while (!in.empty() && budget) op();
    while (!open.empty()) close_group();
  }
};

// The ABI's own rules for a buffer, checked independently of the core.
bool buffer_valid(const qm_in_tok* toks, std::size_t n, const char* text, std::size_t text_len) {
  std::vector<std::uint8_t> open;
  for (std::size_t i = 0; i < n; ++i) {
    const qm_in_tok& t = toks[i];
    if (t.text_off > text_len || t.text_len > text_len - t.text_off) return false;
    std::string_view s(text + t.text_off, t.text_len);
    switch (t.kind) {
      case QM_IN_IDENT:
      case QM_IN_LITERAL:
        if (s.empty()) return false;
        break;
      case QM_IN_PUNCT:
        if (s.size() != 1 || !support::punct_char(static_cast<unsigned char>(s[0])) || t.flags > QM_SPACING_JOINT)
          return false;
        break;
      case QM_IN_OPEN:
        if (t.flags > QM_DELIM_NONE) return false;
        open.push_back(t.flags);
        break;
      case QM_IN_CLOSE:
        if (t.flags > QM_DELIM_NONE || open.empty() || open.back() != t.flags) return false;
        open.pop_back();
        break;
      default:
        return false;
    }
  }
  return open.empty();
}

void expand_tree(const support::AbiInput& in) {
  qm_input view = in.view();
  support::Expansion first(&view);
  if (const char* why = support::check_output(first, view)) finding("the door would refuse the output", why);
  if (first.out.status == QM_INTERNAL) finding("internal error on a well-formed buffer", std::string(first.text()).c_str());
  support::Expansion second(&view);
  if (first.bytes() != second.bytes()) finding("two expansions of one input differ");
}

void expand_corrupt(Bytes& b, support::AbiInput& in) {
  std::size_t n = in.toks.size();
  std::size_t edits = 1 + b.below(4);
  for (std::size_t k = 0; k < edits && n; ++k) {
    qm_in_tok& t = in.toks[b.below(static_cast<std::uint32_t>(n))];
    switch (b.below(8)) {
      case 0: t.kind = b.byte() % 7; break;
      case 1: t.flags = b.byte(); break;
      case 2: t.text_off = b.below(2) ? 0xffffffffu - b.byte() : t.text_off + b.byte(); break;
      case 3: t.text_len = b.below(2) ? 0xffffffffu - b.byte() : t.text_len + b.byte(); break;
      case 4: in.toks.erase(in.toks.begin() + (&t - in.toks.data())), --n; break;
      case 5: t.kind = t.kind == QM_IN_OPEN ? std::uint8_t{QM_IN_CLOSE} : t.kind == QM_IN_CLOSE ? std::uint8_t{QM_IN_OPEN} : t.kind; break;
      case 6: t.text_len = 0; break;
      default: in.text.resize(in.text.size() - std::min<std::size_t>(in.text.size(), b.byte())); break;
    }
  }
  // Exact-size copies, so that any read past either end is caught.
  std::unique_ptr<qm_in_tok[]> toks(new qm_in_tok[in.toks.size() ? in.toks.size() : 1]);
  if (!in.toks.empty()) std::memcpy(toks.get(), in.toks.data(), in.toks.size() * sizeof(qm_in_tok));
  std::unique_ptr<char[]> text(new char[in.text.size() ? in.text.size() : 1]);
  if (!in.text.empty()) std::memcpy(text.get(), in.text.data(), in.text.size());
  qm_input view{in.toks.empty() ? nullptr : toks.get(), in.toks.size(), in.text.empty() ? nullptr : text.get(),
                in.text.size(), 0};
  bool valid = buffer_valid(view.toks, view.ntoks, view.text, view.text_len);
  support::Expansion e(&view);
  if (const char* why = support::check_output(e, view, /*texts=*/false)) finding("the door would refuse the output", why);
  bool refused = e.out.status == QM_INTERNAL && e.text().substr(0, 20) == "corrupt input buffer";
  if (valid && e.out.status == QM_INTERNAL) finding("internal error on a buffer within the rules", std::string(e.text()).c_str());
  if (!valid && !refused) finding("a corrupt buffer was not refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ArenaScope scope;  // what the core makes for this input, freed after it
  Bytes b{data, size};
  bool corrupt = b.below(16) == 0;
  Gen g;
  g.in = Bytes{b.p, b.n};
  if (corrupt) {  // the tree from the first half, the damage from the second
    g.in.n = b.n / 2;
    b.p += b.n / 2;
    b.n -= b.n / 2;
  }
  g.run();
  if (corrupt) expand_corrupt(b, g.out);
  else expand_tree(g.out);
  return 0;
}

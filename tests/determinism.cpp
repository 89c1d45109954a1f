// Expands a varied set of items through the C ABI and writes every byte of
// every output, in item order, to a file. ctest runs it twice, in two
// processes that differ in everything but the items (the order in which the
// items are expanded, what the heap holds in between, where the allocator
// and the address space put things), and compares the two files.
//
//   determinism CORPUS_JSONL OUT_FILE [--reverse] [--noise]
//
// The items: the sources of the corpus in tests/data/corpus, and a few of our own that
// reach the panics, the compile errors and the where-clause synthesis.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/abi_io.h"
#include "tools/lex/lexer.h"

namespace {

const char* const kOwnItems[] = {
    "/// a {0} b {1:?}\nstruct S<T, U: Clone>(T, U) where U: Copy;",
    "/// {x} {y}\n#[derive(Debug)]\npub(crate) struct S<'a, T: ?Sized, const N: usize> { x: &'a T, y: [u8; N] }",
    "/// top\n#[prefix_enum_doc_attributes]\nenum E<A, B, C> { /// a {0}\n X(A), /// b {f}\n Y { f: B }, /// c\n Z = 3 }",
    "#[quillmark(\"over {0}\")]\n/// doc\nstruct S(std::path::PathBuf);",
    "#[ignore_extra_doc_attributes]\n/// one\n///\n/// two\nstruct S;",
    "/// one\n///\n/// two\nstruct S;",
    "#[quillmark = \"x\"]\nstruct S;",
    "#[doc(hidden)]\nstruct S;",
    "enum E { A, /// b\n B }",
    "enum E { A, B }",
    "enum E {}",
    "union U { a: u8 }",
    "struct S<T: Iterator>(T) where T::Item: Clone, for<'a> &'a T: Sized, T: Send + ;",
    "/// {r#type} {0}\nstruct S { r#type: u8 }",
};

// The value of a JSON string starting at s[i] (a `"`); i ends past it.
bool json_string(const std::string& s, std::size_t& i, std::string& out) {
  auto utf8 = [&out](std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18)), out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  auto hex4 = [&s](std::size_t at, std::uint32_t& v) {
    if (at + 4 > s.size()) return false;
    v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      char c = s[k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  };
  out.clear();
  ++i;
  while (i < s.size() && s[i] != '"') {
    if (s[i] != '\\') {
      out += s[i++];
      continue;
    }
    if (++i >= s.size()) return false;
    char e = s[i++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        std::uint32_t cp, lo;
        if (!hex4(i, cp)) return false;
        i += 4;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u' && hex4(i + 2, lo)) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          i += 6;
        }
        utf8(cp);
        break;
      }
      default: out += e; break;
    }
  }
  if (i >= s.size()) return false;
  ++i;
  return true;
}

// The `src` of every line of the corpus (the key is found where a key can
// stand: after `{` or `,` outside strings).
std::vector<std::string> corpus_sources(const char* path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string line, value;
  while (std::getline(in, line)) {
    int depth = 0;
    for (std::size_t i = 0; i < line.size();) {
      char c = line[i];
      if (c == '"') {
        bool key = depth == 1 && line.compare(i, 6, "\"src\":") == 0;
        if (!json_string(line, i, value)) break;
        if (key && i < line.size() && line[i] == ':') {
          ++i;
          while (i < line.size() && line[i] == ' ') ++i;
          if (i < line.size() && line[i] == '"' && json_string(line, i, value)) out.push_back(value);
        }
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++i;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: determinism CORPUS_JSONL OUT_FILE [--reverse] [--noise]\n");
    return 2;
  }
  bool reverse = false, noise = false;
  for (int i = 3; i < argc; ++i) {
    reverse |= std::string_view(argv[i]) == "--reverse";
    noise |= std::string_view(argv[i]) == "--noise";
  }
  std::vector<std::string> items = corpus_sources(argv[1]);
  if (items.empty()) {
    std::fprintf(stderr, "no items in %s\n", argv[1]);
    return 2;
  }
  for (const char* s : kOwnItems) items.emplace_back(s);

  std::vector<std::string> outputs(items.size());
  std::vector<std::unique_ptr<char[]>> ballast;
  std::mt19937 rng(std::random_device{}());
  std::size_t lexed = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    std::size_t i = reverse ? items.size() - 1 - k : k;
    if (noise) {  // keep blocks of random sizes alive to move later allocations
      for (int j = 0; j < 3; ++j) ballast.emplace_back(new char[1 + rng() % 4096]);
    }
    qm::Lexed lx = qm::lex(items[i]);
    if (!lx.ok()) {
      outputs[i] = "lex error";
      continue;
    }
    ++lexed;
    qm::fuzz::AbiInput in = qm::fuzz::to_abi(lx.buf);
    qm_input view = in.view();
    qm::fuzz::Expansion e(&view);
    outputs[i] = e.bytes();
  }
  std::ofstream out(argv[2], std::ios::binary);
  for (const std::string& o : outputs) {
    std::uint64_t n = o.size();
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
    out.write(o.data(), static_cast<std::streamsize>(o.size()));
  }
  std::printf("%zu items, %zu lexed, %zu output bytes\n", items.size(), lexed,
              static_cast<std::size_t>(out.tellp()));
  return out ? 0 : 1;
}

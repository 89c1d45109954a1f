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
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "tests/support/abi_io.h"
#include "tests/support/json_lines.h"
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
  std::vector<std::string> items;
  qm::for_each_json_line(argv[1], [&items](std::size_t, const qm::Json* row) {
    const qm::Json* src = row ? row->get("src") : nullptr;
    if (src && src->kind == qm::Json::String) items.push_back(src->text);
  });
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
    qm::ArenaScope scope;  // the lexed item, freed after it
    qm::Lexed lx = qm::lex(items[i]);
    if (!lx.ok()) {
      outputs[i] = "lex error";
      continue;
    }
    ++lexed;
    qm::support::AbiInput in = qm::support::to_abi(lx.buf);
    qm_input view = in.view();
    qm::support::Expansion e(&view);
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

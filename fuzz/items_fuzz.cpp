// The core on real items and mutations of them: the input is Rust source,
// lexed into the tokens the compiler would hand the derive and expanded
// through the C ABI. The seeds are the items of the corpus in tests/data/corpus
// (fuzz/seeds.py); besides the fuzzer's byte mutations, a token-aware
// mutator deletes, repeats, moves and wraps whole token trees and splices in
// pieces of item syntax, so that mutants stay close to real items.
//
// Findings: an internal error, output the door would refuse, or two
// expansions of one input that differ.
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "fuzz/fuzz_main.h"
#include "tests/support/abi_io.h"
#include "tools/lex/lexer.h"

using namespace qm;
using qm::fuzz::finding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ArenaScope scope;  // what the core makes for this input, freed after it
  std::string_view src(reinterpret_cast<const char*>(data), size);
  Lexed lx = lex(src);
  if (!lx.ok()) return 0;
  support::AbiInput in = support::to_abi(lx.buf);
  qm_input view = in.view();
  support::Expansion first(&view);
  if (const char* why = support::check_output(first, view)) finding("the door would refuse the output", why);
  if (first.out.status == QM_INTERNAL) finding("internal error", std::string(first.text()).c_str());
  support::Expansion second(&view);
  if (first.bytes() != second.bytes()) finding("two expansions of one input differ");
  return 0;
}

#ifdef QM_LIBFUZZER
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

const char* const kSnippets[] = {
    "#[doc = \"{0}\"]", "/// text {name} and {0:?}\n", "///\n", "#[doc = r#\"raw {x}\"#]", "#[doc(hidden)]",
    "#[quillmark(\"over {0}\")]", "#[quillmark(\"a\", \"b\")]", "#[quillmark]", "#[quillmark = \"x\"]",
    "#[ignore_extra_doc_attributes]", "#[prefix_enum_doc_attributes]", "#[cfg(test)]", "pub", "pub(crate)",
    "<T>", "<'a, T: 'a>", "<T: ?Sized>", "<const N: usize>", "<T = u8>", "where T: Clone,", "where for<'a> &'a T: Fn(),",
    "T", "'a", "r#type", "r#struct", "_", ",", ";", ": u8", "(u8, T)", "{ a: u8, b: T }", "= 1", "= -1 << 2",
    "enum", "struct", "union", "Self", "::", "std::path::PathBuf", "Box<dyn Fn() -> T + Send>", "[u8; 4]",
    "&'a mut T", "impl Trait", "fn(u8) -> u8", "#", "!", "{}", "()", "[]", "\"\\u{1F600}\\n\\\\\"", "1u8",
};
constexpr std::size_t kNumSnippets = sizeof(kSnippets) / sizeof(kSnippets[0]);

// The tokens of a lexed item as source pieces: piece i is token i.
std::vector<std::string> pieces_of(const Lexed& lx) {
  static const char opens[] = "([{ ", closes[] = ")]} ";
  std::vector<std::string> out;
  out.reserve(lx.buf.size());
  for (const InTok& t : lx.buf.toks) {
    if (t.kind == InKind::Open) out.emplace_back(1, opens[t.flags & 3]);
    else if (t.kind == InKind::Close) out.emplace_back(1, closes[t.flags & 3]);
    else out.emplace_back(t.text);
  }
  return out;
}

std::string join(const Lexed& lx, const std::vector<std::string>& pieces) {
  std::string s;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    s += pieces[i];
    bool joint = i < lx.buf.size() && lx.buf.toks[i].kind == InKind::Punct &&
                 lx.buf.joint(TokenId(static_cast<std::uint32_t>(i)));
    if (!joint) s += ' ';
  }
  return s;
}

std::size_t token_mutate(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed) {
  std::string src(reinterpret_cast<const char*>(data), size);
  Lexed lx = lex(src);
  if (!lx.ok() || lx.buf.size() == 0) return 0;
  std::mt19937 rng(seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const TokenBuf& b = lx.buf;
  std::vector<std::string> p = pieces_of(lx);
  // A whole tree: a token, or a group with everything in it.
  TokenId i(static_cast<std::uint32_t>(pick(b.size())));
  if (b[i].kind == InKind::Close) i = b[i].match;
  TokenId end = b.next(i);
  auto range = [&](TokenId from, TokenId to) {
    std::string s;
    for (TokenId k = from; k < to; ++k) s += p[k.index()] + (b[k].kind == InKind::Punct && b.joint(k) ? "" : " ");
    return s;
  };
  switch (pick(6)) {
    case 0:  // delete it
      for (TokenId k = i; k < end; ++k) p[k.index()].clear();
      break;
    case 1:  // repeat it
      p[(end - 1).index()] += " " + range(i, end);
      break;
    case 2: {  // move it before another token
      TokenId to(static_cast<std::uint32_t>(pick(b.size())));
      if (to >= i && to < end) return 0;
      std::string moved = range(i, end);
      for (TokenId k = i; k < end; ++k) p[k.index()].clear();
      p[to.index()] = moved + p[to.index()];
      break;
    }
    case 3: {  // wrap it in a group or in angle brackets
      static const char* const wraps[][2] = {{"(", ")"}, {"[", "]"}, {"{", "}"}, {"<", ">"}};
      const auto& w = wraps[pick(4)];
      p[i.index()] = std::string(w[0]) + " " + p[i.index()];
      p[(end - 1).index()] += std::string(" ") + w[1];
      break;
    }
    case 4:  // splice in a piece of item syntax
      p[i.index()] = std::string(kSnippets[pick(kNumSnippets)]) + " " + p[i.index()];
      break;
    default:  // replace it by a piece of item syntax
      for (TokenId k = i; k < end; ++k) p[k.index()].clear();
      p[i.index()] = kSnippets[pick(kNumSnippets)];
      break;
  }
  std::string out = join(lx, p);
  if (out.size() > max_size) return 0;
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  if (seed % 2 == 0) {
    ArenaScope scope;  // the lexed tokens, freed after the mutation
    if (std::size_t n = token_mutate(data, size, max_size, seed)) return n;
  }
  return LLVMFuzzerMutate(data, size, max_size);
}
#endif

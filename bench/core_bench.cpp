// The core alone: `quillmark_expand` on one large enum, in nanoseconds per
// input token, beside a floor that only copies the input buffer once.
//
//   cmake -S . -B build-bench -G Ninja -DQUILLMARK_BENCH=ON -DQUILLMARK_TESTS=OFF
//   cmake --build build-bench --target core_bench && build-bench/core_bench
//
// The core is compiled here with the optimization flags build.rs gives the
// plug-in, so the figures are those of the shipped code.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "abi/abi.h"
#include "tests/support/abi_io.h"
#include "tools/lex/lexer.h"

namespace {

// An enum of `n` documented variants cycling through the three shapes, with
// placeholders by name, by position, with `:?`, and escaped braces,
// some texts over two doc lines; every variant's text is different.
std::string enum_source(int n) {
  static const char* const kWords[] = {"failed", "to",     "open",   "read",  "parse",
                                       "socket", "header", "stale",  "entry", "remote"};
  std::string s = "/// errors of the bench\npub enum BenchError<T> {\n";
  for (int i = 0; i < n; ++i) {
    std::string words = std::string(kWords[i % 10]) + " " + kWords[(i / 10) % 10] + " " + kWords[(i / 100) % 10];
    std::string v = "V" + std::to_string(i);
    switch (i % 3) {
      case 0:
        s += "    /// " + words + " {{none}} " + std::to_string(i) + "\n    " + v + ",\n";
        break;
      case 1:
        s += "    /// " + words + " {0} and {1:?}\n    " + v + "(u32, String),\n";
        break;
      default:
        s += "    /// " + words + " at {line}\n    /// in {name:?} of {code}\n    " + v +
             " { code: T, name: String, line: u32 },\n";
        break;
    }
  }
  s += "}\n";
  return s;
}

// The lexed item as the door hands it over: token records and a text pool.
using Input = qm::support::AbiInput;

Input input_of(int variants) {
  std::string source = enum_source(variants);
  qm::Lexed lx = qm::lex(source);
  if (!lx.ok()) {
    std::fprintf(stderr, "core_bench: the generated enum does not lex: %s\n", lx.error.c_str());
    std::exit(1);
  }
  return qm::support::to_abi(lx.buf);  // the records own a copy of every text
}

void per_token(benchmark::State& state, const Input& in) {
  state.counters["tokens"] = static_cast<double>(in.toks.size());
  state.counters["per_token"] = benchmark::Counter(static_cast<double>(in.toks.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_Expand(benchmark::State& state) {
  const Input in = input_of(static_cast<int>(state.range(0)));
  qm_input view = in.view();
  std::size_t out_toks = 0;
  for (auto _ : state) {
    qm_output out;
    if (quillmark_expand(&view, &out) != QM_OK) {
      state.SkipWithError(std::string(out.text, out.text_len).c_str());
      quillmark_release(&out);
      break;
    }
    out_toks = out.ntoks;
    benchmark::DoNotOptimize(out.toks);
    quillmark_release(&out);
  }
  state.counters["out_tokens"] = static_cast<double>(out_toks);
  per_token(state, in);
}

// The floor: the input buffer copied once, as converting it to any other
// form must at least do.
void BM_CopyFloor(benchmark::State& state) {
  const Input in = input_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<qm_in_tok> toks(in.toks.size());
    std::string text(in.text.size(), '\0');
    std::memcpy(toks.data(), in.toks.data(), in.toks.size() * sizeof(qm_in_tok));
    std::memcpy(text.data(), in.text.data(), in.text.size());
    benchmark::DoNotOptimize(toks.data());
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  per_token(state, in);
}

}  // namespace

BENCHMARK(BM_Expand)->Arg(10000)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFloor)->Arg(10000)->Arg(10)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

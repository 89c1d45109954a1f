// One expansion of one extreme item through the C ABI, timed.
//
//   limits_bench CASE SIZE
//
// Prints one JSON line: the case, the size, the input's tokens and bytes, the
// seconds the call took, the output's tokens and bytes, the status, and the
// peak RSS (kB) before the call, once the input was built. bench/limits.py
// runs it at three sizes per case and reads the peak RSS after it.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/extreme.h"

namespace {

bool make(std::string_view name, std::size_t n, qm::support::Item& out) {
  using namespace qm::support;
  if (name == "nest_attribute") out = nested_attribute(n);
  else if (name == "nest_doc_literal") out = nested_doc_literal(n);
  else if (name == "nest_discriminant") out = nested_discriminant(n);
  else if (name == "nest_generics") out = nested_type(n, TypeNesting::Generics);
  else if (name == "nest_parens") out = nested_type(n, TypeNesting::Parens);
  else if (name == "doc_bytes") out = big_doc(n, nullptr);
  else if (name == "placeholders") out = placeholder_doc(n, 10, nullptr);
  else if (name == "doc_lines") out = doc_lines(n, nullptr);
  else if (name == "variants") out = many_variants(n);
  else if (name == "fields") out = many_fields(n);
  else if (name == "escapes") out = escapes(n, nullptr);
  else return false;
  return true;
}

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: limits_bench CASE SIZE\n");
    return 2;
  }
  qm::support::Item item;
  std::size_t n = std::strtoull(argv[2], nullptr, 10);
  if (!make(argv[1], n, item)) {
    std::fprintf(stderr, "unknown case %s\n", argv[1]);
    return 2;
  }
  qm_input view = item.in.view();
  long before = peak_rss_kb();
  auto t0 = std::chrono::steady_clock::now();
  qm_output out{};
  quillmark_expand(&view, &out);
  auto t1 = std::chrono::steady_clock::now();
  std::printf(
      "{\"case\": \"%s\", \"size\": %zu, \"in_tokens\": %zu, \"in_bytes\": %zu, \"seconds\": %.6f, "
      "\"out_tokens\": %zu, \"out_bytes\": %zu, \"status\": %d, \"rss_before_kb\": %ld}\n",
      argv[1], n, view.ntoks, view.text_len, std::chrono::duration<double>(t1 - t0).count(), out.ntoks,
      out.text_len, out.status, before);
  quillmark_release(&out);
  return 0;
}

// The lexer on arbitrary bytes: it must end with tokens or an error, and the
// tokens must form a buffer the core accepts (groups linked both ways, one
// position per token, texts that are what their kind says).
#include <string_view>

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
  if (!lx.ok()) {
    if (lx.buf.size() > size + 1) finding("failed lexing left more tokens than bytes");
    return 0;
  }
  const TokenBuf& b = lx.buf;
  if (lx.pos.size() != b.size() || lx.end.size() != b.size()) finding("positions do not match the tokens");
  LineCol at;
  if (lx.where(kCallSite, at) || lx.where(kMixedSite, at)) finding("a made-up span has a position");
  for (TokenId i{0}; i < b.end(); ++i) {
    const InTok& t = b[i];
    if (!lx.where(SpanId::of(i), at)) finding("an input token has no position");
    if (lx.pos[i.index()].line == 0 || lx.pos[i.index()].col == 0) finding("positions are 1-based");
    switch (t.kind) {
      case InKind::Ident:
        if (!support::valid_ident(t.text)) finding("bad identifier text");
        break;
      case InKind::Punct:
        if (t.text.size() != 1 || !support::punct_char(static_cast<unsigned char>(t.text[0])) ||
            t.flags > QM_SPACING_JOINT)
          finding("bad punctuation token");
        break;
      case InKind::Literal:
        if (t.text.empty()) finding("empty literal");
        break;
      case InKind::Open:
        if (t.match >= b.end() || t.match <= i || b[t.match].kind != InKind::Close || b[t.match].match != i ||
            b[t.match].flags != t.flags || t.flags > QM_DELIM_NONE)
          finding("group not linked");
        break;
      case InKind::Close:
        if (t.match >= i || b[t.match].kind != InKind::Open) finding("close not linked");
        break;
      default:
        finding("bad token kind");
    }
  }
  // What the door would hand the core from these tokens is accepted by it.
  support::AbiInput in = support::to_abi(b);
  qm_input view = in.view();
  support::Expansion e(&view);
  if (e.out.status == QM_INTERNAL && e.text().substr(0, 20) == "corrupt input buffer")
    finding("the core refuses the lexer's tokens", std::string(e.text()).c_str());
  return 0;
}

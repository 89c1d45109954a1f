// The quote templates (tokens/quote.h): the template parser, the per-thread
// cache of parsed templates, and the filling of their holes.
#include "tokens/quote.h"

#include "base/arena.h"
#include "base/ascii.h"

namespace qm {

namespace {
// Whether a mark before `c` is joint to it: `$` is a hole and `'` starts a
// lifetime, so neither joins.
bool is_joinable(char c) { return c != '$' && c != '\'' && punct_mark(c); }

// A template read into tokens once: the tokens with call-site spans, and
// where the holes go (a hole at i comes before toks[i]).
struct ParsedTemplate {
  Str text;
  Vec<Token> toks;
  Vec<u32> holes;
};

void parse_template(Str s, ParsedTemplate& t) {
  TokenStream out;
  usize i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\n' || c == '\t') {
      ++i;
    } else if (is_ascii_ident_char(c)) {
      usize j = i;
      while (j < s.size() && is_ascii_ident_char(s[j])) ++j;
      out.push(make_ident_view(s.substr(i, j - i)));
      i = j;
    } else if (c == '\'') {  // a lifetime: `'` joined to the identifier after it
      out.punct('\'', Spacing::Joint);
      ++i;
    } else if (c == '"') {
      usize j = s.find('"', i + 1);
      if (j == Str::npos) j = s.size();
      Token lit;
      lit.kind = Kind::Literal;
      lit.text = s.substr(i + 1, j - i - 1);
      out.push(lit);
      i = j + 1;
    } else if (c == '(' || c == '[' || c == '{') {
      out.open(c == '(' ? Delim::Paren : c == '[' ? Delim::Bracket : Delim::Brace);
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      out.close();
      ++i;
    } else if (c == '$') {
      t.holes.push_back(static_cast<u32>(out.size()));
      ++i;
    } else {
      bool joint = i + 1 < s.size() && is_joinable(s[i + 1]);
      out.punct(c, joint ? Spacing::Joint : Spacing::Alone);
      ++i;
    }
  }
  t.text = s;
  t.toks = qm::move(out.toks);
}

// The templates of this thread, read on first use. Templates are string
// literals, so there are few, and their texts outlive every call; the cache
// lives in the thread's base arena, which outlives every call's arena too.
const ParsedTemplate& parsed_template(Str s) {
  thread_local Vec<ParsedTemplate> cache;
  for (const ParsedTemplate& t : cache)
    if (t.text.data() == s.data() && t.text.size() == s.size()) return t;
  UseArena lasting(base_arena());
  ParsedTemplate t;
  parse_template(s, t);
  cache.push_back(qm::move(t));
  return cache.back();
}

}  // namespace

void quote_impl(TokenStream& out, Str s, const TokenStream* const* holes, usize nholes, SpanId span) {
  const ParsedTemplate& t = parsed_template(s);
  const TokenStream* const* hole = holes;
  const TokenStream* const* holes_end = holes + nholes;
  usize from = 0;
  usize n = t.toks.size(), total = n;
  for (usize h = 0; h < nholes; ++h) total += holes[h]->size();
  out.toks.reserve(out.toks.size() + total);
  for (usize h = 0; h <= t.holes.size(); ++h) {
    usize to = h < t.holes.size() ? t.holes[h] : n;
    for (usize i = from; i < to; ++i) {
      out.toks.push_back(t.toks[i]);
      out.toks.back().span = span;
    }
    from = to;
    if (h < t.holes.size() && hole != holes_end) out.append(**hole++);
  }
}

}  // namespace qm

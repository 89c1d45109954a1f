// The two directions of the wire protocol (abi/wire.h): the decoder of the
// input records into the core's token buffer, and the encoder of the core's
// output into records and text.
#include "abi/wire.h"

namespace qm {

// ---- input ---------------------------------------------------------------------

const char* read_input(const qm_input* in, TokenBuf& buf) {
  if (!in) return "no input";
  if (in->ntoks && !in->toks) return "token array missing";
  if (in->text_len && !in->text) return "text pool missing";
  if (in->ntoks > kMaxInputTokens) return "too many tokens";
  if (in->options & ~QM_OPTION_NO_STD) return "unknown option";
  buf.toks.resize(in->ntoks);
  for (usize i = 0; i < in->ntoks; ++i) {
    const qm_in_tok& t = in->toks[i];
    if (t.text_off > in->text_len || t.text_len > in->text_len - t.text_off) return "token text out of bounds";
    Str text(in->text + t.text_off, t.text_len);
    InTok& o = buf.toks[i];
    o.text = text;
    o.flags = t.flags;
    o.match = kNoToken;
    switch (t.kind) {
      case QM_IN_IDENT:
        if (text.empty()) return "empty identifier";
        o.kind = InKind::Ident;
        break;
      case QM_IN_PUNCT:
        if (text.size() != 1 || !punct_mark(text[0]) || (t.flags != QM_SPACING_ALONE && t.flags != QM_SPACING_JOINT))
          return "bad punctuation token";
        o.kind = InKind::Punct;
        break;
      case QM_IN_LITERAL:
        if (text.empty()) return "empty literal";
        o.kind = InKind::Literal;
        break;
      case QM_IN_OPEN:
      case QM_IN_CLOSE:
        if (t.flags != QM_DELIM_PAREN && t.flags != QM_DELIM_BRACKET && t.flags != QM_DELIM_BRACE &&
            t.flags != QM_DELIM_NONE)
          return "bad delimiter";
        o.kind = t.kind == QM_IN_OPEN ? InKind::Open : InKind::Close;
        break;
      default:
        return "bad token kind";
    }
  }
  if (!link_groups(buf)) return "unbalanced groups";
  return nullptr;
}

// ---- output --------------------------------------------------------------------

namespace {

// The identifier numbers of one output: an open-addressing table of symbol
// numbers, keyed by text.
class SymbolTable {
 public:
  explicit SymbolTable(usize idents) {
    usize cap = 64;
    while (cap < idents * 2) cap *= 2;
    slots_.resize(cap);
    for (u32& s : slots_) s = kEmpty;
  }
  // The number of `text`, and whether it is new (then at `off` in the pool).
  u32 find_or_add(Str text, u32 off, bool& added) {
    usize mask = slots_.size() - 1;
    usize h = hash(text) & mask;
    while (slots_[h] != kEmpty) {
      const Entry& e = entries_[slots_[h]];
      if (e.text == text) {
        added = false;
        return slots_[h];
      }
      h = (h + 1) & mask;
    }
    added = true;
    slots_[h] = static_cast<u32>(entries_.size());
    entries_.push_back(Entry{text, off});
    return slots_[h];
  }
  u32 offset(u32 sym) const { return entries_[sym].off; }

 private:
  static constexpr u32 kEmpty = 0xffffffffu;
  // The length and the first and last bytes: identifiers are short.
  static usize hash(Str s) {
    usize h = s.size() * 0x9E3779B1u;
    if (!s.empty()) h ^= static_cast<unsigned char>(s[0]) * 0x85EBCA77u ^ static_cast<unsigned char>(s.back()) * 0xC2B2AE3Du;
    if (s.size() > 2) h ^= static_cast<unsigned char>(s[s.size() / 2]) * 0x27D4EB2Fu;
    return h ^ (h >> 15);
  }
  struct Entry {
    Str text;
    u32 off;
  };
  Vec<u32> slots_;
  Vec<Entry> entries_;
};

// Whether output token i, on its own, may go into a SOURCE run (a group's
// contents are find_lexable's part).
bool lexes_back(const Vec<Token>& toks, usize i) {
  const Token& t = toks[i];
  if (t.span != kCallSite) return false;
  switch (t.kind) {
    case Kind::Ident:
      return t.plain;
    case Kind::Punct: {
      if (!t.plain) return false;
      char c = t.text[0];
      if (t.spacing() != Spacing::Joint) return c != '\'';
      if (i + 1 >= toks.size()) return false;
      const Token& next = toks[i + 1];
      if (c == '\'') return next.kind == Kind::Ident && next.plain;
      if (next.kind != Kind::Punct || !next.plain) return false;
      char d = next.text[0];
      return d != '\'' && !(c == '/' && (d == '/' || d == '*')) && !(c == '#' && d == '#');
    }
    case Kind::Open:
      return t.delim() != Delim::None;
    case Kind::Close:
      return true;
    default:
      return false;
  }
}

// For every tree of the output (by the index of its first token) that may go
// into a SOURCE run: the index after it; 0 for the others.
void find_lexable(const Vec<Token>& toks, Vec<u32>& after) {
  constexpr u32 kUndecided = 0xffffffffu;
  after.resize(toks.size());
  Vec<u32> open;
  for (usize i = 0; i < toks.size(); ++i) {
    bool ok = lexes_back(toks, i);
    Kind kind = toks[i].kind;
    if (kind == Kind::Open) {
      after[i] = ok ? kUndecided : 0;
      open.push_back(static_cast<u32>(i));
      continue;
    }
    after[i] = 0;
    if (kind == Kind::Close) {
      if (open.empty()) continue;
      u32 g = open.back();
      open.pop_back();
      ok = ok && after[g] != 0;
      after[g] = ok ? static_cast<u32>(i + 1) : 0;
    } else if (ok) {
      after[i] = static_cast<u32>(i + 1);
    }
    // A group reads back only if all of it does; its closing passes that on.
    if (!ok && !open.empty()) after[open.back()] = 0;
  }
  // A group left open has no end to run to.
  for (u32 g : open) after[g] = 0;
}

// The shortest SOURCE run.
constexpr usize kMinSourceRun = 8;

// The end of the SOURCE run of sibling trees from `i` (`i` when there is none).
usize lexable_run(const Vec<Token>& toks, const Vec<u32>& after, usize i) {
  usize cut = i;
  for (usize j = i; j < toks.size() && after[j] != 0; j = after[j])
    if (!(toks[j].kind == Kind::Punct && toks[j].spacing() == Spacing::Joint)) cut = after[j];
  return cut;
}

// Whether a SOURCE text needs a space between output tokens `a` and `b`. No
// more spaces than that: each costs the door's lexer as much as a token.
bool needs_space(const Token& a, const Token& b) {
  if (a.kind == Kind::Open) return false;
  if (b.kind == Kind::Punct && b.text[0] == '\'') return true;
  switch (a.kind) {
    case Kind::Ident:
      return b.kind == Kind::Ident || (b.kind == Kind::Punct && b.text[0] == '#');
    case Kind::Punct:
      return a.spacing() != Spacing::Joint && b.kind == Kind::Punct;
    default:
      return false;
  }
}

// Writes tokens [i, end), a SOURCE run, as record `r` and its text.
void write_source(const Vec<Token>& toks, usize i, usize end, qm_out_tok& r, String& text,
                  Vec<char>& closers) {
  r = qm_out_tok{};
  r.kind = QM_OUT_SOURCE;
  r.a = static_cast<u32>(text.size());
  closers.clear();
  // Never `#!` first.
  if (toks[i].kind == Kind::Punct && toks[i].text[0] == '#') text += ' ';
  for (usize j = i; j < end; ++j) {
    const Token& t = toks[j];
    if (j > i && needs_space(toks[j - 1], t)) text += ' ';
    switch (t.kind) {
      case Kind::Ident:
        text.append(t.text);
        break;
      case Kind::Punct:
        text += t.text[0];
        break;
      case Kind::Open:
        text += opener(t.delim());
        closers.push_back(closer(t.delim()));
        break;
      default:
        text += closers.back();
        closers.pop_back();
        break;
    }
  }
  r.b = static_cast<u32>(text.size()) - r.a;
}

// Whether token `t` needs a SPAN record before its own: a span resolved as
// another, on a record whose span the door uses.
bool defines_span(const Token& t) {
  return t.span.resolved_elsewhere() && t.kind != Kind::Close && t.kind != Kind::Copy;
}

}  // namespace

void write_output(const TokenStream& ts, usize ninput, WireOutput& o) {
  const Vec<Token>& toks = ts.toks;
  Vec<u32> after;
  find_lexable(toks, after);
  usize defined = 0;
  for (const Token& t : toks) defined += defines_span(t);
  // One SPAN record per such token: they are few (a placeholder's argument
  // each), so none is shared.
  u64 next_handle = static_cast<u64>(ninput) + SpanId::kFirstInput;
  if (next_handle + defined > SpanId::kCallSiteResolution) throw OutOfMemory{};
  o.toks.resize(toks.size() + defined);
  usize written = 0;
  usize idents = 0;
  for (const Token& t : toks) idents += t.kind == Kind::Ident;
  SymbolTable symbols(idents);
  Vec<usize> open;  // the records of the groups being written
  Vec<char> closers;      // of the groups open in a run of source text
  usize i = 0;
  while (i < toks.size()) {
    const Token& t = toks[i];
    if (t.kind == Kind::Close) {
      if (!open.empty()) open.pop_back();
    } else if (!open.empty()) {
      ++o.toks[open.back()].b;
    }
    if (after[i] != 0) {
      usize run_end = lexable_run(toks, after, i);
      if (run_end - i >= kMinSourceRun) {
        write_source(toks, i, run_end, o.toks[written++], o.text, closers);
        i = run_end;
        continue;
      }
    }
    u32 span = t.span.raw();
    if (defines_span(t)) {
      qm_out_tok& d = o.toks[written++];
      d = qm_out_tok{};
      d.kind = QM_OUT_SPAN;
      d.a = t.span.raw();
      d.b = t.span.resolution().raw();
      span = static_cast<u32>(next_handle++);
    }
    if (t.kind == Kind::Open) open.push_back(written);
    qm_out_tok& r = o.toks[written++];  // zeroed: a field a kind does not name stays 0
    r.span = span;
    switch (t.kind) {
      case Kind::Ident: {
        r.kind = QM_OUT_IDENT;
        r.b = static_cast<u32>(t.text.size());
        bool added = false;
        u32 sym = symbols.find_or_add(t.text, static_cast<u32>(o.text.size()), added);
        r.sym = sym < QM_NO_SYM ? static_cast<u16>(sym) : static_cast<u16>(QM_NO_SYM);
        if (added || r.sym == QM_NO_SYM) {
          r.a = static_cast<u32>(o.text.size());
          o.text.append(t.text);
        } else {
          r.a = symbols.offset(sym);
        }
        break;
      }
      case Kind::Literal:
        r.kind = QM_OUT_STR;
        r.a = static_cast<u32>(o.text.size());
        r.b = static_cast<u32>(t.text.size());
        o.text.append(t.text);
        break;
      case Kind::Punct:
        r.kind = QM_OUT_PUNCT;
        r.flags = static_cast<u8>(t.spacing());
        r.a = static_cast<unsigned char>(t.text.empty() ? '?' : t.text[0]);
        break;
      case Kind::Open:
        r.kind = QM_OUT_OPEN;
        r.flags = static_cast<u8>(t.delim());
        break;
      case Kind::Close: r.kind = QM_OUT_CLOSE; break;
      case Kind::Copy:
        r.kind = QM_OUT_COPY;
        r.a = t.src.index();
        break;
    }
    ++i;
  }
  o.toks.resize(written);
  if (o.text.size() > 0xffffffffu) throw OutOfMemory{};
}

}  // namespace qm

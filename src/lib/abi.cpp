// The C ABI boundary: validates the input buffer, runs the derive, and turns
// every way out (tokens, a panic, an exception) into plain data.
#include "lib/abi.h"

#include <new>

#include "lib/entry.h"

namespace qm {
namespace {

struct Owner {
  Vec<qm_out_tok> toks;
  String text;
};

// Builds the core's view of the input, or says why the buffer is corrupt.
const char* read_input(const qm_input* in, TokenBuf& buf) {
  if (!in) return "no input";
  if (in->ntoks && !in->toks) return "token array missing";
  if (in->text_len && !in->text) return "text pool missing";
  if (in->ntoks >= kNoToken - kFirstInputSpan) return "too many tokens";
  buf.toks.resize(in->ntoks);
  for (std::size_t i = 0; i < in->ntoks; ++i) {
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
        if (text.size() != 1 || !punct_mark(text[0]) || t.flags > 1) return "bad punctuation token";
        o.kind = InKind::Punct;
        break;
      case QM_IN_LITERAL:
        if (text.empty()) return "empty literal";
        o.kind = InKind::Literal;
        break;
      case QM_IN_OPEN:
      case QM_IN_CLOSE:
        if (t.flags > 3) return "bad delimiter";
        o.kind = t.kind == QM_IN_OPEN ? InKind::Open : InKind::Close;
        break;
      default:
        return "bad token kind";
    }
  }
  if (!link_groups(buf)) return "unbalanced groups";
  return nullptr;
}

// Numbers the distinct identifier texts of one output (the door makes each
// identifier once and copies it after that): an open-addressing table of
// symbol numbers, keyed by text.
class SymbolTable {
 public:
  explicit SymbolTable(std::size_t idents) {
    std::size_t cap = 64;
    while (cap < idents * 2) cap *= 2;
    slots_.resize(cap);
    for (std::uint32_t& s : slots_) s = kEmpty;
  }
  // The number of `text`, and whether it is new (then at `off` in the pool).
  std::uint32_t find_or_add(Str text, std::uint32_t off, bool& added) {
    std::size_t mask = slots_.size() - 1;
    std::size_t h = hash(text) & mask;
    while (slots_[h] != kEmpty) {
      const Entry& e = entries_[slots_[h]];
      if (e.text == text) {
        added = false;
        return slots_[h];
      }
      h = (h + 1) & mask;
    }
    added = true;
    slots_[h] = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{text, off});
    return slots_[h];
  }
  std::uint32_t offset(std::uint32_t sym) const { return entries_[sym].off; }

 private:
  static constexpr std::uint32_t kEmpty = 0xffffffffu;
  // The length and the first and last bytes: identifiers are short.
  static std::size_t hash(Str s) {
    std::size_t h = s.size() * 0x9E3779B1u;
    if (!s.empty()) h ^= static_cast<unsigned char>(s[0]) * 0x85EBCA77u ^ static_cast<unsigned char>(s.back()) * 0xC2B2AE3Du;
    if (s.size() > 2) h ^= static_cast<unsigned char>(s[s.size() / 2]) * 0x27D4EB2Fu;
    return h ^ (h >> 15);
  }
  struct Entry {
    Str text;
    std::uint32_t off;
  };
  Vec<std::uint32_t> slots_;
  Vec<Entry> entries_;
};

// Whether output token i reads back the same from its text: made by the core
// with the call-site span, no literal (the door escapes those), a plain
// identifier, and a punctuation mark whose spacing is what the lexer gives it
// (joint only to a following mark that starts no comment or reserved
// sequence, or a lifetime's quote to its name).
bool lexes_back(const Vec<Token>& toks, std::size_t i) {
  const Token& t = toks[i];
  if (t.span != kCallSite) return false;
  switch (t.kind) {
    case Kind::Ident:
      return t.plain;
    case Kind::Punct: {
      if (!t.plain) return false;
      char c = t.text[0];
      if (t.flags != 1) return c != '\'';
      if (i + 1 >= toks.size()) return false;
      const Token& next = toks[i + 1];
      if (c == '\'') return next.kind == Kind::Ident && next.plain;
      if (next.kind != Kind::Punct || !next.plain) return false;
      char d = next.text[0];
      // `//` and `/*` open comments; `##` is reserved in the 2024 edition.
      return d != '\'' && !(c == '/' && (d == '/' || d == '*')) && !(c == '#' && d == '#');
    }
    case Kind::Open:
      return t.flags != static_cast<std::uint8_t>(Delim::None);
    case Kind::Close:
      return true;
    default:
      return false;
  }
}

// For every tree of the output (by the index of its first token) whose tokens
// all read back from text: the index after it; 0 for the others.
void find_lexable(const Vec<Token>& toks, Vec<std::uint32_t>& after) {
  constexpr std::uint32_t kUndecided = 0xffffffffu;
  after.resize(toks.size());
  Vec<std::uint32_t> open;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    bool ok = lexes_back(toks, i);
    Kind kind = toks[i].kind;
    if (kind == Kind::Open) {
      after[i] = ok ? kUndecided : 0;
      open.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    after[i] = 0;
    if (kind == Kind::Close) {
      if (open.empty()) continue;
      std::uint32_t g = open.back();
      open.pop_back();
      ok = ok && after[g] != 0;
      after[g] = ok ? static_cast<std::uint32_t>(i + 1) : 0;
    } else if (ok) {
      after[i] = static_cast<std::uint32_t>(i + 1);
    }
    // A group reads back only if all of it does; its closing passes that on.
    if (!ok && !open.empty()) after[open.back()] = 0;
  }
  // A group left open has no end to run to.
  for (std::uint32_t g : open) after[g] = 0;
}

// The end of the run of sibling trees from `i` that all read back from text,
// cut before a trailing joint mark (its partner is not in the run).
std::size_t lexable_run(const Vec<Token>& toks, const Vec<std::uint32_t>& after, std::size_t i) {
  std::size_t cut = i;
  for (std::size_t j = i; j < toks.size() && after[j] != 0; j = after[j])
    if (!(toks[j].kind == Kind::Punct && toks[j].flags == 1)) cut = after[j];
  return cut;
}

// Whether the lexer needs a space between output tokens `a` and `b` to read
// them back as they are: between two identifiers, after a lone mark before
// another (else the two join), between an identifier and a following `#`
// (which would make a prefix such as `r#`), and before a quote (which would
// otherwise end a character literal). The lexer's fewer tokens are the
// door's saving: each space costs it as much as a token.
bool needs_space(const Token& a, const Token& b) {
  if (a.kind == Kind::Open) return false;
  if (b.kind == Kind::Punct && b.text[0] == '\'') return true;
  switch (a.kind) {
    case Kind::Ident:
      return b.kind == Kind::Ident || (b.kind == Kind::Punct && b.text[0] == '#');
    case Kind::Punct:
      return a.flags != 1 && b.kind == Kind::Punct;
    default:
      return false;
  }
}

// Writes tokens [i, end) as source text the compiler's lexer reads back into
// the same tokens.
void write_source(const Vec<Token>& toks, std::size_t i, std::size_t end, String& text, Vec<char>& closers) {
  closers.clear();
  // A text that starts with `#!` could be taken for a script's first line.
  if (toks[i].kind == Kind::Punct && toks[i].text[0] == '#') text += ' ';
  for (std::size_t j = i; j < end; ++j) {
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
        text += "([{"[t.flags];
        closers.push_back(")]}"[t.flags]);
        break;
      default:
        text += closers.back();
        closers.pop_back();
        break;
    }
  }
}

// Runs shorter than this go tree by tree: each run costs the door a call.
constexpr std::size_t kMinSourceRun = 8;

void write_output(const TokenStream& ts, Owner& o) {
  const Vec<Token>& toks = ts.toks;
  Vec<std::uint32_t> after;
  find_lexable(toks, after);
  o.toks.resize(toks.size());
  std::size_t written = 0;
  std::size_t idents = 0;
  for (const Token& t : toks) idents += t.kind == Kind::Ident;
  SymbolTable symbols(idents);
  Vec<std::size_t> open;  // the records of the groups being written
  Vec<char> closers;      // of the groups open in a run of source text
  std::size_t i = 0;
  while (i < toks.size()) {
    const Token& t = toks[i];
    if (t.kind == Kind::Close) {
      if (!open.empty()) open.pop_back();
    } else if (!open.empty()) {
      ++o.toks[open.back()].b;
    }
    if (after[i] != 0) {
      std::size_t run_end = lexable_run(toks, after, i);
      if (run_end - i >= kMinSourceRun) {
        qm_out_tok& r = o.toks[written++];
        r = qm_out_tok{};
        r.kind = QM_OUT_SOURCE;
        r.a = static_cast<std::uint32_t>(o.text.size());
        write_source(toks, i, run_end, o.text, closers);
        r.b = static_cast<std::uint32_t>(o.text.size()) - r.a;
        i = run_end;
        continue;
      }
    }
    if (t.kind == Kind::Open) open.push_back(written);
    qm_out_tok& r = o.toks[written++];
    r.flags = t.flags;
    r.span = t.span;
    switch (t.kind) {
      case Kind::Ident: {
        r.kind = QM_OUT_IDENT;
        r.flags = 0;
        r.b = static_cast<std::uint32_t>(t.text.size());
        bool added = false;
        std::uint32_t sym = symbols.find_or_add(t.text, static_cast<std::uint32_t>(o.text.size()), added);
        r.sym = sym < QM_NO_SYM ? static_cast<std::uint16_t>(sym) : static_cast<std::uint16_t>(QM_NO_SYM);
        if (added || r.sym == QM_NO_SYM) {
          r.a = static_cast<std::uint32_t>(o.text.size());
          o.text.append(t.text);
        } else {
          r.a = symbols.offset(sym);
        }
        break;
      }
      case Kind::Literal:
        r.kind = QM_OUT_STR;
        r.a = static_cast<std::uint32_t>(o.text.size());
        r.b = static_cast<std::uint32_t>(t.text.size());
        r.flags = 0;
        o.text.append(t.text);
        break;
      case Kind::Punct:
        r.kind = QM_OUT_PUNCT;
        r.a = static_cast<unsigned char>(t.text.empty() ? '?' : t.text[0]);
        break;
      case Kind::Open: r.kind = QM_OUT_OPEN; break;
      case Kind::Close: r.kind = QM_OUT_CLOSE; r.flags = 0; break;
      case Kind::Copy:
        r.kind = QM_OUT_COPY;
        r.a = t.src;
        r.flags = 0;
        break;
    }
    ++i;
  }
  o.toks.resize(written);
  if (o.text.size() > 0xffffffffu) throw std::bad_alloc();
}

int32_t finish(qm_output* out, Owner* o, int32_t status) {
  out->status = status;
  out->toks = o->toks.data();
  out->ntoks = o->toks.size();
  out->text = o->text.data();
  out->text_len = o->text.size();
  out->owner = o;
  return status;
}

// When not even the owner can be allocated.
const char kNoMemory[] = "out of memory";

}  // namespace
}  // namespace qm

extern "C" int32_t quillmark_expand(const qm_input* in, qm_output* out) {
  using namespace qm;
  if (!out) return QM_INTERNAL;
  *out = qm_output{};
  Owner* o = new (std::nothrow) Owner;
  if (!o) {
    out->status = QM_INTERNAL;
    out->text = kNoMemory;
    out->text_len = sizeof(kNoMemory) - 1;
    return QM_INTERNAL;
  }
  int32_t status = QM_OK;
  try {
    TokenBuf buf;
    if (const char* why = read_input(in, buf)) {
      o->text = String("corrupt input buffer: ") + why;
      status = QM_INTERNAL;
    } else {
      TokenStream ts = derive_error(buf);
      write_output(ts, *o);
    }
  } catch (Panic& p) {
    o->toks.clear();
    o->text = qm::move(p.message);
    status = QM_PANIC;
  } catch (std::bad_alloc&) {
    o->toks.clear();
    o->text = kNoMemory;
    status = QM_INTERNAL;
  } catch (std::exception& e) {
    o->toks.clear();
    try { o->text = e.what(); } catch (...) { o->text.clear(); }
    status = QM_INTERNAL;
  } catch (...) {
    o->toks.clear();
    o->text.clear();
    status = QM_INTERNAL;
  }
  arena().clear();
  return finish(out, o, status);
}

extern "C" void quillmark_release(qm_output* out) {
  if (!out) return;
  delete static_cast<qm::Owner*>(out->owner);
  *out = qm_output{};
}

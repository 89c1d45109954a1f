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

bool valid_punct(char c) {
  return c != 0 && std::memchr("=<>!~+-*/%^&|@.,;:#$?'", c, 22) != nullptr;
}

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
        if (text.size() != 1 || !valid_punct(text[0]) || t.flags > 1) return "bad punctuation token";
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

void write_output(const TokenStream& ts, Owner& o) {
  o.toks.resize(ts.size());
  std::size_t written = 0;
  std::size_t idents = 0;
  for (const Token& t : ts.toks) idents += t.kind == Kind::Ident;
  SymbolTable symbols(idents);
  Vec<std::size_t> open;  // the records of the groups being written
  for (const Token& t : ts.toks) {
    if (t.kind == Kind::Close) {
      if (!open.empty()) open.pop_back();
    } else if (!open.empty()) {
      ++o.toks[open.back()].b;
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
  }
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

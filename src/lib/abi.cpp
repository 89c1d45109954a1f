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
  for (char p : Str("=<>!~+-*/%^&|@.,;:#$?'"))
    if (p == c) return true;
  return false;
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

void write_output(const TokenStream& ts, Owner& o) {
  o.toks.reserve(ts.size());
  for (const Token& t : ts.toks) {
    qm_out_tok r{};
    r.flags = t.flags;
    r.span = t.span;
    switch (t.kind) {
      case Kind::Ident:
      case Kind::Literal:
        r.kind = t.kind == Kind::Ident ? QM_OUT_IDENT : QM_OUT_STR;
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
    o.toks.push_back(r);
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

// The fence of the C ABI: validates the input buffer, runs the derive, and
// turns every way out (tokens, a panic, running out of memory, any other
// exception) into plain data. What the records mean: abi/wire.h.
#include "abi/abi.h"

#include "abi/wire.h"
#include "base/arena.h"
#include "entry/entry.h"

// The layouts and the option bit that the Rust door declares again and
// asserts the same way (src/bridge/abi.rs).
static_assert(sizeof(qm_in_tok) == 12);
static_assert(sizeof(qm_out_tok) == 16);
static_assert(sizeof(qm_input) == 5 * sizeof(void*));
static_assert(QM_OPTION_NO_STD == 1);
static_assert(sizeof(qm_output) == 6 * sizeof(void*));
// The newest record kind, which the door declares again: kinds are never
// renumbered, a new one takes the next number.
static_assert(QM_OUT_SPAN == 7);

namespace qm {
namespace {

using Owner = WireOutput;

i32 finish(qm_output* out, Owner* o, i32 status) {
  out->status = status;
  out->toks = o->toks.data();
  out->ntoks = o->toks.size();
  out->text = o->text.data();
  out->text_len = o->text.size();
  out->owner = o;
  return status;
}

// Out of memory: a static message (a copy could fail again) and no owner.
i32 out_of_memory(qm_output* out) {
  static const char kNoMemory[] = "out of memory";
  *out = qm_output{};
  out->status = QM_INTERNAL;
  out->text = kNoMemory;
  out->text_len = sizeof(kNoMemory) - 1;
  return QM_INTERNAL;
}

}  // namespace
}  // namespace qm

extern "C" qm_i32 quillmark_expand(const qm_input* in, qm_output* out) {
  using namespace qm;
  if (!out) return QM_INTERNAL;
  *out = qm_output{};
  Owner* o;
  try {
    o = new (Heap{}) Owner;
  } catch (OutOfMemory&) {
    return out_of_memory(out);
  }
  i32 status = QM_OK;
  String panic_message;
  Outcome how = guarded(
      [&] {
        TokenBuf buf;
        if (const char* why = read_input(in, buf)) {
          o->text = String("corrupt input buffer: ") + why;
          status = QM_INTERNAL;
        } else {
          Target target = in->options & QM_OPTION_NO_STD ? Target::NoStd : Target::Std;
          write_output(derive_error(buf, target), buf.size(), *o);
        }
      },
      panic_message);
  arena().clear();
  switch (how) {
    case Outcome::Done:
      break;
    case Outcome::Panicked:
      o->toks.clear();
      o->text = qm::move(panic_message);
      status = QM_PANIC;
      break;
    case Outcome::OutOfMemory:
      delete o;
      return out_of_memory(out);
    case Outcome::Failed:
      o->toks.clear();
      o->text.clear();
      status = QM_INTERNAL;
      break;
  }
  return finish(out, o, status);
}

extern "C" void quillmark_release(qm_output* out) {
  if (!out) return;
  delete static_cast<qm::Owner*>(out->owner);
  *out = qm_output{};
}

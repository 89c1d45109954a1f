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

// The output and the storage it lives in: everything of a call comes from
// one arena, whose blocks the owner takes over when the call ends, so the
// records and the text are handed out where they were written, without a
// copy. The arena is then held until quillmark_release, which the door calls
// as soon as it has read the output.
struct Owner {
  WireOutput wire;
  Arena::Block* blocks = nullptr;  // the owner's own storage among them
};

i32 finish(qm_output* out, Owner* o, i32 status) {
  out->status = status;
  out->toks = o->wire.toks.data();
  out->ntoks = o->wire.toks.size();
  out->text = o->wire.text.data();
  out->text_len = o->wire.text.size();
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
  // Current for the call, and freed with everything in it on the way out
  // unless the owner took its blocks.
  Arena call;
  Owner* o = nullptr;
  i32 status = QM_OK;
  String panic_message;
  Outcome how;
  {
    UseArena use(call);
    how = guarded(
        [&] {
          o = new (At{allocate_array(1, sizeof(Owner))}) Owner;
          TokenBuf buf;
          if (const char* why = read_input(in, buf)) {
            o->wire.text = String("corrupt input buffer: ") + why;
            status = QM_INTERNAL;
          } else {
            Target target = in->options & QM_OPTION_NO_STD ? Target::NoStd : Target::Std;
            write_output(derive_error(buf, target), buf.size(), o->wire);
          }
        },
        panic_message);
  }
  if (how == Outcome::OutOfMemory || !o) return out_of_memory(out);
  switch (how) {
    case Outcome::Done:
    case Outcome::OutOfMemory:
      break;
    case Outcome::Panicked:
      o->wire.toks.clear();
      o->wire.text = qm::move(panic_message);  // in the call's arena too
      status = QM_PANIC;
      break;
    case Outcome::Failed:
      o->wire.toks.clear();
      o->wire.text.clear();
      status = QM_INTERNAL;
      break;
  }
  o->blocks = call.take_blocks();
  return finish(out, o, status);
}

extern "C" void quillmark_release(qm_output* out) {
  if (!out) return;
  // The owner lives in the blocks it frees.
  if (auto* o = static_cast<qm::Owner*>(out->owner)) qm::Arena::free_blocks(o->blocks);
  *out = qm_output{};
}

// Panics (tokens/error.h): thrown out of line, so that the unwinding code is
// not repeated at every call. `Error::at` and the boxing of an error for a
// Result are here too, compiled once (see error.h).
#include "tokens/error.h"

namespace qm {

void panic(String message) { throw Panic{qm::move(message)}; }

Error Error::at(SpanId start, SpanId end, String text) {
  Error e;
  e.messages.push_back(Message{qm::move(text), start, end});
  return e;
}

Error* Error::boxed(Error&& e) { return new (At{allocate_array(1, sizeof(Error))}) Error(qm::move(e)); }

}  // namespace qm

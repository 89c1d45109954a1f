// Panics (tokens/error.h): thrown out of line, so that the unwinding code is
// not repeated at every call. `Error::at` and its vector's growth are here
// too, compiled once (see error.h).
#include "tokens/error.h"

namespace qm {

void panic(String message) { throw Panic{qm::move(message)}; }

Error Error::at(SpanId start, SpanId end, String text) {
  Error e;
  e.messages.push_back(Message{qm::move(text), start, end});
  return e;
}

template void Vec<Message>::push_back(Message&&);

}  // namespace qm

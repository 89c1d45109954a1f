// Panics (tokens/error.h): thrown out of line, so that the unwinding code is
// not repeated at every call.
#include "tokens/error.h"

namespace qm {

void panic(String message) { throw Panic{qm::move(message)}; }

}  // namespace qm

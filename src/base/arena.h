// Per-call storage for generated text: copies of the texts made during one
// expansion (names, literal values), freed together when the call ends.
#pragma once

#include "base/base.h"

namespace qm {

// The entry point clears the calling thread's arena when the call ends.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { clear(); }

  Str save(Str s);
  void clear() noexcept;

 private:
  struct Block;  // a chunk of text storage; blocks are chained, newest first
  Block* blocks_ = nullptr;  // the shared blocks, the one being filled first
  Block* big_ = nullptr;     // large texts, one block each
  usize used_ = 0, cap_ = 0;
};

Arena& arena();  // the calling thread's arena

}  // namespace qm

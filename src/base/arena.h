// The core's storage: every String, Vec and boxed Error of one call, and the
// texts it saves (names, literal values), come from one bump arena, freed as
// a whole when the call ends. So no record of the core has a destructor:
// nothing is freed piece by piece, and nothing needs cleaning up when an
// exception (a Panic, OutOfMemory) leaves a stage.
#pragma once

#include "base/base.h"

namespace qm {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { free_blocks(take_blocks()); }

  // `bytes` of storage aligned to kArenaAlign; OutOfMemory when none.
  void* take(usize bytes);
  // Storage for `bytes` in place of `p`, `old_bytes` long, of which the first
  // `used` bytes are kept: grown where it is when p is the newest storage and
  // there is room after it, else moved.
  void* regrow(void* p, usize used, usize old_bytes, usize bytes);
  // Whether p could grow to `bytes` where it is: whether it is the newest
  // storage and there is room after it.
  bool grow_in_place(void* p, usize bytes) noexcept;
  Str save(Str s);
  // Gives back storage no longer needed: a block of its own is freed, the
  // newest storage of the shared block taken again by the next request;
  // other storage stays until the arena goes.
  void give_back(void* p, usize bytes) noexcept;

  // The blocks, handed over with everything in them: the arena is empty
  // after this, and `free_blocks` frees what it gave.
  struct Block;
  Block* take_blocks() noexcept;
  static void free_blocks(Block* chain) noexcept;

  // What the blocks hold, headers included (for the tests).
  usize bytes_held() const noexcept { return held_; }

 private:
  void* take_slow(usize bytes);
  // Frees the block of its own that holds p, if there is one.
  bool free_own_block(void* p) noexcept;

  Block* blocks_ = nullptr;  // every block, the one being filled first
  char* at_ = nullptr;       // the free room of the block being filled
  char* end_ = nullptr;
  char* last_ = nullptr;     // the newest storage in it, which may grow in place
  usize next_block_ = 0;     // the size of the next shared block
  usize held_ = 0;
};

// The calling thread's current arena: the one a `UseArena` made current,
// else the thread's base arena, which lives until the thread ends. Storage
// is taken from the arena current at the time, growth included: an object
// that must outlive a call (the template cache) is changed only while the
// base arena is current.
Arena& arena() noexcept;
Arena& base_arena() noexcept;

// Makes `a` the thread's current arena until the end of the scope, then the
// one before it again, however the scope is left.
class UseArena {
 public:
  explicit UseArena(Arena& a) noexcept;
  ~UseArena();
  UseArena(const UseArena&) = delete;
  UseArena& operator=(const UseArena&) = delete;

 private:
  Arena* previous_;
};

// A fresh arena, current for the scope and freed at its end: one per call
// of the entry point, per item of the tools, per run of the harnesses.
struct ArenaScope {
  Arena arena;
  UseArena use{arena};  // declared after it: the previous one is current again before this one is freed
};

}  // namespace qm

// Per-call storage for generated text (base/arena.h).
#include "base/arena.h"

namespace qm {

// The text follows the header in the same allocation.
struct Arena::Block {
  Block* next;
  char* text() { return reinterpret_cast<char*>(this + 1); }

  static Block* make(usize size, Block* next) {
    return new (At{allocate(sizeof(Block) + size)}) Block{next};
  }
  static void free_chain(Block* b) noexcept {
    while (b) {
      Block* next = b->next;
      deallocate(b);
      b = next;
    }
  }
};

Str Arena::save(Str s) {
  if (s.empty()) return {};
  constexpr usize kBlock = 16 * 1024;
  if (s.size() > kBlock / 4) {  // large texts get a block of their own
    big_ = Block::make(s.size(), big_);
    copy_bytes(big_->text(), s.data(), s.size());
    return Str(big_->text(), s.size());
  }
  if (cap_ - used_ < s.size()) {
    blocks_ = Block::make(kBlock, blocks_);
    used_ = 0;
    cap_ = kBlock;
  }
  char* p = blocks_->text() + used_;
  copy_bytes(p, s.data(), s.size());
  used_ += s.size();
  return Str(p, s.size());
}

void Arena::clear() noexcept {
  Block::free_chain(blocks_);
  Block::free_chain(big_);
  blocks_ = big_ = nullptr;
  used_ = cap_ = 0;
}

Arena& arena() {
  thread_local Arena a;
  return a;
}

}  // namespace qm

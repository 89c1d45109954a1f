// The core's storage (base/arena.h).
#include "base/arena.h"

// Under AddressSanitizer the free room of a block and the storage a regrow
// left behind are marked unaddressable, so that an access past a vector's
// end or through a pointer kept across its growth is still reported, as it
// was when each vector had its own heap storage.
#if defined(__SANITIZE_ADDRESS__)
#define QM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ASAN 1
#endif
#endif
#ifdef QM_ASAN
#include <sanitizer/asan_interface.h>
#define QM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QM_POISON(p, n) static_cast<void>(0)
#define QM_UNPOISON(p, n) static_cast<void>(0)
#endif

namespace qm {

namespace {
// The first shared block of an arena; each next one twice the last, up to
// kMaxBlock: a small item takes one allocation of the system's, the largest
// items a few hundred. Requests over kOwnBlock get a block of their own,
// freed when they grow again: a shared block would keep every size a large
// vector went through.
constexpr usize kFirstBlock = 16 * 1024;
constexpr usize kMaxBlock = 1024 * 1024;
constexpr usize kOwnBlock = 64 * 1024;

constexpr usize round_up(usize n) noexcept { return (n + kArenaAlign - 1) & ~(kArenaAlign - 1); }

thread_local Arena* g_current = nullptr;

#ifdef QM_ALLOCATION_HOOK
thread_local usize g_allocations_left = 0;
#endif
}  // namespace

#ifdef QM_ALLOCATION_HOOK
void fail_allocation_after(usize n) noexcept { g_allocations_left = n; }
#endif

// The storage follows the header in the same allocation.
struct Arena::Block {
  Block* next;
  usize size;  // of the storage
  bool own;    // holds one request alone
  static constexpr usize kHeader = round_up(sizeof(Block*) + sizeof(usize) + sizeof(bool));
  char* data() noexcept { return reinterpret_cast<char*>(this) + kHeader; }
};

void* Arena::take(usize bytes) {
#ifdef QM_ALLOCATION_HOOK
  // Every request counts, since any of them may be the one that needs a
  // new block: a test can make each point of a call run out.
  if (g_allocations_left != 0 && --g_allocations_left == 0) throw OutOfMemory{};
#endif
  if (bytes > static_cast<usize>(-1) / 4) throw OutOfMemory{};
  bytes = round_up(bytes ? bytes : 1);
  if (bytes > static_cast<usize>(end_ - at_)) return take_slow(bytes);
  char* p = at_;
  at_ += bytes;
  last_ = p;
  QM_UNPOISON(p, bytes);
  return p;
}

void* Arena::take_slow(usize bytes) {
  bool own = bytes > kOwnBlock;
  usize shared = next_block_ ? next_block_ : kFirstBlock;
  usize size = own ? bytes : shared > bytes ? shared : bytes;
  auto* b = static_cast<Block*>(allocate(Block::kHeader + size));
  b->next = blocks_;
  b->size = size;
  b->own = own;
  blocks_ = b;
  held_ += Block::kHeader + size;
  if (own) return b->data();  // the shared block being filled stays the same
  next_block_ = shared < kMaxBlock ? shared * 2 : kMaxBlock;
  at_ = b->data() + bytes;
  end_ = b->data() + size;
  last_ = b->data();
  QM_POISON(at_, size - bytes);
  return b->data();
}

bool Arena::grow_in_place(void* p, usize bytes) noexcept {
  bytes = round_up(bytes);
  if (!p || p != last_ || bytes > static_cast<usize>(end_ - last_)) return false;
  QM_UNPOISON(at_, static_cast<usize>(last_ + bytes - at_));
  at_ = last_ + bytes;
  return true;
}

void* Arena::regrow(void* p, usize used, usize old_bytes, usize bytes) {
  if (grow_in_place(p, bytes)) return p;
  void* fresh = take(bytes);
  if (used) copy_bytes(fresh, p, used);
  if (p && !(round_up(old_bytes) > kOwnBlock && free_own_block(p))) QM_POISON(p, round_up(old_bytes));
  return fresh;
}

bool Arena::free_own_block(void* p) noexcept {
  // Usually the newest block.
  for (Block** link = &blocks_; *link; link = &(*link)->next) {
    Block* b = *link;
    if (b->own && b->data() == p) {
      *link = b->next;
      held_ -= Block::kHeader + b->size;
      deallocate(b);
      return true;
    }
  }
  return false;
}

void Arena::give_back(void* p, usize bytes) noexcept {
  if (!p) return;
  bytes = round_up(bytes);
  if (p == last_ && last_ + bytes == at_) {
    at_ = last_;
    QM_POISON(at_, bytes);
    return;
  }
  if (bytes > kOwnBlock) free_own_block(p);
}

Str Arena::save(Str s) {
  if (s.empty()) return {};
  char* p = static_cast<char*>(take(s.size()));
  copy_bytes(p, s.data(), s.size());
  return Str(p, s.size());
}

Arena::Block* Arena::take_blocks() noexcept {
  Block* chain = blocks_;
  blocks_ = nullptr;
  at_ = end_ = last_ = nullptr;
  next_block_ = held_ = 0;
  return chain;
}

void Arena::free_blocks(Block* b) noexcept {
  while (b) {
    Block* next = b->next;
    // The free room of a shared block is marked unaddressable: the
    // allocator's own bookkeeping may write there once it is freed.
    QM_UNPOISON(b->data(), b->size);
    deallocate(b);
    b = next;
  }
}

Arena& base_arena() noexcept {
  thread_local Arena base;
  return base;
}

Arena& arena() noexcept { return g_current ? *g_current : base_arena(); }

UseArena::UseArena(Arena& a) noexcept : previous_(g_current) { g_current = &a; }
UseArena::~UseArena() { g_current = previous_; }

}  // namespace qm

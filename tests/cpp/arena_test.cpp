// The core's storage: one arena per call, freed as a whole. An array that
// grows alone stays where it is; a large request has a block of its own,
// freed when it grows again or is given back; the entry point's arena is gone, and the
// caller's current again, however the call ends; the template cache, made
// during a call, outlives it. Also the arena every test runs in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/arena.h"
#include "tests/support/source.h"

namespace qm {
namespace {

// Everything the core makes during a test (lexed sources, trees, streams)
// in an arena of the test's own, freed when the test has ended: the run
// does not hold every test's storage until it exits.
class ArenaPerTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { scope_ = std::make_unique<ArenaScope>(); }
  void OnTestEnd(const testing::TestInfo&) override { scope_.reset(); }
  std::unique_ptr<ArenaScope> scope_;
};
const bool kArenaPerTest = (testing::UnitTest::GetInstance()->listeners().Append(new ArenaPerTest), true);

TEST(Arena, AnArrayGrowingAloneStaysWhereItIs) {
  ArenaScope scope;
  Vec<u64> v;
  v.push_back(0);
  const u64* first = v.data();
  usize held = scope.arena.bytes_held();
  for (u64 i = 1; i < 1000; ++i) v.push_back(i);  // 8 KB, in the first block
  EXPECT_EQ(v.data(), first);
  EXPECT_EQ(scope.arena.bytes_held(), held) << "no block more";
  EXPECT_EQ(v[999], 999u);
  String s("abc");  // storage after the array: growing it now moves it
  for (u64 i = 0; i < 1000; ++i) v.push_back(i);
  EXPECT_NE(v.data(), first);
  EXPECT_EQ(v[999], 999u);
  EXPECT_EQ(v[1999], 999u);
  EXPECT_EQ(s.view(), "abc");
}

TEST(Arena, ALargeRequestHasABlockOfItsOwnFreedWhenItGrows) {
  ArenaScope scope;
  Str small = scope.arena.save("small");
  usize shared = scope.arena.bytes_held();
  Vec<char> big;
  big.resize(100000);
  big[99999] = 'z';
  usize with_big = scope.arena.bytes_held();
  EXPECT_GE(with_big - shared, 100000u);
  EXPECT_LT(with_big - shared, 100000u + 64);
  big.resize(300000);  // a block of 300000 in place of the one of 100000
  EXPECT_EQ(big[99999], 'z');
  EXPECT_GE(scope.arena.bytes_held() - shared, 300000u);
  EXPECT_LT(scope.arena.bytes_held() - shared, 300000u + 64);
  // Small requests still come from the shared block.
  Str after = scope.arena.save("after");
  EXPECT_EQ(small, "small");
  EXPECT_EQ(after, "after");
  EXPECT_LT(scope.arena.bytes_held() - shared, 300000u + 64);
  // Given back: its block is freed; the newest storage of the shared block
  // is taken again by the next request.
  big.release();
  EXPECT_EQ(scope.arena.bytes_held(), shared);
  Vec<u64> newest;
  newest.resize(10);
  const u64* at = newest.data();
  newest.release();
  EXPECT_EQ(allocate_array(10, sizeof(u64)), static_cast<const void*>(at));
  EXPECT_EQ(small, "small");
}

TEST(Arena, TheCallsArenaIsFreedAndTheCallersCurrentOnEveryWayOut) {
  const struct {
    const char* name;
    const char* src;  // null: a corrupt buffer
    std::size_t fail_at;  // fail_allocation_after, 0 for none
    std::int32_t status;
  } cases[] = {
      {"tokens", "/// x {a}\nstruct S { a: u8 }", 0, QM_OK},
      {"an item error", "struct S<T", 0, QM_OK},
      {"a panic", "#[quillmark]\nstruct S;", 0, QM_PANIC},
      {"out of memory at the first request", "/// x {a}\nstruct S { a: u8 }", 1, QM_INTERNAL},
      {"out of memory later", "/// x {a}\nstruct S { a: u8 }", 20, QM_INTERNAL},
      {"a corrupt buffer", nullptr, 0, QM_INTERNAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArenaScope caller;
    AbiSource item(c.src ? c.src : "struct S;");
    qm_in_tok bad{};
    bad.kind = 99;
    if (!c.src) item.view.toks = &bad, item.view.ntoks = 1;
    usize held = caller.arena.bytes_held();
    fail_allocation_after(c.fail_at);
    support::Expansion e(&item.view);
    fail_allocation_after(0);
    EXPECT_EQ(e.out.status, c.status) << e.text();
    EXPECT_EQ(&arena(), &caller.arena);
    EXPECT_EQ(caller.arena.bytes_held(), held) << "the call took storage of its caller's arena";
    // What is left of the call is the output's, freed by its release (an
    // arena not freed is a leak report of the sanitized run).
    EXPECT_EQ(e.out.owner != nullptr, c.fail_at == 0);
  }
}

// The templates are read during the first call that uses them, whose arena
// is freed when it ends; the second call uses them. The cache lives in the
// thread's base arena, which is empty only until the first template is read:
// in a fresh process, as ctest runs each test. (Not on a thread of its own:
// qemu's user mode, which runs the cross builds' tests, hangs on threads.)
TEST(Arena, TheTemplateCacheOutlivesTheCallThatMadeIt) {
  if (base_arena().bytes_held() != 0) GTEST_SKIP() << "templates read by an earlier test: run it alone (ctest does)";
  AbiSource item("/// x {a}\nenum E<T> { /// {0}\n A(T), B { a: u8 } }");
  std::string first = support::Expansion(&item.view).bytes();
  EXPECT_GT(base_arena().bytes_held(), 0u) << "the cache is in the thread's base arena";
  std::string second = support::Expansion(&item.view).bytes();
  EXPECT_EQ(first, second);
  EXPECT_GT(first.size(), 100u);
}

}  // namespace
}  // namespace qm

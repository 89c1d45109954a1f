// What the core takes from the C++ library, under names of its own: the
// integer types, the byte functions, moving, allocation and placement new.
//
// The core includes no header but its own, not even the C library's: it
// compiles with any C++20 compiler whatever its library headers and include
// path (an MSVC compiler run without the INCLUDE of its installation, for
// one). None of the names here is a name of the standard library, so the
// tools and tests may include the standard headers before or after this one.
//
// Allocation failure throws OutOfMemory; the C ABI boundary catches it.
#pragma once

namespace qm {

// ---- integers ----------------------------------------------------------------------

using usize = decltype(sizeof(0));  // the type of sizes: std::size_t
#if defined(__GNUC__) || defined(__clang__)
// The compilers' own names for the types of <cstdint>: the very same types.
using u8 = __UINT8_TYPE__;
using u16 = __UINT16_TYPE__;
using u32 = __UINT32_TYPE__;
using u64 = __UINT64_TYPE__;
using i32 = __INT32_TYPE__;
using uptr = __UINTPTR_TYPE__;
#else
// MSVC: the types its <cstdint> names.
using u8 = unsigned char;
using u16 = unsigned short;
using u32 = unsigned int;
using u64 = unsigned long long;
using i32 = int;
using uptr = usize;
#endif
static_assert(sizeof(u8) == 1 && sizeof(u16) == 2 && sizeof(u32) == 4 && sizeof(u64) == 8 && sizeof(i32) == 4);
static_assert(sizeof(uptr) == sizeof(void*) && sizeof(usize) == sizeof(void*));
static_assert(static_cast<u8>(-1) > 0 && static_cast<u32>(-1) > 0 && static_cast<i32>(-1) < 0);

// ---- bytes -------------------------------------------------------------------------

// The C library's byte functions. Compilers of the GNU family (clang-cl too)
// know them as builtins, which need no declaration; for the others (MSVC) the
// plain loops.
#if defined(__GNUC__) || defined(__clang__)
inline void copy_bytes(void* to, const void* from, usize n) noexcept { __builtin_memcpy(to, from, n); }
inline void move_bytes(void* to, const void* from, usize n) noexcept { __builtin_memmove(to, from, n); }
inline void fill_bytes(void* to, unsigned char byte, usize n) noexcept { __builtin_memset(to, byte, n); }
inline int compare_bytes(const void* a, const void* b, usize n) noexcept { return __builtin_memcmp(a, b, n); }
// The first `c` among the n bytes at p, or null.
inline const char* find_byte(const char* p, char c, usize n) noexcept {
  return static_cast<const char*>(__builtin_memchr(p, c, n));
}
constexpr usize c_string_length(const char* s) noexcept { return __builtin_strlen(s); }
#else
inline void copy_bytes(void* to, const void* from, usize n) noexcept {
  unsigned char* d = static_cast<unsigned char*>(to);
  const unsigned char* s = static_cast<const unsigned char*>(from);
  for (usize i = 0; i < n; ++i) d[i] = s[i];
}
inline void move_bytes(void* to, const void* from, usize n) noexcept {
  unsigned char* d = static_cast<unsigned char*>(to);
  const unsigned char* s = static_cast<const unsigned char*>(from);
  if (d < s) {
    for (usize i = 0; i < n; ++i) d[i] = s[i];
  } else {
    for (usize i = n; i > 0; --i) d[i - 1] = s[i - 1];
  }
}
inline void fill_bytes(void* to, unsigned char byte, usize n) noexcept {
  unsigned char* d = static_cast<unsigned char*>(to);
  for (usize i = 0; i < n; ++i) d[i] = byte;
}
inline int compare_bytes(const void* a, const void* b, usize n) noexcept {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (usize i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}
inline const char* find_byte(const char* p, char c, usize n) noexcept {
  for (usize i = 0; i < n; ++i)
    if (p[i] == c) return p + i;
  return nullptr;
}
constexpr usize c_string_length(const char* s) noexcept {
  usize n = 0;
  while (s[n]) ++n;
  return n;
}
#endif

// ---- moving ----------------------------------------------------------------------

template <class T>
struct RemoveRef {
  using type = T;
};
template <class T>
struct RemoveRef<T&> {
  using type = T;
};
template <class T>
struct RemoveRef<T&&> {
  using type = T;
};

template <class T>
constexpr typename RemoveRef<T>::type&& move(T&& t) noexcept {
  return static_cast<typename RemoveRef<T>::type&&>(t);
}

// ---- allocation --------------------------------------------------------------------

// What the core throws when memory runs out (std::bad_alloc, which it cannot
// name without <new>, never leaves allocate).
struct OutOfMemory {};

// Storage from ::operator new, which every translation unit knows without a
// header; OutOfMemory when it is not there. Only the arena's blocks come
// from here.
void* allocate(usize bytes);
inline void deallocate(void* p) noexcept { ::operator delete(p); }
// Storage for n objects of `size` bytes each from the thread's current arena
// (base/arena.h), freed with all the rest of it; OutOfMemory when the size
// overflows too.
void* allocate_array(usize n, usize size);

// The alignment of every piece of arena storage: the widest scalar the core
// stores is a u64 or a pointer (no long double, no vector type, which is
// what the 16 bytes of malloc's alignment are for). At least 8 on every
// host: pieces then start and end on AddressSanitizer's 8-byte granules, so
// the sanitized build marks the room between them exactly. Vec asserts that
// its elements need no more.
inline constexpr usize kWidestScalar = alignof(u64) > alignof(void*) ? alignof(u64) : alignof(void*);
inline constexpr usize kArenaAlign = kWidestScalar > 8 ? kWidestScalar : 8;

// Whether T has no destructor to run: what every record kept in arena
// storage must be, since the arena frees it without destroying anything.
#if defined(__clang__) || defined(_MSC_VER)
#define QM_TRIVIALLY_DESTRUCTIBLE(T) __is_trivially_destructible(T)
#else
#define QM_TRIVIALLY_DESTRUCTIBLE(T) __has_trivial_destructor(T)
#endif

#ifdef QM_ALLOCATION_HOOK
// For the tests of the way out (the CMake build of the core defines the hook,
// build.rs does not): the n-th request for arena storage from now on this
// thread fails with OutOfMemory, as if the memory had run out; 0 lets all
// succeed.
void fail_allocation_after(usize n) noexcept;
#endif

// The operand of the core's placement `new`: `new (At{p}) T(...)` makes a T
// in the storage at p (what the standard placement new, declared in <new>,
// does).
struct At {
  void* p;
};

}  // namespace qm

inline void* operator new(qm::usize, qm::At at) { return at.p; }
inline void operator delete(void*, qm::At) noexcept {}

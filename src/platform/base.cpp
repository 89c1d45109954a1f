/*
 * Backs the string view and the growing string with byte searches, comparison, growth and decimal
 * output. Growing paths get their block from one overflow-checked allocator, copy the old text
 * over, and only then free the old block.
 */
#include "platform/base.h"

namespace qm {

void* allocate_array(std::size_t n, std::size_t size) {
  // Dividing avoids overflow in the test itself. The cap of half the size range also means that
  // doubling an accepted byte capacity cannot wrap.
  if (size && n > static_cast<std::size_t>(-1) / 2 / size) throw std::bad_alloc();
  return ::operator new(n * size);
}

std::size_t Str::find(char c, std::size_t from) const noexcept {
  if (from >= n_) return npos;
  const void* at = std::memchr(p_ + from, c, n_ - from);
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - p_) : npos;
}

std::size_t Str::find(Str s, std::size_t from) const noexcept {
  if (s.n_ == 0) return from <= n_ ? from : npos;
  // Jumps between occurrences of the first byte; `n_ - i` cannot wrap because `i < n_` is tested
  // first.
  for (std::size_t i = from; i < n_ && n_ - i >= s.n_; ++i) {
    i = find(s.p_[0], i);
    if (i == npos || n_ - i < s.n_) return npos;
    if (std::memcmp(p_ + i, s.p_, s.n_) == 0) return i;
  }
  return npos;
}

int Str::compare(Str s) const noexcept {
  std::size_t n = n_ < s.n_ ? n_ : s.n_;
  int c = n ? std::memcmp(p_, s.p_, n) : 0;
  if (c != 0) return c;
  // On a shared prefix the shorter one sorts first: `ab` before `abc`.
  return n_ < s.n_ ? -1 : n_ > s.n_ ? 1 : 0;
}

String::String(std::size_t n, char c) { resize(n, c); }

void String::reserve(std::size_t n) {
  if (n <= cap_) return;
  // From capacity 16, asking for 17 gives 32, but asking for 40 gives exactly 40.
  std::size_t cap = cap_ * 2 > n ? cap_ * 2 : n < 16 ? 16 : n;
  char* fresh = static_cast<char*>(allocate_array(cap, 1));
  if (n_) std::memcpy(fresh, p_, n_);
  deallocate(p_);
  p_ = fresh;
  cap_ = cap;
}

void String::resize(std::size_t n, char c) {
  reserve(n);
  if (n > n_) std::memset(p_ + n_, c, n - n_);
  n_ = n;
}

String& String::append(Str s) {
  if (s.empty()) return *this;
  if (s.size() > cap_ - n_) {
    if (s.size() > static_cast<std::size_t>(-1) / 2 - n_) throw std::bad_alloc();
    // s may point into this string: keep the old text until it is copied.
    std::size_t cap = cap_ * 2 > n_ + s.size() ? cap_ * 2 : n_ + s.size() < 16 ? 16 : n_ + s.size();
    char* fresh = static_cast<char*>(allocate_array(cap, 1));
    if (n_) std::memcpy(fresh, p_, n_);
    std::memcpy(fresh + n_, s.data(), s.size());
    deallocate(p_);
    p_ = fresh;
    cap_ = cap;
  } else {
    std::memmove(p_ + n_, s.data(), s.size());
  }
  n_ += s.size();
  return *this;
}

String& String::assign(Str s) {
  // Compared as integers, since ordering pointers into unrelated blocks is unspecified.
  auto at = reinterpret_cast<std::uintptr_t>(s.data()), own = reinterpret_cast<std::uintptr_t>(p_);
  if (p_ && at >= own && at <= own + n_) {  // a piece of this string
    std::memmove(p_, s.data(), s.size());
    n_ = s.size();
    return *this;
  }
  n_ = 0;
  return append(s);
}

void append_decimal(String& out, std::uint64_t n) {
  // The largest 64-bit value has 20 digits. They come out lowest first, so 507 is stored as 7, 0,
  // 5 and pushed backwards.
  char digits[20];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (k) out.push_back(digits[--k]);
}

}  // namespace qm

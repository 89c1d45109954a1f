#include "base/base.h"

#include "base/arena.h"

namespace qm {

void* allocate(usize bytes) {
  try {
    return ::operator new(bytes);
  } catch (...) {  // std::bad_alloc, or what a new-handler throws instead
    throw OutOfMemory{};
  }
}

void* allocate_array(usize n, usize size) {
  if (size && n > static_cast<usize>(-1) / 2 / size) throw OutOfMemory{};
  return arena().take(n * size);
}

// ---- the arrays' bytes ----

// n_ * size and cap_ * size cannot overflow: that storage exists.
void VecBytes::reserve_bytes(usize n, usize size) {
  if (n <= cap_) return;
  usize grown = cap_ ? cap_ * 2 : size >= 64 ? 2 : 8;
  usize cap = n > grown ? n : grown;
  if (cap > static_cast<usize>(-1) / 2 / size) throw OutOfMemory{};
  p_ = arena().regrow(p_, n_ * size, cap_ * size, cap * size);
  cap_ = cap;
}

void VecBytes::push_bytes(const void* element, usize size) {
  if (n_ == cap_) {
    // The element may lie in this array, whose storage may move.
    auto at = reinterpret_cast<uptr>(element), own = reinterpret_cast<uptr>(p_);
    bool inside = p_ && at >= own && at < own + n_ * size;
    reserve_bytes(n_ + 1, size);
    if (inside) element = static_cast<const char*>(p_) + (at - own);
  }
  copy_bytes(static_cast<char*>(p_) + n_ * size, element, size);
  ++n_;
}

void VecBytes::append_bytes(const void* first, usize k, usize size) {
  if (k > cap_ - n_) {
    auto at = reinterpret_cast<uptr>(first), own = reinterpret_cast<uptr>(p_);
    bool inside = p_ && at >= own && at < own + n_ * size;
    reserve_bytes(n_ + k, size);  // no overflow: k elements exist, and so do n_
    if (inside) first = static_cast<const char*>(p_) + (at - own);
  }
  if (k) copy_bytes(static_cast<char*>(p_) + n_ * size, first, k * size);
  n_ += k;
}

void VecBytes::release_bytes(usize size) noexcept {
  arena().give_back(p_, cap_ * size);
  p_ = nullptr;
  n_ = cap_ = 0;
}

usize Str::find(char c, usize from) const noexcept {
  if (from >= n_) return npos;
  const char* at = find_byte(p_ + from, c, n_ - from);
  return at ? static_cast<usize>(at - p_) : npos;
}

usize Str::find(Str s, usize from) const noexcept {
  if (s.n_ == 0) return from <= n_ ? from : npos;
  for (usize i = from; i < n_ && n_ - i >= s.n_; ++i) {
    i = find(s.p_[0], i);
    if (i == npos || n_ - i < s.n_) return npos;
    if (compare_bytes(p_ + i, s.p_, s.n_) == 0) return i;
  }
  return npos;
}

int Str::compare(Str s) const noexcept {
  usize n = n_ < s.n_ ? n_ : s.n_;
  int c = n ? compare_bytes(p_, s.p_, n) : 0;
  if (c != 0) return c;
  return n_ < s.n_ ? -1 : n_ > s.n_ ? 1 : 0;
}

bool operator==(Str a, Str b) noexcept {
  return a.size() == b.size() && (a.size() == 0 || compare_bytes(a.data(), b.data(), a.size()) == 0);
}

String::String(const char* s) { append(Str(s)); }

String::String(usize n, char c) { resize(n, c); }

void String::push_back(char c) {
  if (n_ == cap_) reserve(n_ + 1);
  p_[n_++] = c;
}

void String::reserve(usize n) {
  if (n <= cap_) return;
  if (n > static_cast<usize>(-1) / 2) throw OutOfMemory{};
  usize cap = cap_ * 2 > n ? cap_ * 2 : n < 16 ? 16 : n;
  p_ = static_cast<char*>(arena().regrow(p_, n_, cap_, cap));
  cap_ = cap;
}

void String::resize(usize n, char c) {
  reserve(n);
  if (n > n_) fill_bytes(p_ + n_, c, n - n_);
  n_ = n;
}

String& String::append(Str s) {
  if (s.empty()) return *this;
  if (s.size() > cap_ - n_) {
    if (s.size() > static_cast<usize>(-1) / 2 - n_) throw OutOfMemory{};
    // s may point into this string, whose storage may move.
    auto at = reinterpret_cast<uptr>(s.data()), own = reinterpret_cast<uptr>(p_);
    bool inside = p_ && at >= own && at < own + n_;
    usize offset = inside ? static_cast<usize>(at - own) : 0;
    reserve(n_ + s.size());
    if (inside) s = Str(p_ + offset, s.size());
  }
  move_bytes(p_ + n_, s.data(), s.size());
  n_ += s.size();
  return *this;
}

String& String::assign(Str s) {
  auto at = reinterpret_cast<uptr>(s.data()), own = reinterpret_cast<uptr>(p_);
  if (p_ && at >= own && at <= own + n_) {  // a piece of this string
    move_bytes(p_, s.data(), s.size());
    n_ = s.size();
    return *this;
  }
  n_ = 0;
  return append(s);
}

void String::release() noexcept {
  arena().give_back(p_, cap_);
  p_ = nullptr;
  n_ = cap_ = 0;
}

String operator+(Str a, Str b) {
  String out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

String String::operator+(Str s) && {
  append(s);
  return move(*this);
}

namespace {

// The indices of the n elements in the order of their texts, equal ones in
// their order.
void order_by_text(Vec<usize>& order, const void* elements, usize n, TextAt text) {
  Vec<usize> buf;
  buf.resize(n);
  order.resize(n);
  for (usize i = 0; i < n; ++i) buf[i] = i;
  usize* from = buf.data();
  usize* to = order.data();
  for (usize width = 1; width < n; width *= 2) {
    for (usize lo = 0; lo < n; lo += 2 * width) {
      usize mid = lo + width < n ? lo + width : n;
      usize hi = lo + 2 * width < n ? lo + 2 * width : n;
      usize i = lo, j = mid, k = lo;
      while (i < mid && j < hi) to[k++] = text(elements, from[j]) < text(elements, from[i]) ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    usize* t = from;
    from = to;
    to = t;
  }
  if (from != order.data()) copy_bytes(order.data(), from, n * sizeof(usize));
}

}  // namespace

void sort_bytes_by_text(void* data, usize n, usize size, TextAt text) {
  Vec<usize> order;
  order_by_text(order, data, n, text);
  char* bytes = static_cast<char*>(data);
  String before(Str(bytes, n * size));
  for (usize i = 0; i < n; ++i) copy_bytes(bytes + i * size, before.data() + order[i] * size, size);
}

usize find_text(const void* elements, usize n, Str key, TextAt text) noexcept {
  usize first = 0;
  for (usize left = n; left > 0;) {  // the first not less than key is in [first, first + left]
    usize half = left / 2;
    if (text(elements, first + half) < key) {
      first += half + 1;
      left -= half + 1;
    } else {
      left = half;
    }
  }
  return first != n && text(elements, first) == key ? first : n;
}

void append_decimal(String& out, u64 n) {
  char digits[20];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (k) out.push_back(digits[--k]);
}

}  // namespace qm

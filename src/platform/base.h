// The core's building blocks: a string view, an owned string, a growable
// array, an optional value, and the two algorithms the core needs.
//
// The plug-in is compiled on every clean build of a user's crate, and the
// standard containers' headers and templates were most of what compiling the
// core cost. These do the same jobs with a handful of members each, no
// allocators and nothing the core does not call, and include only C headers.
//
// Allocation failure throws std::bad_alloc, as the standard containers do;
// the C ABI boundary catches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

namespace qm {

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

// Storage for n objects of `size` bytes each; throws std::bad_alloc when the
// size overflows or the memory is not there.
void* allocate_array(std::size_t n, std::size_t size);
inline void deallocate(void* p) noexcept { ::operator delete(p); }

// ---- Str: a view of text ----------------------------------------------------------

class Str;
class String;
template <class A, class B>
inline constexpr bool kSame = false;
template <class A>
inline constexpr bool kSame<A, A> = true;
// A string type of another library, made from a pointer and a length.
template <class S>
concept ForeignText = !kSame<S, Str> && !kSame<S, String> && requires(const char* p, std::size_t n) { S(p, n); };

class Str {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  constexpr Str() noexcept = default;
  constexpr Str(const char* p, std::size_t n) noexcept : p_(p), n_(n) {}
  constexpr Str(const char* s) noexcept : p_(s), n_(__builtin_strlen(s)) {}
  // Any string with data() and size(): String, and the standard strings of
  // the tools and tests.
  template <class S, class = decltype(static_cast<const char*>(static_cast<const S*>(nullptr)->data())),
            class = decltype(static_cast<std::size_t>(static_cast<const S*>(nullptr)->size()))>
  constexpr Str(const S& s) noexcept : p_(s.data()), n_(s.size()) {}

  constexpr const char* data() const noexcept { return p_; }
  constexpr std::size_t size() const noexcept { return n_; }
  constexpr bool empty() const noexcept { return n_ == 0; }
  constexpr char operator[](std::size_t i) const noexcept { return p_[i]; }
  constexpr char front() const noexcept { return p_[0]; }
  constexpr char back() const noexcept { return p_[n_ - 1]; }
  constexpr const char* begin() const noexcept { return p_; }
  constexpr const char* end() const noexcept { return p_ + n_; }

  // The text from `pos` (at most the end), at most `n` bytes long.
  constexpr Str substr(std::size_t pos, std::size_t n = npos) const noexcept {
    if (pos > n_) pos = n_;
    if (n > n_ - pos) n = n_ - pos;
    return Str(p_ + pos, n);
  }
  std::size_t find(char c, std::size_t from = 0) const noexcept;
  std::size_t find(Str s, std::size_t from = 0) const noexcept;
  void remove_prefix(std::size_t n) noexcept {
    p_ += n;
    n_ -= n;
  }
  void remove_suffix(std::size_t n) noexcept { n_ -= n; }
  // Byte order (bytes compared as unsigned), shorter first on a common prefix.
  int compare(Str s) const noexcept;

  // To the standard string types of the tools and tests.
  template <class S>
    requires ForeignText<S>
  operator S() const {
    return S(p_, n_);
  }

 private:
  const char* p_ = "";
  std::size_t n_ = 0;
};

inline bool operator==(Str a, Str b) noexcept {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
inline bool operator!=(Str a, Str b) noexcept { return !(a == b); }
inline bool operator<(Str a, Str b) noexcept { return a.compare(b) < 0; }

// ---- String: owned text -------------------------------------------------------------

class String {
 public:
  String() noexcept = default;
  String(Str s) { append(s); }
  String(const char* s) { append(Str(s)); }
  String(std::size_t n, char c);
  String(const String& o) { append(Str(o)); }
  String(String&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) { o.p_ = nullptr, o.n_ = o.cap_ = 0; }
  String& operator=(const String& o) {
    if (this != &o) assign(Str(o));
    return *this;
  }
  String& operator=(String&& o) noexcept {
    if (this != &o) {
      deallocate(p_);
      p_ = o.p_, n_ = o.n_, cap_ = o.cap_;
      o.p_ = nullptr, o.n_ = o.cap_ = 0;
    }
    return *this;
  }
  String& operator=(Str s) { return assign(s); }
  String& operator=(const char* s) { return assign(Str(s)); }
  ~String() { deallocate(p_); }

  const char* data() const noexcept { return p_ ? p_ : ""; }
  std::size_t size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  char& operator[](std::size_t i) noexcept { return p_[i]; }
  char operator[](std::size_t i) const noexcept { return p_[i]; }
  char back() const noexcept { return p_[n_ - 1]; }
  Str view() const noexcept { return Str(data(), n_); }
  Str substr(std::size_t pos, std::size_t n = Str::npos) const noexcept { return view().substr(pos, n); }
  template <class S>
    requires ForeignText<S>
  operator S() const {
    return S(data(), n_);
  }

  void reserve(std::size_t n);
  void clear() noexcept { n_ = 0; }
  void pop_back() noexcept { --n_; }
  void resize(std::size_t n, char c = '\0');
  void push_back(char c) {
    if (n_ == cap_) reserve(n_ + 1);
    p_[n_++] = c;
  }
  String& append(Str s);
  String& assign(Str s);
  String& operator+=(Str s) { return append(s); }
  String& operator+=(const char* s) { return append(Str(s)); }
  String& operator+=(const String& s) { return append(Str(s)); }
  String& operator+=(char c) {
    push_back(c);
    return *this;
  }

 private:
  char* p_ = nullptr;
  std::size_t n_ = 0, cap_ = 0;
};

// Concatenation, for messages: any mix of Str, String, literals and at
// least one String or Str; `+ c` appends one character.
template <class T>
concept StrLike = requires(const T& t) { Str(t); };
template <class T>
concept TextObject = StrLike<T> && requires(const T& t) { t.size(); };
template <class A, class B>
  requires StrLike<A> && StrLike<B> && (TextObject<A> || TextObject<B>)
String operator+(const A& a, const B& b) {
  String out(a);
  out.append(Str(b));
  return out;
}
template <class B>
  requires StrLike<B>
String operator+(String&& a, const B& b) {
  a.append(Str(b));
  return move(a);
}
inline String operator+(String a, char c) {
  a.push_back(c);
  return a;
}

// Appends n in decimal.
void append_decimal(String& out, std::uint64_t n);

// ---- Vec: a growable array -------------------------------------------------------------

template <class T>
class Vec {
 public:
  Vec() noexcept = default;
  Vec(std::initializer_list<T> items) { append(items.begin(), items.end()); }
  Vec(const Vec& o) { append(o.begin(), o.end()); }
  Vec(Vec&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) { o.p_ = nullptr, o.n_ = o.cap_ = 0; }
  Vec& operator=(const Vec& o) {
    if (this != &o) {
      clear();
      append(o.begin(), o.end());
    }
    return *this;
  }
  Vec& operator=(Vec&& o) noexcept {
    if (this != &o) {
      release();
      p_ = o.p_, n_ = o.n_, cap_ = o.cap_;
      o.p_ = nullptr, o.n_ = o.cap_ = 0;
    }
    return *this;
  }
  ~Vec() { release(); }

  std::size_t size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  T* data() noexcept { return p_; }
  const T* data() const noexcept { return p_; }
  T& operator[](std::size_t i) noexcept { return p_[i]; }
  const T& operator[](std::size_t i) const noexcept { return p_[i]; }
  T* begin() noexcept { return p_; }
  T* end() noexcept { return p_ + n_; }
  const T* begin() const noexcept { return p_; }
  const T* end() const noexcept { return p_ + n_; }
  T& front() noexcept { return p_[0]; }
  const T& front() const noexcept { return p_[0]; }
  T& back() noexcept { return p_[n_ - 1]; }
  const T& back() const noexcept { return p_[n_ - 1]; }

  // Room for n elements. Growth stays geometric, so calling this before
  // every append costs no more than the appends alone.
  void reserve(std::size_t n) {
    if (n > cap_) regrow(n > grown() ? n : grown());
  }
  void push_back(const T& v) {
    if (n_ == cap_) {
      T copy(v);  // v may live in this array
      regrow(grown());
      new (p_ + n_) T(move(copy));
    } else {
      new (p_ + n_) T(v);
    }
    ++n_;
  }
  void push_back(T&& v) {
    if (n_ == cap_) {
      T moved(move(v));
      regrow(grown());
      new (p_ + n_) T(move(moved));
    } else {
      new (p_ + n_) T(move(v));
    }
    ++n_;
  }
  void pop_back() noexcept { p_[--n_].~T(); }
  void clear() noexcept {
    if constexpr (kPlain)
      n_ = 0;
    else
      while (n_) p_[--n_].~T();
  }
  void resize(std::size_t n) {
    reserve(n);
    while (n_ < n) new (p_ + n_++) T();
    while (n_ > n) p_[--n_].~T();
  }
  // Appends copies of [first, last), which may lie in this array.
  void append(const T* first, const T* last) {
    std::size_t k = static_cast<std::size_t>(last - first);
    if (k > cap_ - n_) {
      auto at = reinterpret_cast<std::uintptr_t>(first), own = reinterpret_cast<std::uintptr_t>(p_);
      bool inside = p_ && at >= own && at < own + n_ * sizeof(T);
      std::size_t offset = inside ? static_cast<std::size_t>(first - p_) : 0;
      regrow(n_ + k > grown() ? n_ + k : grown());
      if (inside) first = p_ + offset, last = first + k;
    }
    if constexpr (kPlain) {
      if (k) std::memcpy(static_cast<void*>(p_ + n_), first, k * sizeof(T));
      n_ += k;
    } else {
      for (; first != last; ++first) new (p_ + n_++) T(*first);
    }
  }

 private:
  // Elements that are copied as bytes and need no destructor.
  static constexpr bool kPlain = __is_trivially_copyable(T);
  std::size_t grown() const noexcept { return cap_ ? cap_ * 2 : (sizeof(T) >= 64 ? 2 : 8); }
  void regrow(std::size_t cap) {
    T* fresh = static_cast<T*>(allocate_array(cap, sizeof(T)));
    if constexpr (kPlain) {
      if (n_) std::memcpy(static_cast<void*>(fresh), p_, n_ * sizeof(T));
    } else {
      for (std::size_t i = 0; i < n_; ++i) {
        new (fresh + i) T(move(p_[i]));
        p_[i].~T();
      }
    }
    deallocate(p_);
    p_ = fresh;
    cap_ = cap;
  }
  void release() noexcept {
    clear();
    deallocate(p_);
    p_ = nullptr;
    cap_ = 0;
  }

  T* p_ = nullptr;
  std::size_t n_ = 0, cap_ = 0;
};

// ---- Option: a value or none ------------------------------------------------------------

// For the default-constructible records of the core: the value is always
// there, `has_` says whether it counts.
template <class T>
class Option {
 public:
  Option() = default;
  Option(T v) : has_(true), value_(move(v)) {}
  explicit operator bool() const noexcept { return has_; }
  bool has_value() const noexcept { return has_; }
  T& operator*() noexcept { return value_; }
  const T& operator*() const noexcept { return value_; }
  T* operator->() noexcept { return &value_; }
  const T* operator->() const noexcept { return &value_; }

 private:
  bool has_ = false;
  T value_{};
};

// ---- algorithms -------------------------------------------------------------------------

// Sorts v by `less`, keeping the order of equal elements (a merge sort:
// n log n comparisons and moves whatever the input).
template <class T, class Less>
void stable_sort(Vec<T>& v, Less less) {
  std::size_t n = v.size();
  if (n < 2) return;
  Vec<T> buf;
  buf.reserve(n);
  for (T& x : v) buf.push_back(move(x));
  T* from = buf.data();
  T* to = v.data();
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      std::size_t mid = lo + width < n ? lo + width : n;
      std::size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) to[k++] = move(less(from[j], from[i]) ? from[j++] : from[i++]);
      while (i < mid) to[k++] = move(from[i++]);
      while (j < hi) to[k++] = move(from[j++]);
    }
    T* t = from;
    from = to;
    to = t;
  }
  if (from != v.data())
    for (std::size_t i = 0; i < n; ++i) v[i] = move(from[i]);
}

// The first element of the sorted range [first, last) that is not less than
// `key` by `less(element, key)`.
template <class T, class K, class Less>
T* lower_bound(T* first, T* last, const K& key, Less less) {
  std::size_t n = static_cast<std::size_t>(last - first);
  while (n > 0) {
    std::size_t half = n / 2;
    if (less(first[half], key)) {
      first += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return first;
}

}  // namespace qm

// The core's building blocks: a string view, an owned string, a growable
// array, an optional value, and the two algorithms the core needs, on top of
// the integer types, byte functions and allocation of freestanding.h.
//
// The plug-in is compiled on every clean build of a user's crate, and the
// standard containers' headers and templates were most of what compiling the
// core cost. These do the same jobs with a handful of members each, no
// allocators and nothing the core does not call.
#pragma once

#include "base/freestanding.h"

namespace qm {

// ---- Str: a view of text ----------------------------------------------------------

class Str;
class String;
template <class A, class B>
inline constexpr bool kSame = false;
template <class A>
inline constexpr bool kSame<A, A> = true;
// A string type of another library, made from a pointer and a length.
template <class S>
concept ForeignText = !kSame<S, Str> && !kSame<S, String> && requires(const char* p, usize n) { S(p, n); };

class Str {
 public:
  static constexpr usize npos = static_cast<usize>(-1);

  constexpr Str() noexcept = default;
  constexpr Str(const char* p, usize n) noexcept : p_(p), n_(n) {}
  constexpr Str(const char* s) noexcept : p_(s), n_(c_string_length(s)) {}
  // Any string with data() and size(): String, and the standard strings of
  // the tools and tests.
  template <class S, class = decltype(static_cast<const char*>(static_cast<const S*>(nullptr)->data())),
            class = decltype(static_cast<usize>(static_cast<const S*>(nullptr)->size()))>
  constexpr Str(const S& s) noexcept : p_(s.data()), n_(s.size()) {}

  constexpr const char* data() const noexcept { return p_; }
  constexpr usize size() const noexcept { return n_; }
  constexpr bool empty() const noexcept { return n_ == 0; }
  constexpr char operator[](usize i) const noexcept { return p_[i]; }
  constexpr char front() const noexcept { return p_[0]; }
  constexpr char back() const noexcept { return p_[n_ - 1]; }
  constexpr const char* begin() const noexcept { return p_; }
  constexpr const char* end() const noexcept { return p_ + n_; }

  // The text from `pos` (at most the end), at most `n` bytes long.
  constexpr Str substr(usize pos, usize n = npos) const noexcept {
    if (pos > n_) pos = n_;
    if (n > n_ - pos) n = n_ - pos;
    return Str(p_ + pos, n);
  }
  usize find(char c, usize from = 0) const noexcept;
  usize find(Str s, usize from = 0) const noexcept;
  void remove_prefix(usize n) noexcept {
    p_ += n;
    n_ -= n;
  }
  void remove_suffix(usize n) noexcept { n_ -= n; }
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
  usize n_ = 0;
};

// Out of line, as the members of String below that nearly every file calls:
// each unit of the cargo build would otherwise compile them again.
bool operator==(Str a, Str b) noexcept;
inline bool operator!=(Str a, Str b) noexcept { return !(a == b); }
inline bool operator<(Str a, Str b) noexcept { return a.compare(b) < 0; }

// ---- String: owned text -------------------------------------------------------------

// Its storage is the current arena's (base/arena.h), so there is no
// destructor: copies are deep, and a move is a copy of the three words (see
// Vec).
class String {
 public:
  String() noexcept = default;
  String(Str s) { append(s); }
  String(const char* s);
  String(usize n, char c);
  String(const String& o) { append(Str(o)); }
  String(String&& o) noexcept = default;
  String& operator=(const String& o) {
    if (this != &o) assign(Str(o));
    return *this;
  }
  String& operator=(String&& o) noexcept = default;
  String& operator=(Str s) { return assign(s); }
  String& operator=(const char* s) { return assign(Str(s)); }

  const char* data() const noexcept { return p_ ? p_ : ""; }
  usize size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  char& operator[](usize i) noexcept { return p_[i]; }
  char operator[](usize i) const noexcept { return p_[i]; }
  char back() const noexcept { return p_[n_ - 1]; }
  Str view() const noexcept { return Str(data(), n_); }
  Str substr(usize pos, usize n = Str::npos) const noexcept { return view().substr(pos, n); }
  template <class S>
    requires ForeignText<S>
  operator S() const {
    return S(data(), n_);
  }

  void reserve(usize n);
  void clear() noexcept { n_ = 0; }
  void pop_back() noexcept { --n_; }
  void resize(usize n, char c = '\0');
  void push_back(char c);
  String& append(Str s);
  String& assign(Str s);
  // Empties the string and gives its storage back to the arena (see
  // Vec::release).
  void release() noexcept;
  String& operator+=(Str s) { return append(s); }
  String& operator+=(const char* s) { return append(Str(s)); }
  String& operator+=(const String& s) { return append(Str(s)); }
  String& operator+=(char c) {
    push_back(c);
    return *this;
  }
  // `String(...) + text` appends to the temporary. A member, so that the
  // left operand is never converted: `"text" + string` is the free
  // operator's.
  String operator+(Str s) &&;

 private:
  char* p_ = nullptr;
  usize n_ = 0, cap_ = 0;
};

// Concatenation, for messages: `a + b` of any two texts (Str, String,
// literals, at least one of them an object), `+ c` appends one character;
// a String made for the message goes on growing (String::operator+). Not
// templates over the operands' types: each literal's length would be a type
// of its own, and every pair of types another function to compile.
String operator+(Str a, Str b);
inline String operator+(String a, char c) {
  a.push_back(c);
  return a;
}

// Appends n in decimal.
void append_decimal(String& out, u64 n);

// ---- Vec: a growable array -------------------------------------------------------------

// The three words of every array and what it does with them that does not
// depend on the element type: growth, appending elements as bytes, giving
// the storage back (in base.cpp). Every element of every array moves as
// bytes (see Vec), so one function grows them all and one appends to them
// all: the members compiled for each element type are copies of its
// elements and the calls of these.
class VecBytes {
 public:
  usize size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  void clear() noexcept { n_ = 0; }
  void pop_back() noexcept { --n_; }

 protected:
  VecBytes() noexcept = default;
  // Appends the `size` bytes at `element`, which may lie in this array, as
  // one more element.
  void push_bytes(const void* element, usize size);
  // Appends the k elements at `first`, which may lie in this array.
  void append_bytes(const void* first, usize k, usize size);
  // Room for n elements. Growth stays geometric, so calling this before
  // every append costs no more than the appends alone.
  void reserve_bytes(usize n, usize size);
  // Empties the array and gives its storage back to the arena.
  void release_bytes(usize size) noexcept;

  void* p_ = nullptr;
  usize n_ = 0, cap_ = 0;
};

// Its storage is the current arena's (base/arena.h) and its elements have no
// destructor (asserted), so neither has the array: clearing or shrinking it
// only sets the count. Copies are deep. A move copies the three words and
// leaves the source as it was, sharing the storage: the source is not used
// again. With nothing to destroy, emptying it would serve no one, and moves
// as plain copies make every record's moves trivial (copies of bytes, no
// code of their own): their moves, built into every caller, were 4 % of
// what compiling the core cost.
template <class T>
class Vec : public VecBytes {
 public:
  Vec() noexcept = default;
  Vec(const Vec& o) { copy_in(o); }
  Vec(Vec&& o) noexcept = default;
  Vec& operator=(const Vec& o) {
    if (this != &o) {
      n_ = 0;
      copy_in(o);
    }
    return *this;
  }
  Vec& operator=(Vec&& o) noexcept = default;

  T* data() noexcept { return at(0); }
  const T* data() const noexcept { return at(0); }
  T& operator[](usize i) noexcept { return *at(i); }
  const T& operator[](usize i) const noexcept { return *at(i); }
  T* begin() noexcept { return at(0); }
  T* end() noexcept { return at(n_); }
  const T* begin() const noexcept { return at(0); }
  const T* end() const noexcept { return at(n_); }
  T& front() noexcept { return *at(0); }
  const T& front() const noexcept { return *at(0); }
  T& back() noexcept { return *at(n_ - 1); }
  const T& back() const noexcept { return *at(n_ - 1); }

  void reserve(usize n) { reserve_bytes(n, sizeof(T)); }
  void push_back(const T& v) {
    if constexpr (kPlain) {
      push_bytes(&v, sizeof(T));
    } else {
      T copy(v);
      push_bytes(&copy, sizeof(T));
    }
  }
  void push_back(T&& v) { push_bytes(&v, sizeof(T)); }
  // A copy of the bytes of v, or of the elements: the copies share what the
  // elements own (their arrays, their texts) with them. For a list that only
  // reads its elements, or replaces them whole, while the originals stay as
  // they are: it needs no deep copy, nor the code of one.
  void push_shared(const T& v) { push_bytes(&v, sizeof(T)); }
  Vec shared_copy() const {
    Vec out;
    out.append_bytes(p_, n_, sizeof(T));
    return out;
  }
  // Appends an element as T's default constructor makes it, for a record
  // built where it stays: copied as bytes from one made at compile time,
  // where a local record would be built member by member at each call site
  // and then moved in.
  T& emplace_back() {
    static constexpr T kFresh{};
    push_bytes(&kFresh, sizeof(T));
    return back();
  }
  void resize(usize n) {
    reserve(n);
    for (usize i = n_; i < n; ++i) new (At{at(i)}) T();
    n_ = n;
  }
  // Empties the array and gives its storage back to the arena: for a large
  // array the rest of the call no longer reads, whose storage the arena
  // would otherwise hold until the call ends. Nothing may point into it.
  void release() noexcept { release_bytes(sizeof(T)); }
  // Appends copies of [first, last), which may lie in this array.
  void append(const T* first, const T* last) {
    if constexpr (kPlain) {
      append_bytes(first, static_cast<usize>(last - first), sizeof(T));
    } else {
      usize k = static_cast<usize>(last - first);
      auto from = reinterpret_cast<uptr>(first), own = reinterpret_cast<uptr>(p_);
      bool inside = p_ && from >= own && from < own + n_ * sizeof(T);
      usize offset = inside ? static_cast<usize>(first - data()) : 0;
      reserve(n_ + k);  // so the elements copied stay where they are
      if (inside) first = data() + offset;
      for (usize i = 0; i < k; ++i) push_back(first[i]);
    }
  }

 private:
  // The arena frees elements without destroying them, and keeps them
  // aligned to kArenaAlign at most. A member with a destructor added to a
  // record stops the build here.
  static_assert(QM_TRIVIALLY_DESTRUCTIBLE(T), "arena storage is freed without running destructors");
  static_assert(alignof(T) <= kArenaAlign);
  // Elements that are copied as bytes.
  static constexpr bool kPlain = __is_trivially_copyable(T);
  // Every element moves as bytes: the records of the core are made of
  // Strings, Vecs and plain values, whose moves hand over what they own
  // without emptying the source.
  static_assert(__is_trivially_constructible(T, T&&) && __is_trivially_assignable(T&, T&&),
                "arena records move as bytes");
  T* at(usize i) noexcept { return static_cast<T*>(p_) + i; }
  const T* at(usize i) const noexcept { return static_cast<const T*>(p_) + i; }
  // The copy of another array into this empty one.
  void copy_in(const Vec& o) {
    if constexpr (kPlain) {
      append_bytes(o.p_, o.n_, sizeof(T));
    } else {
      reserve(o.n_);
      for (const T& x : o) push_back(x);
    }
  }
};

// ---- Option: a value or none ------------------------------------------------------------

// The value is made only when there is one (a union member), so an empty
// Option builds nothing; like the records it holds, it moves as bytes.
template <class T>
class Option {
 public:
  Option() noexcept {}
  Option(T&& v) : has_(true), value_(move(v)) {}  // a reference: a parameter by value would be one more copy
  Option(Option&&) = default;
  Option& operator=(Option&&) = default;
  explicit operator bool() const noexcept { return has_; }
  bool has_value() const noexcept { return has_; }
  T& operator*() noexcept { return value_; }
  const T& operator*() const noexcept { return value_; }
  T* operator->() noexcept { return &value_; }
  const T* operator->() const noexcept { return &value_; }

 private:
  bool has_ = false;
  union {
    T value_;  // made only with has_
  };
};

// ---- algorithms by text -----------------------------------------------------------------

// The core sorts and searches its lists by a text of each element (a name),
// in byte order: `text(elements, i)` is element i's text. One merge sort and
// one binary search for every element type, in base.cpp, the elements
// moved as bytes (see Vec); each type adds the function that reads its text.
using TextAt = Str (*)(const void* elements, usize i) noexcept;

// Sorts the n elements of `size` bytes at `data`, moved as bytes, by their
// texts, equal ones in their order (n log n comparisons whatever the input).
void sort_bytes_by_text(void* data, usize n, usize size, TextAt text);

// Sorts v by the elements' texts, keeping the order of equal ones.
template <class T>
void sort_by_text(Vec<T>& v, TextAt text) {
  if (v.size() < 2) return;
  sort_bytes_by_text(static_cast<void*>(v.data()), v.size(), sizeof(T), text);
}

// The index of the first of n elements sorted by their texts whose text is
// `key`, or n.
usize find_text(const void* elements, usize n, Str key, TextAt text) noexcept;

}  // namespace qm

// The containers of base/base.h given a piece of themselves: the piece
// must be read before the storage it lies in is left behind or overwritten.
// Each case also checks that it took the path it names (the storage kept,
// grown where it is, or moved); the arena marks storage left behind
// unaddressable in the sanitized build, so a read of it is a report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/arena.h"
#include "base/base.h"

namespace qm {
namespace {

template <class T>
T element(std::size_t i) {
  if constexpr (kSame<T, String>) {
    String s("s");
    append_decimal(s, i);
    return s;
  } else {
    return static_cast<T>(i);
  }
}

template <class T>
std::string text(const T& x) {
  if constexpr (kSame<T, String>) return std::string(x);
  else return "s" + std::to_string(x);
}

template <class T>
std::string joined(const Vec<T>& v) {
  std::string s;
  for (const T& x : v) s += (s.empty() ? "" : " ") + text(x);
  return s;
}

// How an array meets the case: with room for 32 elements; full (8 fill the
// first capacity) as the newest storage of its arena, which may grow where
// it is; full with other storage after it, so that growing moves it.
enum Path { kRoom, kInPlace, kMoved };

// Elements s0 ... s(n-1), made before the array so that it is the arena's
// newest storage.
template <class T>
Vec<T> elements(std::size_t n, Path path) {
  std::vector<T> made;
  for (std::size_t i = 0; i < n; ++i) made.push_back(element<T>(i));
  Vec<T> v;
  if (path == kRoom) v.reserve(32);
  for (T& x : made) v.push_back(move(x));
  if (path == kMoved) allocate_array(1, 1);
  return v;
}

// For elements copied as bytes (int) and for elements with a copy
// constructor of their own (String).
template <class T>
void vec_cases() {
  struct Case {
    const char* name;
    std::string (*run)(Vec<T>&);  // what to compare
    const char* want;
    bool grows;
    // A String copied in first is new storage after the array: the array
    // then moves even on the in-place path.
    bool copy_made_first;
  };
  const Case cases[] = {
      {"append of itself", [](Vec<T>& v) { return v.append(v.begin(), v.end()), joined(v); },
       "s0 s1 s2 s3 s4 s5 s6 s7 s0 s1 s2 s3 s4 s5 s6 s7", true, false},
      {"append of a middle piece", [](Vec<T>& v) { return v.append(v.begin() + 2, v.begin() + 5), joined(v); },
       "s0 s1 s2 s3 s4 s5 s6 s7 s2 s3 s4", true, false},
      {"append of the empty piece at the end", [](Vec<T>& v) { return v.append(v.end(), v.end()), joined(v); },
       "s0 s1 s2 s3 s4 s5 s6 s7", false, false},
      {"push_back of its first element", [](Vec<T>& v) { return v.push_back(v[0]), joined(v); },
       "s0 s1 s2 s3 s4 s5 s6 s7 s0", true, true},
      // The element moved from is left as its type leaves it: only the new one is compared.
      {"push_back of its last element moved",
       [](Vec<T>& v) { return v.push_back(move(v.back())), text(v.back()) + " of " + std::to_string(v.size()); },
       "s7 of 9", true, false},
  };
  for (Path path : {kRoom, kInPlace, kMoved}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (path == kRoom ? ", with room" : path == kInPlace ? ", in place" : ", moved"));
      ArenaScope scope;
      Vec<T> v = elements<T>(8, path);
      const T* before = v.data();
      EXPECT_EQ(c.run(v), c.want);
      bool moves = c.grows && (path == kMoved || (path == kInPlace && c.copy_made_first && kSame<T, String>));
      EXPECT_EQ(v.data() != before, moves) << "the case takes another path than it names";
    }
  }
}

TEST(Containers, VecGivenItsOwnElements) {
  {
    SCOPED_TRACE("int");
    vec_cases<int>();
  }
  {
    SCOPED_TRACE("String");
    vec_cases<String>();
  }
}

TEST(Containers, StringGivenAPieceOfItself) {
  struct Case {
    const char* name;
    const char* start;
    bool room;  // reserved room for 64 bytes; else the text fills its storage
    void (*run)(String&);
    const char* want;
    bool regrows;
  };
  const char* const k16 = "abcdefghijklmnop";  // a first capacity of 16, full
  const Case cases[] = {
      {"append of a piece, in place", "abcdef", true, [](String& s) { s.append(s.substr(1, 3)); }, "abcdefbcd", false},
      {"append of itself, regrown", k16, false, [](String& s) { s.append(s.view()); },
       "abcdefghijklmnopabcdefghijklmnop", true},
      {"append of its tail, regrown", k16, false, [](String& s) { s += s.substr(10); }, "abcdefghijklmnopklmnop", true},
      {"append of itself, grown where it is", k16, false, [](String& s) { s.append(s.view()); },
       "abcdefghijklmnopabcdefghijklmnop", false},
      {"assign of a middle piece", "abcdef", false, [](String& s) { s.assign(s.substr(2, 3)); }, "cde", false},
      {"assign of its whole text", "abcdef", false, [](String& s) { s.assign(s.view()); }, "abcdef", false},
      {"assign of its tail", "abcdef", false, [](String& s) { s.assign(s.substr(1)); }, "bcdef", false},
      {"assign of the empty piece at its end", "abcdef", false, [](String& s) { s.assign(s.substr(6)); }, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArenaScope scope;
    String s;
    if (c.room) s.reserve(64);
    s.append(c.start);
    if (c.regrows) allocate_array(1, 1);  // storage after it: growing moves it
    const char* before = s.data();
    c.run(s);
    EXPECT_EQ(std::string(s), c.want);
    EXPECT_EQ(s.data() != before, c.regrows) << "the case takes another path than it names";
  }
}

// The sort is one merge sort of indices for every type, the elements put in
// place as bytes: plain ones, and ones that own their texts. Each list holds
// keys that repeat, the digit after a key saying which came first.
struct Keyed {
  Str key, whole;
};
struct KeyedString {
  String key, whole;
};

TEST(Algorithms, SortByTextKeepsEqualElementsInOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> input;
    const char* want;
  };
  const Case cases[] = {
      {"two", {"b1", "a1"}, "a1 b1"},
      {"equal keys", {"c1", "a1", "c2", "b1", "a2", "c3", "a3"}, "a1 a2 a3 b1 c1 c2 c3"},
      {"sorted already", {"a1", "a2", "b1", "b2", "c1"}, "a1 a2 b1 b2 c1"},
      {"reversed, past one pass of the merge", {"i1", "h1", "g1", "f1", "e1", "d1", "c1", "b1", "a1"},
       "a1 b1 c1 d1 e1 f1 g1 h1 i1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec<Keyed> plain;
    Vec<KeyedString> owned;
    for (const char* x : c.input) {
      plain.push_back(Keyed{Str(x, 1), Str(x)});
      owned.push_back(KeyedString{String(Str(x, 1)), String(x)});
    }
    sort_by_text(plain, [](const void* v, usize i) noexcept { return static_cast<const Keyed*>(v)[i].key; });
    sort_by_text(owned, [](const void* v, usize i) noexcept { return static_cast<const KeyedString*>(v)[i].key.view(); });
    std::string as_bytes, moved;
    for (const Keyed& x : plain) as_bytes += (as_bytes.empty() ? "" : " ") + std::string(x.whole);
    for (const KeyedString& x : owned) moved += (moved.empty() ? "" : " ") + std::string(x.whole);
    EXPECT_EQ(as_bytes, c.want) << "as bytes";
    EXPECT_EQ(moved, c.want) << "moved";
  }
}

// The search finds the first of equal texts, and nothing for a text that
// sorts between, before or after all of them.
TEST(Algorithms, FindTextFindsTheFirstOfEqualTexts) {
  static const Str kTexts[] = {"a", "b", "b", "b", "d", "e"};
  TextAt at = [](const void* texts, usize i) noexcept { return static_cast<const Str*>(texts)[i]; };
  struct Case {
    const char* key;
    usize n;  // elements searched
    usize want;
  };
  const Case cases[] = {{"a", 6, 0}, {"b", 6, 1}, {"e", 6, 5}, {"c", 6, 6}, {"", 6, 6},
                        {"f", 6, 6}, {"b", 3, 1}, {"a", 0, 0}, {"d", 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " in " + std::to_string(c.n));
    EXPECT_EQ(find_text(kTexts, c.n, Str(c.key), at), c.want);
  }
}

}  // namespace
}  // namespace qm

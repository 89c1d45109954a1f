// Hands a few items to the core through its C ABI, as the Rust door does,
// and prints every record that comes back, one a line. Built natively and
// for another platform, it must print the same bytes. It includes no
// library header, so that it builds wherever the core does (with clang-cl
// and no Windows SDK, say): its tokenizer reads the items' tokens
// separated by spaces, with string literals taken whole.
#include "abi/abi.h"

// The core's own names of the integer types (it includes no library header).
using qm::u32;
using qm::u64;
using qm::u8;
using qm::usize;

#ifdef _WIN32
extern "C" __declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
extern "C" __declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                                         unsigned long* written, void* overlapped);
static void write_out(const char* s, usize n) {
  unsigned long written = 0;
  WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), s, static_cast<unsigned long>(n), &written, nullptr);
}
#else
extern "C" long write(int fd, const void* data, usize size);
static void write_out(const char* s, usize n) {
  while (n > 0) {
    long w = write(1, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<usize>(w);
  }
}
#endif

namespace {

// An item, its tokens separated by spaces: `'` before a name is a joint
// punctuation mark (a lifetime), `"..."` a string literal.
const char* const kItems[] = {
    // Fields by position and by name, a generic parameter bounded.
    "# [ doc = \" wrote {0} bytes \" ] struct Written ( usize ) ;",
    "# [ doc = \" {name} at {line}: {name:?} \" ] pub struct At < T > { name : T , line : u32 , }",
    // An enum with a lifetime, a unit variant and a struct variant.
    "# [ doc = \" parse error \" ] enum E < 'a > { # [ doc = \" bad {0} \" ] Bad ( & 'a str ) , "
    "# [ doc = \" empty \" ] Empty , # [ doc = \" at {pos} \" ] At { pos : usize } }",
    // Compile errors (no such field, no doc comment) and a panic (a
    // paragraph break), which crosses the core as an exception.
    "# [ doc = \" {missing} \" ] struct S { present : u8 }",
    "struct Undocumented ;",
    "# [ doc = \" one \" ] # [ doc = \"\" ] # [ doc = \" two \" ] struct Paragraphs ;",
};

struct Tokens {
  qm_in_tok toks[256];
  usize n = 0;
  char text[4096];
  usize len = 0;

  void add(u8 kind, u8 flags, const char* s, usize k) {
    if (n == 256 || len + k > sizeof text) return;
    toks[n++] = qm_in_tok{kind, flags, 0, static_cast<u32>(len), static_cast<u32>(k)};
    for (usize i = 0; i < k; ++i) text[len++] = s[i];
  }
};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

u8 delimiter(char c) {
  switch (c) {
    case '(': case ')': return 0;
    case '[': case ']': return 1;
    default: return 2;
  }
}

void tokenize(const char* s, Tokens& t) {
  while (*s) {
    if (*s == ' ') {
      ++s;
      continue;
    }
    const char* start = s;
    if (*s == '"') {
      for (++s; *s && *s != '"'; ++s) {
        if (*s == '\\' && s[1]) ++s;
      }
      if (*s) ++s;
      t.add(QM_IN_LITERAL, 0, start, static_cast<usize>(s - start));
    } else if (is_name_char(*s)) {
      while (is_name_char(*s)) ++s;
      t.add(QM_IN_IDENT, 0, start, static_cast<usize>(s - start));
    } else if (*s == '(' || *s == '[' || *s == '{') {
      t.add(QM_IN_OPEN, delimiter(*s), s, 0);
      ++s;
    } else if (*s == ')' || *s == ']' || *s == '}') {
      t.add(QM_IN_CLOSE, delimiter(*s), s, 0);
      ++s;
    } else {
      bool joint = *s == '\'' && is_name_char(s[1]);
      t.add(QM_IN_PUNCT, joint ? 1 : 0, s, 1);
      ++s;
    }
  }
}

struct Printer {
  char buf[1 << 14];
  usize n = 0;

  void put(const char* s, usize k) {
    for (usize i = 0; i < k; ++i) {
      if (n == sizeof buf) flush();
      buf[n++] = s[i];
    }
  }
  void str(const char* s) {
    usize k = 0;
    while (s[k]) ++k;
    put(s, k);
  }
  void num(u64 v) {
    char d[20];
    int k = 0;
    do {
      d[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (k) put(&d[--k], 1);
  }
  void flush() {
    write_out(buf, n);
    n = 0;
  }
};

// The text of a record whose a and b are an offset and a length.
bool has_text(u8 kind) { return kind == QM_OUT_IDENT || kind == QM_OUT_STR || kind == QM_OUT_SOURCE; }

// Large, so outside the stack; constant-initialized, so no constructor runs.
Tokens t;
Printer p;

}  // namespace

extern "C" int qm_abi_run() {
  for (const char* item : kItems) {
    t.n = t.len = 0;
    tokenize(item, t);
    qm_input in{t.toks, t.n, t.text, t.len, 0};
    qm_output out{};
    qm_i32 status = quillmark_expand(&in, &out);
    p.str("== ");
    p.str(item);
    p.str("\nstatus ");
    p.num(static_cast<u64>(status));
    p.str("\n");
    if (status != QM_OK) {
      p.put(out.text, out.text_len);
      p.str("\n");
    }
    for (usize i = 0; status == QM_OK && i < out.ntoks; ++i) {
      const qm_out_tok& r = out.toks[i];
      const u64 fields[] = {r.kind, r.flags, r.sym, r.a, r.b};
      for (u64 v : fields) {
        p.num(v);
        p.str(" ");
      }
      p.num(r.span);
      if (has_text(r.kind) && u64{r.a} + r.b <= out.text_len) {
        p.str(" ");
        p.put(out.text + r.a, r.b);
      }
      p.str("\n");
    }
    quillmark_release(&out);
  }
  p.flush();
  return 0;
}

#ifndef _WIN32
int main() { return qm_abi_run(); }
#endif

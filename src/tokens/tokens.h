// Tokens of the served language, in the two forms the core works with.
//
// Input: a flat array of the tokens the compiler handed us (`TokenBuf`), where
// an opening delimiter knows the index of its closer, so a whole group is
// skipped in one step. Every input token has its own span handle.
//
// Output: a `TokenStream`, a flat vector of `Token`s in which groups are
// bracketed by `Open`/`Close` entries. A token is either made by the core
// (identifier, punctuation, string literal made from its value, group) or a
// `Copy` of an input token, which the door hands back to the compiler as the
// very same token (a copied group comes back whole, delimiter spans included).
//
// Text is never owned by a token: it points into the input buffer, into
// static storage, or into the per-call `Arena`.
#pragma once

#include "base/base.h"

namespace qm {

// ---- spans and indices ------------------------------------------------------

// The index of an input token in its TokenBuf. A handle, not a number: it
// compares, steps along the buffer (+ n, - n, ++), and is no span (SpanId::of
// gives the token's).
class TokenId {
 public:
  constexpr explicit TokenId(u32 index) noexcept : i_(index) {}
  constexpr u32 index() const noexcept { return i_; }

  friend constexpr bool operator==(TokenId a, TokenId b) noexcept { return a.i_ == b.i_; }
  friend constexpr bool operator!=(TokenId a, TokenId b) noexcept { return a.i_ != b.i_; }
  friend constexpr bool operator<(TokenId a, TokenId b) noexcept { return a.i_ < b.i_; }
  friend constexpr bool operator<=(TokenId a, TokenId b) noexcept { return a.i_ <= b.i_; }
  friend constexpr bool operator>(TokenId a, TokenId b) noexcept { return a.i_ > b.i_; }
  friend constexpr bool operator>=(TokenId a, TokenId b) noexcept { return a.i_ >= b.i_; }

  // The token n places after (before) this one.
  friend constexpr TokenId operator+(TokenId t, u32 n) noexcept { return TokenId(t.i_ + n); }
  friend constexpr TokenId operator-(TokenId t, u32 n) noexcept { return TokenId(t.i_ - n); }
  constexpr TokenId& operator++() noexcept {
    ++i_;
    return *this;
  }

 private:
  u32 i_;
};

inline constexpr TokenId kNoToken{0xffffffffu};

// A span: where the compiler reports a token and how names in it resolve.
// The handle is the number of the wire (abi/wire.h): the call site, the
// mixed site, input token i's own span, or the location of input token i
// with the call site's resolution. One more kind has no number of its own:
// located where one span is, names resolving as in another (a site or an
// input token's own span); the wire defines a handle for each such span
// that the output uses.
class SpanId {
 public:
  // The number of the wire, taken as it is.
  constexpr explicit SpanId(u32 raw) noexcept : raw_(raw) {}
  // The number of the wire; for a span resolved as another
  // (resolved_elsewhere), the handle of where it is located.
  constexpr u32 raw() const noexcept { return raw_; }

  // Input token i's own span.
  static constexpr SpanId of(TokenId i) noexcept { return SpanId(i.index() + kFirstInput); }

  // A span located where this one is, whose names resolve as if written at
  // the call site. The two sites are located at the call site: for them, the
  // call site itself.
  constexpr SpanId resolved_at_call_site() const noexcept {
    u32 located = raw_ & ~kCallSiteResolution;
    return located < kFirstInput ? SpanId(0) /* the call site */ : SpanId(located | kCallSiteResolution);
  }
  // A span located where this one is, whose names resolve as they do in
  // `other`: the compiler reports it here, and looks its names up where
  // `other` was written (a binding that a macro made is found only by a name
  // with its own resolution).
  constexpr SpanId resolved_as(SpanId other) const noexcept {
    SpanId located(raw_ & ~kCallSiteResolution);
    SpanId resolution = other.resolution();
    if (resolution == SpanId(0) /* the call site */) return located.resolved_at_call_site();
    if (resolution == located) return located;
    located.as_ = resolution.raw_;
    return located;
  }
  // Whether the span is of that kind.
  constexpr bool resolves_at_call_site() const noexcept { return (raw_ & kCallSiteResolution) != 0; }
  // Whether names in the span resolve as in another span than the one it is
  // located at, other than the call site: then resolution() is that span.
  constexpr bool resolved_elsewhere() const noexcept { return as_ != kOwnResolution; }
  // The span whose names resolve as this one's do: the call site, a site or
  // an input token's own span.
  constexpr SpanId resolution() const noexcept {
    return resolved_elsewhere() ? SpanId(as_) : resolves_at_call_site() ? SpanId(0) : SpanId(raw_);
  }
  // The input token the span is located at; kNoToken for the two sites.
  constexpr TokenId token() const noexcept {
    u32 located = raw_ & ~kCallSiteResolution;
    return located < kFirstInput ? kNoToken : TokenId(located - kFirstInput);
  }

  friend constexpr bool operator==(SpanId a, SpanId b) noexcept { return a.raw_ == b.raw_ && a.as_ == b.as_; }
  friend constexpr bool operator!=(SpanId a, SpanId b) noexcept { return !(a == b); }

  // Input token i has the handle i + kFirstInput, and the flag marks the call
  // site's resolution, so input tokens are fewer than the flag:
  // kMaxInputTokens at most.
  static constexpr u32 kFirstInput = 2;
  static constexpr u32 kCallSiteResolution = 0x80000000u;

 private:
  static constexpr u32 kOwnResolution = 0xffffffffu;
  u32 raw_;
  // The handle of the span whose resolution this one takes, when that is
  // neither its own nor the call site's (raw_ then has no flag).
  u32 as_ = kOwnResolution;
};

inline constexpr SpanId kCallSite{0};
inline constexpr SpanId kMixedSite{1};
inline constexpr u32 kMaxInputTokens = SpanId::kCallSiteResolution - SpanId::kFirstInput;

enum class Delim : u8 { Paren = 0, Bracket = 1, Brace = 2, None = 3 };
enum class Spacing : u8 { Alone = 0, Joint = 1 };

// ---- per-call storage for generated text -------------------------------------

// Holds copies of texts made during one expansion (names, literal values).
// The entry point clears it when the call ends.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { clear(); }

  Str save(Str s);
  void clear();

 private:
  struct Block;  // a chunk of text storage; blocks are chained, newest first
  Block* blocks_ = nullptr;  // the shared blocks, the one being filled first
  Block* big_ = nullptr;     // large texts, one block each
  usize used_ = 0, cap_ = 0;
};

Arena& arena();  // the calling thread's arena

// ---- input tokens ----------------------------------------------------------

enum class InKind : u8 { Ident = 0, Punct = 1, Literal = 2, Open = 3, Close = 4 };

struct InTok {
  InKind kind;
  u8 flags;         // Punct: Spacing; Open/Close: Delim
  TokenId match = kNoToken;   // Open: index of its Close; Close: index of its Open
  Str text;                   // ident as printed (raw ones with `r#`), the punct char, literal source
};

class TokenBuf {
 public:
  Vec<InTok> toks;
  // Whether any group has invisible delimiters (macro_rules fragments), so
  // that the parser can skip looking for them; link_groups finds out.
  bool has_invisible = true;

  usize size() const { return toks.size(); }
  // The index after the last token: where a reading of the whole buffer ends.
  TokenId end() const { return TokenId(static_cast<u32>(toks.size())); }
  const InTok& operator[](TokenId i) const { return toks[i.index()]; }
  InTok& operator[](TokenId i) { return toks[i.index()]; }

  bool is_ident(TokenId i, Str text) const {
    return i < end() && toks[i.index()].kind == InKind::Ident && toks[i.index()].text == text;
  }
  bool is_punct(TokenId i, char c) const {
    return i < end() && toks[i.index()].kind == InKind::Punct && toks[i.index()].text[0] == c;
  }
  bool is_open(TokenId i, Delim d) const {
    return i < end() && toks[i.index()].kind == InKind::Open && toks[i.index()].flags == static_cast<u8>(d);
  }
  bool joint(TokenId i) const { return toks[i.index()].flags == static_cast<u8>(Spacing::Joint); }
  // The index after token i: after the whole group when i opens one.
  TokenId next(TokenId i) const { return toks[i.index()].kind == InKind::Open ? toks[i.index()].match + 1 : i + 1; }
};

// Builds the matching indices of a buffer whose Open/Close entries were
// appended in order. Returns false if the delimiters do not balance.
bool link_groups(TokenBuf& buf);

// ---- output tokens -----------------------------------------------------------

enum class Kind : u8 {
  Ident,    // text as printed (`r#` prefix for raw identifiers)
  Punct,    // text: one character; flags: Spacing
  Literal,  // a string literal made from its value; text: the value
  Open,     // flags: Delim
  Close,
  Copy,     // input token `src` (with its whole group when it opens one); flags: its InKind
};

struct Token {
  Kind kind = Kind::Ident;
  u8 flags = 0;
  // Ident: an ASCII identifier, not raw; Punct: a Rust punctuation mark. The
  // writer may then pass the token to the door as source text.
  bool plain = false;
  SpanId span = kCallSite;  // for Copy: the input token's own span
  TokenId src = kNoToken;   // for Copy: the input index
  Str text;    // for Copy: the input token's text (empty for a group)

  InKind copied_kind() const { return static_cast<InKind>(flags); }
  bool is_ident() const { return kind == Kind::Ident || (kind == Kind::Copy && copied_kind() == InKind::Ident); }
  bool is_ident(Str t) const { return is_ident() && text == t; }
  bool is_punct(char c) const {
    return (kind == Kind::Punct || (kind == Kind::Copy && copied_kind() == InKind::Punct)) && text.size() == 1 &&
           text[0] == c;
  }
};

// Token makers. Texts given as string literals are kept as they are; any
// other text is copied into the arena.
Token make_ident_view(Str stable_text, SpanId span = kCallSite);
Token make_ident(Str text, SpanId span = kCallSite);
Token make_punct(char c, Spacing spacing = Spacing::Alone, SpanId span = kCallSite);
// The static one-character text of `c` when it is a Rust punctuation mark
// (one of `=<>!~+-*/%^&|@.,;:#$?'`, the `'` of a lifetime included), else
// null. The one table of the marks: the input check, the token makers, the
// templates and the tools' lexer all ask here.
const char* punct_mark(char c);
Token make_str_lit(Str value, SpanId span = kCallSite);
Token copy_of(const TokenBuf& buf, TokenId i);

class TokenStream {
 public:
  Vec<Token> toks;

  bool empty() const { return toks.empty(); }
  usize size() const { return toks.size(); }

  TokenStream& push(const Token& t) {
    toks.push_back(t);
    return *this;
  }
  TokenStream& append(const TokenStream& other) {
    toks.append(other.toks.begin(), other.toks.end());
    return *this;
  }
  template <usize N>
  TokenStream& ident(const char (&text)[N], SpanId span = kCallSite) {
    return push(make_ident_view(Str(text, N - 1), span));
  }
  TokenStream& ident(Str text, SpanId span = kCallSite) { return push(make_ident(text, span)); }
  TokenStream& punct(char c, Spacing spacing = Spacing::Alone, SpanId span = kCallSite) {
    return push(make_punct(c, spacing, span));
  }
  // `::` as two colons, the first joined to the second.
  TokenStream& path_sep(SpanId first = kCallSite, SpanId second = kCallSite) {
    punct(':', Spacing::Joint, first);
    return punct(':', Spacing::Alone, second);
  }
  TokenStream& str_lit(Str value, SpanId span = kCallSite) { return push(make_str_lit(value, span)); }
  TokenStream& open(Delim d, SpanId span = kCallSite);
  TokenStream& close(SpanId span = kCallSite);
  // Copies input tokens [begin, end) (a group as one Copy of the whole tree).
  TokenStream& copy(const TokenBuf& buf, TokenId begin, TokenId end);
};

// Appends the tokens of a small template of Rust code, written as it reads:
//
//   quote(out, "impl $ ::core::fmt::Display for $ $", {&params, &name, &args});
//
// Identifiers, keywords and lifetimes (`'_`) as written; `(`, `[`, `{` open a
// group that the matching closer ends; a punctuation character is joined to
// the next one only when they touch (`::`, `->`, `=>`), so write `? ;` for two
// lone marks; `"text"` is a string literal (no escapes); `$` inserts the next
// stream of `holes` (a braced list, whose length the array parameter takes:
// no <initializer_list>). Every token made here gets `span`. The template
// must be a string literal: identifiers point into it.
void quote_impl(TokenStream& out, Str tmpl, const TokenStream* const* holes, usize nholes, SpanId span);
template <usize N, usize K>
inline void quote(TokenStream& out, const char (&tmpl)[N], const TokenStream* const (&holes)[K],
                  SpanId span = kCallSite) {
  quote_impl(out, Str(tmpl, N - 1), holes, K, span);
}
template <usize N>
inline void quote(TokenStream& out, const char (&tmpl)[N], SpanId span = kCallSite) {
  quote_impl(out, Str(tmpl, N - 1), nullptr, 0, span);
}

// ---- string literals ---------------------------------------------------------

// A string literal value with its span; `src` is the input token it was read
// from, or kNoToken when the literal is made by the core.
struct LitStr {
  String value;
  SpanId span = kCallSite;
  TokenId src = kNoToken;
};

// The value of a plain or raw string literal given in source form (`"a\n"`,
// `r#"a"#`, a suffix allowed and ignored). False for any other literal kind or
// for a malformed one.
bool string_literal_value(Str source, String& value);

// Appends code point `cp` (at most U+10FFFF) encoded as UTF-8.
void append_utf8(String& out, u32 cp);

// Prints a literal token for `lit`: the input token itself when it has one.
Token lit_token(const LitStr& lit);

// ---- errors ------------------------------------------------------------------

struct Message {
  String text;
  SpanId start = kCallSite;
  SpanId end = kCallSite;
};

// A syntax error: one or more messages, each over a span range.
struct Error {
  Vec<Message> messages;
  static Error at(SpanId start, SpanId end, String text) {
    Error e;
    e.messages.push_back(Message{qm::move(text), start, end});
    return e;
  }
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(qm::move(value)) {}
  Result(Error e) : error_(new (Heap{}) Error(qm::move(e))) {}
  Result(Result&& o) : value_(qm::move(o.value_)), error_(o.error_) { o.error_ = nullptr; }
  Result& operator=(Result&& o) {
    if (this != &o) {
      value_ = qm::move(o.value_);
      delete error_;
      error_ = o.error_;
      o.error_ = nullptr;
    }
    return *this;
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { delete error_; }

  explicit operator bool() const { return !error_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  Error& error() { return *error_; }

 private:
  T value_{};
  Error* error_ = nullptr;  // owned; a plain pointer keeps <memory> out of every header
};

// `QM_TRY(x, f())` declares `x` as the value of f() or returns its error.
#define QM_TRY(var, expr)                                  \
  auto var##_result_ = (expr);                             \
  if (!var##_result_) return qm::move(var##_result_.error()); \
  auto var = qm::move(*var##_result_)

// The attribute reader's way out: an unwinding failure with a message, caught
// only at the C ABI boundary and reported by the door as a Rust panic.
struct Panic {
  String message;
};
[[noreturn]] void panic(String message);

}  // namespace qm

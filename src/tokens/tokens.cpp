/*
 * Stores token text in a per-thread arena, pairs the delimiters of the input, builds output tokens
 * and streams, expands code templates and reads the values of string literals. link_groups has to
 * run on a buffer first, since TokenStream::copy steps over whole groups by the indices it sets.
 * Tokens hold only views of their text: make_ident and make_str_lit save theirs in the arena, so
 * clearing it leaves such tokens pointing at freed memory. quote_impl has a template parsed once
 * per thread, then replays the cached tokens and splices the hole streams in between.
 */
#include "tokens/tokens.h"

namespace qm {

// ---- arena -------------------------------------------------------------------

// The text follows the header in the same allocation.
struct Arena::Block {
  Block* next;
  char* text() { return reinterpret_cast<char*>(this + 1); }

  // `size` counts the text alone; the header is added here. The new block becomes the head of the
  // chain passed as `next`.
  static Block* make(usize size, Block* next) {
    return new (At{allocate(sizeof(Block) + size)}) Block{next};
  }
  static void free_chain(Block* b) {
    while (b) {
      // Read before the block is freed, as the link lives inside it.
      Block* next = b->next;
      deallocate(b);
      b = next;
    }
  }
};

// Copies the text and returns a view of the copy, valid until clear(). An empty text allocates
// nothing.
Str Arena::save(Str s) {
  if (s.empty()) return {};
  constexpr usize kBlock = 16 * 1024;
  if (s.size() > kBlock / 4) {  // large texts get a block of their own
    // Large blocks hang on a chain of their own, so the head of blocks_ stays the block that used_
    // and cap_ describe.
    big_ = Block::make(s.size(), big_);
    copy_bytes(big_->text(), s.data(), s.size());
    return Str(big_->text(), s.size());
  }
  // The tail of the old block is given up when a text does not fit. Texts here are at most 4096
  // bytes, so less than that is lost per block.
  if (cap_ - used_ < s.size()) {
    blocks_ = Block::make(kBlock, blocks_);
    used_ = 0;
    cap_ = kBlock;
  }
  char* p = blocks_->text() + used_;
  copy_bytes(p, s.data(), s.size());
  used_ += s.size();
  return Str(p, s.size());
}

// Zeroing used_ and cap_ along with the chains makes the next small save start a new block instead
// of writing through a null one.
void Arena::clear() {
  Block::free_chain(blocks_);
  Block::free_chain(big_);
  blocks_ = big_ = nullptr;
  used_ = cap_ = 0;
}

// One arena per thread, so saving needs no lock.
Arena& arena() {
  thread_local Arena a;
  return a;
}

// ---- input -------------------------------------------------------------------

bool link_groups(TokenBuf& buf) {
  Vec<TokenId> open;
  buf.has_invisible = false;
  for (TokenId i{0}; i < buf.end(); ++i) {
    InTok& t = buf[i];
    if (t.kind == InKind::Open && t.flags == static_cast<u8>(Delim::None)) buf.has_invisible = true;
    if (t.kind == InKind::Open) {
      open.push_back(i);
    } else if (t.kind == InKind::Close) {
      if (open.empty() || buf[open.back()].flags != t.flags) return false;
      t.match = open.back();
      buf[open.back()].match = i;
      open.pop_back();
    } else {
      t.match = kNoToken;
    }
  }
  return open.empty();
}

// ---- output ------------------------------------------------------------------

namespace {
bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// A raw identifier such as `r#type` fails at the `#`, and a non-ASCII one at its first such byte;
// both are then marked not plain.
bool is_plain_ident(Str s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!is_ident_char(c)) return false;
  return true;
}
}  // namespace

// The text is not copied, so it must outlive the token.
Token make_ident_view(Str stable_text, SpanId span) {
  Token t;
  t.kind = Kind::Ident;
  t.span = span;
  t.text = stable_text;
  t.plain = is_plain_ident(stable_text);
  return t;
}

Token make_ident(Str text, SpanId span) { return make_ident_view(arena().save(text), span); }

const char* punct_mark(char c) {
  // One static character per punctuation mark, so a punct token's text never
  // points into a temporary.
  static constexpr char kPunctChars[] = "=<>!~+-*/%^&|@.,;:#$?'";
  // The length leaves out the terminating zero, so '\0' does not count as a mark.
  return find_byte(kPunctChars, c, sizeof kPunctChars - 1);
}

Token make_punct(char c, Spacing spacing, SpanId span) {
  Token t;
  t.kind = Kind::Punct;
  t.flags = static_cast<u8>(spacing);
  t.span = span;
  const char* p = punct_mark(c);
  t.plain = p != nullptr;
  // `c` is a parameter that dies on return, so a character outside the table needs a copy in the
  // arena.
  t.text = p ? Str(p, 1) : arena().save(Str(&c, 1));
  return t;
}

Token make_str_lit(Str value, SpanId span) {
  Token t;
  t.kind = Kind::Literal;
  t.span = span;
  t.text = arena().save(value);
  return t;
}

Token copy_of(const TokenBuf& buf, TokenId i) {
  Token t;
  t.kind = Kind::Copy;
  t.flags = static_cast<u8>(buf[i].kind);
  t.span = SpanId::of(i);
  t.src = i;
  // A group's text stays empty: the one Copy token stands for the whole tree through `src`.
  if (buf[i].kind != InKind::Open) t.text = buf[i].text;
  return t;
}

TokenStream& TokenStream::open(Delim d, SpanId span) {
  Token t;
  t.kind = Kind::Open;
  t.flags = static_cast<u8>(d);
  t.span = span;
  return push(t);
}

// No delimiter is recorded; it follows from the Open entry this one pairs with.
TokenStream& TokenStream::close(SpanId span) {
  Token t;
  t.kind = Kind::Close;
  t.span = span;
  return push(t);
}

// For `a (b) c`, indices 0 to 4, this pushes copies of 0, 1 and 4, since next() jumps from the
// opener past its closer. A group that opens before `end` is copied whole even if it closes after
// it.
TokenStream& TokenStream::copy(const TokenBuf& buf, TokenId begin, TokenId end) {
  // A closing entry is never copied on its own: a range that leaves its group
  // keeps the tokens and drops the stray closer.
  for (TokenId i = begin; i < end && i < buf.end(); i = buf.next(i))
    if (buf[i].kind != InKind::Close) push(copy_of(buf, i));
  return *this;
}

namespace {
// Whether a mark before `c` is joint to it: `$` is a hole and `'` starts a
// lifetime, so neither joins.
bool is_joinable(char c) { return c != '$' && c != '\'' && punct_mark(c); }

// A template read into tokens once: the tokens with call-site spans, and
// where the holes go (a hole at i comes before toks[i]).
struct ParsedTemplate {
  // Serves as the cache key, by address and length.
  Str text;
  Vec<Token> toks;
  // In ascending order, as positions are taken from the growing token list; adjacent holes share a
  // position.
  Vec<u32> holes;
};

void parse_template(Str s, ParsedTemplate& t) {
  TokenStream out;
  usize i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\n' || c == '\t') {
      ++i;
    } else if (is_ident_char(c)) {
      usize j = i;
      while (j < s.size() && is_ident_char(s[j])) ++j;
      // A view into the template itself, which is why the template must outlive the cache.
      out.push(make_ident_view(s.substr(i, j - i)));
      i = j;
    } else if (c == '\'') {  // a lifetime: `'` joined to the identifier after it
      out.punct('\'', Spacing::Joint);
      ++i;
    } else if (c == '"') {
      usize j = s.find('"', i + 1);
      // An unclosed string runs to the end of the template, and i then passes the size and ends
      // the loop.
      if (j == Str::npos) j = s.size();
      Token lit;
      lit.kind = Kind::Literal;
      lit.text = s.substr(i + 1, j - i - 1);
      out.push(lit);
      i = j + 1;
    } else if (c == '(' || c == '[' || c == '{') {
      out.open(c == '(' ? Delim::Paren : c == '[' ? Delim::Bracket : Delim::Brace);
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      out.close();
      ++i;
    } else if (c == '$') {
      // The hole leaves no token, only a position: `a $ b` gives the tokens `a` and `b` with a
      // hole at 1.
      t.holes.push_back(static_cast<u32>(out.size()));
      ++i;
    } else {
      // In `a::b` the first colon is Joint, as another mark touches it, and the second is Alone
      // before `b`.
      bool joint = i + 1 < s.size() && is_joinable(s[i + 1]);
      out.punct(c, joint ? Spacing::Joint : Spacing::Alone);
      ++i;
    }
  }
  t.text = s;
  t.toks = qm::move(out.toks);
}

// The templates of this thread, read on first use. Templates are string
// literals, so there are few, and their texts outlive every call.
const ParsedTemplate& parsed_template(Str s) {
  thread_local Vec<ParsedTemplate> cache;
  for (const ParsedTemplate& t : cache)
    if (t.text.data() == s.data() && t.text.size() == s.size()) return t;
  ParsedTemplate t;
  parse_template(s, t);
  cache.push_back(qm::move(t));
  return cache.back();
}

}  // namespace

void quote_impl(TokenStream& out, Str s, const TokenStream* const* holes, usize nholes, SpanId span) {
  const ParsedTemplate& t = parsed_template(s);
  const TokenStream* const* hole = holes;
  const TokenStream* const* holes_end = holes + nholes;
  usize from = 0;
  usize n = t.toks.size(), total = n;
  // Sums the template and all the holes up front, so the stream grows at most once.
  for (usize h = 0; h < nholes; ++h) total += holes[h]->size();
  out.toks.reserve(out.toks.size() + total);
  // Runs one pass more than there are holes, the last for the tokens after the final hole. With `a
  // $ b`, pass 0 copies `a` and appends the stream, and pass 1 copies `b`.
  for (usize h = 0; h <= t.holes.size(); ++h) {
    usize to = h < t.holes.size() ? t.holes[h] : n;
    for (usize i = from; i < to; ++i) {
      out.toks.push_back(t.toks[i]);
      // Replaces the cached call-site span; tokens from the holes keep their own.
      out.toks.back().span = span;
    }
    from = to;
    // Holes beyond the streams given insert nothing, and surplus streams are ignored.
    if (h < t.holes.size() && hole != holes_end) out.append(**hole++);
  }
}

// ---- string literals ---------------------------------------------------------

namespace {


// The value 0 to 15 in either case, so `c` and `C` give 12, or -1 for a character that is no hex
// digit.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the body of a plain string literal (between the quotes).
bool unescape(Str body, String& out) {
  out.clear();
  out.reserve(body.size());
  usize i = 0;
  while (i < body.size()) {
    // The run up to the next escape or carriage return, in one piece.
    usize run = i;
    while (run < body.size() && body[run] != '\\' && body[run] != '\r') ++run;
    if (run > i) {
      out.append(body.substr(i, run - i));
      i = run;
      continue;
    }
    char c = body[i];
    if (c != '\\') {
      if (c == '\r') {  // only as part of a line break
        if (i + 1 < body.size() && body[i + 1] == '\n') {
          ++i;
          continue;
        }
        return false;
      }
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) return false;
    char e = body[i + 1];
    i += 2;
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '0': out += '\0'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 2 > body.size()) return false;
        int hi = hex_digit(body[i]), lo = hex_digit(body[i + 1]);
        // The sign test must come before the digits are combined, as -1 marks a bad one.
        if (hi < 0 || lo < 0 || hi > 7) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      case 'u': {
        if (i >= body.size() || body[i] != '{') return false;
        ++i;
        u32 cp = 0;
        int digits = 0;
        while (i < body.size() && body[i] != '}') {
          if (body[i] == '_') {
            ++i;
            continue;
          }
          int d = hex_digit(body[i]);
          if (d < 0 || ++digits > 6) return false;
          cp = cp * 16 + static_cast<u32>(d);
          ++i;
        }
        if (i >= body.size() || digits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        ++i;
        append_utf8(out, cp);
        break;
      }
      case '\n':
      case '\r': {  // line continuation: skip the break and the white space after it
        if (e == '\r') {
          if (i >= body.size() || body[i] != '\n') return false;
          ++i;
        }
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

// Picks one to four bytes by the size of cp and does not check it; unescape has already refused
// surrogates and values above 0x10FFFF.
void append_utf8(String& out, u32 cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC takes this branch: the top 4 bits give E2, the next 6 give 82 and the last 6 give AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool string_literal_value(Str src, String& value) {
  if (src.empty()) return false;
  if (src[0] == '"') {
    usize close = Str::npos;
    for (usize i = 1; i < src.size(); ++i) {
      if (src[i] == '\\') {
        ++i;
      } else if (src[i] == '"') {
        close = i;
        break;
      }
    }
    if (close == Str::npos) return false;
    // The length is close - 1 because the body starts at 1; whatever follows the closing quote,
    // such as a suffix, is ignored.
    return unescape(src.substr(1, close - 1), value);
  }
  if (src[0] == 'r' && src.size() >= 3) {
    usize hashes = 1;
    while (hashes < src.size() && src[hashes] == '#') ++hashes;
    hashes -= 1;
    usize open = hashes + 1;
    if (open >= src.size() || src[open] != '"') return false;
    String closer = "\"" + String(hashes, '#');
    usize close = src.find(closer, open + 1);
    if (close == Str::npos) return false;
    Str body = src.substr(open + 1, close - open - 1);
    value.clear();
    value.reserve(body.size());
    for (usize i = 0; i < body.size(); ++i) {
      // Drops the carriage return of a CRLF break; a backslash is ordinary text in a raw string
      // and is kept.
      if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
      value += body[i];
    }
    return true;
  }
  return false;
}

Token lit_token(const LitStr& lit) {
  if (lit.src != kNoToken) {
    Token t;
    t.kind = Kind::Copy;
    // Recorded so that copied_kind() answers without the input buffer.
    t.flags = static_cast<u8>(InKind::Literal);
    t.span = SpanId::of(lit.src);
    t.src = lit.src;
    return t;
  }
  return make_str_lit(lit.value, lit.span);
}

// Does not return: control leaves by the exception, which takes over the message.
void panic(String message) { throw Panic{qm::move(message)}; }

}  // namespace qm

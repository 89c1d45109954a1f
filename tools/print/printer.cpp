// The printers. All of them first flatten the stream: a copied group becomes
// the input tokens it stands for, walked in a loop (the nesting is the
// user's), so every printer sees one token at a time.
#include "tools/print/printer.h"

#include <cstdint>

#include "base/utf8.h"

namespace qm {

namespace {

// ---- flattening ----------------------------------------------------------------

enum class FlatKind : std::uint8_t { Ident, Punct, Literal, Open, Close };

struct Flat {
  FlatKind kind;
  Delim delim = Delim::Paren;      // Open, Close
  Spacing spacing = Spacing::Alone;  // Punct
  bool made_literal = false;       // a string literal given by its value: `text` is the value
  SpanId span = kCallSite;
  std::string_view text;
};

Flat flat_of_input(const InTok& t, TokenId i) {
  Flat f{};
  f.span = SpanId::of(i);
  f.text = t.text;
  switch (t.kind) {
    case InKind::Ident: f.kind = FlatKind::Ident; break;
    case InKind::Punct:
      f.kind = FlatKind::Punct;
      f.spacing = t.spacing();
      break;
    case InKind::Literal: f.kind = FlatKind::Literal; break;
    case InKind::Open:
    case InKind::Close:
      f.kind = t.kind == InKind::Open ? FlatKind::Open : FlatKind::Close;
      f.delim = t.delim();
      break;
  }
  return f;
}

// The flat form of a stream. Copies of tokens that the input does not hold
// come out as an identifier `<bad copy #N>`, so a printer never fails.
std::vector<Flat> flatten(const TokenStream& ts, const TokenBuf* input) {
  std::vector<Flat> out;
  out.reserve(ts.size());
  std::vector<Delim> open;  // the output's own groups, to name their closers
  for (const Token& t : ts.toks) {
    Flat f{};
    f.span = t.span;
    f.text = t.text;
    switch (t.kind) {
      case Kind::Ident: f.kind = FlatKind::Ident; break;
      case Kind::Punct:
        f.kind = FlatKind::Punct;
        f.spacing = t.spacing();
        break;
      case Kind::Literal:
        f.kind = FlatKind::Literal;
        f.made_literal = true;
        break;
      case Kind::Open:
        f.kind = FlatKind::Open;
        f.delim = t.delim();
        open.push_back(f.delim);
        break;
      case Kind::Close:
        f.kind = FlatKind::Close;
        if (!open.empty()) {
          f.delim = open.back();
          open.pop_back();
        }
        break;
      case Kind::Copy: {
        if (!input || t.src >= input->end()) {
          f.kind = FlatKind::Ident;
          f.text = "<bad copy>";
          break;
        }
        const InTok& in = (*input)[t.src];
        if (in.kind != InKind::Open) {
          out.push_back(flat_of_input(in, t.src));
          continue;
        }
        TokenId last = in.match;
        if (last == kNoToken || last >= input->end() || last < t.src) last = t.src;
        for (TokenId i = t.src; i <= last; ++i) out.push_back(flat_of_input((*input)[i], i));
        continue;
      }
    }
    out.push_back(f);
  }
  return out;
}

const char* delim_name(Delim d) {
  switch (d) {
    case Delim::Paren: return "paren";
    case Delim::Bracket: return "bracket";
    case Delim::Brace: return "brace";
    case Delim::None: break;
  }
  return "none";
}

// The text `show` gives one token: invisible groups as `«` and `»`.
void show_flat(const Flat& f, std::string& out) {
  switch (f.kind) {
    case FlatKind::Ident:
    case FlatKind::Punct: out += f.text; break;
    case FlatKind::Literal: out += f.made_literal ? escape_string_literal(f.text) : std::string(f.text); break;
    case FlatKind::Open:
      if (f.delim == Delim::None) out += "\xC2\xAB"; else out += opener(f.delim);
      break;
    case FlatKind::Close:
      if (f.delim == Delim::None) out += "\xC2\xBB"; else out += closer(f.delim);
      break;
  }
}

std::string show_all(const std::vector<Flat>& flat) {
  std::string out;
  for (const Flat& f : flat) {
    if (!out.empty()) out += ' ';
    show_flat(f, out);
  }
  return out;
}

}  // namespace

// ---- show, norm ------------------------------------------------------------------

std::string escape_string_literal(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < value.size()) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case 0: out += "\\0"; ++i; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7f) {
      append_unicode_escape(out, c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A multi-byte character; a byte that starts no sequence `utf8_decode`
    // reads is written as U+FFFD. (Overlong forms and surrogates are copied
    // as they are.)
    Utf8Char u = utf8_decode(value, i);
    if (u.len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (escaped_in_literal(u.cp)) {
      append_unicode_escape(out, u.cp);
    } else {
      out.append(value.substr(i, u.len));
    }
    i += u.len;
  }
  out += '"';
  return out;
}

std::string show(const TokenStream& ts, const TokenBuf& input) { return show_all(flatten(ts, &input)); }

std::string show(const TokenStream& ts) { return show_all(flatten(ts, nullptr)); }

std::string norm(std::string_view rust_source) {
  Lexed lexed = lex(rust_source);
  if (!lexed.ok())
    return "lex error: " + std::to_string(lexed.error_pos.line) + ":" + std::to_string(lexed.error_pos.col) + ": " +
           lexed.error;
  std::string out;
  for (TokenId i{0}; i < lexed.buf.end(); ++i) {
    if (!out.empty()) out += ' ';
    show_flat(flat_of_input(lexed.buf[i], i), out);
  }
  return out;
}

// ---- dump ----------------------------------------------------------------------

namespace {

// Where a span is located: `call`, `mixed`, `LINE:COL`, or `in#N` without
// the source's positions.
std::string span_place(SpanId span, const Lexed* lexed) {
  LineCol at;
  TokenId token = span.token();
  if (token == kNoToken) return span.raw() == kMixedSite.raw() ? "mixed" : "call";
  if (lexed && lexed->where(span, at)) return std::to_string(at.line) + ":" + std::to_string(at.col);
  return "in#" + std::to_string(token.index());
}

}  // namespace

std::string dump(const TokenStream& ts, const TokenBuf& input, const Lexed* lexed) {
  std::string out;
  for (const Flat& f : flatten(ts, &input)) {
    switch (f.kind) {
      case FlatKind::Ident:
        out += "ident ";
        out += f.text;
        break;
      case FlatKind::Punct:
        out += "punct ";
        out += f.text;
        out += f.spacing == Spacing::Joint ? " joint" : " alone";
        break;
      case FlatKind::Literal:
        out += "lit ";
        if (f.made_literal) out += escape_string_literal(f.text); else out += f.text;
        break;
      case FlatKind::Open:
      case FlatKind::Close:
        out += f.kind == FlatKind::Open ? "open(" : "close(";
        out += delim_name(f.delim);
        out += ')';
        break;
    }
    out += " @";
    out += span_place(f.span, lexed);
    if (f.span.resolves_at_call_site()) out += " call";
    if (f.span.resolved_elsewhere()) out += " as " + span_place(f.span.resolution(), lexed);
    out += '\n';
  }
  return out;
}

// ---- pretty --------------------------------------------------------------------

namespace {

bool pretty_keyword(std::string_view t) {
  static const char* const kWords[] = {"as",    "async", "await",  "break",  "const",  "continue", "dyn",
                                       "else",  "enum",  "extern", "fn",     "for",    "if",       "impl",
                                       "in",    "let",   "loop",   "match",  "mod",    "move",     "mut",
                                       "pub",   "ref",   "return", "static", "struct", "trait",    "type",
                                       "union", "unsafe", "use",   "where",  "while",  "yield"};
  for (const char* w : kWords)
    if (t == w) return true;
  return false;
}

// Keywords that make the brace group of their statement a block of lines.
bool pretty_block_keyword(std::string_view t) {
  return t == "fn" || t == "impl" || t == "trait" || t == "mod" || t == "match" || t == "enum" || t == "struct" ||
         t == "union" || t == "extern";
}

bool is_punct(const Flat& f, char c) { return f.kind == FlatKind::Punct && f.text.size() == 1 && f.text[0] == c; }

// A name that a path, a call, a macro or generics may follow directly.
bool path_ident(const Flat& f) { return f.kind == FlatKind::Ident && !pretty_keyword(f.text); }

class Pretty {
 public:
  explicit Pretty(std::vector<Flat> flat) : f_(std::move(flat)) {}
  std::string run();

 private:
  void analyse();
  bool glued(std::size_t i) const;
  bool path_sep_end(std::size_t i) const {
    return i > 0 && is_punct(f_[i], ':') && is_punct(f_[i - 1], ':') && f_[i - 1].spacing == Spacing::Joint;
  }
  bool unary(std::size_t i) const;
  bool opens_generics(std::size_t i) const;
  void newline();

  std::vector<Flat> f_;
  std::vector<std::size_t> match_;      // per delimiter: its partner (f_.size() when unbalanced)
  std::vector<bool> block_;             // per brace Open: printed as lines
  std::vector<bool> angle_;             // per `<` and `>`: a generic list's bracket
  std::vector<bool> in_angle_;          // per token: inside a generic list of its group
  std::vector<bool> item_end_;          // per brace Close: ends a block, maybe an empty one
  std::vector<bool> binder_close_;      // per `>`: closes a `for<...>` binder
  std::string out_;
  int indent_ = 0;
  bool line_start_ = true;
};

// One pass over the tokens, with an explicit stack of groups, that finds
// each delimiter's partner, the brace groups printed as blocks (whose top
// level holds a `;`, a `=>`, an attribute or a block, or whose statement
// starts with an item keyword such as `fn` or `impl`), and the angle
// brackets of generic lists.
void Pretty::analyse() {
  std::size_t n = f_.size();
  match_.assign(n, n);
  block_.assign(n, false);
  angle_.assign(n, false);
  in_angle_.assign(n, false);
  item_end_.assign(n, false);
  binder_close_.assign(n, false);
  struct Level {
    std::size_t open;
    bool block = false;
    bool stmt_keyword = false;
    std::vector<bool> angles;  // generic lists open in this group (true: a `for<...>` binder)
  };
  std::vector<Level> stack{Level{n, false, false, {}}};
  for (std::size_t i = 0; i < n; ++i) {
    const Flat& t = f_[i];
    Level& top = stack.back();
    in_angle_[i] = !top.angles.empty();
    if (t.kind == FlatKind::Open) {
      bool kw = top.stmt_keyword && t.delim == Delim::Brace;
      stack.push_back(Level{i, false, false, {}});
      stack.back().block = kw;
      continue;
    }
    if (t.kind == FlatKind::Close) {
      if (stack.size() < 2) continue;
      Level done = stack.back();
      stack.pop_back();
      match_[done.open] = i;
      match_[i] = done.open;
      if (f_[done.open].delim == Delim::Brace) {
        block_[done.open] = done.block && i > done.open + 1;  // `{}` stays on its line
        item_end_[i] = done.block;
        if (done.block) stack.back().block = true;
        stack.back().stmt_keyword = false;
      }
      continue;
    }
    const Flat* p = i > 0 ? &f_[i - 1] : nullptr;
    bool after_joint_arrow = p && p->spacing == Spacing::Joint && (is_punct(*p, '-') || is_punct(*p, '='));
    if (is_punct(t, ';')) {
      top.block = true;
      top.stmt_keyword = false;
      top.angles.clear();
    } else if (is_punct(t, '#') || (is_punct(t, '>') && after_joint_arrow && is_punct(*p, '='))) {
      top.block = true;
    } else if (t.kind == FlatKind::Ident && pretty_block_keyword(t.text)) {
      top.stmt_keyword = true;
    } else if (is_punct(t, '<') && opens_generics(i)) {
      angle_[i] = true;
      top.angles.push_back(p && p->kind == FlatKind::Ident && p->text == "for");
    } else if (is_punct(t, '>') && !top.angles.empty() && !after_joint_arrow) {
      angle_[i] = true;
      binder_close_[i] = top.angles.back();
      top.angles.pop_back();
    }
  }
}

// A `<` after a name, a `::` or `impl`/`for`/`fn` opens generics; one where
// an operand would start opens a qualified path (`<T as Tr>::X`); after an
// operand it compares.
bool Pretty::opens_generics(std::size_t i) const {
  if (i == 0) return true;
  const Flat& p = f_[i - 1];
  if (p.kind == FlatKind::Ident) return !pretty_keyword(p.text) || p.text == "impl" || p.text == "for" || p.text == "fn" ||
                                        p.text == "as" || p.text == "dyn";
  if (p.kind == FlatKind::Open) return true;
  if (p.kind == FlatKind::Punct) return !angle_[i - 1] || is_punct(p, '<');
  return false;
}

// A `&`, `*`, `-` or `!` that applies to what follows rather than joining two operands.
bool Pretty::unary(std::size_t i) const {
  if (i == 0) return true;
  const Flat& p = f_[i - 1];
  if (binder_close_[i - 1]) return true;  // `for<'a> &'a T`
  if (p.kind == FlatKind::Open || p.kind == FlatKind::Punct) return !angle_[i - 1] || is_punct(p, '<');
  if (p.kind == FlatKind::Ident) return pretty_keyword(p.text);
  return false;
}

// Whether token i follows the one before it without a space.
bool Pretty::glued(std::size_t i) const {
  const Flat& p = f_[i - 1];
  const Flat& t = f_[i];
  bool p_brace = p.kind == FlatKind::Open && p.delim == Delim::Brace;
  bool t_brace = (t.kind == FlatKind::Open || t.kind == FlatKind::Close) && t.delim == Delim::Brace;
  if (p_brace && t.kind == FlatKind::Close) return true;  // `{}`
  if (p_brace || t_brace) return false;
  if (p.kind == FlatKind::Open || t.kind == FlatKind::Close) return true;
  if (p.kind == FlatKind::Punct && p.spacing == Spacing::Joint && !is_punct(p, ',') && !is_punct(p, ';'))
    return true;  // `::`, `->`, `=>`, `'a`, `>::`
  if (path_sep_end(i - 1)) return true;
  if (is_punct(t, ':')) {
    bool starts_path_sep = t.spacing == Spacing::Joint && i + 1 < f_.size() && is_punct(f_[i + 1], ':');
    return !starts_path_sep || path_ident(p) || (p.kind == FlatKind::Ident && p.text == "crate");
  }
  if (is_punct(t, ',') || is_punct(t, ';') || is_punct(t, '.')) return true;
  if (is_punct(t, '?')) return p.kind != FlatKind::Punct;  // `x?`, but `T: ?Sized`
  if (is_punct(p, '.')) return t.kind == FlatKind::Ident || t.kind == FlatKind::Literal;
  if (is_punct(p, '#') || is_punct(p, '$')) return true;
  if (is_punct(p, '<') && angle_[i - 1]) return true;
  if (is_punct(t, '!')) return path_ident(p);  // a macro call
  if (t.kind == FlatKind::Open)  // a call, an index, a macro's arguments, `fn f<T>(`
    return path_ident(p) || is_punct(p, '!') || p.kind == FlatKind::Close || (is_punct(p, '>') && angle_[i - 1]);
  if (is_punct(t, '<'))  // `Vec<`, `impl<`, `::<`, but `= <T as Tr>::X`
    return angle_[i] && (path_ident(p) || path_sep_end(i - 1) ||
                         (p.kind == FlatKind::Ident && (p.text == "impl" || p.text == "for")));
  if (is_punct(t, '>')) return angle_[i];
  if ((is_punct(p, '&') || is_punct(p, '*') || is_punct(p, '-') || is_punct(p, '!') || is_punct(p, '?')) &&
      unary(i - 1))
    return true;
  return false;
}

void Pretty::newline() {
  while (!out_.empty() && out_.back() == ' ') out_.pop_back();
  if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  line_start_ = true;
}

std::string Pretty::run() {
  analyse();
  std::size_t n = f_.size();
  std::vector<bool> groups;         // per open group: printed as a block
  std::vector<bool> in_where{false};  // per open group, and the top: inside a where clause
  std::vector<std::size_t> attrs;   // attribute brackets that began a line
  bool attr_at_line_start = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Flat& t = f_[i];
    bool closes_block = t.kind == FlatKind::Close && match_[i] < n && block_[match_[i]];
    if (closes_block) {
      --indent_;
      newline();
    }
    if (is_punct(t, '#')) attr_at_line_start = line_start_;
    if (line_start_) {
      out_.append(static_cast<std::size_t>(indent_ > 0 ? indent_ : 0) * 4, ' ');
      line_start_ = false;
    } else if (i > 0 && !glued(i)) {
      out_ += ' ';
    }
    if (!((t.kind == FlatKind::Open || t.kind == FlatKind::Close) && t.delim == Delim::None)) show_flat(t, out_);

    // Line breaks: after `;` and `,` at the top of a block (statements,
    // match arms, fields), inside the braces of blocks, after a block that
    // ends a statement, after an attribute that began a line.
    if (t.kind == FlatKind::Ident && t.text == "where") in_where.back() = true;
    if (t.kind == FlatKind::Open) {
      if (t.delim == Delim::Brace) in_where.back() = false;
      in_where.push_back(false);
      if (t.delim == Delim::Bracket && i > 0 && is_punct(f_[i - 1], '#') && attr_at_line_start) attrs.push_back(i);
      bool block = t.delim == Delim::Brace && block_[i];
      groups.push_back(block);
      if (block) {
        ++indent_;
        newline();
      }
      continue;
    }
    bool in_block = groups.empty() || groups.back();
    if (t.kind == FlatKind::Close) {
      if (!groups.empty()) groups.pop_back();
      if (in_where.size() > 1) in_where.pop_back();
      in_block = groups.empty() || groups.back();
      if (!attrs.empty() && match_[i] == attrs.back()) {
        attrs.pop_back();
        newline();
      } else if (item_end_[i] && in_block) {
        const Flat* next = i + 1 < n ? &f_[i + 1] : nullptr;
        bool continues = next && (is_punct(*next, ';') || is_punct(*next, ',') || is_punct(*next, '.') ||
                                  is_punct(*next, '?') || next->kind == FlatKind::Close ||
                                  (next->kind == FlatKind::Ident && next->text == "else"));
        if (!continues) newline();
      }
    } else if (in_block && is_punct(t, ';')) {
      in_where.back() = false;
      newline();
    } else if (in_block && is_punct(t, ',') && !in_angle_[i] && !in_where.back()) {
      newline();
    }
  }
  newline();
  return out_;
}

}  // namespace

std::string pretty(const TokenStream& ts, const TokenBuf& input) { return Pretty(flatten(ts, &input)).run(); }

}  // namespace qm

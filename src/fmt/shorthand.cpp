// The shorthand placeholders of a display text: `{name}`, `{0}`, `{name:?}`.
//
// `write!` takes its values as positional arguments, so each placeholder that
// names a field loses its name to an argument bound to that field:
// `{0}` becomes `{}` with `, _0.__quillmark_display()`, `{code:?}` becomes
// `{:?}` with `, code`. Texts that this cannot read (`{}`, `{ x}`, a text
// ending inside a placeholder) are left alone for `write!` to judge.
//
// An argument is reported where the text is (the literal's span), but a
// name that the generated pattern binds is looked up as the binding was
// written: an item made by a `macro_rules!` macro has its bindings in the
// macro's body and may have its text from the macro's caller. A keyword
// names a field only as a raw identifier (`{type}` gives `r#type`).

#include "attr/attr.h"
#include "base/ascii.h"

namespace qm::fmt {
namespace {

// `_` and the digits at the start of `rest`, as written (`{00}` names `_00`),
// into `name`; `rest` moves past them.
void take_int(Str& rest, String& name) {
  usize n = 0;
  while (n < rest.size() && is_ascii_digit(rest[n])) ++n;
  name.assign("_");
  name.append(rest.substr(0, n));
  rest.remove_prefix(n);
}

// The identifier at the start of `rest`, which starts with a letter or `_`;
// `rest` moves past it.
Str take_ident(Str& rest) {
  usize n = 0;
  while (n < rest.size() && is_ascii_ident_char(rest[n])) ++n;
  Str name = rest.substr(0, n);
  rest.remove_prefix(n);
  return name;
}

// The keywords that a raw identifier can carry, of every edition, strict and
// reserved: `r#type` is the field `type`, also where `type` is no keyword
// (`r#async` is `async` in a 2015 crate). `_`, `self`, `super`, `crate` and
// `Self` cannot be raw; they stay as written, like every other name (the
// weak keywords, `union` or `default`, are names as expressions).
Str word_at(const void* words, usize i) noexcept { return static_cast<const Str*>(words)[i]; }

bool raw_keyword(Str name) {
  // In byte order, for a binary search.
  static constexpr Str kWords[] = {
      "abstract", "as",     "async", "await",  "become", "box",    "break",   "const",  "continue",
      "do",       "dyn",    "else",  "enum",   "extern", "false",  "final",   "fn",     "for",
      "gen",      "if",     "impl",  "in",     "let",    "loop",   "macro",   "match",  "mod",
      "move",     "mut",    "override", "priv", "pub",   "ref",    "return",  "static", "struct",
      "trait",    "true",   "try",   "type",   "typeof", "unsafe", "unsized", "use",    "virtual",
      "where",    "while",  "yield"};
  if (name.size() > 8 || name[0] < 'a' || name[0] > 'z') return false;
  constexpr usize n = sizeof kWords / sizeof kWords[0];
  return find_text(kWords, n, name, word_at) != n;
}

// Where a positional binding resolves: it is made with the call-site span.
constexpr SpanId kPositionalBindingSpan = kCallSite;

// `true` and `false` are whole expressions as they stand: `{true}` prints
// `true` unless a field of that name is bound.
bool literal_keyword(Str name) { return name == "true" || name == "false"; }

// Whether `_` followed by `digits` is the binding of one of `count`
// positional fields: the index in decimal without a leading zero, as the
// bindings are named (`_00` is none).
bool names_positional(Str digits, usize count) {
  if (digits.empty() || (digits[0] == '0' && digits.size() > 1) || digits.size() > 19) return false;
  u64 n = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return false;
    n = n * 10 + static_cast<u64>(c - '0');
  }
  return n < count;
}

}  // namespace
}  // namespace qm::fmt

namespace qm::attr {

Token positional_binding(usize i) {
  String name("_");
  append_decimal(name, i);
  return make_ident(name, fmt::kPositionalBindingSpan);
}

Bindings::Bindings(const Fields& fields) {
  const auto& list = fields.fields.items;
  switch (fields.shape) {
    case Shape::Positional:
      positional_ = list.size();
      break;
    case Shape::Named:
      named_.reserve(list.size());
      for (const Field& f : list) {
        Str name = f.ident.text;
        if (name.size() > 2 && name[0] == 'r' && name[1] == '#') name.remove_prefix(2);
        named_.push_back(Named{name, f.ident.span});
      }
      // Of two fields of one name (the compiler refuses the item) the first.
      sort_by_text(named_, name_at);
      break;
    case Shape::Unit:
      break;
  }
}

Str Bindings::name_at(const void* named, usize i) noexcept { return static_cast<const Named*>(named)[i].name; }

const SpanId* Bindings::find(Str name) const {
  if (positional_ > 0) {
    if (name.empty() || name[0] != '_' || !fmt::names_positional(name.substr(1), positional_)) return nullptr;
    return &fmt::kPositionalBindingSpan;
  }
  usize at = find_text(named_.data(), named_.size(), name, name_at);
  return at != named_.size() ? &named_[at].span : nullptr;
}

void Display::expand_shorthand(const Bindings& bindings) {
  const SpanId span = format_string.span;
  Str rest = format_string.value;
  String out;
  out.reserve(rest.size());
  TokenStream args;
  String made;  // a name made for a placeholder, its storage reused

  for (;;) {
    usize brace = rest.find('{');
    if (brace == Str::npos) {
      out.append(rest);
      break;
    }
    out.append(rest.substr(0, brace + 1));
    rest.remove_prefix(brace + 1);
    if (!rest.empty() && rest[0] == '{') {  // `{{`: an escaped brace
      out += '{';
      rest.remove_prefix(1);
      continue;
    }
    if (rest.empty()) return;  // a lone `{` at the end

    // A view of the text where it can be: the arena keeps every name made
    // here until the call ends, and the identifier saves its own copy.
    Str name;
    if (is_ascii_digit(rest[0])) {
      fmt::take_int(rest, made);
      name = made;
    } else if (is_ascii_ident_start(rest[0])) {
      name = fmt::take_ident(rest);
    } else {
      return;  // `{}`, `{:?}`, `{ x}`...: not ours to rewrite
    }
    if (rest.empty()) return;  // the text ends inside the placeholder

    const SpanId* binding = bindings.find(name);
    if (fmt::raw_keyword(name) && (binding || !fmt::literal_keyword(name))) {
      made = "r#" + name;
      name = made;
    }
    args.punct(',', Spacing::Alone, span);
    args.ident(name, binding ? span.resolved_as(*binding) : span);
    if (rest[0] == '}') {
      args.punct('.', Spacing::Alone, span);
      args.ident("__quillmark_display", span);
      args.open(Delim::Paren, span);
      args.close(span);
    }
  }

  format_string.value.release();  // the text as written, no longer read
  format_string = LitStr{qm::move(out), span, kNoToken};
  arguments = qm::move(args);
}

}  // namespace qm::attr

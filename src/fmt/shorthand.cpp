// The shorthand placeholders of a display text: `{name}`, `{0}`, `{name:?}`.
//
// `write!` takes its values as positional arguments, so each placeholder that
// names a field loses its name to an argument bound to that field:
// `{0}` becomes `{}` with `, _0.__quillmark_display()`, `{code:?}` becomes
// `{:?}` with `, code`. Texts that this cannot read (`{}`, `{ x}`, a text
// ending inside a placeholder) are left alone for `write!` to judge.

#include "attr/attr.h"

namespace qm::fmt {
namespace {

// ASCII classes only: a non-ASCII letter or digit ends a name.
bool shorthand_digit(char c) { return c >= '0' && c <= '9'; }
bool shorthand_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool shorthand_ident_continue(char c) { return shorthand_ident_start(c) || shorthand_digit(c); }

// `_` and the digits at the start of `rest`, as written (`{00}` names `_00`);
// `rest` moves past them.
String take_int(Str& rest) {
  usize n = 0;
  while (n < rest.size() && shorthand_digit(rest[n])) ++n;
  String name;
  name.reserve(n + 1);
  name += '_';
  name.append(rest.substr(0, n));
  rest.remove_prefix(n);
  return name;
}

// The identifier at the start of `rest`, which starts with a letter or `_`;
// `rest` moves past it.
String take_ident(Str& rest) {
  usize n = 0;
  while (n < rest.size() && shorthand_ident_continue(rest[n])) ++n;
  String name(rest.substr(0, n));
  rest.remove_prefix(n);
  return name;
}

}  // namespace
}  // namespace qm::fmt

namespace qm::attr {

void Display::expand_shorthand() {
  const SpanId span = format_string.span;
  Str rest = format_string.value;
  String out;
  out.reserve(rest.size());
  TokenStream args;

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

    String name;
    if (fmt::shorthand_digit(rest[0])) {
      name = fmt::take_int(rest);
    } else if (fmt::shorthand_ident_start(rest[0])) {
      name = fmt::take_ident(rest);
    } else {
      return;  // `{}`, `{:?}`, `{ x}`...: not ours to rewrite
    }
    if (rest.empty()) return;  // the text ends inside the placeholder

    args.punct(',', Spacing::Alone, span);
    args.ident(name, span);
    if (rest[0] == '}') {
      args.punct('.', Spacing::Alone, span);
      args.ident("__quillmark_display", span);
      args.open(Delim::Paren, span);
      args.close(span);
    }
  }

  format_string = LitStr{qm::move(out), span, kNoToken};
  arguments = qm::move(args);
}

}  // namespace qm::attr

// String literals: the value of a literal given in source form, and the
// token that prints a literal value back.
#pragma once

#include "tokens/output.h"

namespace qm {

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

// Prints a literal token for `lit`: the input token itself when it has one.
Token lit_token(const LitStr& lit);

}  // namespace qm

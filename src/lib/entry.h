// The derive's entry: parse, expand, and render any error as compile errors.
#pragma once

#include "platform/syntax.h"

namespace qm {

// One item in, one token stream out: the expansion, or `::core::compile_error!`
// invocations. A panic of the attribute reader leaves as qm::Panic.
TokenStream derive_error(const TokenBuf& input);

// `::core::compile_error! { "message" }` for every message, in order.
TokenStream render_compile_error(const Error& error);

}  // namespace qm

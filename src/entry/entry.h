// The derive's entry: parse, expand, and render any error as compile errors.
#pragma once

#include "expand/expand.h"

namespace qm {

// One item in, one token stream out: the expansion, or `::core::compile_error!`
// invocations, for a crate of `target`. A panic of the attribute reader
// leaves as qm::Panic.
TokenStream derive_error(const TokenBuf& input, Target target = Target::Std);

// The same, with the error given back as it is instead of rendered (for
// tools that report it themselves). A panic leaves as qm::Panic.
Result<TokenStream> derive_or_error(const TokenBuf& input, Target target = Target::Std);

// `::core::compile_error! { "message" }` for every message, in order.
TokenStream render_compile_error(const Error& error);

}  // namespace qm

// The expansion driver and the helper-trait block it puts before every
// implementation.
#include "expand/expand.h"

namespace qm::expand {

SpanId first_span(const DeriveInput& input) { return SpanId::of(input.first); }
SpanId last_span(const DeriveInput& input) { return SpanId::of(input.last); }

namespace {

// `, deprecated` for an item marked `#[deprecated]` (any form), else
// nothing: the implementation names the type, which the compiler would
// warn about at every derive of it (an error under `-D warnings`), as it
// does not for its own derives.
TokenStream deprecated_allowance(const DeriveInput& input) {
  TokenStream out;
  for (const Attribute& a : input.attrs) {
    if (a.has_path("deprecated")) {
      out.punct(',').ident("deprecated");
      break;
    }
  }
  return out;
}

// The wrapper of every expansion: a constant without a name, so that the
// helper traits are seen by the implementation and by nothing else, with the
// lints the generated code may trip allowed. `more_lints` adds to them,
// written `, name` each.
TokenStream wrap_in_const(const TokenStream& more_lints, const TokenStream& helpers, const TokenStream& body) {
  TokenStream out;
  quote(out,
        "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications $)]"
        "const _: () = { $ $ } ;",
        {&more_lints, &helpers, &body});
  return out;
}

}  // namespace

Result<TokenStream> derive(const DeriveInput& input, Target target) {
  Result<TokenStream> body = TokenStream();
  switch (input.kind) {
    case DataKind::Struct:
      body = impl_struct(input, input.fields);
      break;
    case DataKind::Enum:
      body = impl_enum(input, input.variants);
      break;
    case DataKind::Union:
      return Error::at(first_span(input), last_span(input), "Unions are not supported");
  }
  if (!body) return qm::move(body.error());
  TokenStream out = wrap_in_const(deprecated_allowance(input), specialization(target), *body);
  body->toks.release();  // as large as the output, copied into it (impl.cpp)
  return out;
}

TokenStream specialization(Target target) {
  TokenStream out;
  quote(out,
        "trait DisplayToQuillmark { fn __quillmark_display(&self) -> Self ; }"
        "impl < T : ::core::fmt::Display > DisplayToQuillmark for & T {"
        "  fn __quillmark_display(&self) -> Self { self }"
        "}");
  // Without the standard library there is no `std` to bring in, and no path
  // type for a field to have: the `Display` trait's method is all a call
  // can find.
  if (target == Target::NoStd) return out;
  quote(out,
        "extern crate std ;"
        "trait PathToQuillmark { fn __quillmark_display(&self) -> std::path::Display < '_ > ; }"
        "impl PathToQuillmark for std::path::Path {"
        "  fn __quillmark_display(&self) -> std::path::Display < '_ > { self . display() }"
        "}"
        "impl PathToQuillmark for std::path::PathBuf {"
        "  fn __quillmark_display(&self) -> std::path::Display < '_ > { self . display() }"
        "}");
  return out;
}

TokenStream join_paths(const Str* name_segments, usize count, bool relative) {
  if (count == 0) panic("assertion failed: !name_segments.is_empty()");
  TokenStream path;
  if (!relative) path.path_sep(kCallSite, kMixedSite);
  for (usize i = 0; i < count; ++i) {
    if (i > 0) path.path_sep(kCallSite, kMixedSite);
    path.ident(name_segments[i]);
  }
  return path;
}

}  // namespace qm::expand

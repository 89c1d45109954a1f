// The derive's registration. The door between the compiler and the C++ core
// is `bridge`; the crate documentation is in docs.md.
// The crate documentation only when rustdoc reads the crate: for the
// documentation or its examples. A build that has no use for it would
// still lex and intern its text.
#![cfg_attr(any(doc, doctest), doc = include_str!("docs.md"))]
#![doc(test(attr(deny(warnings), allow(dead_code))))]
#![forbid(unsafe_op_in_unsafe_fn)]

extern crate proc_macro;

mod bridge;

// Adding a helper attribute: the places it must reach, in the order a change
// usually takes.
//   - `attributes(...)` below: the compiler rejects any attribute a derive
//     does not register.
//   - The reader: its flag or record in src/attr/attr.h, read in
//     src/attr/attr.cpp (the first error there ends the expansion).
//   - src/docs.md: its section under "Attributes", and a row of the errors
//     table for every message it can give, with a `compile_fail` block.
//   - Tests: its behaviour through the real compiler (tests/display_*.rs or
//     tests/reader_text.rs), its tokens in tests/cpp/attr_test.cpp or
//     expand_test.cpp, a tests/ui fixture (`.rs` and `.expected`) for each
//     message, and, when it changes the generated code, a use in the lints
//     crate (tests/lints/src/lib.rs), which must stay free of warnings.
// Optional, since nothing fails without them: the fuzz word lists
// (fuzz/rust.dict, the words of fuzz/items_fuzz.cpp and fuzz/tokens_fuzz.cpp),
// which only steer the fuzzers towards it, and the expander's fixtures
// (tests/expander/src/lib.rs), which check how the expander finds and cuts
// items, not what the reader does with an attribute.

/// Derives `core::fmt::Display` from the doc comments of a struct or of each
/// variant of an enum (or from `#[quillmark("...")]`); see the crate
/// documentation for the placeholders, the flag attributes and the errors.
#[proc_macro_derive(
    Display,
    attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, quillmark)
)]
pub fn derive_error(input: proc_macro::TokenStream) -> proc_macro::TokenStream {
    bridge::expand(input)
}

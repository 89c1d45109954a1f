// The derive's registration. The door between the compiler and the C++ core
// is `bridge`; the crate documentation is in docs.md.
#![doc = include_str!("docs.md")]
#![doc(test(attr(deny(warnings), allow(dead_code))))]
#![forbid(unsafe_op_in_unsafe_fn)]

extern crate proc_macro;

mod bridge;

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

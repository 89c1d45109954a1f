// Strict lints in the user's crate raise nothing in the generated code.
#![deny(warnings, rust_2018_idioms, unused_qualifications, unused_results)]

/// {a}
#[derive(quillmark::Display)]
pub struct Unused<T> { pub a: T, pub b: u8, pub c: u8 }

#[derive(quillmark::Display)]
pub enum Error<'a> {
    /// only one of two
    Named { a: u8, b: &'a str },
    /// {0}
    Positional(u8, u8),
}

//! Items in syntax that the oldest supported Rust (1.63) rejects, formatted
//! through the derived `Display`: explicit discriminants on an enum with
//! fields (Rust 1.66) and associated type bounds (Rust 1.79). The oldest
//! toolchain run leaves this file out.

mod common;
use common::assert_display;
use core::marker::PhantomData;
use quillmark::Display;

#[test]
fn discriminants_on_variants_with_fields() {
    #[derive(Display)]
    #[repr(i8)]
    enum Discriminants {
        /// minus
        Minus = -1,
        /// ten {0}
        Ten(u8) = 10,
        /// next
        Next,
    }

    assert_display("minus", Discriminants::Minus);
    assert_display("ten 3", Discriminants::Ten(3));
    assert_display("next", Discriminants::Next);
}

pub trait Assoc {
    type Out;
}

impl Assoc for u8 {
    type Out = char;
}

#[test]
fn associated_type_bounds() {
    /// {0}
    #[derive(Display)]
    struct AssocBound<T: Iterator<Item: Copy>, U: Assoc<Out = char>>(U::Out, PhantomData<T>);

    assert_display("o", AssocBound::<core::iter::Empty<u8>, u8>('o', PhantomData));
}

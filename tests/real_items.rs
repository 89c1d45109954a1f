//! Unusual but valid item definitions, as the compiler hands them to the
//! derive: a parse failure would be a compile error here. The macro_rules
//! items reach the derive with their fragments in invisible groups.
#![allow(dead_code)]

mod common;
use common::assert_display;
use core::marker::PhantomData;

macro_rules! wrapper {
    ($(#[$m:meta])* $vis:vis struct $name:ident<$t:ident>($fty:ty) where $b:ty: $tr:path; $doc:expr) => {
        #[doc = $doc]
        $(#[$m])*
        #[derive(quillmark::Display)]
        $vis struct $name<$t>($vis $fty) where $b: $tr;
    };
}

wrapper!(#[allow(unused)] pub(crate) struct Wrapped<T>(Vec<T>) where Vec<T>: Clone; "wrapped");
wrapper!(struct Hidden<T>(Option<T>) where T: Copy; "hidden");

macro_rules! borrowed {
    ($name:ident<$l:lifetime, $t:ident: $p:path>($fty:ty) $doc:literal) => {
        #[doc = $doc]
        #[derive(quillmark::Display)]
        pub struct $name<$l, $t: $p + $l>(&$l $fty, PhantomData<&$l $t>)
        where
            $l: $l,
            $t: $l;
    };
}

borrowed!(Borrowed<'a, T: Clone>([u8]) "borrowed");

macro_rules! literal_doc {
    ($doc:literal, $name:ident, $($field:ident: $fty:ty),*) => {
        #[doc = $doc]
        #[derive(quillmark::Display)]
        pub struct $name { $(pub $field: $fty),* }
    };
}

literal_doc!("fields", Fields, a: u8, b: PhantomData<fn() -> u8>);

macro_rules! levels {
    ($($(#[$m:meta])* $v:ident = $e:expr),* $(,)?) => {
        /// a level
        #[derive(quillmark::Display)]
        #[repr(u8)]
        pub enum Level { $($(#[$m])* $v = $e),* }
    };
}

levels!(
    /// low
    Low = 1 + 1,
    /// high
    High = u8::MAX - core::mem::size_of::<u16>() as u8,
);

macro_rules! boxed {
    ($t:ty) => {
        Option<Box<$t>>
    };
}

pub trait Named {
    type Name;
}

impl Named for u8 {
    type Name = &'static str;
}

/// odd
#[derive(quillmark::Display)]
pub struct Odd<'a, 'b: 'a, T: ?Sized + 'a, const N: usize = 3>
where
    for<'c> &'c T: core::fmt::Debug,
    T: 'b,
{
    r#type: &'a T,
    pub(crate) callback: for<'c> fn(&'c u8) -> &'c u8,
    c_fn: Option<unsafe extern "C" fn(u8, ...) -> i32>,
    array: [[u8; N]; 2 + 1],
    name: <u8 as Named>::Name,
    object: Box<dyn Fn(&u8) -> bool + Send + 'b>,
    pointer: *const [u8],
    one: (u8,),
    unit: (),
    from_macro: boxed!(u8),
    marker: PhantomData<&'b ()>,
}

/// tuple
#[derive(quillmark::Display)]
pub struct Tuple<T, U = String>(pub T, pub(crate) U)
where
    T: Clone,;

mod inner {
    /// restricted
    #[derive(quillmark::Display)]
    pub(in crate::inner) struct Restricted;
}

/// bits
#[derive(quillmark::Display)]
#[repr(isize)]
pub enum Bits {
    /// one
    One = 1 << 0,
    /// size
    Size = core::mem::size_of::<u64>() as isize,
    /// block
    Block = { let a = 2; a * 2 },
}

#[test]
fn unusual_items_are_accepted() {
    // Doc values given as `$doc:expr`, `$doc:literal` and `$(#[$m:meta])*`
    // fragments are read through their invisible groups.
    assert_display("wrapped", Wrapped(vec![1u8]));
    assert_display("hidden", Hidden(Some(1u8)));
    assert_display("borrowed", Borrowed::<u8>(&[1][..], PhantomData));
    assert_display("fields", Fields { a: 1, b: PhantomData });
    assert_display("low", Level::Low);
    assert_display("high", Level::High);
    assert_display("tuple", Tuple::<u8>(1, String::new()));
    assert_display("size", Bits::Size);
    assert_eq!(Bits::Block as isize, 4);
}

//! Unusual but valid item definitions, as the compiler hands them to the
//! derive: a parse failure would be a compile error here. The macro_rules
//! items reach the derive with their fragments in invisible groups.
#![allow(dead_code)]

mod common;
use common::assert_display;
use core::fmt::Debug;
use core::marker::PhantomData;
use quillmark::Display;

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

// Field names and texts are passed in together: a placeholder resolves
// against a binding written in the same macro context.
macro_rules! documented {
    ($doc:expr, $name:ident, $f:ident: $fty:ty) => {
        #[doc = $doc]
        #[derive(Display)]
        struct $name {
            $f: $fty,
        }
    };
}

macro_rules! variants {
    ($name:ident { $($(#[$m:meta])* $v:ident { $f:ident: $t:ty }),* }) => {
        #[derive(Display)]
        enum $name { $($(#[$m])* $v { $f: $t }),* }
    };
}

macro_rules! override_with {
    ($text:expr, $name:ident, $f:ident) => {
        #[derive(Display)]
        #[quillmark($text)]
        struct $name {
            $f: u8,
        }
    };
}

// Text and positional bindings both come from the macro's own body.
macro_rules! generic {
    ($name:ident<$t:ident $(: $b:path)?>) => {
        /// {0}
        #[derive(Display)]
        struct $name<$t $(: $b)?>($t);
    };
}

documented!("from expr {v}", FromExpr, v: u8);
documented!(r"raw expr {v:?}", RawExpr, v: Option<u8>);
variants!(Macro {
    /// first {a}
    A { a: u8 },
    #[doc = "second {b:?}"]
    B { b: &'static str },
    #[quillmark("third {c}")]
    C { c: u8 }
});

// Attributes passed as `meta` fragments: the flags and the override count.
macro_rules! with_meta {
    ($(#[$m:meta])* $name:ident) => {
        #[derive(Display)]
        $(#[$m])*
        struct $name;
    };
}

with_meta!(
    /// kept
    ///
    #[ignore_extra_doc_attributes]
    Flagged
);
with_meta!(#[quillmark("meta override")] MetaOverride);
override_with!("override {x}", OverrideExpr, x);
generic!(Plain<T>);
generic!(Bounded<T: core::fmt::Display>);

#[test]
fn items_from_macro_rules() {
    struct Wrapped;

    impl core::fmt::Display for Wrapped {
        fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
            f.write_str("w")
        }
    }

    documented!("inner {w}", Inner, w: Wrapped);

    assert_display("from expr 3", FromExpr { v: 3 });
    assert_display("raw expr Some(2)", RawExpr { v: Some(2) });
    assert_display("inner w", Inner { w: Wrapped });
    assert_display("first 1", Macro::A { a: 1 });
    assert_display("second \"s\"", Macro::B { b: "s" });
    assert_display("third 3", Macro::C { c: 3 });
    assert_display("kept", Flagged);
    assert_display("meta override", MetaOverride);
    assert_display("override 4", OverrideExpr { x: 4 });
    assert_display("p", Plain('p'));
    assert_display("b", Bounded('b'));
}


pub trait Assoc {
    type Out;
}

impl Assoc for u8 {
    type Out = char;
}


#[test]
fn odd_items_compile_and_print() {
    /// trivial where
    #[derive(Display)]
    struct TrivialWhere
    where
        u8: Copy;

    /// {next:?}
    #[derive(Display, Debug)]
    struct Node {
        next: Option<Box<Self>>,
    }

    /// {0}{1:?}
    #[derive(Display)]
    struct FieldAttrs(#[allow(unused)] u8, #[quillmark("inert")] pub(crate) [u8; 2],);

    /// {0} {1}
    #[derive(Display)]
    struct Consts<const B: bool, const C: char = 'c', const N: usize = { 1 + 2 }>(bool, char);

    /// {0:?}
    #[derive(Display)]
    struct Qualified<T: Assoc>(<T as Assoc>::Out)
    where
        <T as Assoc>::Out: Debug;

    /// {0:?}
    #[derive(Display)]
    struct Nested<T: Debug>(Option<Vec<Vec<T>>>)
    where
        Option<Vec<Vec<T>>>: Clone;

    /// fn
    #[derive(Display)]
    struct Fns<'a> {
        never: fn() -> !,
        named: unsafe extern "C" fn(x: u8) -> u8,
        object: &'a mut dyn for<'b> FnMut(&'b u8),
        pointer: *mut (u8,),
    }

    #[derive(Display)]
    enum Trailing {
        /// a {x}
        A { x: u8, },
        /// b {0}
        B(u8,),
    }

    // The reader never looks at an enum without variants, malformed attributes or not.
    #[derive(Display)]
    #[quillmark]
    #[doc(hidden)]
    #[prefix_enum_doc_attributes]
    enum Never {}

    fn is_display<T: core::fmt::Display>() {}
    is_display::<Never>();
    is_display::<Fns<'static>>();
    assert_display("trivial where", TrivialWhere);
    assert_display("Some(Node { next: None })", Node { next: Some(Box::new(Node { next: None })) });
    assert_display("1[2, 3]", FieldAttrs(1, [2, 3]));
    assert_display("true c", Consts::<true>(true, 'c'));
    assert_display("'q'", Qualified::<u8>('q'));
    assert_display("Some([[1]])", Nested(Some(vec![vec![1]])));
    assert_display("a 1", Trailing::A { x: 1 });
    assert_display("b 2", Trailing::B(2));
}


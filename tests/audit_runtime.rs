//! Cases a user could write, each formatted through the derived `Display`
//! and compared as a string: hand-written doc values, cleaning corner cases,
//! override and flag forms, placeholders the compiler sees after the rewrite,
//! generics the where clause must leave usable, and items from macro_rules.
#![allow(dead_code, non_camel_case_types)]

use core::fmt::Debug;
use core::marker::PhantomData;
mod common;
use common::assert_display;
use quillmark::Display;

#[test]
fn hand_written_doc_values() {
    #[doc = "q\"\\\x41\u{42}\tc\t"]
    #[derive(Display)]
    struct Escapes;

    // Blank lines inside one doc value are kept; only the ends are trimmed.
    #[doc = "\n\n a\n\n  *  b \n\n"]
    #[derive(Display)]
    struct InnerBlank;

    #[doc = r"raw \n {0}"]
    #[derive(Display)]
    struct Raw(u8);

    // A carriage return that does not end a line stays inside it.
    #[doc = "a\rb\r\r\n c\r"]
    #[derive(Display)]
    struct LoneCr;

    #[doc = "first"]
    /// second
    #[doc = r#"third"#]
    #[derive(Display)]
    struct Mixed;

    // The rebuilt format string escapes what the text holds.
    /// say "hi" \n {0} \\ '
    #[derive(Display)]
    struct Quoted(u8);

    #[doc = "nul\0 bell\x07 del\x7f"]
    #[derive(Display)]
    struct Controls;

    assert_display("q\"\\AB\tc", Escapes);
    assert_display("say \"hi\" \\n 1 \\\\ '", Quoted(1));
    assert_display("nul\0 bell\x07 del\x7f", Controls);
    assert_display("a\n\nb", InnerBlank);
    assert_display("raw \\n 1", Raw(1));
    assert_display("a\rb\nc", LoneCr);
    assert_display("first second third", Mixed);
}

#[test]
fn cleaning_corner_cases() {
    // Only the leading run of asterisks goes, then the ends are trimmed once more.
    /// * * x *
    #[derive(Display)]
    struct StarRun;

    // Not Unicode White_Space: U+001C, U+FEFF, U+180E stay; the others go.
    #[doc = "\u{b}\u{c}\u{1680}\u{205f}\u{202f}\u{2029}\u{1c}x\u{feff}\u{2000}\u{200a}"]
    #[doc = "\u{180e}y"]
    #[derive(Display)]
    struct WhiteSpace;

    /** one line block */
    #[derive(Display)]
    struct OneLineBlock;

    /** a
    b
      * c */
    /// d
    #[derive(Display)]
    struct BlockThenLine;

    /**
     ** doubled {0}
     *** tripled
     */
    #[derive(Display)]
    struct BlockStars(u8);

    assert_display("* x *", StarRun);
    assert_display("\u{1c}x\u{feff} \u{180e}y", WhiteSpace);
    assert_display("one line block", OneLineBlock);
    assert_display("a\nb\nc d", BlockThenLine);
    assert_display("doubled 2\ntripled", BlockStars(2));
}

#[test]
fn paragraph_breaks_under_the_flag() {
    // A block comment of stars and blanks only is a break like an empty `///`.
    /// kept
    /** *
     *
     */
    /// dropped
    #[derive(Display)]
    #[ignore_extra_doc_attributes]
    struct StarBlock;

    #[doc = "\r\n"]
    #[doc(hidden)]
    #[derive(Display)]
    #[ignore_extra_doc_attributes = "any form counts"]
    struct CrlfOnly;

    #[doc = ""]
    /// never read
    #[derive(Display)]
    #[ignore_extra_doc_attributes]
    struct EmptyValue;

    assert_display("kept", StarBlock);
    assert_display("", CrlfOnly);
    assert_display("", EmptyValue);
}

#[test]
fn override_forms() {
    #[derive(Display)]
    #[quillmark(r#"raw "quoted" {0}"#)]
    struct RawHashes(u8);

    #[derive(Display)]
    #[quillmark("")]
    struct Empty;

    #[derive(Display)]
    #[quillmark("\u{41}\n\\{{}}")]
    struct Escaped;

    // The override is found among other attributes and wins over doc comments
    // in any order.
    /// doc
    #[derive(Display, Debug)]
    #[allow(unused)]
    #[quillmark("late")]
    /// more doc
    struct Late;

    // On a field the override attribute is inert.
    /// struct text {a}
    #[derive(Display)]
    struct OnField {
        #[quillmark("field text")]
        a: u8,
    }

    assert_display("raw \"quoted\" 3", RawHashes(3));
    assert_display("", Empty);
    assert_display("A\n\\{}", Escaped);
    assert_display("late", Late);
    assert_display("struct text 1", OnField { a: 1 });
}

#[test]
fn flags_on_structs() {
    // The prefix flag has no effect on a struct.
    /// text
    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    struct Prefixed;

    // A flag on a field does nothing for the struct's text.
    /// first
    ///
    /// second
    #[derive(Display)]
    #[ignore_extra_doc_attributes]
    struct FieldFlag {
        #[prefix_enum_doc_attributes]
        #[ignore_extra_doc_attributes]
        a: u8,
    }

    assert_display("text", Prefixed);
    assert_display("first", FieldFlag { a: 0 });
}

#[test]
fn enum_prefix_forms() {
    // An empty enum text still gives the separator.
    ///
    /// not read
    #[derive(Display)]
    #[ignore_extra_doc_attributes]
    #[prefix_enum_doc_attributes]
    enum EmptyPrefix {
        /// v
        V,
    }

    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    #[quillmark("E{{{0}}}")]
    /// doc beside the override
    enum OverridePrefix {
        /// a {0}
        A(u8),
        #[quillmark("b {0}")]
        B(u8, u8),
    }

    /// e {x}
    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    enum NamedPrefix {
        /// v {x:?}
        V { x: &'static str },
    }

    assert_display(": v", EmptyPrefix::V);
    assert_display("E{1}: a 1", OverridePrefix::A(1));
    assert_display("E{2}: b 2", OverridePrefix::B(2, 3));
    assert_display("e q: v \"q\"", NamedPrefix::V { x: "q" });
}

#[test]
fn placeholders_after_the_rewrite() {
    // `{00}` names `_00`, which a named field can be.
    /// {00}|{0}
    #[derive(Display)]
    struct LeadingZero {
        _00: u8,
        _0: u8,
    }

    // A name that begins with `_` is read as an identifier.
    /// {_0}{_1:?}
    #[derive(Display)]
    struct Underscored(u8, &'static str);

    /// {{{x}}} {{0}} {x:}
    #[derive(Display)]
    struct Braces {
        x: u8,
    }

    // A non-ASCII first character abandons the rewrite: the format string
    // then captures the bindings itself.
    /// {ä} {n:?}
    #[derive(Display)]
    struct NonAscii {
        ä: u8,
        n: &'static str,
    }

    /// [{0:#?}] [{1:<3}] [{0:^5}]
    #[derive(Display)]
    struct Specs(u8, char);

    /// é→{0}
    #[derive(Display)]
    struct Unicode(u8);

    /// {a}{a:?}{a}
    #[derive(Display)]
    struct Repeated {
        a: char,
    }

    assert_display("1|2", LeadingZero { _00: 1, _0: 2 });
    assert_display("4\"s\"", Underscored(4, "s"));
    assert_display("{7} {0} 7", Braces { x: 7 });
    assert_display("5 \"m\"", NonAscii { ä: 5, n: "m" });
    assert_display("[1] [c  ] [  1  ]", Specs(1, 'c'));
    assert_display("é→3", Unicode(3));
    assert_display("c'c'c", Repeated { a: 'c' });
}

#[test]
fn path_fields() {
    use std::path::{Path, PathBuf};

    #[derive(Display)]
    enum Paths<'a> {
        /// {0} and {1:?}
        Pair(PathBuf, &'a Path),
        /// {path}
        Named { path: &'a Path },
        /// {0}
        Boxed(Box<Path>),
    }

    assert_display("/a and \"/b\"", Paths::Pair(PathBuf::from("/a"), Path::new("/b")));
    assert_display("c/d", Paths::Named { path: Path::new("c/d") });
    assert_display("/e", Paths::Boxed(Path::new("/e").into()));
}

#[test]
fn generics_left_usable() {
    // `?Sized` is a trait bound: no `Display` requirement is added.
    /// fixed
    #[derive(Display)]
    struct Unsized<'a, T: ?Sized>(&'a T);

    // `where T:` with nothing after it gets the bound.
    /// {0}
    #[derive(Display)]
    struct EmptyBounds<T>(T)
    where
        T:;

    /// {0}{1:?}
    #[derive(Display)]
    struct EmptyBeforeComma<T, U>(T, U)
    where
        T:,
        U: Copy + Debug;

    /// {0}
    #[derive(Display)]
    struct PlusEnd<'a, T>(&'a T)
    where
        T: 'a +;

    // Source tokens written without spaces stay joint to their neighbours.
    /// {1}
    #[derive(Display)]
    #[rustfmt::skip]
    struct Tight<'a,T:Into<u8>= u8,U=T>(&'a T,U)where U:'a+;

    /// tight const
    #[derive(Display)]
    struct TightConst<const N: usize= 3>;

    // Predicates on other types are not bounds of `T`.
    /// {0}
    #[derive(Display)]
    struct Projection<T: IntoIterator<Item = U>, U>(U, PhantomData<T>)
    where
        T::Item: Debug,
        Vec<U>: Debug;

    /// {0}
    #[derive(Display)]
    struct Twice<'a, 'b, T>(&'a &'b T)
    where
        T: 'a,
        T: 'b;

    // Defaults stay out of the implementation's parameters.
    /// {0:?} {1}
    #[derive(Display)]
    struct Defaults<T: Debug = u8, U = T, const N: usize = 2>(T, U);

    /// {0}
    #[derive(Display)]
    struct ParamAttrs<#[allow(unused)] 'a, #[allow(unused)] T>(T, PhantomData<&'a ()>);

    // A parameter may be called like the trait: the bound's path is absolute.
    /// {0}
    #[derive(Display)]
    struct NamedDisplay<Display>(Display);

    // A `Display` bound written by hand, in any form, counts like any other.
    /// {0}
    #[derive(Display)]
    struct OwnBound<T: core::fmt::Display>(T);

    #[derive(Display)]
    enum Generic<'a, T, E: Debug>
    where
        T: 'a,
    {
        /// {0}
        A(&'a T),
        /// {0:?}
        B(E),
        /// {n}
        C { n: T },
    }

    assert_display("fixed", Unsized::<[u8]>(&[1]));
    assert_display("x", EmptyBounds('x'));
    assert_display("x'y'", EmptyBeforeComma('x', 'y'));
    assert_display("c", Tight::<u8, char>(&1, 'c'));
    assert_display("tight const", TightConst::<3>);
    assert_display("y", PlusEnd(&'y'));
    assert_display("1", Projection::<Vec<u8>, u8>(1, PhantomData));
    assert_display("z", Twice(&&'z'));
    assert_display("1 1", Defaults::<u8, u8, 2>(1, 1));
    assert_display("p", ParamAttrs('p', PhantomData));
    assert_display("b", OwnBound('b'));
    assert_display("d", NamedDisplay('d'));
    assert_display("4", Generic::<'_, u8, ()>::A(&4));
    assert_display("()", Generic::<'_, u8, ()>::B(()));
    let c: Generic<'_, u8, ()> = Generic::C { n: 5 };
    assert_display("5", c);
}

#[test]
fn names_and_visibility() {
    /// raw type
    #[derive(Display)]
    pub(crate) struct r#async;

    #[derive(Display)]
    enum r#Enum {
        /// raw variant
        r#match { r#in: u8 },
        /// raw tuple {0}
        r#fn(u8),
    }

    mod outer {
        pub mod inner {
            /// super
            #[derive(quillmark::Display)]
            pub(super) struct Sup(pub(self) u8);

            /// self
            #[derive(quillmark::Display)]
            pub(self) struct Slf;

            /// in
            #[derive(quillmark::Display)]
            pub(in super::super) struct In {
                pub(in super::super) a: u8,
            }

            pub fn both() -> String {
                format!("{} {}", Sup(0), Slf)
            }

            pub(super) fn sup() -> Sup {
                Sup(0)
            }
        }

        pub fn texts() -> String {
            format!("{} {}", inner::sup(), inner::both())
        }
    }

    assert_display("raw type", r#async);
    assert_display("raw variant", r#Enum::r#match { r#in: 1 });
    assert_display("raw tuple 2", r#Enum::r#fn(2));
    assert_display("super super self", outer::texts());
    assert_display("in", outer::inner::In { a: 0 });
}

#[test]
fn enums() {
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

    // Variants removed by `cfg` are not seen by the derive.
    #[derive(Display)]
    enum Cfg {
        /// kept
        Kept,
        #[cfg(any())]
        Removed,
    }

    // `cfg_attr` is resolved before the derive sees the item.
    #[derive(Display)]
    enum CfgAttr {
        #[cfg_attr(all(), doc = "from cfg_attr")]
        A,
        #[cfg_attr(all(), quillmark("override from cfg_attr"))]
        B,
        /// plain
        #[cfg_attr(any(), quillmark("never"))]
        C,
    }

    assert_display("minus", Discriminants::Minus);
    assert_display("ten 3", Discriminants::Ten(3));
    assert_display("next", Discriminants::Next);
    assert_display("kept", Cfg::Kept);
    assert_display("from cfg_attr", CfgAttr::A);
    assert_display("override from cfg_attr", CfgAttr::B);
    assert_display("plain", CfgAttr::C);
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

    /// {0}
    #[derive(Display)]
    struct AssocBound<T: Iterator<Item: Copy>, U: Assoc<Out = char>>(U::Out, PhantomData<T>);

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
    assert_display("o", AssocBound::<core::iter::Empty<u8>, u8>('o', PhantomData));
    assert_display("'q'", Qualified::<u8>('q'));
    assert_display("Some([[1]])", Nested(Some(vec![vec![1]])));
    assert_display("a 1", Trailing::A { x: 1 });
    assert_display("b 2", Trailing::B(2));
}

// An error type as users write them: used through `dyn Error`, fields of
// library types, unsized parameters bounded by hand.
#[test]
fn typical_error_types() {
    #[derive(Debug, Display)]
    enum Error {
        /// I/O error: {0}
        Io(std::io::Error),
        /// parse error at {line}:{col}: {msg}
        Parse { line: usize, col: usize, msg: String },
        /// unknown
        Unknown,
    }

    impl std::error::Error for Error {}

    /// {0}
    #[derive(Display)]
    struct Wrapper<'a, T: ?Sized + core::fmt::Display>(&'a T);

    /// wrapped: {inner}
    #[derive(Display)]
    struct Boxed {
        inner: Box<dyn std::error::Error>,
    }

    let parse: Box<dyn std::error::Error> = Box::new(Error::Parse { line: 1, col: 2, msg: "bad".into() });
    assert_display("parse error at 1:2: bad", parse);
    assert_display("I/O error: disk", Error::Io(std::io::Error::new(std::io::ErrorKind::Other, "disk")));
    assert_display("s", Wrapper::<str>("s"));
    assert_display("wrapped: unknown", Boxed { inner: Box::new(Error::Unknown) });
}

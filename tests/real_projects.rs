//! What real projects write around the derive, under the strictest lint
//! header (`deny(warnings)`, so a warning of the generated code fails the
//! build): items that `macro_rules!` macros make from the caller's doc
//! comments, fields named by keywords, deprecated types.
#![deny(warnings)]

mod common;
use common::{assert_display, build_and_run, known_editions};

// ---- items made by macro_rules! --------------------------------------------
//
// The bindings of the generated pattern are made where the macro's body has
// the derive (or, for a named field, where the field's name is written),
// while the text, and each placeholder's argument, comes from wherever its
// doc comment was written: the caller's. The arguments must find them anyway.

macro_rules! error_type {
    ($(#[$m:meta])* $name:ident) => {
        $(#[$m])*
        #[derive(Debug, quillmark::Display)]
        pub struct $name(pub u32);
    };
}
error_type!(
    /// code {0}
    Code
);

macro_rules! named_error {
    ($(#[$m:meta])* $name:ident) => {
        $(#[$m])*
        #[derive(Debug, quillmark::Display)]
        pub struct $name {
            pub value: u32,
            pub label: &'static str,
        }
    };
}
named_error!(
    /// value {value} ({label:?})
    Named
);

macro_rules! literal_text {
    ($text:literal, $name:ident) => {
        #[doc = $text]
        #[derive(Debug, quillmark::Display)]
        pub struct $name(pub u8, pub char);
    };
}
literal_text!("got {1} then {0:>3}", FromLiteral);

// The enum's own text, prefixed to each variant's, names the variant's
// fields too; the flag comes through `$(#[$m:meta])*` like the doc comment
// (after the derive, which brings the flag's name into scope).
macro_rules! error_enum {
    ($(#[$m:meta])* $name:ident { $($(#[$vm:meta])* $variant:ident),* $(,)? }) => {
        #[derive(Debug, quillmark::Display)]
        $(#[$m])*
        pub enum $name {
            $($(#[$vm])* $variant(u32, &'static str)),*
        }
    };
}
error_enum!(
    /// failure {0}
    #[prefix_enum_doc_attributes]
    Failure {
        /// io at {1:?}
        Io,
        /// net {1}
        Net,
    }
);

macro_rules! generic_error {
    ($(#[$m:meta])* $name:ident) => {
        $(#[$m])*
        #[derive(Debug, quillmark::Display)]
        pub struct $name<T, E: core::fmt::Debug> {
            pub value: T,
            pub cause: E,
        }
    };
}
generic_error!(
    /// {value} because {cause:?}
    Generic
);

// The other way round: the text in the macro's body, the field's name from
// the caller.
macro_rules! field_from_caller {
    ($name:ident { $field:ident }) => {
        /// has {x}
        #[derive(Debug, quillmark::Display)]
        pub struct $name {
            pub $field: u8,
        }
    };
}
field_from_caller!(Has { x });

// A name that is no field keeps resolving where the text was written: here,
// the caller's constant.
const LIMIT: &u32 = &64;
named_error!(
    /// {value} of {LIMIT} ({label}, {LIMIT:?})
    OfLimit
);

#[test]
fn items_made_by_macros_print_the_callers_texts() {
    assert_display("code 3", Code(3));
    assert_display("value 4 (\"four\")", Named { value: 4, label: "four" });
    assert_display("got x then   7", FromLiteral(7, 'x'));
    assert_display("failure 1: io at \"disk\"", Failure::Io(1, "disk"));
    assert_display("failure 2: net down", Failure::Net(2, "down"));
    assert_display("9 because 'c'", Generic { value: 9, cause: 'c' });
    assert_display("has 5", Has { x: 5 });
    assert_display("65 of 64 (cap, 64)", OfLimit { value: 65, label: "cap" });
}

// ---- deprecated types ---------------------------------------------------------
//
// The implementation names the type; the derive must not make the crate warn
// about that, as the compiler's own derives do not.

/// old {0}
#[deprecated]
#[derive(quillmark::Display)]
pub struct Old(pub u8);

#[derive(Debug, quillmark::Display)]
#[deprecated(since = "0.2.0", note = "use Code")]
pub enum OldKind {
    /// gone {code}
    Gone { code: u16 },
    /// never
    Never,
}

/// generic {0}
#[derive(quillmark::Display)]
#[deprecated = "use Code"]
pub struct OldGeneric<T>(pub T);

#[test]
#[allow(deprecated)] // the test's own uses warn, as they should
fn deprecated_types_derive_without_a_warning() {
    assert_display("old 1", Old(1));
    assert_display("gone 404", OldKind::Gone { code: 404 });
    assert_display("never", OldKind::Never);
    assert_display("generic x", OldGeneric("x"));
}

// ---- fields named by keywords ----------------------------------------------
//
// A keyword names a field only as a raw identifier: `{type}` prints the field
// `r#type`, in every edition, whether or not the word is a keyword there
// (`async` is a plain name in 2015, `gen` a keyword only from 2024).

const KEYWORDS: &str = r#"
#![deny(warnings)]

/// {type} {async} {await} {gen} {try} {dyn} / {type:?} {match:>3}
#[derive(quillmark::Display)]
struct Keywords { r#type: &'static str, r#async: u8, r#await: u8, r#gen: u8, r#try: u8, r#dyn: u8, r#match: u8 }

#[derive(quillmark::Display)]
enum Shape {
    /// {type} of {loop:?}
    Named { r#type: char, r#loop: bool },
    // `true` and `false` stay the values they are.
    /// {0} {true:?} {false:>6}
    Plain(u8),
}

fn main() {
    println!("{}", Keywords { r#type: "t", r#async: 1, r#await: 2, r#gen: 3, r#try: 4, r#dyn: 5, r#match: 6 });
    println!("{}", Shape::Named { r#type: 'k', r#loop: true });
    println!("{}", Shape::Plain(7));
}
"#;

#[test]
fn keyword_fields_print_in_every_edition() {
    for edition in known_editions() {
        assert_eq!(
            build_and_run(edition, KEYWORDS),
            "t 1 2 3 4 5 / \"t\"   6\nk of true\n7 true  false\n",
            "edition {}",
            edition
        );
    }
}

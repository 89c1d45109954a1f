//! Derived items of every shape: the expander must print for each exactly
//! what the plug-in generates. Placeholders stay within `{}`, `{name}`,
//! `{0}` and `{x:?}`/`{x:>8}` forms.
#![allow(dead_code)]

use std::path::PathBuf;

/// read failed: {0}
#[derive(Debug, quillmark::Display)]
pub struct ReadFailed<E>(E);

#[derive(Debug)]
/// named {a} and {b:?}, "quoted" \ backslash, it's {{braced}}
#[derive(Clone, quillmark::Display)]
#[allow(unused)]
pub struct Named {
    a: u8,
    b: String,
}

/// unit
#[derive(quillmark::Display)]
struct Unit;

#[derive(quillmark::Display)]
enum Kind {
    /// first
    A,
    /// second {0:>8}
    B(u32),
    /// third {x}
    C { x: i64 },
}

/// The enum
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
enum Prefixed {
    /// one
    One,
}

/// generic {t} and {u:?}
#[derive(quillmark::Display)]
pub struct Generic<'a, T, U: core::fmt::Debug>
where
    T: 'a,
{
    t: &'a T,
    u: U,
}

mod inner {
    use super::PathBuf;

    /// at {0}
    #[derive(quillmark::Display)]
    pub struct AtPath(pub PathBuf);

    #[derive(quillmark::Display)]
    pub enum Never {}

    pub mod deeper {
        /// overridden
        #[derive(quillmark::Display)]
        #[quillmark("the override {code}")]
        pub struct Override {
            pub code: u16,
        }
    }
}

pub fn in_body() -> String {
    let small = 1 < 2;
    /// local {0}
    #[derive(quillmark::Display)]
    struct Local(u8);
    if small { Local(1).to_string() } else { String::new() }
}

impl Unit {
    const fn method() {
        /// in a method
        #[derive(quillmark::Display)]
        struct InMethod;
    }
}

/// after the functions
#[derive(quillmark::Display)]
pub struct Last;

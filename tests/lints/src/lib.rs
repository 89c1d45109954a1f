//! Every shape the derive accepts, in a crate that denies every warning,
//! clippy's default and pedantic groups included. The generated code must
//! add none.
#![deny(warnings, clippy::all, clippy::pedantic)]
#![deny(missing_docs, unreachable_pub, unused_qualifications, missing_debug_implementations)]
#![deny(rust_2018_idioms, unused_extern_crates, unused_lifetimes, unused_results)]
#![forbid(unsafe_code)]

use std::fmt::Debug;
use std::path::{Path, PathBuf};

use quillmark::Display;

/// the service is stopped
#[derive(Debug, Display)]
pub struct Unit;

/// nothing inside braces
#[derive(Debug, Display)]
pub struct EmptyNamed {}

/// nothing inside parentheses
#[derive(Debug, Display)]
pub struct EmptyPositional();

/// {0} of {1} done
#[derive(Debug, Display)]
pub struct Positional(pub u32, pub u32);

/// cannot read {path}: {source}
#[derive(Debug, Display)]
pub struct Read {
    /// The file.
    pub path: PathBuf,
    /// What went wrong.
    pub source: std::io::Error,
}

/// only some fields are shown: {shown}
#[derive(Debug, Display)]
pub struct Partial {
    /// Printed.
    pub shown: u8,
    /// Not printed.
    pub hidden: u8,
}

/// borrowed {path} (a raw field name is not printed)
#[derive(Debug, Display)]
pub struct Borrowed<'a> {
    /// A borrowed path.
    pub path: &'a Path,
    /// A raw identifier.
    pub r#type: &'a str,
}

/// code {code:>6} flag {flag:?} twice {code}
#[derive(Debug, Display)]
pub struct Specs {
    /// Right-aligned.
    pub code: u16,
    /// Debug-printed.
    pub flag: bool,
}

/// wrapped: {0}
#[derive(Debug, Display)]
pub struct Wrapper<E>(pub E);

/// debug only: {0:?}
#[derive(Debug, Display)]
pub struct DebugOnly<T: Debug>(pub T);

/// {inner} at {at:?}
#[derive(Debug, Display)]
pub struct Located<'a, E, const N: usize>
where
    E: 'static,
{
    /// The error.
    pub inner: &'a E,
    /// Where.
    pub at: [u8; N],
}

/// {value} and {other:?}
#[derive(Debug, Display)]
pub struct Mixed<T, U = String>
where
    U: Debug,
{
    /// Displayed.
    pub value: T,
    /// Debug-printed.
    pub other: U,
}

/// first line
/// second line
///
/// Only the first paragraph is the text.
#[derive(Debug, Display)]
#[ignore_extra_doc_attributes]
pub struct Paragraphs;

/**
 * a block comment
 * over lines
 */
#[derive(Debug, Display)]
pub struct Block;

/// The rustdoc text, not the message.
#[derive(Debug, Display)]
#[quillmark("overridden: {0}")]
pub struct Overridden(pub i64);

/// The errors of one run.
#[derive(Debug, Display)]
pub enum Error<E> {
    /// stopped
    Unit,
    /// nothing in braces
    EmptyNamed {},
    /// nothing in parentheses
    EmptyPositional(),
    /// {0} at {1}:{2}
    Positional(String, u32, u32),
    /// {path}: {source}
    Named {
        /// The file.
        path: PathBuf,
        /// The cause.
        source: std::io::Error,
    },
    /// inner {0}
    Inner(E),
    #[quillmark("overridden {0:?}")]
    /// The rustdoc text.
    Overridden(char),
    /// only {shown}
    Partial {
        /// Printed.
        shown: u8,
        /// Not printed.
        hidden: u8,
    },
}

/// config
#[derive(Debug, Display)]
#[prefix_enum_doc_attributes]
pub enum Prefixed {
    /// missing key {0:?}
    MissingKey(String),
    /// bad value
    BadValue,
}

/// Discriminants are ignored.
#[derive(Debug, Display)]
#[repr(u8)]
pub enum Code {
    /// one
    One = 1,
    /// two
    Two = 2,
}

/// No variant, so nothing to print.
#[derive(Debug, Display)]
pub enum Never {}

/// Two parameters, one bounded in a where clause.
#[derive(Debug, Display)]
pub enum Generic<'a, T: Debug, U>
where
    U: Clone + Debug,
{
    /// {0:?} and {1:?}
    Both(&'a T, U),
    /// nothing
    Neither,
}

/// replaced by {0}
#[derive(Debug, Display)]
#[deprecated(note = "use Positional")]
pub struct Replaced(pub u32);

/// {type} of {loop:?}
#[derive(Debug, Display)]
pub struct Keywords {
    /// A keyword.
    pub r#type: &'static str,
    /// Another.
    pub r#loop: bool,
}

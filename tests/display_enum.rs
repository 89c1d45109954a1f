//! Enums formatted through the derived `Display`, compared as strings.

mod common;
use common::assert_display;
use quillmark::Display;
use std::path::{Path, PathBuf};

#[test]
fn variants() {
    #[derive(Display)]
    enum Error {
        /// io error {0}
        Io(u32),
        /// bad {code:?}
        Named { code: u32 },
        /// other
        Other,
        /// empty braces
        EmptyNamed {},
        /// empty parens
        EmptyPositional(),
        /// {2}{1}{0}
        Three(u8, u8, u8),
        /// read {path}: {n}
        Read { path: PathBuf, n: u32 },
        #[quillmark("override {0:>3}")]
        /// the doc comment loses
        Override(u8),
        /// f={formatter}
        Formatter { formatter: u8 },
        /// {foo}
        Raw { r#foo: &'static str, r#type: u8 },
    }

    assert_display("io error 5", Error::Io(5));
    assert_display("bad 7", Error::Named { code: 7 });
    assert_display("other", Error::Other);
    assert_display("empty braces", Error::EmptyNamed {});
    assert_display("empty parens", Error::EmptyPositional());
    assert_display("321", Error::Three(1, 2, 3));
    assert_display("read /a/b: 2", Error::Read { path: PathBuf::from("/a/b"), n: 2 });
    assert_display("override   4", Error::Override(4));
    assert_display("f=3", Error::Formatter { formatter: 3 });
    assert_display("raw", Error::Raw { r#foo: "raw", r#type: 0 });
}

#[test]
fn path_fields() {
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
fn discriminants() {
    #[derive(Display, Clone, Copy)]
    #[repr(u8)]
    enum Level {
        /// low
        Low = 3,
        /// high
        High = 10,
    }

    assert_display("low", Level::Low);
    assert_display("high", Level::High);
    assert_eq!(10, Level::High as u8);
}

#[test]
fn cfg_and_cfg_attr_on_variants() {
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

    assert_display("kept", Cfg::Kept);
    assert_display("from cfg_attr", CfgAttr::A);
    assert_display("override from cfg_attr", CfgAttr::B);
    assert_display("plain", CfgAttr::C);
}


#[test]
fn prefix() {
    /// failure
    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    enum Prefixed {
        /// other
        Other,
        /// code {0}
        Code(u8),
        /// f={formatter}
        Formatter { formatter: u8 },
    }

    /// {0} failure
    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    enum PrefixPlaceholder {
        /// code {0}
        Code(u8),
    }

    /// enum text
    #[derive(Display)]
    enum NoPrefix {
        /// variant text
        V,
        /// on a variant the flag does nothing
        #[prefix_enum_doc_attributes]
        W,
    }

    assert_display("failure: other", Prefixed::Other);
    assert_display("failure: code 4", Prefixed::Code(4));
    assert_display("failure: f=1", Prefixed::Formatter { formatter: 1 });
    assert_display("6 failure: code 6", PrefixPlaceholder::Code(6));
    assert_display("variant text", NoPrefix::V);
    assert_display("on a variant the flag does nothing", NoPrefix::W);
}

#[test]
fn doc_flags_on_enums() {
    /// enum text
    ///
    /// ignored
    #[derive(Display)]
    #[ignore_extra_doc_attributes]
    #[prefix_enum_doc_attributes]
    enum Ignored {
        /**
         * block
         * text
         */
        Block,
        /// kept
        ///
        /// dropped
        Lines,
    }

    assert_display("enum text: block\ntext", Ignored::Block);
    assert_display("enum text: kept", Ignored::Lines);
}

// Enums without variants compile; their `fmt` can never run.
#[test]
fn without_variants() {
    #[derive(Display)]
    enum Never {}

    /// text that is never read
    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    enum NeverPrefixed {}

    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    enum NeverUndocumented {}

    fn is_display<T: core::fmt::Display>() {}
    is_display::<Never>();
    is_display::<NeverPrefixed>();
    is_display::<NeverUndocumented>();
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


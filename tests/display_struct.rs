//! Structs formatted through the derived `Display`, compared as strings.

mod common;
use common::assert_display;
use quillmark::Display;
use std::path::{Path, PathBuf};

#[test]
fn shapes() {
    /// unit
    #[derive(Display)]
    struct Unit;

    /// empty braces
    #[derive(Display)]
    struct EmptyNamed {}

    /// empty parens
    #[derive(Display)]
    struct EmptyPositional();

    /// {a} and {b}
    #[derive(Display)]
    struct Named {
        /// a field's doc comment is not the struct's text
        a: u8,
        #[allow(dead_code)]
        pub b: &'static str,
    }

    /// {1}, then {0}
    #[derive(Display)]
    struct Positional(u8, char);

    /// {0}{1}{2}{3}{4}{5}{6}{7}{8}{9}|{10}
    #[derive(Display)]
    struct Eleven(u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, &'static str);

    /// unused fields are fine
    #[derive(Display)]
    struct Unused {
        _a: u8,
    }

    /// foo={foo}
    #[derive(Display)]
    struct Raw {
        r#foo: u8,
        r#type: u8,
    }

    assert_display("unit", Unit);
    assert_display("empty braces", EmptyNamed {});
    assert_display("empty parens", EmptyPositional());
    assert_display("1 and x", Named { a: 1, b: "x" });
    assert_display("c, then 7", Positional(7, 'c'));
    assert_display("0123456789|ten", Eleven(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten"));
    assert_display("unused fields are fine", Unused { _a: 0 });
    assert_display("foo=4", Raw { r#foo: 4, r#type: 5 });
}

#[test]
fn placeholders() {
    /// {path} {buf} {n}
    #[derive(Display)]
    struct Paths<'a> {
        path: &'a Path,
        buf: PathBuf,
        n: u32,
    }

    /// {0} / {1}
    #[derive(Display)]
    struct PathsPositional(PathBuf, u32);

    /// {x:?} [{x:>4}]
    #[derive(Display)]
    struct Specs {
        x: &'static str,
    }

    /// [{0:>8}] {0:?} {1:03}
    #[derive(Display)]
    struct SpecsPositional(&'static str, u8);

    /// {{literal}} {x} }} {{
    #[derive(Display)]
    struct Braces {
        x: u8,
    }

    /// {a}{a}
    #[derive(Display)]
    struct Twice {
        a: u8,
    }

    assert_display("/tmp/a b/c 7", Paths { path: Path::new("/tmp/a"), buf: PathBuf::from("b/c"), n: 7 });
    assert_display("/etc / 1", PathsPositional(PathBuf::from("/etc"), 1));
    assert_display("\"q\" [   q]", Specs { x: "q" });
    assert_display("[      ab] \"ab\" 009", SpecsPositional("ab", 9));
    assert_display("{literal} 5 } {", Braces { x: 5 });
    assert_display("33", Twice { a: 3 });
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
    assert_display("[1] [c  ] [  1  ]", Specs(1, 'c'));
    assert_display("é→3", Unicode(3));
    assert_display("c'c'c", Repeated { a: 'c' });
}


#[test]
fn texts() {
    /// one
    /// two {0}
    ///   three
    #[derive(Display)]
    struct Joined(u8);

    /**
     * first
     *
     * second {0}
     */
    #[derive(Display)]
    struct Block(u8);

    /// ** starred *
    #[derive(Display)]
    struct Stars;

    /// kept
    ///
    /// dropped
    #[derive(Display)]
    #[ignore_extra_doc_attributes]
    struct Ignored;

    /// the doc comment loses
    #[derive(Display)]
    #[quillmark(" x={0} ")]
    struct Override(u8);

    #[derive(Display)]
    #[quillmark["brackets {n}"]]
    struct OverrideBrackets {
        n: u8,
    }

    #[derive(Display)]
    #[doc = "by hand {0}"]
    struct Hand(u8);

    assert_display("one two 2 three", Joined(2));
    assert_display("first\n\nsecond 9", Block(9));
    assert_display("starred *", Stars);
    assert_display("kept", Ignored);
    assert_display(" x=1 ", Override(1));
    assert_display("brackets 2", OverrideBrackets { n: 2 });
    assert_display("by hand 3", Hand(3));
}

// A field named like the formatter parameter binds without shadowing it.
#[test]
fn field_named_formatter() {
    /// f={formatter}
    #[derive(Display)]
    struct S {
        formatter: u8,
    }

    assert_display("f=3", S { formatter: 3 });
}

#[test]
#[allow(non_camel_case_types)]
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


//! The text a type's doc comments or override attribute give, through the
//! real compiler: how lines are cleaned and joined, where the walk stops, and
//! which attributes count.

mod common;
use common::assert_display;
use quillmark::Display;

#[test]
fn doc_lines_are_cleaned_and_joined() {
    /// three
    /// doc
    /// lines
    #[derive(Display)]
    struct Three;

    /// *starred*
    ///   ** twice
    #[derive(Display)]
    struct Stars;

    /**
     * block {0}
     *
     *   keeps its breaks
     */
    #[derive(Display)]
    struct Block(u8);

    /** inline block */
    /// then a line
    #[derive(Display)]
    struct Mixed;

    #[doc = "crlf\r\n  * lines\r\n"]
    #[derive(Display)]
    struct Crlf;

    #[doc = "\u{3000}\u{a0}wide\u{2028}\u{85}"]
    #[doc = "\u{200b}kept\u{200b}"]
    #[derive(Display)]
    struct UnicodeSpace;

    #[doc = r#" "raw" "#]
    #[derive(Display)]
    struct RawDoc;

    assert_display("three doc lines", Three);
    assert_display("starred* twice", Stars);
    assert_display("block 7\n\nkeeps its breaks", Block(7));
    assert_display("inline block then a line", Mixed);
    assert_display("crlf\nlines", Crlf);
    assert_display("wide \u{200b}kept\u{200b}", UnicodeSpace);
    assert_display("\"raw\"", RawDoc);
}

#[test]
fn a_paragraph_break_ends_the_text_under_the_flag() {
    /// first
    ///
    /// never read
    #[derive(Display)]
    #[ignore_extra_doc_attributes]
    struct Stops;

    ///
    #[doc(hidden)]
    #[derive(Display)]
    #[ignore_extra_doc_attributes(anything)]
    struct EmptyFirst;

    /// spaces then stars
    ///    ***
    #[doc = concat!("not", " read")]
    #[derive(Display)]
    #[ignore_extra_doc_attributes]
    struct StarsBreak;

    assert_display("first", Stops);
    assert_display("", EmptyFirst);
    assert_display("spaces then stars", StarsBreak);
}

#[test]
fn the_override_wins_as_written() {
    /// doc text
    ///
    #[doc(hidden)]
    #[derive(Display)]
    #[quillmark("  as {0:?} written ")]
    #[quillmark = "second is never read"]
    struct Override(&'static str);

    #[derive(Display)]
    #[quillmark[r"brackets {{and}} raw"]]
    struct Brackets;

    #[derive(Display)]
    #[quillmark{"{a}{b:>3}{a}"}]
    struct Braces {
        a: u8,
        b: u8,
    }

    #[derive(Display)]
    #[quillmark("\t\u{3000}")]
    struct Untrimmed;

    assert_display("  as \"x\" written ", Override("x"));
    assert_display("brackets {and} raw", Brackets);
    assert_display("1  21", Braces { a: 1, b: 2 });
    assert_display("\t\u{3000}", Untrimmed);
}

#[test]
fn enum_texts_and_the_prefix() {
    /// the enum
    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    enum Prefixed {
        /// first {0}
        A(u8),
        #[quillmark("second {x}")]
        B { x: char },
    }

    /// not read without the flag
    #[doc(hidden)]
    #[derive(Display)]
    enum Plain {
        /// plain
        #[ignore_extra_doc_attributes]
        A,
    }

    /// a {{brace}}
    ///
    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    #[ignore_extra_doc_attributes]
    enum Flags {
        /// v
        ///
        A,
    }

    assert_display("the enum: first 1", Prefixed::A(1));
    assert_display("the enum: second y", Prefixed::B { x: 'y' });
    assert_display("plain", Plain::A);
    assert_display("a {brace}: v", Flags::A);
}

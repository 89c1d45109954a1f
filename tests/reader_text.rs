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
fn what_counts_as_a_paragraph_break() {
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


//! Format strings that capture the fields' bindings by name: a format spec
//! that names a binding (`width$`), and placeholders that the rewrite leaves
//! as they are. Older compilers reject captures in a format string that a
//! macro builds ("there is no argument named `width`"; Rust 1.63 does), so
//! the oldest toolchain run leaves this file out.

mod common;
use common::assert_display;
use quillmark::Display;

#[test]
fn spec_names_a_field() {
    /// [{name:>width$}]
    #[derive(Display)]
    struct Width {
        name: &'static str,
        width: usize,
    }

    assert_display("[  ab]", Width { name: "ab", width: 4 });
}

// A non-ASCII first character abandons the rewrite: the format string then
// captures the bindings itself.
#[test]
fn non_ascii_name_is_captured() {
    /// {ä} {n:?}
    #[derive(Display)]
    struct NonAscii {
        ä: u8,
        n: &'static str,
    }

    assert_display("5 \"m\"", NonAscii { ä: 5, n: "m" });
}

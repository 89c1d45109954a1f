//! A format spec that names a binding (`width$`): the format string
//! captures the field's binding by name. Older compilers reject captures in
//! a format string that a macro builds ("there is no argument named
//! `width`"; Rust 1.63 does), so the oldest toolchain run leaves this file
//! out.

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

//! A format spec that names a binding (`width$`): the format string
//! captures the field's binding by name. Older compilers reject captures in
//! a format string that a macro builds ("there is no argument named
//! `width`"; Rust 1.63 does), so the oldest toolchain run leaves this file
//! out.

use quillmark::Display;

#[test]
fn spec_names_a_field() {
    /// [{name:>width$}]
    #[derive(Display)]
    struct Width {
        name: &'static str,
        width: usize,
    }

    assert_eq!("[  ab]", Width { name: "ab", width: 4 }.to_string());
}

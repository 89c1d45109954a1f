// A placeholder that names no field is reported at the doc comment.
/// value {missing}
#[derive(quillmark::Display)]
pub struct Error {
    pub code: u32,
}

// What the compiler finds wrong in a rewritten text is reported at the
// first doc line, which the format string's span comes from.
/// first line
/// {missing} on the second
#[derive(quillmark::Display)]
pub struct SecondLine {
    pub code: u32,
}

// A name stops at the first non-ASCII character: `{näme}` binds `n` and
// leaves `{äme}` in the text.
/// {näme}
#[derive(quillmark::Display)]
pub struct NonAsciiTail {
    pub n: u8,
}

// A hand-written doc value: the span is its literal, not the attribute.
#[doc = "{missing}"]
#[derive(quillmark::Display)]
pub struct HandWritten {
    pub code: u32,
}

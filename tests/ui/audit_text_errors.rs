// What the compiler finds wrong in a rewritten text is reported at the
// first doc line, which the format string's span comes from.
/// first line
/// {missing} on the second
#[derive(quillmark::Display)]
pub struct SecondLine {
    pub code: u32,
}

// `{}` abandons the rewrite: `{a}` stays a capture and `{}` lacks an argument.
/// {a} {}
#[derive(quillmark::Display)]
pub struct Abandoned {
    pub a: u8,
}

// A name stops at the first non-ASCII character: `{näme}` binds `n` and
// leaves `{äme}` in the text.
/// {näme}
#[derive(quillmark::Display)]
pub struct NonAsciiTail {
    pub n: u8,
}

// The override's literal is the span.
#[derive(quillmark::Display)]
#[quillmark("{0.x}")]
pub struct OverrideSpan(pub u8);

// A hand-written doc value: the span is its literal, not the attribute.
#[doc = "{missing}"]
#[derive(quillmark::Display)]
pub struct HandWritten {
    pub code: u32,
}

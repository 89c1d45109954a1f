// `{}` abandons the rewrite: `{a}` stays a capture and `{}` lacks an argument.
/// {a} {}
#[derive(quillmark::Display)]
pub struct Abandoned {
    pub a: u8,
}

// The override's literal is the span.
#[derive(quillmark::Display)]
#[quillmark("{0.x}")]
pub struct OverrideSpan(pub u8);

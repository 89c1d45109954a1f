// A field whose type has no `Display` is rejected in the generated code.
pub struct Opaque;

/// value {0}
#[derive(quillmark::Display)]
pub struct Error(Opaque);

// No variant has text: the error spans the whole enum, its own doc comment
// (which does not count for the variants) included.
/// the enum's own text
#[derive(quillmark::Display)]
pub enum Error {
    Io(u32),
    Other,
}

// Attributes left after the derive start the span of the whole enum.
#[derive(quillmark::Display)]
#[repr(u8)]
pub enum Kept {
    A = 1,
}

// An attribute before the derive stays on the item too.
#[allow(unused)]
#[derive(quillmark::Display)]
pub enum Before {
    A,
}

// The enum's text and the prefix flag do not document the variants.
/// the enum
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum Prefixed {
    A,
}

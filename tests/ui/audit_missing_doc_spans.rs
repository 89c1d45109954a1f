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

// A variant's span runs to the end of its discriminant.
#[derive(quillmark::Display)]
#[repr(u8)]
pub enum Discriminant {
    /// a
    A = 1,
    B = 1 + 1,
}

// The first undocumented variant is the one reported, even before a documented one.
#[derive(quillmark::Display)]
pub enum FirstUndocumented {
    A(u8, u8),
    /// b
    B,
    C,
}

// The prefix flag needs the enum's own text.
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum Error {
    /// variant text
    Variant,
}

// Without the enum's text the prefix flag fails at the first variant, before
// any check on missing variant texts.
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum PrefixUndocumented {
    A,
    B,
}

// The prefix flag needs the enum's own text.
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum Error {
    /// variant text
    Variant,
}

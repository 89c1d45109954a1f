// Two literals are not one string.
#[derive(quillmark::Display)]
#[quillmark("a", "b")]
pub struct TwoLiterals;

// The flag counts on the item only: on a variant the blank line still fails.
#[derive(quillmark::Display)]
pub enum FlagOnVariant {
    /// text
    ///
    #[ignore_extra_doc_attributes]
    Variant,
}
